// qvo decode on JPEG files, run as a program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "jpeg_test_support.h"
#include "mini_jpeg.h"
#include "qvo_runner.h"
#include "temp_dir.h"

namespace {


ToolRun qvo(const std::string& arguments, const std::string& workDir) {
  return runQvo(QVO_PATH, arguments, workDir);
}

TEST(QvoDecodeJpeg, WritesTheRecordAsItLiesInMemory) {
  // Grey, 3 × 2: a DC of 12 gives 129 everywhere.
  jpegtest::MiniJpeg j;
  // One 8 × 8 block covers the picture, so one BlockSpec is enough.
  j.width = 3;
  j.height = 2;
  j.blocks = {{12, {}}};
  j.build();
  const Bytes file = j.bytes();
  TempDir dir;
  dir.write("Photo.JPG", file);
  ToolRun run = qvo("decode Photo.JPG photo.rgba", dir.path());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  Bytes record = readFileBytes(dir.file("photo.rgba"));
  // Width and height as little-endian 32-bit integers, then six pixels of four bytes with a zero
  // last: 8 + 24 = 32 bytes.
  Bytes expected = {3, 0, 0, 0, 2, 0, 0, 0};
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {129, 129, 129, 0});
  EXPECT_EQ(record, expected);

  // The program's file must also match the record that decodeJpeg builds in this process; the
  // file's size sets how many bytes are compared.
  jpegtest::ImageHolder image(decodeJpeg(file.data(), file.size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(std::memcmp(record.data(), image.image, record.size()), 0);
}

}  // namespace
