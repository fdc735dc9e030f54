// qvo decode, run as a program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "png_decoder.h"
#include "png_fixtures.h"
#include "qvo_runner.h"
#include "temp_dir.h"

namespace {

ToolRun qvo(const std::string& arguments, const std::string& workDir) {
  return runQvo(QVO_PATH, arguments, workDir);
}

TEST(QvoDecode, WritesTheRecordAsItLiesInMemory) {
  PngSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.colourType = 2;
  spec.rows = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  Bytes png = makePng(spec);
  TempDir dir;
  dir.write("Picture.PNG", png);
  ToolRun run = qvo("decode Picture.PNG picture.rgba", dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  Bytes record = readFileBytes(dir.file("picture.rgba"));
  // Width 3 and height 2 little-endian, then the bottom row first; the
  // bottom row used the Sub filter.
  Bytes expected = {3, 0, 0, 0, 2, 0, 0, 0,
                    10, 11, 12, 0, 23, 25, 27, 0, 39, 42, 45, 0,
                    1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
  EXPECT_EQ(record, expected);

  DecodedImage* image = decodePng(png.data(), png.size());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(std::memcmp(record.data(), image, record.size()), 0);
  freePngImage(image);
}

}  // namespace
