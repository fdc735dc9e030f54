// The capability check: a driver without GL_ARB_fragment_program gets the
// message box and the process ends with exit code 2 before anything is read
// from the archive. Mesa hides the extension when asked through
// MESA_EXTENSION_OVERRIDE; the check runs in a child process so the hiding
// applies to a context of its own.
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

// Opens a GL context with the extension hidden, then runs the set-up with
// the console on stderr, where the death test reads everything.
void runSetUpWithoutFragmentPrograms(const std::string& folder) {
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_program", 1);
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

TEST(DemoCapability, MissingFragmentProgramsShowTheMessageAndExitWithTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The working folder is empty: had the set-up tried to open the archive,
  // the reader's warning line would stand in the output too.
  TempDir folder;
  EXPECT_EXIT(runSetUpWithoutFragmentPrograms(folder.path()), testing::ExitedWithCode(2),
              testing::Eq("[No support for ARB vertex'n'fragment program!\nI can't work this way!|"
                          ".: We Are Sorry, We Are Kelvantorium :.|64]\n"));
}

}  // namespace
