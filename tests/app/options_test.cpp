// The demo's command line, argument by argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "version.h"

namespace {

using Action = ProgramOptions::Action;

// One command line and what parseOptions should make of it. The action and the error text are
// compared for each row, so a row with "" also checks that no error was set. The window fields
// count only where the action is Play; in the other rows false and 1 are filler.
struct OptionsCase {
  // Becomes the end of the test's name, so it has to be unique in the list and made of letters,
  // digits and underscores, as GoogleTest demands.
  const char* name;
  // Holds only what follows the program name; the test body puts that in front.
  std::vector<const char*> arguments;
  Action action;
  bool fullScreen;
  int scale;
  const char* error;
  // 0 stands for no --display on the command line. It can't be mistaken for a chosen display,
  // since the option itself refuses 0 and numbers start at 1.
  int display = 0;
};

class Options : public testing::TestWithParam<OptionsCase> {};

TEST_P(Options, AreReadLeftToRight) {
  const OptionsCase& c = GetParam();
  // The first element takes the place of the program name, which the parser must skip: the row
  // Nothing passes a count of 1 and expects a plain Play.
  std::vector<const char*> argv = {"quorvindalex"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  // The vector has no null pointer at its end, so the count is the parser's only limit. With
  // {"--scale"} the count is 2 and there is no third element to read a value from.
  const ProgramOptions options = parseOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(options.action, c.action);
  EXPECT_EQ(options.error, c.error);
  // Rows that end in another action don't state the window fields truthfully: VersionAfterOptions
  // passes --scale 2 but lists 1, and ListDisplaysActsWhereRead passes --display 9 but lists 0.
  // Comparing them would test the filler.
  if (c.action == Action::Play) {
    EXPECT_EQ(options.play.fullScreen, c.fullScreen);
    EXPECT_EQ(options.play.scale, c.scale);
    EXPECT_EQ(options.play.display, c.display);
  }
}

// Both ranges are tried at their edges: --scale takes 1 and 8 but not 0 and 9, --display takes 64
// but not 0 and 65. An option that needs a value takes the next argument whatever it looks like,
// so "--scale --fullscreen" complains of the value '--fullscreen' instead of a missing one. The
// messages are compared in full, so a change of wording in the parser has to be made here too.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Options,
    testing::Values(
        OptionsCase{"Nothing", {}, Action::Play, false, 1, ""},
        OptionsCase{"FullScreen", {"--fullscreen"}, Action::Play, true, 1, ""},
        OptionsCase{"ScaleOne", {"--scale", "1"}, Action::Play, false, 1, ""},
        OptionsCase{"ScaleEight", {"--scale", "8"}, Action::Play, false, 8, ""},
        OptionsCase{"ScaleWithEquals", {"--scale=3"}, Action::Play, false, 3, ""},
        OptionsCase{"LeadingZero", {"--scale", "02"}, Action::Play, false, 2, ""},
        OptionsCase{"LastScaleCounts", {"--scale", "2", "--scale=5"}, Action::Play, false, 5, ""},
        OptionsCase{"FullScreenTwice", {"--fullscreen", "--fullscreen"}, Action::Play, true, 1, ""},
        OptionsCase{"Help", {"--help"}, Action::Help, false, 1, ""},
        OptionsCase{"ShortHelp", {"-h", "--bogus"}, Action::Help, false, 1, ""},
        OptionsCase{"Version", {"--version"}, Action::Version, false, 1, ""},
        // --help and --version act where they are read.
        OptionsCase{"HelpBeforeABadOption", {"--help", "--bogus"}, Action::Help, false, 1, ""},
        OptionsCase{"VersionAfterOptions", {"--scale", "2", "--version"}, Action::Version, false, 1, ""},
        OptionsCase{"BadOptionBeforeHelp", {"--bogus", "--help"}, Action::UsageError, false, 1,
                    "unknown option '--bogus'"},
        OptionsCase{"SingleDash", {"-f"}, Action::UsageError, false, 1, "unknown option '-f'"},
        OptionsCase{"OptionWithAValue", {"--fullscreen=yes"}, Action::UsageError, false, 1,
                    "unknown option '--fullscreen=yes'"},
        OptionsCase{"ScalePrefixIsNotScale", {"--scales", "2"}, Action::UsageError, false, 1,
                    "unknown option '--scales'"},
        OptionsCase{"Argument", {"tamrik.qvo"}, Action::UsageError, false, 1,
                    "unexpected argument 'tamrik.qvo'"},
        OptionsCase{"EmptyArgument", {""}, Action::UsageError, false, 1, "unexpected argument ''"},
        OptionsCase{"ScaleWithoutValue", {"--scale"}, Action::UsageError, false, 1,
                    "--scale needs a value, a whole number from 1 to 8"},
        OptionsCase{"ScaleZero", {"--scale", "0"}, Action::UsageError, false, 1,
                    "--scale takes a whole number from 1 to 8, not '0'"},
        OptionsCase{"ScaleNine", {"--scale", "9"}, Action::UsageError, false, 1,
                    "--scale takes a whole number from 1 to 8, not '9'"},
        OptionsCase{"ScaleHuge", {"--scale=99999999999999999999"}, Action::UsageError, false, 1,
                    "--scale takes a whole number from 1 to 8, not '99999999999999999999'"},
        OptionsCase{"ScaleNegative", {"--scale", "-2"}, Action::UsageError, false, 1,
                    "--scale takes a whole number from 1 to 8, not '-2'"},
        OptionsCase{"ScaleFraction", {"--scale", "1.5"}, Action::UsageError, false, 1,
                    "--scale takes a whole number from 1 to 8, not '1.5'"},
        OptionsCase{"ScaleWithSpace", {"--scale", " 2"}, Action::UsageError, false, 1,
                    "--scale takes a whole number from 1 to 8, not ' 2'"},
        OptionsCase{"ScaleEmptyAfterEquals", {"--scale="}, Action::UsageError, false, 1,
                    "--scale takes a whole number from 1 to 8, not ''"},
        OptionsCase{"ScaleTakesTheNextArgument", {"--scale", "--fullscreen"}, Action::UsageError,
                    false, 1, "--scale takes a whole number from 1 to 8, not '--fullscreen'"},
        // Every option that plays goes with every other.
        OptionsCase{"FullScreenAndScale", {"--fullscreen", "--scale", "2"}, Action::Play, true, 2, ""},
        OptionsCase{"ScaleOneAndFullScreen", {"--scale=1", "--fullscreen"}, Action::Play, true, 1, ""},
        OptionsCase{"DisplayInAWindow", {"--display", "2"}, Action::Play, false, 1, "", 2},
        OptionsCase{"DisplayFullScreenScaled", {"--fullscreen", "--display=3", "--scale", "4"},
                    Action::Play, true, 4, "", 3},
        OptionsCase{"LastDisplayCounts", {"--display", "2", "--display", "1"}, Action::Play, false, 1,
                    "", 1},
        OptionsCase{"DisplayNumbersGoTo64", {"--display", "64"}, Action::Play, false, 1, "", 64},
        OptionsCase{"ListDisplays", {"--list-displays"}, Action::ListDisplays, false, 1, ""},
        OptionsCase{"ListDisplaysActsWhereRead", {"--display", "9", "--list-displays", "--bogus"},
                    Action::ListDisplays, false, 1, ""},
        OptionsCase{"DisplayWithoutValue", {"--scale", "2", "--display"}, Action::UsageError, false, 1,
                    "--display needs a value, a display's number (1 is the primary)"},
        OptionsCase{"DisplayZero", {"--display", "0"}, Action::UsageError, false, 1,
                    "--display takes a display's number (1 is the primary), not '0'"},
        OptionsCase{"DisplayPastTheLargest", {"--display=65"}, Action::UsageError, false, 1,
                    "--display takes a display's number (1 is the primary), not '65'"},
        OptionsCase{"DisplayNotANumber", {"--display", "DUMMY1"}, Action::UsageError, false, 1,
                    "--display takes a display's number (1 is the primary), not 'DUMMY1'"},
        OptionsCase{"DisplayPrefixIsNotDisplay", {"--displays", "2"}, Action::UsageError, false, 1,
                    "unknown option '--displays'"}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// A row for the flags without a value. Unlike OptionsCase it has no action or error, because each
// of its command lines must read as Play.
struct PlayFlagsCase {
  const char* name;
  std::vector<const char*> arguments;
  // byDisplay is what remains when neither --smooth nor --stepped is given.
  FramePacing pacing;
  // These are the resulting settings, not the flags seen: vsync is on by default, so --no-vsync is
  // expected as false, while --mute is expected as true.
  bool vsync, mute;
  int scale;
};

class PlayFlags : public testing::TestWithParam<PlayFlagsCase> {};

TEST_P(PlayFlags, GoWithAnyWindowOption) {
  const PlayFlagsCase& c = GetParam();
  std::vector<const char*> argv = {"quorvindalex"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const ProgramOptions options = parseOptions(static_cast<int>(argv.size()), argv.data());
  // A refused command line stops the test here and prints the parser's reason, instead of four
  // mismatches that would hide it.
  ASSERT_EQ(options.action, Action::Play) << options.error;
  EXPECT_EQ(options.play.pacing, c.pacing);
  EXPECT_EQ(options.play.vsync, c.vsync);
  EXPECT_EQ(options.play.demo.mute, c.mute);
  EXPECT_EQ(options.play.scale, c.scale);
}

// Each flag is first tried alone, against the defaults of the others, so a flag that also changed
// a neighbour's setting would fail its row. Twice shows that a repeated flag sets its value again
// and doesn't toggle it.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, PlayFlags,
    testing::Values(PlayFlagsCase{"None", {}, FramePacing::byDisplay, true, false, 1},
                    PlayFlagsCase{"Smooth", {"--smooth"}, FramePacing::smooth, true, false, 1},
                    PlayFlagsCase{"Stepped", {"--stepped"}, FramePacing::stepped, true, false, 1},
                    PlayFlagsCase{"NoVsync", {"--no-vsync"}, FramePacing::byDisplay, false, false, 1},
                    PlayFlagsCase{"Mute", {"--mute"}, FramePacing::byDisplay, true, true, 1},
                    PlayFlagsCase{"AllWithAScale", {"--mute", "--scale", "3", "--no-vsync", "--smooth"},
                                  FramePacing::smooth, false, true, 3},
                    PlayFlagsCase{"Twice", {"--smooth", "--smooth", "--mute", "--mute"},
                                  FramePacing::smooth, true, true, 1},
                    // The later of the two wins, as for any repeated option.
                    PlayFlagsCase{"SteppedAfterSmooth", {"--smooth", "--stepped"}, FramePacing::stepped,
                                  true, false, 1},
                    PlayFlagsCase{"SmoothAfterStepped", {"--stepped", "--mute", "--smooth"},
                                  FramePacing::smooth, true, true, 1}),
    [](const testing::TestParamInfo<PlayFlagsCase>& info) { return std::string(info.param.name); });

struct StartCase {
  const char* value;
  long long ticks;  // -1: a usage error
};

class StartValues : public testing::TestWithParam<StartCase> {};

// --start takes seconds in steps of a tick (0.02 s), kept as ticks: whole
// seconds, one or two decimals that make whole ticks, up to ten years.
TEST_P(StartValues, AreSecondsInWholeTicks) {
  const StartCase& c = GetParam();
  // The value is an argument of its own here, so "-1" and "" reach the parser as values of
  // --start; the form with an equals sign is tried in the StartOption test.
  const char* argv[] = {"quorvindalex", "--start", c.value};
  const ProgramOptions options = parseOptions(3, argv);
  if (c.ticks < 0) {
    EXPECT_EQ(options.action, Action::UsageError);
    // The refused value is quoted as it was typed. For the row "" the message ends in not '',
    // which keeps an empty value apart from a missing one, whose message begins "--start needs a
    // value".
    EXPECT_EQ(options.error, "--start takes seconds from 0 to 315360000 in steps of 0.02 (a tick of the "
                             "clock), such as 7.68, not '" + std::string(c.value) + "'");
    // A refused command line has no start time worth comparing, and -1 turned into an unsigned
    // number below would be a huge tick count.
    return;
  }
  ASSERT_EQ(options.action, Action::Play) << options.error;
  EXPECT_EQ(options.play.demo.startTicks, std::uint64_t(c.ticks));
}

// There are 50 ticks in a second: 7.68 gives 384 and 1.5 gives 75, but 0.01 would be half a tick
// and 7.685 would be 384.25, so both are refused. The limit of 315360000 seconds is 15768000000
// ticks, more than 32 bits hold, hence the LL. No name function is passed, so the tests are
// numbered by position and a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, StartValues,
    testing::Values(StartCase{"0", 0}, StartCase{"20", 1000}, StartCase{"7.68", 384},
                    StartCase{"1.5", 75}, StartCase{"0.02", 1}, StartCase{"020", 1000},
                    StartCase{"315360000", 315360000LL * 50},
                    // Not a whole tick, not seconds, or too late.
                    StartCase{"0.01", -1}, StartCase{"7.685", -1}, StartCase{"1.", -1},
                    StartCase{".5", -1}, StartCase{"-1", -1}, StartCase{"1e3", -1},
                    StartCase{"20s", -1}, StartCase{"", -1}, StartCase{"315360000.02", -1},
                    StartCase{"315360001", -1}, StartCase{"99999999999999999999", -1}));

TEST(StartOption, GoesWithTheOthersAndNeedsAValue) {
  const char* argv[] = {"quorvindalex", "--fullscreen", "--start=12.5", "--mute"};
  const ProgramOptions options = parseOptions(4, argv);
  ASSERT_EQ(options.action, Action::Play) << options.error;
  // 12.5 seconds at 50 ticks each.
  EXPECT_EQ(options.play.demo.startTicks, 625u);
  EXPECT_TRUE(options.play.fullScreen);
  EXPECT_TRUE(options.play.demo.mute);
  const char* bare[] = {"quorvindalex", "--start"};
  // The count of 2 ends the command line right after --start, which gives the message for a
  // missing value.
  EXPECT_EQ(parseOptions(2, bare).error,
            "--start needs a value, seconds from 0 to 315360000 in steps of 0.02 (a tick of the clock), "
            "such as 7.68");
}

// Names must match in full. --step is not taken as short for --stepped, --vsync does not exist as
// the opposite of --no-vsync, and a flag with "=yes" attached is reported whole, as an unknown
// option.
TEST(PlayFlagsErrors, TakeNoValueAndNoOtherSpelling) {
  for (const char* bad : {"--smooth=1", "--stepped=1", "--step", "--vsync", "--no-vsync=yes", "--muted",
                          "-mute"}) {
    const char* argv[] = {"quorvindalex", bad};
    const ProgramOptions options = parseOptions(2, argv);
    EXPECT_EQ(options.action, Action::UsageError) << bad;
    EXPECT_EQ(options.error, "unknown option '" + std::string(bad) + "'");
  }
}

TEST(Usage, NamesTheOptionsKeysArchiveAndExitCodes) {
  const std::string usage = usageText();
  // The exit codes are searched for with the line break and the padding before them, so that a 1
  // or a 2 elsewhere in the text can't satisfy the check. This also fixes their column: the
  // numbers are aligned to the right, four characters wide.
  for (const char* part : {"Alt+Enter, F11", "50 Hz (60, 75, 144 Hz)", "Escape",
                           "tamrik.qvo in the working directory", "../share/quorvindalex/tamrik.qvo",
                           "\n  64  the command line was not understood\n", "\n   1  ", "\n   2  ",
                           "\n   3  "}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(usage.back(), '\n');
  // Short enough for a message box to show each line unbroken.
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    // The newline itself is not counted, so a line of exactly 50 passes. The length is in bytes.
    EXPECT_LE(end - start, 50u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

TEST(Usage, AUsageErrorPointsAtHelp) { EXPECT_STREQ(usageHint(), "Try 'quorvindalex --help'.\n"); }

// The box's summary: a few paragraphs of one line each (the box breaks
// them), with the paths of this installation and where the options are
// described, and no column of the usage (a proportional font breaks those).
TEST(UsageBox, NamesThisInstallationsPathsInAFewLines) {
  // The two paths passed in and the lines they should lead to. An empty readme path sends the
  // reader to --help or the manual page, and an empty archive path is replaced by general words.
  const struct {
    const char* installed;
    const char* readme;
    const char* archiveLine;
    const char* lastLine;
  } cases[] = {
      {"C:\\Demos\\quorvindalex\\tamrik.qvo", "C:\\Demos\\quorvindalex\\README.txt",
       "Its archive: tamrik.qvo in the working directory, else C:\\Demos\\quorvindalex\\tamrik.qvo.",
       "What each option does: C:\\Demos\\quorvindalex\\README.txt."},
      {"/usr/share/quorvindalex/tamrik.qvo", "",
       "Its archive: tamrik.qvo in the working directory, else /usr/share/quorvindalex/tamrik.qvo.",
       "What each option does: quorvindalex --help in a terminal, or man quorvindalex."},
      {"", "", "Its archive: tamrik.qvo in the working directory, else the one installed with the program.",
       "What each option does: quorvindalex --help in a terminal, or man quorvindalex."},
  };
  for (const auto& c : cases) {
    const std::string text = usageBoxText(c.installed, c.readme);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Five paragraphs with four blank lines between them make nine. The fixed indices below depend
    // on it, so a wrong count has to stop the test.
    ASSERT_EQ(lines.size(), 9u) << text;
    EXPECT_EQ(lines[0].rfind("quorvindalex " QV_VERSION " plays a 512 x 256 picture", 0), 0u) << lines[0];
    // The paragraphs sit at the even indices: 0 the summary, 4 the archive, 6 the exit codes, 8
    // the options.
    EXPECT_EQ(lines[4], c.archiveLine);
    EXPECT_EQ(lines[6].rfind("Exit codes: 0 ", 0), 0u) << lines[6];
    // The spaces on both sides make this the exit code 3 and not a digit inside another number.
    EXPECT_NE(lines[6].find(" 3 "), std::string::npos) << lines[6];
    EXPECT_EQ(lines[8], c.lastLine);
    // The odd indices are the blank lines between paragraphs.
    for (std::size_t i = 1; i < lines.size(); i += 2) EXPECT_EQ(lines[i], "") << i;
    EXPECT_EQ(text.find("  "), std::string::npos) << "no columns";
  }
}

// ---------------------------------------------------------------------------
// The option table against what describes the options.

// Whether `text` names `option` as a word of its own ("-h" is not in "--help").
bool namesOption(const std::string& text, const std::string& option) {
  // A hyphen counts as part of the word, so "--display" is not found inside "--display-x", while a
  // space, a bracket, '=' or a line break ends it.
  const auto boundary = [](char c) { return !(std::isalnum(static_cast<unsigned char>(c)) || c == '-'); };
  // After a rejected match the search goes on one character further, since a proper mention may
  // still follow. Looking for "-h" in "--help or -h", the match at 1 fails because a hyphen
  // precedes it, and the one at 10 succeeds.
  for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const std::size_t after = at + option.size();
    // The tests for the start and the end of the text come first, so that no character outside it
    // is read.
    if ((at == 0 || boundary(text[at - 1])) && (after == text.size() || boundary(text[after]))) {
      return true;
    }
  }
  return false;
}

std::string readSource(const std::string& relative) {
  // Binary mode keeps the bytes as they are in the file. A file that can't be opened yields an
  // empty string, which the Documents test reports as missing.
  std::ifstream file(std::string(QV_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A manual page as its reader sees the words: "\-" is "-", and the font
// macros and their quotes go (`.BI \-\-scale " K"` reads "--scale K").
std::string manPageWords(const std::string& page) {
  std::string text;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    // An option named only in a comment of the page is not described to its reader, so it must not
    // count.
    if (line.rfind(".\\\"", 0) == 0) continue;  // a comment
    // The space at the end of each macro is part of the match; it keeps ".B " from matching a line
    // that starts with ".BI ".
    for (const char* macro : {".BI ", ".BR ", ".RB ", ".IR ", ".B ", ".I "}) {
      if (line.rfind(macro, 0) == 0) line.erase(0, std::strlen(macro));
    }
    // Only the backslash is erased, so the search can go on at the same position: "\-\-scale"
    // becomes "-\-scale" and then "--scale".
    for (std::size_t at = line.find("\\-"); at != std::string::npos; at = line.find("\\-", at)) {
      line.erase(at, 1);
    }
    line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
    text += line + "\n";
  }
  std::string collapsed;
  for (char c : text) {
    // Removing the quotes can leave two spaces together: \-\-scale " K" has become "--scale  K" by
    // now, and the search for an option with its value name expects a single space. Line breaks
    // are kept, so the two must stand on one line of the page.
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += c;
  }
  return collapsed;
}

// Every option the text names as "--word" or "-w".
std::vector<std::string> namedOptions(const std::string& text) {
  std::vector<std::string> found;
  // Written as i + 1 < size so that the character after the hyphen exists, and so that an empty
  // text doesn't make an unsigned subtraction wrap around.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // A hyphen inside a word, as in "full-screen", or later in a row of hyphens doesn't begin an
    // option.
    const bool starts = text[i] == '-' && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) ||
                                                       text[i - 1] == '-'));
    if (!starts) continue;
    std::size_t end = i + 1;
    if (text[end] == '-') ++end;
    // One or two hyphens must be followed by a lowercase letter, which leaves out negative
    // numbers, list dashes and rules made of hyphens.
    if (end >= text.size() || !std::islower(static_cast<unsigned char>(text[end]))) continue;
    while (end < text.size() && (std::islower(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    // The name ends at the first character that is neither a lowercase letter nor a hyphen, so
    // "--scale=3" is noted as "--scale".
    found.push_back(text.substr(i, end - i));
    // The loop's own step then passes over the character at end too. Nothing is lost, since that
    // character is not a hyphen and can't begin an option.
    i = end;
  }
  return found;
}

bool inTable(const std::string& option) {
  for (const OptionRow& row : optionTable()) {
    // The alias is null for an option without a short form, and a std::string must not be compared
    // with a null pointer.
    if (option == row.name || (row.alias && option == row.alias)) return true;
  }
  return false;
}

struct DocumentCase {
  const char* name;
  // A function instead of the text itself, so that a file is read when its test runs and not while
  // the tests are being registered.
  std::string (*text)();
  bool onlyTheseOptions;  // the text is the demo's alone: it names no other option
};

class Documents : public testing::TestWithParam<DocumentCase> {};

// Checks both ways: each row of the table must be named in the text, and, where the text is the
// demo's alone, each option it names must be in the table. A new option therefore fails here until
// all the documents describe it, and a removed one until those texts drop it.
TEST_P(Documents, DescribeEveryOptionOfTheTable) {
  const DocumentCase& c = GetParam();
  const std::string text = c.text();
  ASSERT_FALSE(text.empty()) << c.name << " is missing";
  for (const OptionRow& row : optionTable()) {
    EXPECT_TRUE(namesOption(text, row.name)) << c.name << " does not name " << row.name;
    if (row.alias) {
      EXPECT_TRUE(namesOption(text, row.alias)) << c.name << " does not name " << row.alias;
    }
    if (row.valueName) {
      // The value name has to follow the option after exactly one space, as in "--scale K"; a
      // mention with an equals sign alone is not enough.
      const std::string withValue = std::string(row.name) + " " + row.valueName;
      EXPECT_NE(text.find(withValue), std::string::npos) << c.name << " does not name " << withValue;
    }
  }
  if (!c.onlyTheseOptions) return;
  for (const std::string& option : namedOptions(text)) {
    EXPECT_TRUE(inTable(option)) << c.name << " names " << option << ", which is no option";
  }
}

// The manual page goes through manPageWords because its source writes hyphens as "\-", which would
// hide each option from the search. The templates ending in .in are read as they stand, with their
// placeholders not filled in.
INSTANTIATE_TEST_SUITE_P(
    OptionTable, Documents,
    testing::Values(
        DocumentCase{"Usage", [] { return std::string(usageText()); }, true},
        DocumentCase{"UsageBox", [] { return usageBoxText("", ""); }, true},
        DocumentCase{"ManualPage", [] { return manPageWords(readSource("man/quorvindalex.1.in")); },
                     true},
        DocumentCase{"WindowsReadme", [] { return readSource("packaging/windows/README.txt.in"); },
                     true},
        // These two describe the tools' options too.
        DocumentCase{"Readme", [] { return readSource("README.md"); }, false},
        DocumentCase{"Design", [] { return readSource("DESIGN.md"); }, false}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

// Ties the parser to the table: the action a row declares must be the one the parser returns for
// that option alone.
TEST(OptionTable, ReadsEachOptionByItsRow) {
  // Every option that plays, alone: it reads as a play, and an unknown
  // spelling of it does not.
  for (const OptionRow& row : optionTable()) {
    std::vector<const char*> argv = {"quorvindalex", row.name};
    // The value 1 suits --scale, --display and --start alike. A new option with a value must
    // accept it too, or this test needs a value for each row.
    if (row.valueName) argv.push_back("1");
    const ProgramOptions options = parseOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.action, row.action) << row.name << ": " << options.error;
    // Kept in a named variable because the array below holds only a pointer into it. One letter
    // too many, as in "--scalex", must make the option unknown.
    const std::string longer = std::string(row.name) + "x";
    const char* misspelt[] = {"quorvindalex", longer.c_str()};
    EXPECT_EQ(parseOptions(2, misspelt).action, ProgramOptions::Action::UsageError) << longer;
  }
}

TEST(DisplayTexts, ListAndMissingNumberNameTheDisplays) {
  // The fields are name, left, top, width, height; the text gives the size before the position and
  // numbers the displays from 1, as --display does.
  const std::vector<DisplayInfo> two = {{"DUMMY0", 0, 0, 1280, 1024}, {"DUMMY1", 1280, 0, 1024, 768}};
  EXPECT_EQ(displayListText(two), "1: DUMMY0 1280x1024 at 0,0\n2: DUMMY1 1024x768 at 1280,0\n");
  // A display to the left of or above the primary one has negative coordinates, which keep their
  // sign.
  EXPECT_EQ(displayListText({{"\\\\.\\DISPLAY2", -1920, -200, 1920, 1080}}),
            "1: \\\\.\\DISPLAY2 1920x1080 at -1920,-200\n");
  // The rate where the system says it.
  EXPECT_EQ(displayListText({{"DUMMY0", 0, 0, 1280, 1024, 85}, {"DUMMY1", 1280, 0, 1024, 768, 60}}),
            "1: DUMMY0 1280x1024 at 0,0, 85 Hz\n2: DUMMY1 1024x768 at 1280,0, 60 Hz\n");
  // The first number is the display asked for, the second how many there are. One display, two,
  // and more each have their own wording: with four, commas separate the numbers and "and" stands
  // before the last.
  EXPECT_EQ(missingDisplayError(2, 1), "there is no display 2; the only display is 1");
  EXPECT_EQ(missingDisplayError(3, 2), "there is no display 3; the displays are 1 and 2");
  EXPECT_EQ(missingDisplayError(9, 4), "there is no display 9; the displays are 1, 2, 3 and 4");
}

}  // namespace
