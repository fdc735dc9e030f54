// The decoder on files that libjpeg-turbo encodes, compared with a
// double-precision model of the same arithmetic (within 1 everywhere) and
// with libjpeg-turbo's float decode (grey within 1, colour within 3).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "jpeg_test_support.h"
#include "libjpeg_reference.h"

namespace {

using jpegref::EncodeOptions;
using jpegtest::ImageHolder;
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

Bytes encodePicture(const EncodeOptions& options, std::uint32_t seed = 7) {
  int pictureComponents = options.components;
  return jpegref::encode(
      jpegref::syntheticPicture(options.width, options.height, pictureComponents, seed), options);
}

// Every sampling layout the decoder reads, on sizes that are and are not
// multiples of the MCU. (2×2 for all three components needs 12 blocks per
// MCU, more than the 10 an encoder may write; the byte-level tests cover it.)
struct Layout {
  const char* name;
  int components;
  int sampling[3][2];
};

const Layout kLayouts[] = {
    {"grey", 1, {{1, 1}, {0, 0}, {0, 0}}},
    {"grey_2x2_factors", 1, {{2, 2}, {0, 0}, {0, 0}}},
    {"y11_c11", 3, {{1, 1}, {1, 1}, {1, 1}}},
    {"y21_c11", 3, {{2, 1}, {1, 1}, {1, 1}}},
    {"y21_c21", 3, {{2, 1}, {2, 1}, {2, 1}}},
    {"y12_c11", 3, {{1, 2}, {1, 1}, {1, 1}}},
    {"y12_c12", 3, {{1, 2}, {1, 2}, {1, 2}}},
    {"y22_c11", 3, {{2, 2}, {1, 1}, {1, 1}}},
    {"y22_c21", 3, {{2, 2}, {2, 1}, {2, 1}}},
    {"y22_c12", 3, {{2, 2}, {1, 2}, {1, 2}}},
    {"y22_cb21_cr12", 3, {{2, 2}, {2, 1}, {1, 2}}},
    {"y22_cb22_cr11", 3, {{2, 2}, {2, 2}, {1, 1}}},
};

struct Size {
  int width;
  int height;
};
const Size kSizes[] = {{1, 1}, {17, 9}, {17, 17}, {333, 77}, {64, 48}};

class LayoutAndSize : public testing::TestWithParam<std::tuple<Layout, Size>> {};

TEST_P(LayoutAndSize, MatchesModelAndLibjpeg) {
  const Layout& layout = std::get<0>(GetParam());
  const Size& size = std::get<1>(GetParam());
  EncodeOptions options;
  options.width = size.width;
  options.height = size.height;
  options.components = layout.components;
  for (int c = 0; c < 3; ++c) {
    options.sampling[c][0] = layout.sampling[c][0];
    options.sampling[c][1] = layout.sampling[c][1];
  }
  expectMatchesReferences(encodePicture(options));
}

INSTANTIATE_TEST_SUITE_P(
    Jpeg, LayoutAndSize, testing::Combine(testing::ValuesIn(kLayouts), testing::ValuesIn(kSizes)),
    [](const testing::TestParamInfo<std::tuple<Layout, Size>>& info) {
      const Size& size = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(size.width) + "x" +
             std::to_string(size.height);
    });

// Replaces the SOF1 marker that libjpeg-turbo writes for 16-bit tables with
// SOF0; the frame is otherwise the same.
bool patchSof1ToSof0(Bytes* file) {
  for (const jpegref::Segment& s : jpegref::segments(*file)) {
    if (s.marker == 0xC1) {
      (*file)[s.offset + 1] = 0xC0;
      return true;
    }
  }
  return false;
}

bool hasSixteenBitTable(const Bytes& file) {
  for (const jpegref::Segment& s : jpegref::segments(file))
    if (s.marker == 0xDB && (file[s.offset + 4] & 0xF0) == 0x10) return true;
  return false;
}

int countRestartMarkers(const Bytes& file) {
  int count = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) ++count;
  return count;
}

struct OptionsCase {
  const char* name;
  EncodeOptions options;
  int expectedRestartMarkers;  // -1: not checked
};

EncodeOptions base(int width, int height, int components = 3) {
  EncodeOptions o;
  o.width = width;
  o.height = height;
  o.components = components;
  return o;
}

std::vector<OptionsCase> optionsCases() {
  std::vector<OptionsCase> cases;
  // 333 × 77 in 2×2 MCUs is a 21 × 5 grid: 105 MCUs.
  EncodeOptions o = base(333, 77);
  o.restartRows = 1;
  cases.push_back({"restart_every_mcu_row", o, 4});
  o = base(333, 77);
  o.restartInterval = 1;
  cases.push_back({"restart_every_mcu", o, 104});
  o = base(333, 77);
  o.restartInterval = 7;  // divides 105: no marker after the last MCU
  cases.push_back({"restart_every_7_mcus", o, 14});
  o = base(333, 77);
  o.restartInterval = 4;
  cases.push_back({"restart_every_4_mcus", o, 26});
  o = base(333, 77, 1);
  o.restartInterval = 5;  // grey: 42 × 10 MCUs of 8 × 8
  cases.push_back({"grey_restart_every_5_mcus", o, 83});
  o = base(333, 77);
  o.optimizeCoding = true;
  cases.push_back({"optimised_huffman_tables", o, -1});
  o = base(100, 60, 1);
  o.optimizeCoding = true;
  cases.push_back({"grey_optimised_huffman_tables", o, -1});
  o = base(100, 60);
  o.writeJfif = false;
  cases.push_back({"without_app0", o, -1});
  o = base(100, 60);
  o.writeApp1 = true;
  cases.push_back({"with_app1", o, -1});
  o = base(100, 60);
  o.writeJfif = false;
  o.writeApp1 = true;
  cases.push_back({"app1_without_app0", o, -1});
  o = base(100, 60);
  o.quality = 100;
  cases.push_back({"quality_100", o, -1});
  o = base(100, 60);
  o.quality = 30;
  o.sampling[0][0] = o.sampling[0][1] = 1;
  cases.push_back({"quality_30_444", o, -1});
  return cases;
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

INSTANTIATE_TEST_SUITE_P(Jpeg, EncoderOptions, testing::ValuesIn(optionsCases()),
                         [](const testing::TestParamInfo<OptionsCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(JpegSixteenBitTables, ReadLikeEightBitOnes) {
  for (int components : {1, 3}) {
    EncodeOptions o = base(90, 40, components);
    o.quality = 8;
    o.forceBaseline = false;
    Bytes file = encodePicture(o);
    ASSERT_TRUE(hasSixteenBitTable(file));
    // Marked as an extended frame, which this decoder refuses as it stands.
    ImageHolder extended(decodeExact(file));
    EXPECT_FALSE(extended);
    ASSERT_TRUE(patchSof1ToSof0(&file));
    expectMatchesReferences(file);
  }
}

// Formats outside baseline sequential Huffman coding with one or three
// components give null.
TEST(JpegUnsupported, OtherProcessesAndLayoutsAreRefused) {
  Bytes picture = jpegref::syntheticPicture(40, 24, 3, 3);
  EncodeOptions o = base(40, 24);
  Bytes baseline = jpegref::encode(picture, o);
  ImageHolder control(decodeExact(baseline));
  ASSERT_TRUE(control);

  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  o = base(40, 24);
  o.progressive = true;
  cases.push_back({"progressive", jpegref::encode(picture, o)});
  o = base(40, 24);
  o.arithmetic = true;
  cases.push_back({"arithmetic", jpegref::encode(picture, o)});
  o = base(40, 24);
  o.separateScans = true;
  cases.push_back({"one scan per component", jpegref::encode(picture, o)});
  o = base(40, 24, 4);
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

// Every prefix of a few valid files, each in its own allocation. Without
// restart intervals a prefix that reaches the scan data gives an image (the
// missing bits read as zeros); with them, one cut before the last restart
// marker fails there.
TEST(JpegTruncation, EveryPrefix) {
  struct Case {
    const char* name;
    EncodeOptions options;
  };
  EncodeOptions grey = base(17, 9, 1);
  EncodeOptions colour = base(33, 17);
  EncodeOptions restarts = base(33, 17);
  restarts.restartInterval = 2;
  EncodeOptions grey444 = base(20, 12);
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
