// The demo's command line, argument by argument.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/options.h"

namespace {

using Action = ProgramOptions::Action;

struct OptionsCase {
  const char* name;
  std::vector<const char*> arguments;
  Action action;
  bool fullScreen;
  int scale;
  const char* error;
  int display = 0;
};

class Options : public testing::TestWithParam<OptionsCase> {};

TEST_P(Options, AreReadLeftToRight) {
  const OptionsCase& c = GetParam();
  std::vector<const char*> argv = {"quorvindalex"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const ProgramOptions options = parseOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(options.action, c.action);
  EXPECT_EQ(options.error, c.error);
  if (c.action == Action::Play) {
    EXPECT_EQ(options.fullScreen, c.fullScreen);
    EXPECT_EQ(options.scale, c.scale);
    EXPECT_EQ(options.display, c.display);
  }
}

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

struct PlayFlagsCase {
  const char* name;
  std::vector<const char*> arguments;
  bool smooth, vsync, mute;
  int scale;
};

class PlayFlags : public testing::TestWithParam<PlayFlagsCase> {};

TEST_P(PlayFlags, GoWithAnyWindowOption) {
  const PlayFlagsCase& c = GetParam();
  std::vector<const char*> argv = {"quorvindalex"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  const ProgramOptions options = parseOptions(static_cast<int>(argv.size()), argv.data());
  ASSERT_EQ(options.action, Action::Play) << options.error;
  EXPECT_EQ(options.smooth, c.smooth);
  EXPECT_EQ(options.vsync, c.vsync);
  EXPECT_EQ(options.mute, c.mute);
  EXPECT_EQ(options.scale, c.scale);
}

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
  for (const char* part : {"--fullscreen", "--scale K", "--display N", "--list-displays",
                           "Alt+Enter, F11", "--smooth", "--no-vsync", "--mute",
                           "50 Hz (60, 75, 144 Hz)", "--help", "--version", "Escape",
                           "tamrik.qvo in the working directory", "../share/quorvindalex/tamrik.qvo",
                           "\n  64  the command line was not understood\n", "\n   1  ", "\n   2  "}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(usage.back(), '\n');
  // Short enough for a message box to show each line unbroken.
  std::size_t start = 0;
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    EXPECT_LE(end - start, 50u) << usage.substr(start, end - start);
    start = end + 1;
  }
}

TEST(DisplayTexts, ListAndMissingNumberNameTheDisplays) {
  const std::vector<DisplayInfo> two = {{"DUMMY0", 0, 0, 1280, 1024}, {"DUMMY1", 1280, 0, 1024, 768}};
  EXPECT_EQ(displayListText(two), "1: DUMMY0 1280x1024 at 0,0\n2: DUMMY1 1024x768 at 1280,0\n");
  EXPECT_EQ(displayListText({{"\\\\.\\DISPLAY2", -1920, -200, 1920, 1080}}),
            "1: \\\\.\\DISPLAY2 1920x1080 at -1920,-200\n");
  EXPECT_EQ(missingDisplayError(2, 1), "there is no display 2; the only display is 1");
  EXPECT_EQ(missingDisplayError(3, 2), "there is no display 3; the displays are 1 and 2");
  EXPECT_EQ(missingDisplayError(9, 4), "there is no display 9; the displays are 1, 2, 3 and 4");
}

}  // namespace
