// The demo's command line, argument by argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {

using Action = ProgramOptions::Action;

struct OptionsCase {
  // Ends the test's name, as in CommandLine/Options.AreReadLeftToRight/ScaleEight, so it must be
  // unique in the table and hold only letters, digits or underscores.
  const char* name;
  std::vector<const char*> arguments;
  Action action;
  // This and scale are compared for Play alone. Other rows hold false and 1 as fillers:
  // VersionAfterOptions passes --scale 2 yet lists 1.
  bool fullScreen;
  int scale;
  // The whole message, compared for every action, so Play, Help and Version rows list an empty
  // one.
  const char* error;
};

class Options : public testing::TestWithParam<OptionsCase> {};

TEST_P(Options, AreReadLeftToRight) {
  const OptionsCase& c = GetParam();
  // Slot 0 is the program's name, as in main, so the row {"--scale", "8"} gives a count of 3. No
  // null pointer closes the array: the count alone marks the end, which matters when --scale comes
  // last without a value.
  std::vector<const char*> argv = {"quorvindalex"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const ProgramOptions options = parseOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(options.action, c.action);
  EXPECT_EQ(options.error, c.error);
  if (c.action == Action::Play) {
    EXPECT_EQ(options.fullScreen, c.fullScreen);
    EXPECT_EQ(options.scale, c.scale);
  }
}

// Order decides: -h before --bogus gives Help, --bogus before --help an error. --scale takes
// whatever follows as its value, so "--scale --fullscreen" complains about '--fullscreen'. The
// 20-digit scale exceeds 64 bits and must still be refused with its text intact. --scale=1 clashes
// with --fullscreen although 1 is also the default, so the parser has to know that the option was
// given, not just its value.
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
        OptionsCase{"FullScreenAndScale", {"--fullscreen", "--scale", "2"}, Action::UsageError, false,
                    1, "--fullscreen and --scale cannot be used together"},
        OptionsCase{"ScaleOneAndFullScreen", {"--scale=1", "--fullscreen"}, Action::UsageError, false,
                    1, "--fullscreen and --scale cannot be used together"}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// Has no action or error field because the test requires Play of the whole table.
struct PlayFlagsCase {
  const char* name;
  std::vector<const char*> arguments;
  // With no arguments smooth and mute are off but vsync is on, which is why its switch is the
  // negative --no-vsync.
  bool smooth, vsync, mute;
  int scale;
};

class PlayFlags : public testing::TestWithParam<PlayFlagsCase> {};

TEST_P(PlayFlags, GoWithAnyWindowOption) {
  const PlayFlagsCase& c = GetParam();
  std::vector<const char*> argv = {"quorvindalex"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const ProgramOptions options = parseOptions(static_cast<int>(argv.size()), argv.data());
  // Another action ends the test here with the parser's message, before flags are compared that
  // were not the cause.
  ASSERT_EQ(options.action, Action::Play) << options.error;
  EXPECT_EQ(options.smooth, c.smooth);
  EXPECT_EQ(options.vsync, c.vsync);
  EXPECT_EQ(options.mute, c.mute);
  EXPECT_EQ(options.scale, c.scale);
}

// Twice shows that a repeated switch sets its value again and does not toggle it. AllWithAScale
// puts --scale 3 among the switches to show that neither disturbs the other.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, PlayFlags,
    testing::Values(PlayFlagsCase{"None", {}, false, true, false, 1},
                    PlayFlagsCase{"Smooth", {"--smooth"}, true, true, false, 1},
                    PlayFlagsCase{"NoVsync", {"--no-vsync"}, false, false, false, 1},
                    PlayFlagsCase{"Mute", {"--mute"}, false, true, true, 1},
                    PlayFlagsCase{"AllWithAScale", {"--mute", "--scale", "3", "--no-vsync", "--smooth"},
                                  true, false, true, 3},
                    PlayFlagsCase{"Twice", {"--smooth", "--smooth", "--mute", "--mute"}, true, true,
                                  true, 1}),
    [](const testing::TestParamInfo<PlayFlagsCase>& info) { return std::string(info.param.name); });

// Near misses must be reported as unknown options with the full argument quoted: --smooth=1 is not
// read as --smooth with a bad value, and --vsync has no positive form to match.
TEST(PlayFlagsErrors, TakeNoValueAndNoOtherSpelling) {
  for (const char* bad : {"--smooth=1", "--vsync", "--no-vsync=yes", "--muted", "-mute"}) {
    const char* argv[] = {"quorvindalex", bad};
    const ProgramOptions options = parseOptions(2, argv);
    EXPECT_EQ(options.action, Action::UsageError) << bad;
    EXPECT_EQ(options.error, "unknown option '" + std::string(bad) + "'");
  }
}

TEST(Usage, NamesTheOptionsKeysArchiveAndExitCodes) {
  const std::string usage = usageText();
  // The exit-code pieces start with a newline and padding to match only at the start of a line; a
  // bare 1 would already be found in "144 Hz".
  for (const char* part : {"--fullscreen", "--scale K", "--smooth", "--no-vsync", "--mute",
                           "50 Hz (60, 75, 144 Hz)", "--help", "--version", "Escape",
                           "tamrik.qvo in the working directory", "../share/quorvindalex/tamrik.qvo",
                           "\n  64  the command line was not understood\n", "\n   1  ", "\n   2  "}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  // The loop below needs this newline to find the end of the last line.
  EXPECT_EQ(usage.back(), '\n');
  // Short enough for a message box to show each line unbroken.
  std::size_t start = 0;
  // For "ab\ncd\n" the passes measure 0 to 2 and 3 to 5; then start is 6, the size, and the loop
  // ends.
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    // The newline is not counted, so a line of exactly 50 bytes passes.
    EXPECT_LE(end - start, 50u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
