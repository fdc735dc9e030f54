// The program started with a command line: the options pick what it does.
#include <cstddef>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/shell.h"
#include "platform/console.h"

namespace {

// Text for the user on a standard stream. A process without one (a windowed
// program started from the desktop on Windows) shows it in a message box
// instead, so --help never goes unseen.
void tell(ConsoleStream stream, const std::string& text) {
  const bool error = stream == ConsoleStream::standardError;
  if (consoleHasStream(stream)) {
    if (error) {
      consoleWriteError(text.data(), text.size());
    } else {
      consoleWrite(text.data(), text.size());
    }
    return;
  }
  platform().messageBox(text.c_str(), "quorvindalex",
                        kMbOk | (error ? kMbIconWarning : kMbIconInformation));
}

}  // namespace

int quorvindalexMain(int argc, const char* const* argv) {
  const ProgramOptions options = parseOptions(argc, argv);
  switch (options.action) {
    case ProgramOptions::Action::Help:
      tell(ConsoleStream::standardOutput, usageText());
      return 0;
    case ProgramOptions::Action::Version:
      tell(ConsoleStream::standardOutput, versionText());
      return 0;
    case ProgramOptions::Action::UsageError:
      tell(ConsoleStream::standardError, "quorvindalex: " + options.error + "\n\n" + usageText());
      return kExitUsage;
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
    if (count > 0 && static_cast<std::size_t>(display) > count) {
      tell(ConsoleStream::standardError,
           "quorvindalex: " + missingDisplayError(display, count) + "\n\n" + usageText());
      return kExitUsage;
    }
  }
  playOptions = options.play;
  return quorvindalexMain();
}
