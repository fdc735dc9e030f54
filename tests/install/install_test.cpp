// The installed Quorvindalex (installed_prefix.h): every file the install
// rules promise is where the layout puts it and is what it should be, and
// the installed capture program, started in an empty folder, finds the
// installed archive and records. The demo itself is played from an empty
// folder by tests/demo/demo_program_test (InstalledItPlaysFromAnEmptyFolder).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/png/png_decoder.h"
#include "installed_prefix.h"
#include "program_runner.h"
#include "temp_dir.h"
#include "version.h"

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// A shell command's exit status and output (stdout and stderr together).
struct Outcome {
  int status;
  std::string output;
};

Outcome run(const std::string& command) {
  const std::string output = runCommand("(" + command + ") 2>&1; echo \"exit=$?\"");
  const std::size_t mark = output.rfind("exit=");
  if (mark == std::string::npos) return {-1, output};
  return {std::atoi(output.c_str() + mark + 5), output.substr(0, mark)};
}

std::string readText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class Installed : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    prefix = installedPrefix(&error);
    ASSERT_FALSE(prefix.empty()) << error;
  }
  std::string at(const std::string& relative) const { return prefix + "/" + relative; }

  std::string prefix;
};

TEST_F(Installed, ProgramsArchiveAndManualPagesAreWhereTheLayoutPutsThem) {
  for (const char* program : {"quorvindalex", "quorvindalex-capture", "qvo"}) {
    const std::string path = at(QV_INSTALL_BINDIR "/") + program;
    EXPECT_EQ(access(path.c_str(), X_OK), 0) << path << " is not an executable";
    const std::string page = at(QV_INSTALL_MANDIR "/man1/") + program + ".1.gz";
    // A whole gzip stream holding the program's own page in section 1.
    const Outcome header = run("gzip -t " + quoted(page) + " && gzip -dc " + quoted(page) +
                                 " | grep -m1 '^\\.TH '");
    EXPECT_EQ(header.status, 0) << page << ": " << header.output;
    std::string title;
    for (const char* c = program; *c; ++c)
      title += *c == '-' ? std::string("\\-") : std::string(1, char(std::toupper(*c)));
    EXPECT_EQ(header.output.rfind(".TH " + title + " 1 ", 0), 0u) << header.output;
  }
  const std::vector<std::uint8_t> archive = readFileBytes(at(QV_INSTALL_DATADIR "/tamrik.qvo"));
  EXPECT_FALSE(archive.empty());
  EXPECT_TRUE(archive == readFileBytes(QV_BINARY_DIR "/tamrik.qvo")) << "not the build's archive";
}

// Each installed program answers -h and --help with its usage and --version
// with the one version, on standard output, exit 0.
TEST_F(Installed, EveryProgramTellsItsUsageAndVersion) {
  for (const char* program : {"quorvindalex", "quorvindalex-capture", "qvo"}) {
    const std::string path = quoted(at(QV_INSTALL_BINDIR "/") + program);
    for (const char* help : {"-h", "--help"}) {
      const Outcome usage = run(path + " " + help + " 2>/dev/null");
      EXPECT_EQ(usage.status, 0) << program << " " << help;
      std::string start = usage.output.substr(0, 7);
      start[0] = char(std::tolower(start[0]));
      EXPECT_EQ(start, "usage: ") << program << " " << help << ": " << usage.output;
    }
    const Outcome version = run(path + " --version 2>/dev/null");
    EXPECT_EQ(version.status, 0) << program;
    EXPECT_EQ(version.output, std::string(program) + " " QV_VERSION "\n");
  }
}

TEST_F(Installed, TheDesktopEntryIsValidAndStartsTheProgramWithItsIcon) {
  const std::string entry = at(QV_INSTALL_DATAROOTDIR "/applications/quorvindalex.desktop");
  const Outcome valid = run("desktop-file-validate " + quoted(entry));
  EXPECT_EQ(valid.status, 0) << valid.output;
  EXPECT_EQ(valid.output, "");
  const std::string text = readText(entry);
  EXPECT_NE(text.find("\nExec=quorvindalex\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=quorvindalex\n"), std::string::npos) << text;
}

// The icon at each size: a picture of that size that our own decoder reads,
// transparent in its corners (a rounded square), opaque in the middle, and
// more than one colour.
TEST_F(Installed, TheIconIsARoundedSquareAtEachSize) {
  for (int size : {48, 256}) {
    const std::string side = std::to_string(size);
    const std::string path =
        at(QV_INSTALL_DATAROOTDIR "/icons/hicolor/") + side + "x" + side + "/apps/quorvindalex.png";
    SCOPED_TRACE(path);
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    DecodedImage* icon = decodePng(bytes.data(), bytes.size());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, size);
    EXPECT_EQ(icon->height, size);
    const std::uint8_t* pixels = imagePixels(icon);
    auto pixel = [&](int x, int y) { return pixels + 4 * (std::size_t(y) * std::size_t(size) + std::size_t(x)); };
    for (int corner : {0, size - 1}) {
      EXPECT_EQ(pixel(corner, 0)[3], 0);
      EXPECT_EQ(pixel(corner, size - 1)[3], 0);
    }
    EXPECT_EQ(pixel(size / 2, size / 2)[3], 255);
    bool varied = false;
    for (int y = size / 4; y < 3 * size / 4 && !varied; ++y)
      for (int c = 0; c < 3; ++c) varied |= pixel(size / 2, y)[c] != pixel(size / 2, size / 4)[c];
    EXPECT_TRUE(varied) << "the middle column is one colour";
    freePngImage(icon);
  }
}

// Started where there is no archive, the capture program opens the
// installed one, names only that one, and records.
TEST_F(Installed, TheCaptureProgramFindsTheInstalledArchiveFromAnEmptyFolder) {
  TempDir folder;
  const std::string capture = at(QV_INSTALL_BINDIR "/quorvindalex-capture");
  const Outcome recorded = run("cd " + quoted(folder.path()) + " && " + quoted(capture) +
                               " -n 10 2> capture.err");
  ASSERT_EQ(recorded.status, 0) << recorded.output << readText(folder.file("capture.err"));
  const std::string installed = at(QV_INSTALL_DATADIR "/tamrik.qvo");
  EXPECT_EQ(recorded.output.find("Inicjalizacja pliku " + installed + " zakonczona pomyslnie.\n"), 0u)
      << recorded.output;
  EXPECT_EQ(recorded.output.find("Uwaga"), std::string::npos) << recorded.output;
  EXPECT_NE(recorded.output.find("wrote quorvindalex.mp4: 10 frames"), std::string::npos)
      << recorded.output;
  struct stat info;
  ASSERT_EQ(stat(folder.file("quorvindalex.mp4").c_str(), &info), 0);
  EXPECT_GT(info.st_size, 0);
}

}  // namespace
