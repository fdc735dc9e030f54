// Every file of PngSuite: 8-bit and lower-depth non-interlaced files decode
// exactly as libpng decodes them (with our alpha rules); 16-bit and
// interlaced files and the broken "x" files are refused, except the two
// whose only fault is a CRC.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "png_decoder.h"
#include "png_fixtures.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSuite = fs::path(QV_SOURCE_DIR) / ".." / "shared" / "testdata" / "pngsuite";

std::vector<std::string> suiteFiles() {
  std::vector<std::string> names;
  std::error_code error;
  if (!fs::is_directory(kSuite, error)) return {"absent"};
  for (const auto& entry : fs::directory_iterator(kSuite, error))
    if (entry.path().extension() == ".png") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PngSuite : public testing::TestWithParam<std::string> {};

TEST_P(PngSuite, DecodesLikeLibpngOrIsRefused) {
  if (GetParam() == "absent") GTEST_SKIP() << "PngSuite not found at " << kSuite;
  const std::string& name = GetParam();
  Bytes file = readFileBytes((kSuite / (name + ".png")).string());
  ASSERT_GT(file.size(), 33u);
  int depth = file[24];
  bool interlaced = file[28] != 0;

  RgbaImage ours;
  bool decoded = decodeWithOurs(file, &ours);

  bool crcOnly = name == "xhdn0g08" || name == "xcsn0g01";
  if (name[0] == 'x' && !crcOnly) {
    EXPECT_FALSE(decoded) << "a broken file decoded";
    return;
  }
  if (depth == 16 || interlaced) {
    EXPECT_FALSE(decoded) << "16-bit or interlaced files are not decoded";
    return;
  }
  RgbaImage reference;
  if (!pngref::decode(file, &reference, crcOnly)) {
    EXPECT_FALSE(decoded) << "libpng refuses this file";
    return;
  }
  if (crcOnly && !decoded) return;  // refusing a damaged file is fine too
  ASSERT_TRUE(decoded);
  EXPECT_EQ(ours.width, reference.width);
  EXPECT_EQ(ours.height, reference.height);
  EXPECT_TRUE(ours.pixels == reference.pixels) << "pixels differ from libpng";
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuite, testing::ValuesIn(suiteFiles()),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
