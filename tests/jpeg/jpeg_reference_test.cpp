// The decoder on files that libjpeg-turbo encodes, compared with a
// double-precision model of the same arithmetic (within 1 everywhere) and
// with libjpeg-turbo's float decode (grey within 1, colour within 3).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "jpeg_fixtures.h"
#include "jpeg_test_support.h"
#include "libjpeg_reference.h"
#include "temp_dir.h"

namespace {

using jpegref::EncodeOptions;
using jpegtest::baseOptions;
using jpegtest::encodePicture;
using jpegtest::ImageHolder;
using jpegtest::Layout;
using jpegtest::layoutOptions;
using jpegtest::OptionsCase;
using jpegtest::Size;
using jpegtest::decodeExact;
using jpegtest::pixelAt;

// Level-shifted samples of one component: the inverse DCT of ITU-T T.81,
// A.3.3, straight from its definition, in double precision.
struct ModelPlane {
  int stride = 0;
  int hSampling = 1;
  int vSampling = 1;
  std::vector<double> samples;
  double at(int x, int y) const { return samples[std::size_t(y) * stride + x]; }
};

ModelPlane modelPlane(const jpegref::CoefficientPlane& plane) {
  static double basis[8][8];  // basis[x][u] = C(u) cos((2x + 1)uπ/16)
  const double pi = std::acos(-1.0);
  for (int x = 0; x < 8; ++x)
    for (int u = 0; u < 8; ++u)
      basis[x][u] = (u == 0 ? 1.0 / std::sqrt(2.0) : 1.0) * std::cos((2 * x + 1) * u * pi / 16);
  ModelPlane model;
  model.stride = plane.blocksWide * 8;
  model.hSampling = plane.hSampling;
  model.vSampling = plane.vSampling;
  model.samples.resize(std::size_t(model.stride) * plane.blocksHigh * 8);
  for (int by = 0; by < plane.blocksHigh; ++by) {
    for (int bx = 0; bx < plane.blocksWide; ++bx) {
      const std::int16_t* c = &plane.coefficients[(std::size_t(by) * plane.blocksWide + bx) * 64];
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          double sum = 0;
          for (int v = 0; v < 8; ++v)
            for (int u = 0; u < 8; ++u)
              sum += basis[x][u] * basis[y][v] * c[v * 8 + u] * plane.quant[v * 8 + u];
          model.samples[std::size_t(by * 8 + y) * model.stride + bx * 8 + x] = sum / 4 + 128;
        }
      }
    }
  }
  return model;
}

int truncateAndClamp(double v) {
  double t = std::trunc(v);
  return t < 0 ? 0 : t > 255 ? 255 : int(t);
}

struct ModelPixel {
  int rgb[3];
  bool clipped;  // a sample lies outside 0..255 before the colour conversion
};

struct Model {
  int width = 0;
  int height = 0;
  std::vector<ModelPlane> planes;

  ModelPixel pixel(int x, int y) const {
    ModelPixel p{};
    const ModelPlane& luma = planes[0];
    double yv = luma.at(x, y);
    p.clipped = yv < 0 || yv > 255;
    if (planes.size() == 1) {
      p.rgb[0] = p.rgb[1] = p.rgb[2] = truncateAndClamp(yv);
      return p;
    }
    // Chroma sample positions in proportion to the sampling factors.
    auto chroma = [&](const ModelPlane& c) {
      return c.at(x * c.hSampling / luma.hSampling, y * c.vSampling / luma.vSampling);
    };
    double cbSample = chroma(planes[1]);
    double crSample = chroma(planes[2]);
    p.clipped = p.clipped || cbSample < 0 || cbSample > 255 || crSample < 0 || crSample > 255;
    double cb = cbSample - 128, cr = crSample - 128;
    p.rgb[0] = truncateAndClamp(yv + 1.402 * cr);
    p.rgb[1] = truncateAndClamp(yv - 0.34414 * cb - 0.71414 * cr);
    p.rgb[2] = truncateAndClamp(yv + 1.772 * cb);
    return p;
  }
};

Model buildModel(const Bytes& file) {
  jpegref::Coefficients coefficients;
  Model model;
  if (!jpegref::readCoefficients(file, &coefficients)) return model;
  model.width = coefficients.width;
  model.height = coefficients.height;
  for (const jpegref::CoefficientPlane& plane : coefficients.planes) {
    model.planes.push_back(modelPlane(plane));
  }
  // A single component is one block per MCU whatever its factors say.
  if (model.planes.size() == 1) model.planes[0].hSampling = model.planes[0].vSampling = 1;
  return model;
}

// Checks our decode of `file` against the model and against libjpeg-turbo.
void expectMatchesReferences(const Bytes& file) {
  ASSERT_FALSE(file.empty());
  ImageHolder ours(decodeExact(file));
  ASSERT_TRUE(ours);
  Model model = buildModel(file);
  ASSERT_FALSE(model.planes.empty());
  Bytes theirs;
  int width = 0, height = 0, components = 0;
  ASSERT_TRUE(jpegref::decode(file, jpegref::DecodeMode::Float, &theirs, &width, &height, &components));
  ASSERT_EQ(ours.image->width, model.width);
  ASSERT_EQ(ours.image->height, model.height);
  ASSERT_EQ(width, model.width);
  ASSERT_EQ(height, model.height);

  const int libjpegTolerance = components == 1 ? 1 : 3;
  int modelFailures = 0, libjpegFailures = 0;
  // Single against double precision moves a value across an integer only
  // rarely, so off-by-one results must stay rare too: a wrong constant or
  // a misplaced sample shifts many values by a fraction and shows up here.
  std::size_t offByOne = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = pixelAt(ours.image, x, y);
      ModelPixel m = model.pixel(x, y);
      const std::uint8_t* t = &theirs[(std::size_t(y) * width + x) * components];
      for (int c = 0; c < 3; ++c) {
        if (p[c] != m.rgb[c]) ++offByOne;
        if (std::abs(p[c] - m.rgb[c]) > 1 && modelFailures++ < 5)
          ADD_FAILURE() << "model: pixel (" << x << ", " << y << ") channel " << c << ": "
                        << int(p[c]) << " vs " << m.rgb[c];
        int reference = t[components == 1 ? 0 : c];
        if (!m.clipped && std::abs(p[c] - reference) > libjpegTolerance && libjpegFailures++ < 5)
          ADD_FAILURE() << "libjpeg-turbo: pixel (" << x << ", " << y << ") channel " << c
                        << ": " << int(p[c]) << " vs " << reference;
      }
      if (p[3] != 0 && modelFailures++ < 5) ADD_FAILURE() << "fourth byte is not 0";
    }
  }
  std::size_t channels = std::size_t(width) * height * 3;
  EXPECT_LE(offByOne, 2 + channels / 1000) << "of " << channels << " channels differ from the model";
}

class LayoutAndSize : public testing::TestWithParam<std::tuple<Layout, Size>> {};

TEST_P(LayoutAndSize, MatchesModelAndLibjpeg) {
  expectMatchesReferences(
      encodePicture(layoutOptions(std::get<0>(GetParam()), std::get<1>(GetParam()))));
}

INSTANTIATE_TEST_SUITE_P(
    Jpeg, LayoutAndSize, testing::Combine(testing::ValuesIn(jpegtest::kLayouts), testing::ValuesIn(jpegtest::kSizes)),
    [](const testing::TestParamInfo<std::tuple<Layout, Size>>& info) {
      const Size& size = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(size.width) + "x" +
             std::to_string(size.height);
    });

int countRestartMarkers(const Bytes& file) {
  int count = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) ++count;
  return count;
}

class EncoderOptions : public testing::TestWithParam<OptionsCase> {};

TEST_P(EncoderOptions, MatchesModelAndLibjpeg) {
  const OptionsCase& c = GetParam();
  Bytes file = encodePicture(c.options);
  if (c.expectedRestartMarkers >= 0) {
    EXPECT_EQ(countRestartMarkers(file), c.expectedRestartMarkers);
  }
  expectMatchesReferences(file);
}

INSTANTIATE_TEST_SUITE_P(Jpeg, EncoderOptions, testing::ValuesIn(jpegtest::optionsCases()),
                         [](const testing::TestParamInfo<OptionsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(JpegSixteenBitTables, ReadLikeEightBitOnes) {
  for (int components : {1, 3}) {
    Bytes file = encodePicture(jpegtest::sixteenBitTableOptions(components));
    ASSERT_TRUE(jpegtest::hasSixteenBitTable(file));
    // Marked as an extended frame, which this decoder refuses as it stands.
    ImageHolder extended(decodeExact(file));
    EXPECT_FALSE(extended);
    ASSERT_TRUE(jpegtest::patchSof1ToSof0(&file));
    expectMatchesReferences(file);
  }
}

// Formats outside baseline sequential Huffman coding with one or three
// components give null.
TEST(JpegUnsupported, OtherProcessesAndLayoutsAreRefused) {
  Bytes picture = jpegref::syntheticPicture(40, 24, 3, 3);
  EncodeOptions o = baseOptions(40, 24);
  Bytes baseline = jpegref::encode(picture, o);
  ImageHolder control(decodeExact(baseline));
  ASSERT_TRUE(control);

  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  o = baseOptions(40, 24);
  o.progressive = true;
  cases.push_back({"progressive", jpegref::encode(picture, o)});
  o = baseOptions(40, 24);
  o.arithmetic = true;
  cases.push_back({"arithmetic", jpegref::encode(picture, o)});
  o = baseOptions(40, 24);
  o.separateScans = true;
  cases.push_back({"one scan per component", jpegref::encode(picture, o)});
  o = baseOptions(40, 24, 4);
  cases.push_back({"cmyk", jpegref::encode(jpegref::syntheticPicture(40, 24, 4, 3), o)});
  for (const jpegref::Segment& s : jpegref::segments(baseline)) {
    if (s.marker != 0xC0) continue;
    Bytes twelveBit = baseline;
    twelveBit[s.offset + 4] = 12;
    cases.push_back({"12-bit samples", twelveBit});
    Bytes lossless = baseline;
    lossless[s.offset + 1] = 0xC3;
    cases.push_back({"lossless frame marker", lossless});
    Bytes twoComponents = baseline;
    twoComponents[s.offset + 9] = 2;
    cases.push_back({"two components", twoComponents});
  }
  ASSERT_EQ(cases.size(), 7u);
  for (const Case& c : cases) {
    ASSERT_FALSE(c.file.empty()) << c.name;
    ImageHolder image(decodeExact(c.file));
    EXPECT_FALSE(image) << c.name;
  }
}

// Any number of 0xFF fill bytes may come before a marker, between segments
// and inside the scan before a restart marker or the EOI that ends it.
// Inserted into valid files, they change nothing: libjpeg-turbo decodes the
// same pixels as without them, and so must we.
constexpr std::uint8_t kAnyRestart = 0xD0;  // every RSTn of the scan

// Offsets of the markers of code `marker` (kAnyRestart: RST0..RST7 in the
// scan data) in a valid file, in order.
std::vector<std::size_t> markerOffsets(const Bytes& file, std::uint8_t marker) {
  std::vector<std::size_t> offsets;
  std::size_t scanData = 0;
  for (const jpegref::Segment& s : jpegref::segments(file)) {
    if (s.marker == marker) offsets.push_back(s.offset);
    if (s.marker == 0xDA) scanData = s.offset + s.size;
  }
  if (marker != kAnyRestart) return offsets;
  for (std::size_t i = scanData; scanData > 0 && i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) offsets.push_back(i);
  return offsets;
}

// The file with `count` fill bytes before each of the markers at `offsets`.
Bytes withFillBytes(const Bytes& file, std::vector<std::size_t> offsets, int count) {
  Bytes filled = file;
  std::sort(offsets.rbegin(), offsets.rend());  // from the back: earlier offsets stay
  for (std::size_t at : offsets) filled.insert(filled.begin() + std::ptrdiff_t(at), std::size_t(count), 0xFF);
  return filled;
}

TEST(JpegFillBytes, DecodeAsWithout) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> markers;  // fill bytes before each of these
    int count;
  };
  const std::vector<std::uint8_t> everyMarker = {0xE0, 0xDB, 0xC0, 0xC4, 0xDD, 0xDA, kAnyRestart, 0xD9};
  const Case cases[] = {
      {"one before APP0", {0xE0}, 1},
      {"one before each DQT", {0xDB}, 1},
      {"five before each DQT", {0xDB}, 5},
      {"one before SOF0", {0xC0}, 1},
      {"one before each DHT", {0xC4}, 1},
      {"one before DRI", {0xDD}, 1},
      {"one before SOS", {0xDA}, 1},
      {"three before SOS", {0xDA}, 3},
      {"one before every RSTn", {kAnyRestart}, 1},
      // More than the bit reader's eight-byte load.
      {"twenty before every RSTn", {kAnyRestart}, 20},
      {"one before EOI, at the end of the scan data", {0xD9}, 1},
      {"four before EOI, at the end of the scan data", {0xD9}, 4},
      {"two before every marker", everyMarker, 2},
  };
  EncodeOptions colour = baseOptions(333, 77);
  colour.restartInterval = 4;
  EncodeOptions grey = baseOptions(100, 60, 1);
  grey.restartInterval = 5;
  for (const EncodeOptions& options : {colour, grey}) {
    const Bytes file = encodePicture(options);
    ImageHolder plain(decodeExact(file));
    ASSERT_TRUE(plain);
    Bytes theirsPlain;
    int width = 0, height = 0, components = 0;
    ASSERT_TRUE(jpegref::decode(file, jpegref::DecodeMode::Float, &theirsPlain, &width, &height, &components));
    // One case; a failed assertion ends the case, not the table.
    auto check = [&](const Case& c) {
      std::vector<std::size_t> offsets;
      for (std::uint8_t marker : c.markers) {
        std::vector<std::size_t> found = markerOffsets(file, marker);
        ASSERT_FALSE(found.empty()) << "no marker " << int(marker);
        offsets.insert(offsets.end(), found.begin(), found.end());
      }
      const Bytes filled = withFillBytes(file, offsets, c.count);
      ASSERT_EQ(filled.size(), file.size() + offsets.size() * std::size_t(c.count));
      // The fill bytes are valid: libjpeg-turbo gives the pixels it gives
      // without them.
      Bytes theirs;
      ASSERT_TRUE(jpegref::decode(filled, jpegref::DecodeMode::Float, &theirs, &width, &height, &components));
      ASSERT_TRUE(theirs == theirsPlain);
      ImageHolder ours(decodeExact(filled));
      ASSERT_TRUE(ours);
      EXPECT_TRUE(jpegtest::imageBytes(ours.image) == jpegtest::imageBytes(plain.image))
          << "not the pixels of the file without fill bytes";
      expectMatchesReferences(filled);
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (options.components == 1 ? ", grey" : ", colour"));
      check(c);
    }
  }
}

// Two grey pictures with a restart interval of one MCU and FF FF before
// each restart marker. Reading the marker's code as data once gave a block
// of 131..137 where the picture has 78 (16 × 8), or failed the decode at
// the next restart point (24 × 8). Every pixel must be within 1 of
// libjpeg-turbo's float decode, the tolerance of grey everywhere here.
TEST(JpegFillBytes, FixturesDecodeAsLibjpeg) {
  const std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "tests" / "jpeg" / "fixtures";
  auto check = [&](const char* name) {
    const Bytes file = readFileBytes((folder / name).string());
    ASSERT_FALSE(file.empty());
    ImageHolder ours(decodeExact(file));
    ASSERT_TRUE(ours);
    Bytes theirs;
    int width = 0, height = 0, components = 0;
    ASSERT_TRUE(jpegref::decode(file, jpegref::DecodeMode::Float, &theirs, &width, &height, &components));
    ASSERT_EQ(components, 1);
    ASSERT_EQ(ours.image->width, width);
    ASSERT_EQ(ours.image->height, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_LE(std::abs(pixelAt(ours.image, x, y)[c] - theirs[std::size_t(y) * width + x]), 1)
              << "pixel (" << x << ", " << y << ") channel " << c;
    expectMatchesReferences(file);
  };
  for (const char* name : {"fill-byte-before-restart-16x8.jpg", "fill-bytes-before-two-restarts-24x8.jpg"}) {
    SCOPED_TRACE(name);
    check(name);
  }
}

// Every prefix of a few valid files, each in its own allocation. Without
// restart intervals a prefix that reaches the scan data gives an image (the
// missing bits read as zeros); with them, one cut before the last restart
// marker fails there.
TEST(JpegTruncation, EveryPrefix) {
  struct Case {
    const char* name;
    EncodeOptions options;
  };
  EncodeOptions grey = baseOptions(17, 9, 1);
  EncodeOptions colour = baseOptions(33, 17);
  EncodeOptions restarts = baseOptions(33, 17);
  restarts.restartInterval = 2;
  EncodeOptions grey444 = baseOptions(20, 12);
  grey444.sampling[0][0] = grey444.sampling[0][1] = 1;
  grey444.writeJfif = false;
  for (const Case& c : {Case{"grey", grey}, Case{"colour", colour}, Case{"restarts", restarts},
                        Case{"444 without app0", grey444}}) {
    SCOPED_TRACE(c.name);
    Bytes file = encodePicture(c.options);
    ImageHolder full(decodeExact(file));
    ASSERT_TRUE(full);
    std::vector<jpegref::Segment> list = jpegref::segments(file);
    std::size_t scanData = 0;
    for (const jpegref::Segment& s : list)
      if (s.marker == 0xDA) scanData = s.offset + s.size;
    ASSERT_GT(scanData, 0u);
    std::size_t lastRestart = 0;
    for (std::size_t i = scanData; i + 1 < file.size(); ++i)
      if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) lastRestart = i;
    ASSERT_EQ(c.options.restartInterval > 0, lastRestart > 0);

    for (std::size_t length = 0; length < file.size(); ++length) {
      Bytes prefix(file.begin(), file.begin() + std::ptrdiff_t(length));
      ImageHolder image(decodeExact(prefix));
      bool expectImage = length >= scanData && (lastRestart == 0 || length > lastRestart);
      ASSERT_EQ(bool(image), expectImage) << "prefix of " << length << " bytes";
      if (!image) continue;
      EXPECT_EQ(image.image->width, c.options.width);
      EXPECT_EQ(image.image->height, c.options.height);
      // Without EOI the scan data is whole: the picture is the same.
      // The bits past the end read as zeros: the same as real zero bytes.
      if (length >= scanData && lastRestart == 0 && length % 7 == 0) {
        Bytes padded = prefix;
        padded.resize(prefix.size() + 16384, 0x00);
        ImageHolder fromZeros(decodeExact(padded));
        ASSERT_TRUE(fromZeros);
        EXPECT_EQ(jpegtest::imageBytes(image.image), jpegtest::imageBytes(fromZeros.image))
            << "prefix of " << length << " bytes";
      }
      if (length >= file.size() - 2) {
        EXPECT_EQ(jpegtest::imageBytes(image.image), jpegtest::imageBytes(full.image));
      }
    }
    // One byte more than the file decodes like the file.
    Bytes longer = file;
    longer.push_back(0x5A);
    ImageHolder image(decodeExact(longer));
    ASSERT_TRUE(image);
    EXPECT_EQ(jpegtest::imageBytes(image.image), jpegtest::imageBytes(full.image));
  }
}

}  // namespace
