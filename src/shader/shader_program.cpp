#include "shader/shader_program.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/archive.h"
#include "platform/console.h"

namespace {

// Mesa always offers the extension, but a driver may pass the capability
// check without it; then no entry point may be called.
bool shaderObjectsAvailable() {
  return glCreateProgramObjectARB && glCreateShaderObjectARB && glShaderSourceARB &&
         glCompileShaderARB && glAttachObjectARB && glLinkProgramARB && glUseProgramObjectARB &&
         glGetUniformLocationARB && glUniform1fARB && glUniform2fARB && glUniform3fARB &&
         glUniform4fARB && glGetObjectParameterivARB && glGetInfoLogARB;
}

// Writes the object's info log to the console under a heading; returns
// whether the status query reported success.
bool reportStatus(GLhandleARB object, GLenum statusQuery, const char* heading) {
  GLint status = 0;
  glGetObjectParameterivARB(object, statusQuery, &status);
  if (status) return true;
  GLint logLength = 0;
  glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &logLength);
  std::vector<GLcharARB> log(std::size_t(logLength > 0 ? logLength : 0) + 1, '\0');
  glGetInfoLogARB(object, GLsizei(log.size()), nullptr, log.data());
  consolePrint("%s\n%s\n", heading, log.data());
  return false;
}

// Compiles both shaders (their sources already given), attaches them and links
// the program; reports every failure with its info log.
bool compileAndLink(GLhandleARB program, GLhandleARB vertex, GLhandleARB fragment) {
  glCompileShaderARB(vertex);
  glCompileShaderARB(fragment);
  glAttachObjectARB(program, vertex);
  glAttachObjectARB(program, fragment);
  glLinkProgramARB(program);

  bool ok = reportStatus(vertex, GL_OBJECT_COMPILE_STATUS_ARB, "Blad kompilacji vertex shadera:");
  ok = reportStatus(fragment, GL_OBJECT_COMPILE_STATUS_ARB,
                    "Blad kompilacji fragment shadera:") && ok;
  ok = reportStatus(program, GL_OBJECT_LINK_STATUS_ARB, "Blad linkowania programu:") && ok;
  return ok;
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

}  // namespace

bool ShaderProgram::buildFromSources(const char* vertexSource, const char* fragmentSource) {
  if (!shaderObjectsAvailable()) return false;
  programHandle = glCreateProgramObjectARB();
  GLhandleARB vertex = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  GLhandleARB fragment = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  glShaderSourceARB(vertex, 1, &vertexSource, nullptr);
  glShaderSourceARB(fragment, 1, &fragmentSource, nullptr);
  return compileAndLink(programHandle, vertex, fragment);
}

bool ShaderProgram::buildFromArchive(const char* vertexEntry, const char* fragmentEntry,
                                     Archive* archive) {
  if (!shaderObjectsAvailable()) return false;
  std::uint8_t* fragmentBytes = nullptr;
  std::uint8_t* vertexBytes = nullptr;
  char* fragmentText = entryText(archive, fragmentEntry, &fragmentBytes);
  char* vertexText = entryText(archive, vertexEntry, &vertexBytes);
  bool ok = fragmentText && vertexText && buildFromSources(vertexText, fragmentText);
  std::free(vertexText);
  std::free(fragmentText);
  std::free(fragmentBytes);
  std::free(vertexBytes);
  return ok;
}

bool ShaderProgram::buildFromFiles(const char* vertexPath, const char* fragmentPath) {
  if (!shaderObjectsAvailable()) return false;
  programHandle = glCreateProgramObjectARB();
  GLhandleARB vertex = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  GLhandleARB fragment = glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  // An unreadable file gives an empty source, which fails to compile and is
  // reported like any other compile failure.
  consolePrint("Laduje vertex shader : %s\n", vertexPath ? vertexPath : "(null)");
  char* vertexText = readTextFile(vertexPath);
  consolePrint("Laduje fragment shader : %s\n", fragmentPath ? fragmentPath : "(null)");
  char* fragmentText = readTextFile(fragmentPath);
  const char* vertexSource = vertexText ? vertexText : "";
  const char* fragmentSource = fragmentText ? fragmentText : "";
  glShaderSourceARB(vertex, 1, &vertexSource, nullptr);
  glShaderSourceARB(fragment, 1, &fragmentSource, nullptr);
  std::free(vertexText);
  std::free(fragmentText);
  return compileAndLink(programHandle, vertex, fragment);
}

void ShaderProgram::bind() {
  if (glUseProgramObjectARB) glUseProgramObjectARB(programHandle);
}

void ShaderProgram::unbind() {
  if (glUseProgramObjectARB) glUseProgramObjectARB(0);
}

void ShaderProgram::setUniformValues(const char* name, float count, const double* values,
                                     std::size_t valueCount) {
  if (!shaderObjectsAvailable()) return;
  lastUniformLocation = glGetUniformLocationARB(programHandle, name);
  int components = count == 1.0f   ? 1
                   : count == 2.0f ? 2
                   : count == 3.0f ? 3
                   : count == 4.0f ? 4
                                   : 0;
  if (components == 0 || valueCount < std::size_t(components)) return;
  float v[4] = {0, 0, 0, 0};
  for (int i = 0; i < components; ++i) v[i] = float(values[i]);
  switch (components) {
    case 1: glUniform1fARB(lastUniformLocation, v[0]); break;
    case 2: glUniform2fARB(lastUniformLocation, v[0], v[1]); break;
    case 3: glUniform3fARB(lastUniformLocation, v[0], v[1], v[2]); break;
    case 4: glUniform4fARB(lastUniformLocation, v[0], v[1], v[2], v[3]); break;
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
