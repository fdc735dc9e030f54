// The archive is reproducible: the generators write the same bytes on every
// run, those bytes are the ones in the build folder, and packing the
// registered files again gives the build's tamrik.qvo byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "content_entries.h"
#include "temp_dir.h"

namespace {

int run(const std::string& command) {
  int status = std::system((command + " > /dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::vector<std::string> split(const std::string& list) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t bar = list.find('|', start);
    if (bar == std::string::npos) bar = list.size();
    if (bar > start) out.push_back(list.substr(start, bar - start));
    start = bar + 1;
  }
  return out;
}

// Runs every generator into `dir`; the names of the files they wrote.
std::vector<std::string> generate(const TempDir& dir) {
  EXPECT_EQ(run(quoted(MAKE_TEXTURES) + " " + quoted(dir.path()) + " " + quoted(TEXTURE_LIST)), 0);
  EXPECT_EQ(run(quoted(MAKE_GREETINGS) + " " + quoted(GREETINGS_FONT) + " " +
                quoted(GREETINGS_TEXT) + " " + quoted(dir.file("greet.png"))),
            0);
  EXPECT_EQ(run(quoted(MAKE_SCENE) + " " + quoted(dir.file("tamrik.3ds"))), 0);
  return split(GENERATED_FILES);
}

TEST(ContentBuild, GeneratorsWriteTheSameBytesEveryRun) {
  TempDir first, second;
  std::vector<std::string> names = generate(first);
  generate(second);
  ASSERT_FALSE(names.empty());
  // The build knows every file they write (a texture the list of
  // tools/content/make_textures.txt lacks would never reach the archive).
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(first.path()))
    written.push_back(entry.path().filename().string());
  std::vector<std::string> known = names;
  std::sort(written.begin(), written.end());
  std::sort(known.begin(), known.end());
  EXPECT_EQ(written, known);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    Bytes a = readFileBytes(first.file(name));
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == readFileBytes(second.file(name)));
    EXPECT_TRUE(a == readFileBytes(std::string(QV_BINARY_DIR "/content/") + name))
        << "differs from the build's copy";
  }
}

// The build's list of texture files and the material rows must agree: a
// list that lacks a drawn texture, or names one nothing draws, stops the
// texture generator before it writes anything.
TEST(ContentBuild, TextureGeneratorRefusesAListThatDiffersFromTheRows) {
  const Bytes listBytes = readFileBytes(TEXTURE_LIST);
  const std::string list(listBytes.begin(), listBytes.end());
  ASSERT_NE(list.find("\nkafle.png\n"), std::string::npos);
  struct Case {
    const char* name;
    std::string list;
  };
  std::string without = list;
  without.erase(without.find("\nkafle.png\n"), 10);
  for (const Case& c : {Case{"without a drawn texture", without}, Case{"with one nothing draws", list + "extra.png\n"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      std::FILE* f = std::fopen(dir.file("list.txt").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs(c.list.c_str(), f);
      std::fclose(f);
    }
    std::filesystem::create_directory(dir.file("out"));
    EXPECT_EQ(run(quoted(MAKE_TEXTURES) + " " + quoted(dir.file("out")) + " " + quoted(dir.file("list.txt")) +
                  " 2> " + quoted(dir.file("errors.txt"))),
              1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("out")));
    const Bytes errors = readFileBytes(dir.file("errors.txt"));
    const std::string text(errors.begin(), errors.end());
    EXPECT_NE(text.find(c.list == without ? "kafle.png is drawn" : "extra.png, which no material row draws"),
              std::string::npos)
        << text;
  }
}

TEST(ContentBuild, PackingTheRegisteredFilesAgainGivesTheSameArchive) {
  std::string files;
  for (const std::string& f : split(CONTENT_FILES)) files += " " + quoted(f);
  TempDir dir;
  ASSERT_EQ(run(quoted(QVO) + " pack " + quoted(dir.file("a.qvo")) + files), 0);
  ASSERT_EQ(run(quoted(QVO) + " pack " + quoted(dir.file("b.qvo")) + files), 0);
  Bytes a = readFileBytes(dir.file("a.qvo"));
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == readFileBytes(dir.file("b.qvo")));
  EXPECT_TRUE(a == readFileBytes(builtArchivePath())) << "differs from the build's tamrik.qvo";
}

}  // namespace
