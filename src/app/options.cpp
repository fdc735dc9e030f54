/*
 * Turns the command line into a ProgramOptions and words the texts the program shows about itself.
 * One constant table drives it: findOption matches an argument to a row, the row's read function
 * turns the value into a number, and its apply function stores that number in PlayOptions. The
 * summary for a message box walks the same table, while the --help text is a literal that has to
 * be kept in step with it. Nothing is printed here: texts and errors alike go back to the caller.
 */
#include "app/options.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "demo/demo_clock.h"
#include "version.h"

namespace {

// Lines of at most 50 characters, so that a message box (where the program
// has no standard output) shows them unbroken.
const char kUsage[] =
    "Usage: quorvindalex [--fullscreen] [--scale K]\n"
    "         [--display N] [--start SECONDS]\n"
    "         [--smooth | --stepped] [--no-vsync]\n"
    "         [--mute]\n"
    "       quorvindalex --list-displays\n"
    "       quorvindalex -h | --help | --version\n"
    "\n"
    "Plays the demo, a 512 x 256 picture with its\n"
    "music, until you end it.\n"
    "\n"
    "Options:\n"
    "  --fullscreen  the whole screen at its current\n"
    "                resolution; the picture keeps\n"
    "                its shape, black bars fill the\n"
    "                rest\n"
    "  --scale K     a borderless window K times as\n"
    "                large (K = 1 to 8), centred; or\n"
    "                the largest that fits the screen.\n"
    "                With --fullscreen: the picture\n"
    "                exactly K times as large, sharp,\n"
    "                black around it\n"
    "  --display N   the window or full screen on\n"
    "                display N (1 is the primary)\n"
    "  --start SECONDS\n"
    "                begin that far into the demo,\n"
    "                the picture and the music, in\n"
    "                steps of 0.02 s (such as 7.68)\n"
    "  --list-displays\n"
    "                print the displays' numbers,\n"
    "                names, places and refresh\n"
    "                rates, and end\n"
    "  --smooth      a new picture at every refresh\n"
    "                of the display, at the music's\n"
    "                exact time; the default for a\n"
    "                display that says its rate and\n"
    "                refreshes at no multiple of\n"
    "                50 Hz (60, 75, 144 Hz), where\n"
    "                50 pictures a second judder\n"
    "  --stepped     50 pictures a second, one at\n"
    "                each tick of the clock, on any\n"
    "                display; the default at 50 or\n"
    "                100 Hz, and where the display\n"
    "                does not say its rate\n"
    "  --no-vsync    show each picture at once, not\n"
    "                at the display's next refresh\n"
    "  --mute        play without sound, opening no\n"
    "                audio device\n"
    "  -h, --help    print this text and end\n"
    "  --version     print the version and end\n"
    "\n"
    "Keys:\n"
    "  Alt+Enter, F11\n"
    "                switch between the window and\n"
    "                full screen\n"
    "  Escape        ends the demo; closing its\n"
    "                window ends it too\n"
    "\n"
    "The archive:\n"
    "  tamrik.qvo in the working directory; when\n"
    "  there is none, the copy installed with the\n"
    "  program: on Linux\n"
    "  ../share/quorvindalex/tamrik.qvo from the\n"
    "  executable's folder, on Windows the\n"
    "  executable's own folder. Without either, or\n"
    "  with parts of it that cannot be read, a\n"
    "  message box and lines on the error stream\n"
    "  say what is missing and where it was looked\n"
    "  for; the demo plays with what there is. Only\n"
    "  the music missing is a line, no box.\n"
    "\n"
    "Other failures, each a line on the error\n"
    "stream: no audio device (the system's reason;\n"
    "the demo plays silently), no display (the\n"
    "display asked for), a graphics driver the demo\n"
    "cannot draw with (what it lacks, then a box).\n"
    "\n"
    "Exit codes:\n"
    "   0  the demo was ended (Escape, or its window\n"
    "      closed), or --help, --version or\n"
    "      --list-displays\n"
    "   1  the window could not be opened (no\n"
    "      display), or no display could be listed\n"
    "   2  the graphics driver lacks ARB vertex and\n"
    "      fragment programs or GLSL shaders\n"
    "   3  the demo was ended, having played without\n"
    "      content it could not read\n"
    "  64  the command line was not understood\n";

// QV_VERSION has to be a string literal, here and in usageBoxText, because the compiler joins it
// to the literals beside it.
const char kVersion[] = "quorvindalex " QV_VERSION "\n";

const char kUsageHint[] = "Try 'quorvindalex --help'.\n";

using Action = ProgramOptions::Action;

// What each option that plays sets.
void setFullScreen(PlayOptions& options, long long) { options.fullScreen = true; }
// The casts to int here and in setDisplay lose nothing, since wholeNumber has already held the
// value to the row's largest.
void setScale(PlayOptions& options, long long scale) {
  options.scale = int(scale);
  // Kept apart from the scale because --scale 1 equals the default, yet in full screen it asks for
  // exactly that size instead of a picture fitted to the display.
  options.scaleGiven = true;
}
void setDisplay(PlayOptions& options, long long display) { options.display = int(display); }
// parseOptions turns negative numbers away before it calls apply, so the cast to unsigned cannot
// wrap. The ticks need more than 32 bits: the latest start, 315360000 s at 50 ticks a second, is
// 15768000000.
void setStart(PlayOptions& options, long long ticks) {
  options.demo.startTicks = std::uint64_t(ticks);
}
// Writes the same field as setStepped, so the later of --smooth and --stepped wins.
void setSmooth(PlayOptions& options, long long) { options.pacing = FramePacing::smooth; }
void setStepped(PlayOptions& options, long long) { options.pacing = FramePacing::stepped; }
void setNoVsync(PlayOptions& options, long long) { options.vsync = false; }
void setMute(PlayOptions& options, long long) { options.demo.mute = true; }

// A whole number 1 … largest, digits only; -1 when it is not one.
long long wholeNumber(const char* text, int largest) {
  long long value = 0;
  if (*text == '\0') return -1;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return -1;
    // The bound is tested after each digit, so a long run of digits is refused before it can
    // overflow. With largest 8, "12" becomes 1, then 12, and gives -1; "007" gives 7.
    value = value * 10 + (*c - '0');
    if (value > largest) return -1;
  }
  // "0" is all digits but below the range, so it fails just as a letter does.
  return value > 0 ? value : -1;
}

// Seconds 0 … largest in steps of a tick, as the capture's --start takes
// them: the ticks; -1 for anything else.
long long secondsInTicks(const char* text, int largest) {
  // Zero is a valid result here, unlike in wholeNumber: --start 0 means tick 0. That is why
  // failure is a negative number and callers must not test for zero. 7.68 s is 384 ticks of 0.02
  // s.
  long long ticks = 0;
  return ticksOfSeconds(text, largest, &ticks) ? ticks : -1;
}

// parseOptions calls through these pointers without testing them: a Play row needs apply, and a
// row with a value name needs read and valueWanted too. The value of a row that does not play
// would never be read. The row order is also the order in which usageBoxText lists the options.
constexpr OptionRow kOptions[] = {
    {"--fullscreen", nullptr, nullptr, Action::Play, setFullScreen, nullptr, 0, nullptr},
    {"--scale", nullptr, "K", Action::Play, setScale, wholeNumber, kMaxWindowScale,
     "a whole number from 1 to 8"},
    {"--display", nullptr, "N", Action::Play, setDisplay, wholeNumber, kMaxDisplayNumber,
     "a display's number (1 is the primary)"},
    {"--list-displays", nullptr, nullptr, Action::ListDisplays, nullptr, nullptr, 0, nullptr},
    {"--start", nullptr, "SECONDS", Action::Play, setStart, secondsInTicks, kMaxStartSeconds,
     "seconds from 0 to 315360000 in steps of 0.02 (a tick of the clock), such as 7.68"},
    {"--smooth", nullptr, nullptr, Action::Play, setSmooth, nullptr, 0, nullptr},
    {"--stepped", nullptr, nullptr, Action::Play, setStepped, nullptr, 0, nullptr},
    {"--no-vsync", nullptr, nullptr, Action::Play, setNoVsync, nullptr, 0, nullptr},
    {"--mute", nullptr, nullptr, Action::Play, setMute, nullptr, 0, nullptr},
    {"--help", "-h", nullptr, Action::Help, nullptr, nullptr, 0, nullptr},
    {"--version", nullptr, nullptr, Action::Version, nullptr, nullptr, 0, nullptr},
};
// The range is spelled out in string literals, which cannot follow the constant. Changing the
// constant stops the build here until the row's text, and the same range in kUsage, are looked at
// again.
static_assert(kMaxWindowScale == 8, "the --scale row's text names the range");
static_assert(kMaxStartSeconds == 315360000, "the --start row's text names the range");
// Together the two conditions hold only for a tick of exactly 20 ms, the 0.02 s of the text; the
// division alone would also let 21 to 29 pass.
static_assert(kTickMs % 10 == 0 && kTickMs / 10 == 2, "the --start row's text names the step");

// The row an argument names, with a value given as "--name=V" in *inlineValue
// (null when none); null when no row matches. An option without a value
// matches only its own spelling.
const OptionRow* findOption(const char* argument, const char** inlineValue) {
  *inlineValue = nullptr;
  for (const OptionRow& row : kOptions) {
    if (std::strcmp(argument, row.name) == 0) return &row;
    if (row.alias && std::strcmp(argument, row.alias) == 0) return &row;
    const std::size_t length = std::strlen(row.name);
    // The first length characters are known to match before argument[length] is read, so that
    // index is at most the terminating null. "--scale=4" leaves "4" as the value; "--scale="
    // leaves an empty string, which is not null, so parseOptions hands it to read and does not
    // take the next argument.
    if (row.valueName && std::strncmp(argument, row.name, length) == 0 && argument[length] == '=') {
      *inlineValue = argument + length + 1;
      return &row;
    }
  }
  // "--mute=1" ends here too, as --mute has no value name, and so does a shortened spelling such
  // as "--full".
  return nullptr;
}

// Starts from fresh options, so settings read before the error are dropped and play holds its
// defaults.
ProgramOptions usageError(const std::string& error) {
  ProgramOptions options;
  options.action = Action::UsageError;
  options.error = error;
  return options;
}

}  // namespace

// The pointers refer to a constant array that lasts as long as the program; last points one past
// the final row, as a range-based for expects.
OptionTable optionTable() { return {std::begin(kOptions), std::end(kOptions)}; }

ProgramOptions parseOptions(int argc, const char* const* argv) {
  ProgramOptions options;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const char* value = nullptr;
    const OptionRow* row = findOption(argument, &value);
    if (!row) {
      // Only the first character picks the wording: "-x" is an unknown option, while "demo" or an
      // empty argument is an unexpected one.
      return usageError((argument[0] == '-' ? "unknown option '" : "unexpected argument '") +
                        std::string(argument) + "'");
    }
    // Returning at once means that later arguments are not even checked: "--help --bogus" shows
    // the help, "--bogus --help" is an error.
    if (row->action != Action::Play) {
      options.action = row->action;
      return options;
    }
    long long number = 0;
    if (row->valueName) {
      // Stepping i keeps the loop from reading the value as an option of its own. The next
      // argument is taken whatever it looks like, so "--scale --mute" reports '--mute' as a bad
      // scale.
      if (!value && i + 1 < argc) value = argv[++i];
      if (!value) return usageError(std::string(row->name) + " needs a value, " + row->valueWanted);
      number = row->read(value, row->largest);
      if (number < 0) {
        return usageError(std::string(row->name) + " takes " + row->valueWanted + ", not '" +
                          value + "'");
      }
    }
    row->apply(options.play, number);
  }
  return options;
}

const char* usageText() { return kUsage; }

const char* usageHint() { return kUsageHint; }

std::string usageBoxText(const std::string& installedArchive, const std::string& readme) {
  std::string options;
  // Builds "--fullscreen, --scale K, …, -h or --help, --version" from the rows, so a new row shows
  // up in the box without a change here.
  for (const OptionRow& row : kOptions) {
    if (!options.empty()) options += ", ";
    if (row.alias) options += std::string(row.alias) + " or ";
    options += row.name;
    if (row.valueName) options += std::string(" ") + row.valueName;
  }
  std::string text =
      "quorvindalex " QV_VERSION
      " plays a 512 x 256 picture with its music until Escape, or closing its window, ends it; "
      "Alt+Enter or F11 switches between the window and full screen.\n\n";
  text += "Options: " + options + ".\n\n";
  text += "Its archive: tamrik.qvo in the working directory, else ";
  text += installedArchive.empty() ? "the one installed with the program" : installedArchive;
  text += ".\n\n";
  text +=
      "Exit codes: 0 it was ended, 1 no window could be opened, 2 the graphics driver lacks what "
      "it needs, 3 it played without content it could not read, 64 the command line was not "
      "understood.\n\n";
  text += "What each option does: ";
  text += readme.empty() ? "quorvindalex --help in a terminal, or man quorvindalex" : readme;
  return text + ".\n";
}

const char* versionText() { return kVersion; }

std::string displayListText(const std::vector<DisplayInfo>& displays) {
  std::string text;
  for (std::size_t i = 0; i < displays.size(); ++i) {
    const DisplayInfo& display = displays[i];
    // The number is the index plus one, the same numbering --display takes. The position may be
    // negative, and a rate of 0 drops the whole ", R Hz" part.
    text += std::to_string(i + 1) + ": " + display.name + " " + std::to_string(display.width) +
            "x" + std::to_string(display.height) + " at " + std::to_string(display.x) + "," +
            std::to_string(display.y) +
            (display.refreshHz > 0 ? ", " + std::to_string(display.refreshHz) + " Hz" : "") + "\n";
  }
  return text;
}

// Expects at least one display: with none, the sentence would end without a number.
// quorvindalexMain calls it only when the system lists some.
std::string missingDisplayError(int number, std::size_t displayCount) {
  std::string error = "there is no display " + std::to_string(number) + "; ";
  if (displayCount == 1) return error + "the only display is 1";
  error += "the displays are ";
  for (std::size_t n = 1; n <= displayCount; ++n) {
    // The last number is joined by "and", those between by commas: a count of 3 gives "1, 2 and
    // 3", a count of 2 "1 and 2".
    if (n > 1) error += n == displayCount ? " and " : ", ";
    error += std::to_string(n);
  }
  return error;
}
