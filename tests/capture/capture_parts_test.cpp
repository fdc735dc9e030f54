// The capture program's parts that need no display: its command line, the
// offline music against libopenmpt, the files it writes.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "capture_options.h"
#include "capture_session.h"
#include "demo/demo_entries.h"
#include "content_entries.h"
#include "frame_files.h"
#include "frame_sink.h"
#include "offline_music.h"
#include "output_picture.h"
#include "temp_dir.h"

namespace {

// ---- command line ----

struct OptionCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as googletest demands of parameter names.
  const char* name;
  // Arguments as typed after the program name; the test puts the program name in front.
  std::vector<const char*> args;
  bool accepted;
  // Compared only for accepted rows, as are the fields down to stills; refused rows fill them with
  // placeholders to reach errorPart, since rows are filled by position.
  const char* output;  // expected output path when accepted
  long frames;
  int scale;
  bool png;
  std::vector<long> stills;
  // Looked for anywhere in the message, so a row pins down which rule refused the arguments
  // without fixing the full wording.
  const char* errorPart;  // a piece of the message when refused
  // Counted in 20 ms ticks, 50 to the second, whatever the frame rate: 7.68 s is 384. The default
  // here and those below let rows that don't touch these options stop early, and they double as
  // the values expected when the option is absent.
  long long startTicks = 0;
  int fps = 50;
  // Zero in both sides means no size was asked for.
  int width = 0;  // --size
  int height = 0;
  bool fill = false;
};

class CaptureOptionsTest : public testing::TestWithParam<OptionCase> {};

// Runs one row through the parser. An accepted row has every option compared, so a change to a
// default shows up here too; a refused row checks the message and that the caller's frame count
// was left alone.
TEST_P(CaptureOptionsTest, ParsesOrRefuses) {
  const OptionCase& c = GetParam();
  // The parser gets a main-style argv, whose first entry is the program name and is included in
  // the count.
  std::vector<const char*> argv = {"quorvindalex-capture"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  CaptureOptions options;
  options.frames = -7;  // must be overwritten on success, kept on failure
  std::string error;
  const bool ok = parseCaptureOptions(int(argv.size()), argv.data(), &options, &error);
  // Ends the test on a mismatch, so below this point ok also tells which kind of row this is and
  // errorPart is read only for rows that supply one.
  ASSERT_EQ(ok, c.accepted) << error;
  if (!ok) {
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_EQ(options.frames, -7);
    return;
  }
  EXPECT_EQ(options.output, c.output);
  EXPECT_EQ(options.frames, c.frames);
  EXPECT_EQ(options.scale, c.scale);
  EXPECT_EQ(options.png, c.png);
  EXPECT_EQ(options.stills, c.stills);
  EXPECT_EQ(options.startTicks, c.startTicks);
  EXPECT_EQ(options.fps, c.fps);
  EXPECT_EQ(options.width, c.width);
  EXPECT_EQ(options.height, c.height);
  EXPECT_EQ(options.fill, c.fill);
}

// Limits are tested from both sides: 4320000 frames pass and 4320001 fail, 240 fps passes and 241
// fails. An absent -n gives 0 frames, while an explicit 0 is refused. In rate_limits --fps appears
// twice and the later value, 240, wins; its start of 315360000 s is 15768000000 ticks, too many
// for 32 bits, hence the LL. Odd sides are refused for an MP4 but accepted with --png.
const OptionCase kOptionCases[] = {
    {"defaults", {}, true, "quorvindalex.mp4", 0, 1, false, {}, ""},
    {"png_default_folder", {"--png"}, true, "quorvindalex-frames", 0, 1, true, {}, ""},
    {"everything", {"-o", "a.mp4", "-n", "24", "-s", "3", "--still", "2", "--still", "24"}, true,
     "a.mp4", 24, 3, false, {2, 24}, ""},
    {"long_names", {"--output", "dir", "--frames", "1536", "--scale", "8", "--png"}, true, "dir", 1536,
     8, true, {}, ""},
    {"largest_length", {"-n", "4320000"}, true, "quorvindalex.mp4", 4320000, 1, false, {}, ""},
    {"zero_frames", {"-n", "0"}, false, "", 0, 0, false, {}, "frame count"},
    {"too_many_frames", {"-n", "4320001"}, false, "", 0, 0, false, {}, "frame count"},
    {"huge_number", {"-n", "99999999999999999999999"}, false, "", 0, 0, false, {}, "frame count"},
    {"signed_frames", {"-n", "+5"}, false, "", 0, 0, false, {}, "frame count"},
    {"scale_zero", {"-s", "0"}, false, "", 0, 0, false, {}, "factor"},
    {"scale_too_big", {"-s", "9"}, false, "", 0, 0, false, {}, "factor"},
    {"scale_fraction", {"-s", "1.5"}, false, "", 0, 0, false, {}, "factor"},
    {"missing_value", {"-o"}, false, "", 0, 0, false, {}, "needs a value"},
    {"empty_output", {"-o", ""}, false, "", 0, 0, false, {}, "non-empty"},
    {"unknown", {"--speed", "2"}, false, "", 0, 0, false, {}, "unknown argument \"--speed\""},
    {"start_and_rate", {"--start", "2592000", "--fps", "60"}, true, "quorvindalex.mp4", 0, 1, false, {}, "",
     2592000LL * 50, 60},
    {"rate_limits", {"--fps", "1", "--fps", "240", "--start", "315360000"}, true, "quorvindalex.mp4", 0, 1,
     false, {}, "", 315360000LL * 50, 240},
    // A section starts every 7.68 s: a start in hundredths of a second, a
    // whole number of 20 ms ticks.
    {"start_in_hundredths", {"--start", "7.68"}, true, "quorvindalex.mp4", 0, 1, false, {}, "", 384},
    {"start_in_tenths", {"--start", "1.5"}, true, "quorvindalex.mp4", 0, 1, false, {}, "", 75},
    {"start_a_tick_in", {"--start", "0.02"}, true, "quorvindalex.mp4", 0, 1, false, {}, "", 1},
    {"rate_zero", {"--fps", "0"}, false, "", 0, 0, false, {}, "--fps takes a rate from 1 to 240"},
    {"rate_too_high", {"--fps", "241"}, false, "", 0, 0, false, {}, "--fps takes"},
    {"start_negative", {"--start", "-1"}, false, "", 0, 0, false, {}, "--start takes seconds from 0 to 315360000"},
    {"start_past_ten_years", {"--start", "315360001"}, false, "", 0, 0, false, {}, "--start takes"},
    {"start_just_past_ten_years", {"--start", "315360000.02"}, false, "", 0, 0, false, {}, "--start takes"},
    {"start_between_ticks", {"--start", "0.01"}, false, "", 0, 0, false, {}, "in steps of 0.02"},
    {"start_three_decimals", {"--start", "7.680"}, false, "", 0, 0, false, {}, "--start takes"},
    {"start_bare_point", {"--start", "7."}, false, "", 0, 0, false, {}, "--start takes"},
    {"start_no_whole_part", {"--start", ".5"}, false, "", 0, 0, false, {}, "--start takes"},
    {"start_comma", {"--start", "7,68"}, false, "", 0, 0, false, {}, "--start takes"},
    {"start_missing", {"--start"}, false, "", 0, 0, false, {}, "needs a value"},
    {"still_zero", {"--still", "0"}, false, "", 0, 0, false, {}, "--still"},
    {"still_with_png", {"--png", "--still", "3"}, false, "", 0, 0, false, {}, "--png"},
    {"size", {"--size", "1920x1080"}, true, "quorvindalex.mp4", 0, 1, false, {}, "", 0, 50, 1920, 1080},
    {"size_filled", {"--fill", "--size", "3840x2160", "--still", "5"}, true, "quorvindalex.mp4", 0, 1, false,
     {5}, "", 0, 50, 3840, 2160, true},
    {"size_smallest_and_largest", {"--png", "--size", "512x8192"}, true, "quorvindalex-frames", 0, 1, true, {},
     "", 0, 50, 512, 8192},
    {"size_odd_in_pngs", {"--png", "--size", "1025x513"}, true, "quorvindalex-frames", 0, 1, true, {}, "", 0,
     50, 1025, 513},
    {"size_odd_in_an_mp4", {"--size", "1025x512"}, false, "", 0, 0, false, {}, "odd side"},
    {"size_and_scale", {"-s", "2", "--size", "1920x1080"}, false, "", 0, 0, false, {}, "give one of them"},
    {"fill_alone", {"--fill"}, false, "", 0, 0, false, {}, "--fill goes with --size"},
    {"size_too_small", {"--size", "511x256"}, false, "", 0, 0, false, {}, "at least 512x256"},
    {"size_too_low", {"--size", "1920x255"}, false, "", 0, 0, false, {}, "at least 512x256"},
    {"size_too_large", {"--size", "8194x4320"}, false, "", 0, 0, false, {}, "at most 8192x8192"},
    {"size_one_number", {"--size", "1920"}, false, "", 0, 0, false, {}, "takes WIDTHxHEIGHT"},
    {"size_no_height", {"--size", "1920x"}, false, "", 0, 0, false, {}, "takes WIDTHxHEIGHT"},
    {"size_capital_x", {"--size", "1920X1080"}, false, "", 0, 0, false, {}, "takes WIDTHxHEIGHT"},
    {"size_signed", {"--size", "+1920x1080"}, false, "", 0, 0, false, {}, "takes WIDTHxHEIGHT"},
    {"size_missing", {"--size"}, false, "", 0, 0, false, {}, "needs a value"},
};

// Names each case after its row, so a failure reads ParsesOrRefuses/zero_frames and not a bare
// index.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureOptionsTest, testing::ValuesIn(kOptionCases),
                         [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

// The frame number is padded to five digits and grows beyond that uncut, as 123456 shows. A dot
// counts as the start of an extension only after the last slash and not as the first character of
// the file name, so my.dir and .hidden stay whole.
TEST(StillPath, ReplacesTheExtensionOnlyInTheFileName) {
  EXPECT_EQ(stillPath("out/demo.mp4", 42), "out/demo-frame00042.png");
  EXPECT_EQ(stillPath("demo", 7), "demo-frame00007.png");
  EXPECT_EQ(stillPath("my.dir/demo", 123456), "my.dir/demo-frame123456.png");
  EXPECT_EQ(stillPath("dir/.hidden", 1), "dir/.hidden-frame00001.png");
}

// ---- pictures and sound files ----

// A 512 × 256 frame whose every pixel differs from its neighbours: red
// counts the column, green the row, blue both.
std::vector<std::uint8_t> patternFrame() {
  // Three bytes a pixel, rows from the top with no padding between them. The values wrap at 256 in
  // the cast: column 37 has red 259, stored as 3.
  std::vector<std::uint8_t> frame(512 * 256 * 3);
  for (int y = 0; y < 256; ++y) {
    for (int x = 0; x < 512; ++x) {
      std::uint8_t* at = &frame[(std::size_t(y) * 512 + std::size_t(x)) * 3];
      at[0] = std::uint8_t(x * 7);
      at[1] = std::uint8_t(y * 5);
      at[2] = std::uint8_t(x + 3 * y);
    }
  }
  return frame;
}

// Builds options without the parser, so its checks don't run here; fields not set keep their
// defaults. Width and height 0 stand for no --size, which leaves the scale to decide the picture.
CaptureOptions outputOptions(int scale, int width, int height, bool fill) {
  CaptureOptions options;
  options.scale = scale;
  options.width = width;
  options.height = height;
  options.fill = fill;
  return options;
}

struct PlacedCase {
  const char* name;
  // What the picture is made from. Its scale is the option's and may differ from the expected
  // scale below: FullHd asks for 1 with a size and lands at 3.
  CaptureOptions options;
  int width, height;         // of the picture
  // In picture pixels, from the top left corner.
  int x, y, scale;           // where the frame lands, and how many times
};

class OutputPictures : public testing::TestWithParam<PlacedCase> {};

// --scale K and --size at a whole scale: every frame pixel a K × K square
// at its place, black all around.
TEST_P(OutputPictures, PlaceTheFrameAtAWholeScaleOnBlack) {
  // Compares the whole picture pixel by pixel, then sends a second, black frame through the same
  // object to show that no pixels carry over.
  const PlacedCase& c = GetParam();
  OutputPicture output(c.options);
  ASSERT_EQ(output.width(), c.width);
  ASSERT_EQ(output.height(), c.height);
  const std::vector<std::uint8_t> frame = patternFrame();
  const std::uint8_t* picture = output.of(frame.data());
  long wrong = 0;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      // The frame covers a half-open rectangle: at x = 192 and scale 3 it takes columns 192 to
      // 1727, and 1728 is black again.
      const bool inside = x >= c.x && x < c.x + 512 * c.scale && y >= c.y && y < c.y + 256 * c.scale;
      const std::uint8_t* at = picture + (std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * 3;
      const std::uint8_t black[3] = {0, 0, 0};
      // Integer division sends each K × K block back to one frame pixel: with x = 192 and scale 3,
      // columns 192 to 194 read frame column 0 and 195 reads column 1. It is evaluated only inside
      // the frame, where the differences are not negative.
      const std::uint8_t* expected =
          inside ? &frame[(std::size_t((y - c.y) / c.scale) * 512 + std::size_t((x - c.x) / c.scale)) * 3] : black;
      // Counts every wrong pixel but reports just the first three, so a misplaced frame doesn't
      // print a million lines. The order matters: wrong grows only when the comparison fails.
      if (std::memcmp(at, expected, 3) != 0 && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
  // The next frame is placed the same way: nothing of the last is left.
  const std::vector<std::uint8_t> black(512 * 256 * 3, 0);
  // The pointer is fetched again for the new frame, not assumed to be the earlier one.
  picture = output.of(black.data());
  EXPECT_TRUE(std::vector<std::uint8_t>(picture, picture + std::size_t(c.width) * std::size_t(c.height) * 3) ==
              std::vector<std::uint8_t>(std::size_t(c.width) * std::size_t(c.height) * 3, 0));
}

// With a size, the scale is the largest whole one that fits both ways, and the rest is halved into
// borders. FullHd: 1920/512 is 3.75 and 1080/256 is 4.2, so 3; 1920 − 1536 leaves 384, or 192 a
// side, and 1080 − 768 leaves 312, or 156. In OddSides one column and one row are left over; half
// of one rounds down to 0, so they fall at the right and the bottom.
INSTANTIATE_TEST_SUITE_P(
    Capture, OutputPictures,
    testing::Values(PlacedCase{"ScaleThree", outputOptions(3, 0, 0, false), 1536, 768, 0, 0, 3},
                    PlacedCase{"FullHd", outputOptions(1, 1920, 1080, false), 1920, 1080, 192, 156, 3},
                    PlacedCase{"FourK", outputOptions(1, 3840, 2160, false), 3840, 2160, 128, 184, 7},
                    // As large as fits is a whole scale here, so --fill is sharp too.
                    PlacedCase{"FillAtAWholeScale", outputOptions(1, 1024, 600, true), 1024, 600, 0, 44, 2},
                    PlacedCase{"TheFrameItself", outputOptions(1, 512, 256, false), 512, 256, 0, 0, 1},
                    PlacedCase{"OddSides", outputOptions(1, 1025, 513, false), 1025, 513, 0, 0, 2}),
    [](const testing::TestParamInfo<PlacedCase>& info) { return std::string(info.param.name); });

// --fill: the frame as large as fits, filtered linearly between black bars;
// every pixel as GL's linear filter gives it, sampled at its centre with the
// edges clamped (rounded here in doubles, within one level).
TEST(OutputPictureFill, FiltersTheFrameLinearlyBetweenBlackBars) {
  struct Fill {
    // The whole picture, bars included.
    int width, height;
    // The part the frame should cover, in picture pixels.
    int x, y, areaWidth, areaHeight;
  };
  // The tighter side sets the scale. 1920x1080: 1920/512 = 3.75 is less than 1080/256, so the area
  // is 1920 × 960 with bars of 60 above and below. 2000x600: 600/256 = 2.34375 is the smaller, so
  // the area is 1200 × 600 with bars of 400 at the sides.
  for (const Fill& f : {Fill{1920, 1080, 0, 60, 1920, 960}, Fill{3840, 2160, 0, 120, 3840, 1920},
                        Fill{1000, 1000, 0, 250, 1000, 500}, Fill{2000, 600, 400, 0, 1200, 600}}) {
    // Names the size in failure messages, which otherwise couldn't be told apart within the loop.
    SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height));
    OutputPicture output(outputOptions(1, f.width, f.height, true));
    EXPECT_EQ(output.area().x, f.x);
    EXPECT_EQ(output.area().y, f.y);
    EXPECT_EQ(output.area().width, f.areaWidth);
    EXPECT_EQ(output.area().height, f.areaHeight);
    const std::vector<std::uint8_t> frame = patternFrame();
    const std::uint8_t* picture = output.of(frame.data());
    int worst = 0;
    long blackOutside = 0, outside = 0;
    // Reads one channel of a frame pixel, repeating the edge pixels outwards. The filter below
    // asks for column −1 or 512 and row −1 or 256 near the borders, which would otherwise index
    // outside the row or the vector.
    const auto sample = [&](int sx, int sy, int c) {
      sx = sx < 0 ? 0 : sx > 511 ? 511 : sx;
      sy = sy < 0 ? 0 : sy > 255 ? 255 : sy;
      return double(frame[(std::size_t(sy) * 512 + std::size_t(sx)) * 3 + std::size_t(c)]);
    };
    // Looks at every seventh row and third column only; the narrowest bar is 60 pixels, so each
    // one is still hit.
    for (int y = 0; y < f.height; y += 7) {
      for (int x = 0; x < f.width; x += 3) {
        const std::uint8_t* at = picture + (std::size_t(y) * std::size_t(f.width) + std::size_t(x)) * 3;
        if (x < f.x || x >= f.x + f.areaWidth || y < f.y || y >= f.y + f.areaHeight) {
          ++outside;
          // Adds 1 for a black pixel and 0 for another, so the two counts agree at the end only if
          // every bar pixel looked at was black.
          blackOutside += at[0] == 0 && at[1] == 0 && at[2] == 0;
          continue;
        }
        // Maps the centre of the picture pixel into frame coordinates where whole numbers are
        // pixel centres, hence the two halves. At width 1920, x = 0 gives 0.5 · 512/1920 − 0.5,
        // about −0.367.
        const double u = (x - f.x + 0.5) * 512.0 / f.areaWidth - 0.5;
        const double v = (y - f.y + 0.5) * 256.0 / f.areaHeight - 0.5;
        // Needs floor, not a plain cast: −0.367 must give −1 with a weight of 0.633. A cast would
        // give 0 and a negative weight, which extrapolates.
        const int u0 = int(std::floor(u)), v0 = int(std::floor(v));
        const double fu = u - u0, fv = v - v0;
        for (int c = 0; c < 3; ++c) {
          // Blends across the two columns in each row first, then the two rows by fv.
          const double top = sample(u0, v0, c) * (1 - fu) + sample(u0 + 1, v0, c) * fu;
          const double bottom = sample(u0, v0 + 1, c) * (1 - fu) + sample(u0 + 1, v0 + 1, c) * fu;
          const double expected = top * (1 - fv) + bottom * fv;
          // Rounds the error up, so 1.2 counts as 2 and fails the limit of 1. Taking off 1e-9
          // keeps an error of exactly 1 from becoming 2 through floating-point noise.
          worst = std::max(worst, int(std::ceil(std::fabs(at[c] - expected) - 1e-9)));
        }
      }
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(blackOutside, outside) << "the bars are not black";
  }
}

// Assembles the value byte by byte, so it gives the same result on a machine of either byte order.
// Each byte is widened before its shift, and the caller must make sure that four bytes are there.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// Goes through both ends of a writer's life on one path: destroyed without finish, which removes
// everything, then finished, after which the file is checked byte by byte.
TEST(WavWriter, AppearsUnderItsNameOnlyWhenFinished) {
  TempDir dir;
  const std::string path = dir.file("audio.wav");
  std::string error;
  {
    // Lives in its own block so that its destructor has run before the checks that follow.
    WavWriter wav;
    ASSERT_TRUE(wav.open(path, 44100, &error)) << error;
    const std::int16_t samples[4] = {1, -1, 32767, -32768};
    // The count is in stereo frames, not values: 2 for these four samples.
    ASSERT_TRUE(wav.write(samples, 2, &error)) << error;
    // Still open and already written to, yet the final name must not exist.
    EXPECT_FALSE(std::fopen(path.c_str(), "rb"));
    // Dropped unfinished: neither name is left.
  }
  EXPECT_FALSE(std::fopen(path.c_str(), "rb"));
  EXPECT_FALSE(std::fopen(partialName(path).c_str(), "rb"));

  WavWriter wav;
  ASSERT_TRUE(wav.open(path, 44100, &error)) << error;
  const std::int16_t samples[6] = {1, -1, 32767, -32768, 0x1234, 0};
  ASSERT_TRUE(wav.write(samples, 2, &error)) << error;
  // A second write continues the first: one more frame, starting at the fifth value. The sizes in
  // the header must cover both.
  ASSERT_TRUE(wav.write(samples + 4, 1, &error)) << error;
  ASSERT_TRUE(wav.finish(&error)) << error;
  const std::vector<std::uint8_t> bytes = readFileBytes(path);
  // A 44-byte header, then 3 frames of 2 channels of 2 bytes.
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // A RIFF size leaves out the 8 bytes of its own tag and size field: 56 − 8 = 48.
  EXPECT_EQ(le32(bytes, 4), 36u + 12u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(bytes, 24), 44100u);
  // Bytes per second: each stereo frame of 16-bit samples takes 4.
  EXPECT_EQ(le32(bytes, 28), 44100u * 4);
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(le32(bytes, 40), 12u);
  const std::vector<std::uint8_t> data(bytes.begin() + 44, bytes.end());
  // Low byte first and negatives in two's complement: −32768 is 00 80 and 0x1234 is 34 12. The
  // extra parentheses keep the macro from splitting the list at its commas.
  EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80, 0x34, 0x12, 0, 0}));
  EXPECT_FALSE(std::fopen(partialName(path).c_str(), "rb"));
}

// The failure must come from open itself, before any sound has been rendered for the file.
TEST(WavWriter, ReportsAFolderItCannotWriteIn) {
  WavWriter wav;
  std::string error;
  EXPECT_FALSE(wav.open("/nonexistent-folder-of-capture-tests/audio.wav", 44100, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

// ---- the music ----

std::vector<std::uint8_t> builtMusic() {
  // Returns no bytes if the archive doesn't open or the entry can't be extracted; callers assert
  // on that, so a missing build product fails with a clear message.
  Archive archive;
  std::vector<std::uint8_t> bytes;
  if (!archive.open(QV_BINARY_DIR "/tamrik.qvo")) return bytes;
  std::uint8_t* data = archive.extract(kMusicEntry);
  if (!data) return bytes;
  // Copies the block before freeing it; extract hands over ownership, and the vector spares
  // callers from releasing anything.
  bytes.assign(data, data + archive.entrySize(kMusicEntry));
  std::free(data);
  return bytes;
}

// libopenmpt on its own, as the demo's player sets it up (endless repeat,
// from the start) with dither off, asked for everything in one read.
std::vector<std::int16_t> directRender(const std::vector<std::uint8_t>& module, std::size_t frames) {
  // Sizes are in stereo frames, two values each. The result is shorter than asked if the library
  // stops early, and empty if it refuses the module, so callers check the size before comparing.
  std::vector<std::int16_t> out(frames * 2, 0);
  openmpt_module* m = openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr);
  if (!m) return {};
  openmpt_module_set_repeat_count(m, -1);
  // Dither adds noise to the output, which would spoil a comparison sample by sample.
  openmpt_module_ctl_set_integer(m, "dither", 0);
  std::size_t done = 0;
  // A read may return fewer frames than requested, so it goes on from where the last one stopped.
  while (done < frames) {
    const std::size_t got =
        openmpt_module_read_interleaved_stereo(m, 44100, frames - done, out.data() + 2 * done);
    // Zero means that no more is coming; without this exit the loop would never end.
    if (got == 0) break;
    done += got;
  }
  openmpt_module_destroy(m);
  out.resize(done * 2);
  return out;
}

// Renders in the small steps of a capture, one video frame's samples at a time. Any short read
// gives an empty result, which the caller sees as a wrong size.
std::vector<std::int16_t> renderByVideoFrames(const std::vector<std::uint8_t>& module, long videoFrames) {
  OfflineMusic music;
  if (!music.open(module.data(), module.size())) return {};
  std::vector<std::int16_t> out(std::size_t(videoFrames) * kSamplesPerVideoFrame * 2);
  for (long n = 0; n < videoFrames; ++n) {
    const std::size_t got =
        music.render(out.data() + std::size_t(n) * kSamplesPerVideoFrame * 2, kSamplesPerVideoFrame);
    if (got != kSamplesPerVideoFrame) return {};
  }
  return out;
}

// The index is in values, so half of it is the stereo frame. If one vector is a prefix of the
// other, the result is the shorter length; a caller that wants full equality must therefore check
// the sizes as well.
std::size_t firstDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return i;
  }
  return n;
}

// The rendering in pieces of 882 must match the one large read across the point where the song
// repeats, so neither the chunk size nor the wrap may alter a sample.
TEST(OfflineMusic, FrameByFrameEqualsOneDirectRenderAcrossTheLoop) {
  const std::vector<std::uint8_t> module = builtMusic();
  ASSERT_FALSE(module.empty()) << "no jingle.mo3 in " QV_BINARY_DIR "/tamrik.qvo";
  // A loop and a half: the song wraps round once, as in the demo.
  const long loop = builtLoopFrames();
  ASSERT_GT(loop, 0) << "no scene in the built archive";
  const long videoFrames = loop + loop / 2;
  const std::vector<std::int16_t> captured = renderByVideoFrames(module, videoFrames);
  ASSERT_EQ(captured.size(), std::size_t(videoFrames) * 882 * 2);
  const std::vector<std::int16_t> direct = directRender(module, std::size_t(videoFrames) * 882);
  ASSERT_EQ(direct.size(), captured.size());
  // Equal to the full length means that no value differs; otherwise the failure shows where the
  // first one does.
  EXPECT_EQ(firstDifference(captured, direct), captured.size());
  // The song is not silent where the loop comes round again.
  const std::size_t wrap = std::size_t(loop) * 882 * 2;
  int loud = 0;
  // Looks through one second after the wrap, 88200 values. Without this, two renders that both
  // fell silent at the loop would still pass as equal.
  for (std::size_t i = wrap; i < wrap + 44100 * 2; ++i) loud += captured[i] > 1000 || captured[i] < -1000;
  EXPECT_GT(loud, 100);
}

// At any rate each frame carries the samples from round(i·44100/N) to
// round((i+1)·44100/N), so the sound of any number of frames lasts exactly
// as long as they do, and the samples run on unbroken.
TEST(Soundtrack, SplitsTheMusicExactlyAmongFramesAtEveryRate) {
  const std::vector<std::uint8_t> module = builtMusic();
  ASSERT_FALSE(module.empty()) << "no jingle.mo3 in " QV_BINARY_DIR "/tamrik.qvo";
  // One frame more than the two seconds compared, so the joined sound is the shorter side and
  // firstDifference returns its length when all agree.
  const std::vector<std::int16_t> direct = directRender(module, 2 * 44100 + 1);
  // Both limits and rates that don't divide 44100: at 48 a frame is due 918.75 samples, so counts
  // of 918 and 919 must mix, while 50 gives a steady 882.
  for (int fps : {1, 7, 48, 50, 60, 240}) {
    SCOPED_TRACE(fps);
    OfflineMusic music;
    ASSERT_TRUE(music.open(module.data(), module.size()));
    // Draws from music, which is declared first and so outlives it.
    Soundtrack sound(music, fps);
    std::vector<std::int16_t> joined;
    // Starts at the count of a frame at 1 fps, the largest expected, so that min can only lower
    // it.
    std::size_t smallest = 44100;
    std::size_t largest = 0;
    const long frames = 2L * fps;  // two seconds
    for (long i = 0; i < frames; ++i) {
      std::size_t count = 0;
      const std::int16_t* samples = sound.next(&count);
      smallest = std::min(smallest, count);
      largest = std::max(largest, count);
      joined.insert(joined.end(), samples, samples + 2 * count);
      // After every frame: its share so far, rounded to the nearest sample.
      const double exact = double(i + 1) * 44100.0 / fps;
      // Checks the running total and not the single count, so rounding errors can't add up. A tie,
      // such as 1837.5 after two frames at 48 fps, may go either way.
      ASSERT_LE(std::abs(double(joined.size() / 2) - exact), 0.5) << "after frame " << i;
    }
    EXPECT_EQ(joined.size(), std::size_t(2 * 44100 * 2));
    // Shares differ by one sample at most, since each is the gap between two rounded, evenly
    // spaced points.
    EXPECT_LE(largest - smallest, 1u);
    if (fps == 50) {
      EXPECT_EQ(largest, 882u);
    }
    EXPECT_EQ(firstDifference(joined, direct), joined.size());
  }
}

// Skipping ahead leaves the music as rendering the skipped frames would,
// in the first pass and deep into the repeats (a month on).
TEST(OfflineMusic, SkippingAheadGivesTheSamplesRenderingWouldHaveReached) {
  const std::vector<std::uint8_t> module = builtMusic();
  ASSERT_FALSE(module.empty()) << "no jingle.mo3 in " QV_BINARY_DIR "/tamrik.qvo";
  // The song's length: the scene's loop, 882 samples a tick.
  const std::size_t pass = std::size_t(builtLoopFrames()) * 882;
  ASSERT_GT(pass, 0u) << "no scene in the built archive";
  const std::size_t window = 44100;
  // Long enough for every case below: the farthest starts 777 frames into the third pass and needs
  // one window more.
  const std::vector<std::int16_t> direct = directRender(module, 3 * pass + window);
  ASSERT_EQ(direct.size(), (3 * pass + window) * 2);
  struct Case {
    // Stereo frames to skip. 64 bits are needed, as 30 days come to 114307200000.
    std::uint64_t skip;
    // For the month, the position is folded into the second pass: take off the first, keep the
    // remainder, add one pass back. It is compared with a repeat, not with the first pass. The
    // case at pass − 10 puts the wrap ten frames into the window.
    std::size_t sameAs;  // where the direct render has the same samples
  } cases[] = {
      {1000, 1000},
      {pass - 10, pass - 10},
      {pass + 12345, pass + 12345},
      {2 * pass + 777, 2 * pass + 777},
      {2592000ull * 44100, pass + (2592000ull * 44100 - pass) % pass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skip);
    // A new player for each case, so that every skip counts from the start of the song.
    OfflineMusic music;
    ASSERT_TRUE(music.open(module.data(), module.size()));
    music.skip(c.skip);
    std::vector<std::int16_t> out(window * 2);
    ASSERT_EQ(music.render(out.data(), window), window);
    const std::vector<std::int16_t> expected(direct.begin() + std::ptrdiff_t(c.sameAs * 2),
                                             direct.begin() + std::ptrdiff_t((c.sameAs + window) * 2));
    EXPECT_EQ(firstDifference(out, expected), out.size());
  }
  // The repeats themselves: the third pass sounds as the second.
  const std::vector<std::int16_t> second(direct.begin() + std::ptrdiff_t(pass * 2),
                                         direct.begin() + std::ptrdiff_t(2 * pass * 2));
  const std::vector<std::int16_t> third(direct.begin() + std::ptrdiff_t(2 * pass * 2),
                                        direct.begin() + std::ptrdiff_t(3 * pass * 2));
  EXPECT_EQ(firstDifference(second, third), second.size());
}

// A player that has opened nothing reports 0 frames but still clears the buffer, so a caller that
// ignores the count plays silence.
TEST(OfflineMusic, RefusedBytesGiveSilence) {
  OfflineMusic music;
  const std::uint8_t junk[64] = {'n', 'o', 't', ' ', 'm', 'u', 's', 'i', 'c'};
  EXPECT_FALSE(music.open(junk, sizeof junk));
  EXPECT_FALSE(music.open(nullptr, 0));
  // Filled with 123 so that the zeros found afterwards must have been written by render.
  std::vector<std::int16_t> out(882 * 2, 123);
  EXPECT_EQ(music.render(out.data(), 882), 0u);
  for (std::int16_t s : out) ASSERT_EQ(s, 0);
}

}  // namespace
