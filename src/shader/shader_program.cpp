#include "shader/shader_program.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "platform/console.h"

namespace {

// The GLSL calls the program makes, through one of two sets of entry points
// that do the same: GL_ARB_shader_objects', or OpenGL 2.0's own where a
// driver offers those but does not list the extension. The status and log
// queries share their numbers between the two (GL_OBJECT_COMPILE_STATUS_ARB
// is GL_COMPILE_STATUS, and so on).
struct GlslCalls {
  GLuint (*createProgram)();
  GLuint (*createShader)(GLenum type);
  void (*shaderSource)(GLuint shader, const char* source);
  void (*compileShader)(GLuint shader);
  void (*attachShader)(GLuint program, GLuint shader);
  void (*linkProgram)(GLuint program);
  void (*useProgram)(GLuint program);
  GLint (*uniformLocation)(GLuint program, const char* name);
  void (*uniform1)(GLint location, GLfloat x);
  void (*uniform2)(GLint location, GLfloat x, GLfloat y);
  void (*uniform3)(GLint location, GLfloat x, GLfloat y, GLfloat z);
  void (*uniform4)(GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w);
  // A shader's (isProgram false) or a program's status query and info log.
  GLint (*status)(GLuint object, bool isProgram, GLenum query);
  void (*infoLog)(GLuint object, bool isProgram, GLsizei size, char* log);
};

GLhandleARB arbHandle(GLuint object) { return static_cast<GLhandleARB>(object); }

const GlslCalls kArbCalls = {
    [] { return static_cast<GLuint>(glCreateProgramObjectARB()); },
    [](GLenum type) { return static_cast<GLuint>(glCreateShaderObjectARB(type)); },
    [](GLuint shader, const char* source) {
      glShaderSourceARB(arbHandle(shader), 1, &source, nullptr);
    },
    [](GLuint shader) { glCompileShaderARB(arbHandle(shader)); },
    [](GLuint program, GLuint shader) { glAttachObjectARB(arbHandle(program), arbHandle(shader)); },
    [](GLuint program) { glLinkProgramARB(arbHandle(program)); },
    [](GLuint program) { glUseProgramObjectARB(arbHandle(program)); },
    [](GLuint program, const char* name) {
      return glGetUniformLocationARB(arbHandle(program), name);
    },
    [](GLint location, GLfloat x) { glUniform1fARB(location, x); },
    [](GLint location, GLfloat x, GLfloat y) { glUniform2fARB(location, x, y); },
    [](GLint location, GLfloat x, GLfloat y, GLfloat z) { glUniform3fARB(location, x, y, z); },
    [](GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
      glUniform4fARB(location, x, y, z, w);
    },
    [](GLuint object, bool, GLenum query) {
      GLint value = 0;
      glGetObjectParameterivARB(arbHandle(object), query, &value);
      return value;
    },
    [](GLuint object, bool, GLsizei size, char* log) {
      glGetInfoLogARB(arbHandle(object), size, nullptr, log);
    },
};

const GlslCalls kCoreCalls = {
    [] { return glCreateProgram(); },
    [](GLenum type) { return glCreateShader(type); },
    [](GLuint shader, const char* source) { glShaderSource(shader, 1, &source, nullptr); },
    [](GLuint shader) { glCompileShader(shader); },
    [](GLuint program, GLuint shader) { glAttachShader(program, shader); },
    [](GLuint program) { glLinkProgram(program); },
    [](GLuint program) { glUseProgram(program); },
    [](GLuint program, const char* name) { return glGetUniformLocation(program, name); },
    [](GLint location, GLfloat x) { glUniform1f(location, x); },
    [](GLint location, GLfloat x, GLfloat y) { glUniform2f(location, x, y); },
    [](GLint location, GLfloat x, GLfloat y, GLfloat z) { glUniform3f(location, x, y, z); },
    [](GLint location, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
      glUniform4f(location, x, y, z, w);
    },
    [](GLuint object, bool isProgram, GLenum query) {
      GLint value = 0;
      if (isProgram) {
        glGetProgramiv(object, query, &value);
      } else {
        glGetShaderiv(object, query, &value);
      }
      return value;
    },
    [](GLuint object, bool isProgram, GLsizei size, char* log) {
      if (isProgram) {
        glGetProgramInfoLog(object, size, nullptr, log);
      } else {
        glGetShaderInfoLog(object, size, nullptr, log);
      }
    },
};

// The entry points the current context offers, GL_ARB_shader_objects' first;
// null when it has neither set (a driver may pass the capability check
// without them; then no entry point may be called).
const GlslCalls* glsl() {
  if (glCreateProgramObjectARB && glCreateShaderObjectARB && glShaderSourceARB &&
      glCompileShaderARB && glAttachObjectARB && glLinkProgramARB && glUseProgramObjectARB &&
      glGetUniformLocationARB && glUniform1fARB && glUniform2fARB && glUniform3fARB &&
      glUniform4fARB && glGetObjectParameterivARB && glGetInfoLogARB) {
    return &kArbCalls;
  }
  if (glCreateProgram && glCreateShader && glShaderSource && glCompileShader && glAttachShader &&
      glLinkProgram && glUseProgram && glGetUniformLocation && glUniform1f && glUniform2f &&
      glUniform3f && glUniform4f && glGetShaderiv && glGetProgramiv && glGetShaderInfoLog &&
      glGetProgramInfoLog) {
    return &kCoreCalls;
  }
  return nullptr;
}

// The driver's log on one line: its lines joined with "; ", without the
// blank space around them.
std::string oneLine(const char* log) {
  std::string line;
  std::string piece;
  for (const char* c = log;; ++c) {
    if (*c == '\n' || *c == '\0') {
      while (!piece.empty() &&
             (piece.back() == ' ' || piece.back() == '\r' || piece.back() == '\t'))
        piece.pop_back();
      std::size_t start = piece.find_first_not_of(" \t");
      if (start != std::string::npos) line += (line.empty() ? "" : "; ") + piece.substr(start);
      piece.clear();
      if (*c == '\0') break;
    } else {
      piece += *c;
    }
  }
  return line.empty() ? "the driver gave no log" : line;
}

// What the English lines call a program's two shaders: the entries or files
// they came from, or nothing for sources handed over as text. A shader whose
// source did not come at all (an entry the archive did not give) is not
// reported here: the archive's reader and the set-up speak of it.
struct ShaderNames {
  const char* vertex = nullptr;
  const char* fragment = nullptr;
  bool vertexGiven = true;
  bool fragmentGiven = true;
};

std::string named(const char* kind, const char* name) {
  return name ? std::string(kind) + " " + name : std::string(kind);
}

// The object's status. When it failed: its info log on the console under a
// Polish heading, and, where `english` is given, one line on the error
// stream that names the shader and gives the log.
bool reportStatus(const GlslCalls& gl, GLuint object, bool isProgram, GLenum statusQuery,
                  const char* heading, const std::string& english) {
  if (gl.status(object, isProgram, statusQuery)) return true;
  const GLint logLength = gl.status(object, isProgram, GL_OBJECT_INFO_LOG_LENGTH_ARB);
  std::vector<char> log(std::size_t(logLength > 0 ? logLength : 0) + 1, '\0');
  gl.infoLog(object, isProgram, GLsizei(log.size()), log.data());
  consolePrint("%s\n%s\n", heading, log.data());
  if (!english.empty())
    consoleErrorPrint("quorvindalex: %s: %s\n", english.c_str(), oneLine(log.data()).c_str());
  return false;
}

// Compiles both shaders (their sources already given), attaches them and
// links the program; reports every failure with its info log, and how the
// build went in *result. The link is reported in English only when both
// shaders compiled: otherwise it fails for their sake.
bool compileAndLink(const GlslCalls& gl, GLuint program, GLuint vertex, GLuint fragment,
                    const ShaderNames& names, ShaderProgram::BuildResult* result) {
  gl.compileShader(vertex);
  gl.compileShader(fragment);
  gl.attachShader(program, vertex);
  gl.attachShader(program, fragment);
  gl.linkProgram(program);

  const std::string vertexName = named("the vertex shader", names.vertex);
  const std::string fragmentName = named("the fragment shader", names.fragment);
  result->vertexCompiled = reportStatus(
      gl, vertex, false, GL_OBJECT_COMPILE_STATUS_ARB, "Blad kompilacji vertex shadera:",
      names.vertexGiven ? vertexName + " does not compile" : std::string());
  result->fragmentCompiled = reportStatus(
      gl, fragment, false, GL_OBJECT_COMPILE_STATUS_ARB, "Blad kompilacji fragment shadera:",
      names.fragmentGiven ? fragmentName + " does not compile" : std::string());
  const bool compiled = result->vertexCompiled && result->fragmentCompiled;
  std::string linkLine;
  if (compiled) {
    linkLine = names.vertex && names.fragment ? std::string("the shaders ") + names.vertex +
                                                    " and " + names.fragment + " do not link"
                                              : std::string("the shader program does not link");
  }
  result->linked = reportStatus(gl, program, true, GL_OBJECT_LINK_STATUS_ARB,
                                "Blad linkowania programu:", linkLine);
  return compiled && result->linked;
}

// The entry's bytes with a zero after them; an empty text for a missing entry.
// Both lookups run for every entry, so a missing one is reported by each of
// them; the size counts only when the extraction gave bytes.
char* entryText(Archive* archive, const char* name, std::uint8_t** bytes) {
  *bytes = archive->extract(name);
  std::uint32_t size = archive->entrySize(name);
  if (!*bytes) size = 0;
  char* text = static_cast<char*>(std::malloc(std::size_t(size) + 1));
  if (!text) return nullptr;
  if (size) std::memcpy(text, *bytes, size);
  text[size] = '\0';
  consolePrint("%s\n", text);
  return text;
}

// Makes the program and its two shaders and hands them their sources.
bool buildProgram(const GlslCalls& gl, unsigned int* programHandle, const char* vertexSource,
                  const char* fragmentSource, const ShaderNames& names,
                  ShaderProgram::BuildResult* result) {
  *programHandle = gl.createProgram();
  const GLuint vertex = gl.createShader(GL_VERTEX_SHADER_ARB);
  const GLuint fragment = gl.createShader(GL_FRAGMENT_SHADER_ARB);
  gl.shaderSource(vertex, vertexSource);
  gl.shaderSource(fragment, fragmentSource);
  return compileAndLink(gl, *programHandle, vertex, fragment, names, result);
}

}  // namespace

bool ShaderProgram::buildFromSources(const char* vertexSource, const char* fragmentSource) {
  lastResult = BuildResult();
  const GlslCalls* gl = glsl();
  if (!gl) return false;
  return buildProgram(*gl, &programHandle, vertexSource, fragmentSource, ShaderNames(),
                      &lastResult);
}

bool ShaderProgram::buildFromArchive(const char* vertexEntry, const char* fragmentEntry,
                                     Archive* archive) {
  lastResult = BuildResult();
  const GlslCalls* gl = glsl();
  if (!gl) return false;
  std::uint8_t* fragmentBytes = nullptr;
  std::uint8_t* vertexBytes = nullptr;
  char* fragmentText = entryText(archive, fragmentEntry, &fragmentBytes);
  char* vertexText = entryText(archive, vertexEntry, &vertexBytes);
  ShaderNames names;
  names.vertex = vertexEntry;
  names.fragment = fragmentEntry;
  names.vertexGiven = vertexBytes != nullptr;
  names.fragmentGiven = fragmentBytes != nullptr;
  bool ok = fragmentText && vertexText &&
            buildProgram(*gl, &programHandle, vertexText, fragmentText, names, &lastResult);
  std::free(vertexText);
  std::free(fragmentText);
  std::free(fragmentBytes);
  std::free(vertexBytes);
  return ok;
}

bool ShaderProgram::buildFromFiles(const char* vertexPath, const char* fragmentPath) {
  lastResult = BuildResult();
  const GlslCalls* gl = glsl();
  if (!gl) return false;
  programHandle = gl->createProgram();
  const GLuint vertex = gl->createShader(GL_VERTEX_SHADER_ARB);
  const GLuint fragment = gl->createShader(GL_FRAGMENT_SHADER_ARB);
  // An unreadable file gives an empty source, which fails to compile and is
  // reported like any other compile failure.
  consolePrint("Laduje vertex shader : %s\n", vertexPath ? vertexPath : "(null)");
  char* vertexText = readTextFile(vertexPath);
  consolePrint("Laduje fragment shader : %s\n", fragmentPath ? fragmentPath : "(null)");
  char* fragmentText = readTextFile(fragmentPath);
  gl->shaderSource(vertex, vertexText ? vertexText : "");
  gl->shaderSource(fragment, fragmentText ? fragmentText : "");
  std::free(vertexText);
  std::free(fragmentText);
  ShaderNames names;
  names.vertex = vertexPath;
  names.fragment = fragmentPath;
  return compileAndLink(*gl, programHandle, vertex, fragment, names, &lastResult);
}

void ShaderProgram::bind() {
  if (const GlslCalls* gl = glsl()) gl->useProgram(programHandle);
}

void ShaderProgram::unbind() {
  if (const GlslCalls* gl = glsl()) gl->useProgram(0);
}

void ShaderProgram::setUniformValues(const char* name, float count, const double* values,
                                     std::size_t valueCount) {
  const GlslCalls* gl = glsl();
  if (!gl) return;
  lastUniformLocation = gl->uniformLocation(programHandle, name);
  int components = count == 1.0f   ? 1
                   : count == 2.0f ? 2
                   : count == 3.0f ? 3
                   : count == 4.0f ? 4
                                   : 0;
  if (components == 0 || valueCount < std::size_t(components)) return;
  float v[4] = {0, 0, 0, 0};
  for (int i = 0; i < components; ++i) v[i] = float(values[i]);
  switch (components) {
    case 1: gl->uniform1(lastUniformLocation, v[0]); break;
    case 2: gl->uniform2(lastUniformLocation, v[0], v[1]); break;
    case 3: gl->uniform3(lastUniformLocation, v[0], v[1], v[2]); break;
    case 4: gl->uniform4(lastUniformLocation, v[0], v[1], v[2], v[3]); break;
  }
}

char* readTextFile(const char* path) {
  if (!path) return nullptr;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return nullptr;
  long length = -1;
  if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
  std::rewind(f);
  char* text = nullptr;
  if (length > 0) text = static_cast<char*>(std::malloc(std::size_t(length) + 1));
  if (text) {
    std::size_t read = std::fread(text, 1, std::size_t(length), f);
    // CR LF becomes LF; a lone CR stays.
    std::size_t out = 0;
    for (std::size_t i = 0; i < read; ++i) {
      if (text[i] == '\r' && i + 1 < read && text[i + 1] == '\n') continue;
      text[out++] = text[i];
    }
    text[out] = '\0';
  }
  std::fclose(f);
  return text;
}
