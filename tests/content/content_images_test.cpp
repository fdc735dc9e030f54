// The images in the built archive: each decodes with the demo's own decoders
// to the picture libpng or libjpeg-turbo sees, has power-of-two sides, and
// together they take every path of the decoders the demo relies on. The
// layers (black.png, ramka.png, greet.png) are checked for what the frame
// composition needs of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "content_entries.h"
#include "content_registry.h"
#include "image/decoded_image.h"
#include "image/image_formats.h"
#include "libjpeg_reference.h"
#include "libpng_reference.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // top row first
  const std::uint8_t* at(int x, int y) const {
    return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
  }
};

// A picture from RGBA rows stored bottom row first.
void fromBottomUp(const std::uint8_t* pixels, int width, int height, Picture* out) {
  out->width = width;
  out->height = height;
  std::size_t stride = std::size_t(width) * 4;
  out->rgba.resize(stride * std::size_t(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(&out->rgba[std::size_t(y) * stride], pixels + std::size_t(height - 1 - y) * stride,
                stride);
}

// Our decoders' result.
bool decodeOurs(const std::string& name, const Bytes& bytes, Picture* out) {
  const ImageFormat* format = imageFormatFor(name.c_str());
  DecodedImage* image = format ? format->decode(bytes.data(), bytes.size()) : nullptr;
  if (!image) return false;
  fromBottomUp(imagePixels(image), image->width, image->height, out);
  format->release(image);
  return true;
}

// libpng with this program's output rules (pngref::decode).
bool decodeWithLibpng(const Bytes& bytes, Picture* out) {
  RgbaImage image;
  if (!pngref::decode(bytes, &image)) return false;
  fromBottomUp(image.pixels.data(), image.width, image.height, out);
  return true;
}

// libjpeg-turbo's float transform and plain (replicating) upsampling, the
// nearest it comes to the demo's decoder.
bool decodeWithLibjpeg(const Bytes& bytes, Picture* out) {
  std::uint8_t* rgbx = jpegref::decodeRgbx(bytes.data(), bytes.size(), jpegref::DecodeMode::Float,
                                           &out->width, &out->height);
  if (!rgbx) return false;
  out->rgba.assign(rgbx, rgbx + std::size_t(out->width) * std::size_t(out->height) * 4);
  std::free(rgbx);
  return true;
}

// What a file is, read from its own bytes.
struct FileKind {
  bool png = false;
  int pngColourType = -1;
  bool pngTransparency = false;
  bool jpegBaseline = false;
  int jpegComponents = 0;
  int lumaSampling = 0;    // high nibble horizontal, low nibble vertical
  int chromaSampling = 0;  // of the second component
  bool jpegRestarts = false;
};

std::uint32_t bigEndian(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

FileKind kindOf(const Bytes& b) {
  FileKind kind;
  if (b.size() > 33 && b[0] == 0x89 && b[1] == 'P') {
    kind.png = true;
    kind.pngColourType = b[25];
    for (std::size_t at = 8; at + 8 <= b.size();) {
      std::uint32_t length = bigEndian(b, at);
      if (std::memcmp(&b[at + 4], "tRNS", 4) == 0) kind.pngTransparency = true;
      at += 12 + std::size_t(length);
    }
  } else if (b.size() > 4 && b[0] == 0xFF && b[1] == 0xD8) {
    for (std::size_t at = 2; at + 4 <= b.size() && b[at] == 0xFF;) {
      int marker = b[at + 1];
      std::size_t length = std::size_t(b[at + 2]) << 8 | b[at + 3];
      if (marker == 0xC0 && at + 10 + 3 * 2 <= b.size()) {
        kind.jpegBaseline = true;
        kind.jpegComponents = b[at + 9];
        kind.lumaSampling = b[at + 11];
        if (kind.jpegComponents == 3) kind.chromaSampling = b[at + 14];
      }
      if (marker == 0xDD) kind.jpegRestarts = true;
      if (marker == 0xDA) break;
      at += 2 + length;
    }
  }
  return kind;
}

bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

std::vector<std::string> imageEntries() {
  std::vector<std::string> names = {kSceneCopyEntry, kGreetingsEntry, kFrameOverlayEntry};
  for (const MaterialRow& row : kMaterials) names.push_back(row.texture);
  return names;
}

class ContentImage : public testing::TestWithParam<std::string> {};

TEST_P(ContentImage, DecodesLikeTheReferenceLibrary) {
  const std::string name = GetParam();
  Bytes bytes = archiveEntry(name);
  ASSERT_FALSE(bytes.empty()) << name << " is not in the archive";
  Picture ours, reference;
  ASSERT_TRUE(decodeOurs(name, bytes, &ours)) << "our decoder refuses " << name;
  FileKind kind = kindOf(bytes);
  bool png = kind.png;
  ASSERT_TRUE(png ? decodeWithLibpng(bytes, &reference) : decodeWithLibjpeg(bytes, &reference));
  ASSERT_EQ(ours.width, reference.width);
  ASSERT_EQ(ours.height, reference.height);
  EXPECT_TRUE(powerOfTwo(ours.width) && powerOfTwo(ours.height))
      << ours.width << " x " << ours.height;

  // PNG exactly (alpha too for palette images, whose tRNS our decoder keeps);
  // JPEG within the rounding and transform differences of the two decoders.
  int channels = png && kind.pngColourType == 3 ? 4 : 3;
  int worst = 0;
  double total = 0;
  for (std::size_t i = 0; i < ours.rgba.size(); i += 4)
    for (int c = 0; c < channels; ++c) {
      int d = std::abs(int(ours.rgba[i + c]) - int(reference.rgba[i + c]));
      worst = std::max(worst, d);
      total += d;
    }
  double mean = total / double(ours.rgba.size() / 4 * channels);
  if (png) {
    EXPECT_EQ(worst, 0);
  } else {
    EXPECT_LE(worst, 6);
    EXPECT_LE(mean, 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Archive, ContentImage, testing::ValuesIn(imageEntries()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '.') c = '_';
                           return n;
                         });

// The demo decodes every kind of image its decoders take: PNG truecolour,
// palette with transparency and grey; baseline JPEG 4:2:0, 4:4:4, grey, and
// with restart markers.
TEST(ContentImages, MaterialTexturesTakeEveryDecoderPath) {
  std::set<std::string> kinds;
  for (const MaterialRow& row : kMaterials) {
    FileKind k = kindOf(archiveEntry(row.texture));
    if (k.png && k.pngColourType == 2) kinds.insert("png truecolour");
    if (k.png && k.pngColourType == 3 && k.pngTransparency) kinds.insert("png palette + tRNS");
    if (k.png && k.pngColourType == 0) kinds.insert("png grey");
    if (k.jpegBaseline && k.jpegComponents == 1) kinds.insert("jpeg grey");
    if (k.jpegBaseline && k.jpegComponents == 3 && k.lumaSampling == 0x22 && k.chromaSampling == 0x11)
      kinds.insert("jpeg 4:2:0");
    if (k.jpegBaseline && k.jpegComponents == 3 && k.lumaSampling == 0x11 && k.chromaSampling == 0x11)
      kinds.insert("jpeg 4:4:4");
    if (k.jpegBaseline && k.jpegRestarts) kinds.insert("jpeg restarts");
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"png truecolour", "png palette + tRNS", "png grey",
                                          "jpeg grey", "jpeg 4:2:0", "jpeg 4:4:4",
                                          "jpeg restarts"}));
}

// Every material texture is a drawing with real detail, not a flat or
// nearly flat picture (a row whose drawing went missing once gave a white
// square): more than 64 distinct colours, spread over the picture.
TEST(ContentImages, MaterialTexturesHaveRealDetail) {
  for (const MaterialRow& row : kMaterials) {
    SCOPED_TRACE(row.texture);
    Picture picture;
    ASSERT_TRUE(decodeOurs(row.texture, archiveEntry(row.texture), &picture));
    std::set<std::uint32_t> colours;
    std::set<std::uint32_t> quarters[4];
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        const std::uint8_t* p = picture.at(x, y);
        const std::uint32_t colour = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        colours.insert(colour);
        quarters[(y * 2 / picture.height) * 2 + x * 2 / picture.width].insert(colour);
      }
    EXPECT_GT(colours.size(), 64u);
    for (const std::set<std::uint32_t>& quarter : quarters) EXPECT_GT(quarter.size(), 8u);
  }
}

TEST(ContentImages, BlackIsBlackAndAsLargeAsTheCopy) {
  Picture black;
  ASSERT_TRUE(decodeOurs(kSceneCopyEntry, archiveEntry(kSceneCopyEntry), &black));
  EXPECT_EQ(black.width, 512);
  EXPECT_EQ(black.height, 256);
  for (std::size_t i = 0; i < black.rgba.size(); i += 4)
    ASSERT_EQ(black.rgba[i] | black.rgba[i + 1] | black.rgba[i + 2], 0) << "pixel " << i / 4;
}

// The overlay is multiplied over the picture and only the middle half of its
// height shows: white over both panels there, dark along the edges of that band.
TEST(ContentImages, FrameOverlayIsWhiteInsideAndDarkAtTheEdges) {
  Picture frame;
  ASSERT_TRUE(decodeOurs(kFrameOverlayEntry, archiveEntry(kFrameOverlayEntry), &frame));
  ASSERT_EQ(frame.width, frame.height);
  auto lightness = [&](double fx, double fy) {
    const std::uint8_t* p = frame.at(int(fx * frame.width), int(fy * frame.height));
    return (int(p[0]) + p[1] + p[2]) / 3;
  };
  EXPECT_GE(lightness(0.25, 0.5), 245);  // scene panel
  EXPECT_GE(lightness(0.75, 0.5), 245);  // greetings panel
  EXPECT_LE(lightness(0.008, 0.5), 60);  // left edge of the visible band
  EXPECT_LE(lightness(0.992, 0.5), 60);  // right edge
  EXPECT_LE(lightness(0.5, 0.255), 60);  // top edge of the band
  EXPECT_LE(lightness(0.5, 0.745), 60);  // bottom edge
}

// The strip scrolls with a repeating texture: its last row runs on into its
// first as smoothly as any two neighbouring rows.
TEST(ContentImages, GreetingsStripRepeatsSeamlessly) {
  Picture strip;
  ASSERT_TRUE(decodeOurs(kGreetingsEntry, archiveEntry(kGreetingsEntry), &strip));
  EXPECT_GE(strip.height, 4 * strip.width);
  auto rowDistance = [&](int a, int b) {
    double d = 0;
    for (int x = 0; x < strip.width; ++x)
      for (int c = 0; c < 3; ++c) d += std::abs(int(strip.at(x, a)[c]) - int(strip.at(x, b)[c]));
    return d / (strip.width * 3);
  };
  double neighbours = 0;
  for (int y = 0; y + 1 < strip.height; ++y) neighbours += rowDistance(y, y + 1);
  neighbours /= strip.height - 1;
  EXPECT_LE(rowDistance(strip.height - 1, 0), 2.0 * neighbours + 1.0);
}

}  // namespace
