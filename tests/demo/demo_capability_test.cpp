// The capability check: a driver without what the demo draws with (the ARB
// vertex and fragment programs, or GLSL shaders: GL_ARB_shader_objects with
// GL_ARB_shading_language_100, or OpenGL 2.0) gets a line on the error
// stream naming what is missing, then the message box, and the process ends
// with exit code 2 before anything is read from the archive. Mesa hides
// extensions and lowers its version when asked (MESA_EXTENSION_OVERRIDE,
// MESA_GL_VERSION_OVERRIDE); the check runs in a child process so the
// hiding applies to a context of its own.
#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "demo/demo.h"
#include "scripted_platform.h"
#include "temp_dir.h"

namespace {

ScriptedPlatform* boxes = nullptr;

void printBoxes() {
  for (const ShownBox& box : boxes->boxes)
    std::fprintf(stderr, "[%s|%s|%u]\n", box.text.c_str(), box.caption.c_str(), box.type);
}

// Opens a GL context with the driver changed as `extensions` and `version`
// say (version null: as it is), then runs the set-up with the console on
// stderr, where the death test reads everything.
void runSetUpWith(const std::string& folder, const char* extensions, const char* version) {
  setenv("MESA_EXTENSION_OVERRIDE", extensions, 1);
  if (version) setenv("MESA_GL_VERSION_OVERRIDE", version, 1);
  if (chdir(folder.c_str()) != 0) std::_Exit(89);
  std::fflush(stdout);
  dup2(2, 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) std::_Exit(90);
  SDL_Window* window =
      SDL_CreateWindow("capability", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window || !SDL_GL_CreateContext(window)) std::_Exit(91);
  static ScriptedPlatform scripted;
  boxes = &scripted;
  setPlatform(&scripted);
  std::atexit(printBoxes);
  setupDemo();
  std::_Exit(92);  // not reached: the set-up ends the process
}

struct CapabilityCase {
  const char* name;
  const char* extensions;  // MESA_EXTENSION_OVERRIDE
  const char* version;     // MESA_GL_VERSION_OVERRIDE, or null
  const char* missing;     // what the line says is missing
};

class DemoCapability : public testing::TestWithParam<CapabilityCase> {};

TEST_P(DemoCapability, ALineTheMessageBoxAndExitCodeTwo) {
  const CapabilityCase& c = GetParam();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The working folder is empty: had the set-up tried to open the archive,
  // the reader's warning line would stand in the output too. Mesa's own
  // warnings (an extension it cannot hide from itself) come before or, from
  // its buffered standard output, after.
  TempDir folder;
  EXPECT_EXIT(runSetUpWith(folder.path(), c.extensions, c.version), testing::ExitedWithCode(2),
              testing::MatchesRegex(
                  "(Warning: [^\n]*\n)*"
                  "quorvindalex: the OpenGL driver \\([^\n]*\\) has no " + std::string(c.missing) +
                  ", which the demo draws with\n"
                  "\\[No support for ARB vertex'n'fragment program!\nI can't work this way!\\|"
                  "\\.: We Are Sorry, We Are Kelvantorium :\\.\\|64\\]\n"
                  "(Warning: [^\n]*\n|\n)*"));
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DemoCapability,
    testing::Values(
        CapabilityCase{"NoFragmentPrograms", "-GL_ARB_fragment_program", nullptr,
                       "ARB vertex and fragment programs \\(GL_ARB_vertex_program and "
                       "GL_ARB_fragment_program\\)"},
        // A driver of the OpenGL 1.4 and 1.5 generation with the ARB programs
        // but no GLSL.
        CapabilityCase{"NoGlsl", "-GL_ARB_shader_objects -GL_ARB_shading_language_100", "1.5",
                       "GLSL shaders \\(GL_ARB_shader_objects and GL_ARB_shading_language_100, or "
                       "OpenGL 2\\.0\\)"}),
    [](const testing::TestParamInfo<CapabilityCase>& info) { return std::string(info.param.name); });

}  // namespace
