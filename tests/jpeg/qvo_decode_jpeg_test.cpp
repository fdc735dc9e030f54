// qvo decode on JPEG files, run as a program.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "jpeg_test_support.h"
#include "mini_jpeg.h"
#include "temp_dir.h"

namespace {

using jpegtest::Bytes;

struct ToolRun {
  int exitCode;
  std::string output;  // stdout and stderr together
};

ToolRun qvo(const std::string& arguments, const std::string& workDir) {
  std::string command = "cd '" + workDir + "' && '" QVO_PATH "' " + arguments + " 2>&1";
  ToolRun run{-1, ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(QvoDecodeJpeg, WritesTheRecordAsItLiesInMemory) {
  // Grey, 3 × 2: a DC of 12 gives 129 everywhere.
  jpegtest::MiniJpeg j;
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
  Bytes expected = {3, 0, 0, 0, 2, 0, 0, 0};
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {129, 129, 129, 0});
  EXPECT_EQ(record, expected);

  jpegtest::ImageHolder image(decodeJpeg(file.data(), file.size()));
  ASSERT_TRUE(image);
  EXPECT_EQ(std::memcmp(record.data(), image.image, record.size()), 0);
}

TEST(QvoDecodeJpeg, FailsWithAMessageAndNoFile) {
  TempDir dir;
  jpegtest::MiniJpeg j;
  j.build();
  j.sof[4] = 12;  // 12-bit samples
  dir.write("twelve.jpg", j.bytes());
  dir.write("empty.jpg", Bytes());
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"decode twelve.jpg out", "twelve.jpg is not a JPEG image"},
      {"decode empty.jpg out", "empty.jpg is not a JPEG image"},
      {"decode missing.jpg out", "cannot read missing.jpg"},
      {"decode picture.jpeg out", "no decoder for this extension"},
  };
  for (const Case& c : cases) {
    ToolRun run = qvo(c.arguments, dir.path());
    EXPECT_NE(run.exitCode, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_TRUE(readFileBytes(dir.file("out")).empty()) << c.arguments;
  }
}

}  // namespace
