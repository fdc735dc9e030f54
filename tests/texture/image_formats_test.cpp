// The table of image formats: which decoder a name selects.
#include "image/image_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encode_image.h"

namespace {

TEST(ImageFormats, TheExtensionSelectsTheDecoderIgnoringAsciiCase) {
  struct Case {
    const char* name;
    const char* format;  // null: no decoder
  };
  // The dot is part of the match, so ".png" alone selects a decoder and "png" does not, and only
  // the end of the name counts. 0xD0 is 'P' (0x50) with the top bit set, so a comparison that
  // dropped that bit would wrongly accept the last name.
  const Case cases[] = {
      {"black.png", "PNG"}, {"GREET.PNG", "PNG"}, {"a/b.Png", "PNG"}, {".png", "PNG"},
      {"wood.jpg", "JPEG"}, {"Wood.JPG", "JPEG"}, {"x.jPg", "JPEG"},
      {"photo.jpeg", nullptr}, {"image.bmp", nullptr}, {"png", nullptr}, {"ab", nullptr},
      {"", nullptr}, {"black.png.txt", nullptr}, {"black.pn", nullptr},
      // Only ASCII letters fold: 0xD0 is not 'P' with another case.
      {"x.\xD0NG", nullptr},
  };
  for (const Case& c : cases) {
    const ImageFormat* format = imageFormatFor(c.name);
    if (!c.format) {
      EXPECT_EQ(format, nullptr) << c.name;
      continue;
    }
    // Fatal, because the next line reads through the pointer.
    ASSERT_NE(format, nullptr) << c.name;
    EXPECT_STREQ(format->name, c.format) << c.name;
  }
}

// Each row's decoder reads its own format, and only that one.
TEST(ImageFormats, EachRowDecodesItsOwnFormat) {
  const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60};
  const std::vector<std::uint8_t> png = encodePngRgb(2, 2, rgb);
  const std::vector<std::uint8_t> jpeg = encodeJpegRgb(2, 2, rgb);
  struct Case {
    const char* name;
    // References to the vectors above, which outlive the loop.
    const std::vector<std::uint8_t>& own;
    const std::vector<std::uint8_t>& other;
  };
  for (const Case& c : {Case{"a.png", png, jpeg}, Case{"a.jpg", jpeg, png}}) {
    const ImageFormat* format = imageFormatFor(c.name);
    ASSERT_NE(format, nullptr) << c.name;
    DecodedImage* image = format->decode(c.own.data(), c.own.size());
    ASSERT_NE(image, nullptr) << c.name;
    EXPECT_EQ(image->width, 2) << c.name;
    EXPECT_EQ(image->height, 2) << c.name;
    format->release(image);
    // The name alone chose this decoder, so it meets the other format's bytes here and must answer
    // null rather than an image.
    EXPECT_EQ(format->decode(c.other.data(), c.other.size()), nullptr) << c.name;
    // Releasing null, as after a refused decode, must be harmless.
    format->release(nullptr);
  }
}

}  // namespace
