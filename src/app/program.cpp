// The program started with a command line: the options pick what it does.
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "app/options.h"
#include "app/rasteriser_threads.h"
#include "app/shell.h"
#include "demo/demo_archive.h"
#include "platform/console.h"

PlayPreparation playPreparation;

namespace {

// Text for the user on a standard stream. A process without one (a windowed
// program started from the desktop on Windows) shows `boxText` in a message
// box instead, so --help never goes unseen.
void tell(ConsoleStream stream, const std::string& text, std::string boxText) {
  const bool error = stream == ConsoleStream::standardError;
  if (consoleHasStream(stream)) {
    if (error) {
      consoleWriteError(text.data(), text.size());
    } else {
      consoleWrite(text.data(), text.size());
    }
    return;
  }
  while (!boxText.empty() && boxText.back() == '\n') boxText.pop_back();
  platform().messageBox(boxText.c_str(), "quorvindalex",
                        kMbOk | (error ? kMbIconWarning : kMbIconInformation));
}

void tell(ConsoleStream stream, const std::string& text) { tell(stream, text, text); }

// The usage's summary for a message box, with the paths of this
// installation: the archive installed with the program, and the README.txt
// beside it where there is one (the Windows zip's).
std::string usageBox() {
  const std::string folder = platform().programFolder();
  std::string readme;
  struct stat info;
  if (!folder.empty() && stat((folder + "README.txt").c_str(), &info) == 0)
    readme = folder + "README.txt";
  return usageBoxText(installedArchivePath(folder), readme);
}

// A command line not understood: the reason and where the usage is, or in a
// box the reason and the usage's summary; exit code 64.
int usageError(const std::string& reason) {
  const std::string line = "quorvindalex: " + reason + "\n";
  tell(ConsoleStream::standardError, line + usageHint(), line + "\n" + usageBox());
  return kExitUsage;
}

}  // namespace

int quorvindalexMain(int argc, const char* const* argv) {
  const ProgramOptions options = parseOptions(argc, argv);
  switch (options.action) {
    case ProgramOptions::Action::Help:
      tell(ConsoleStream::standardOutput, usageText(), usageBox());
      return 0;
    case ProgramOptions::Action::Version:
      tell(ConsoleStream::standardOutput, versionText());
      return 0;
    case ProgramOptions::Action::UsageError: return usageError(options.error);
    case ProgramOptions::Action::ListDisplays: {
      const std::vector<DisplayInfo> displays = platform().displays();
      if (displays.empty()) {
        const std::string reason = platform().lastError();
        tell(ConsoleStream::standardError, "quorvindalex: the system lists no displays" +
                                               (reason.empty() ? "" : ": " + reason) + "\n");
        return 1;
      }
      tell(ConsoleStream::standardOutput, displayListText(displays));
      return 0;
    }
    case ProgramOptions::Action::Play:
      break;
  }
  const int display = options.play.display;
  if (display > 0) {
    // A system that lists no displays cannot open the window either; that
    // failure is the one reported.
    const std::size_t count = platform().displays().size();
    if (count > 0 && static_cast<std::size_t>(display) > count)
      return usageError(missingDisplayError(display, count));
  }
  playOptions = options.play;
  // Before the window loads the GL driver, which reads it when it starts.
  askFewRasteriserThreads(std::thread::hardware_concurrency());
  if (playPreparation.start) playPreparation.start();
  const int exitCode = quorvindalexMain();
  if (playPreparation.finish) playPreparation.finish();
  return exitCode;
}
