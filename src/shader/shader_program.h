// ShaderProgram: one GLSL program of a vertex and a fragment shader, built
// through the GL_ARB_shader_objects entry points (or OpenGL 2.0's own, which
// do the same, where a driver offers those without listing the extension),
// bound, and fed float uniforms by name.
//
// The OpenGL objects it makes are never deleted: a second build makes new
// ones and replaces the handle. A shader that fails to compile or a program
// that fails to link writes its info log to the console under a Polish
// heading, and one line on the error stream names the shader (its entry or
// file) and gives the log on that line; the build returns false. A program
// whose shader did not compile is not reported again for its link, and a
// shader whose entry the archive did not give is left to the archive's own
// line. Where the driver offers neither set of entry points, every operation
// does nothing and builds return false. Needs the GL context current.
#pragma once

#include <cstddef>

class Archive;

class ShaderProgram {
 public:
  ShaderProgram() : programHandle(0) {}

  // Extracts both entries (fragment first) and asks the archive for each
  // one's size, writes each source to the console, and builds from them. A
  // missing entry gives an empty source; the archive reports it once for
  // each of the two lookups.
  bool buildFromArchive(const char* vertexEntry, const char* fragmentEntry, Archive* archive);
  bool buildFromSources(const char* vertexSource, const char* fragmentSource);
  virtual bool buildFromFiles(const char* vertexPath, const char* fragmentPath);

  void bind();
  void unbind();

  // setUniform("name", count, values...): count 1 to 4 sets a float uniform of
  // that many components on the current program; any other count (0, 5, 2.5)
  // sets nothing, as does passing fewer values than components. The location
  // is looked up anew on every call and kept in uniformLocation().
  template <typename... Values>
  void setUniform(const char* name, float count, Values... values) {
    const double collected[] = {static_cast<double>(values)..., 0.0};
    setUniformValues(name, count, collected, sizeof...(Values));
  }
  void setUniformValues(const char* name, float count, const double* values,
                        std::size_t valueCount);

  unsigned int handle() const { return programHandle; }
  int uniformLocation() const { return lastUniformLocation; }

  // How the last build went: whether each shader compiled and the program
  // linked (all false when no entry points were there to build with).
  struct BuildResult {
    bool vertexCompiled = false;
    bool fragmentCompiled = false;
    bool linked = false;
  };
  const BuildResult& lastBuild() const { return lastResult; }

 private:
  unsigned int programHandle;
  int lastUniformLocation = -1;
  BuildResult lastResult;
};

// The file's bytes as a malloc'd zero-terminated text with every CR LF turned
// into LF; null for a null path, a missing or unreadable file, or an empty one.
char* readTextFile(const char* path);
