// Where the demo finds its archive: the working directory's tamrik.qvo first,
// with the reader's lines as they always were; else the archive installed
// with the program, found from the program's folder by the install layout the
// build installs with; with neither, no archive. The program's folder comes
// from the scripted platform, the folders are temporary ones.
#include "demo/demo_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "scripted_platform.h"
#include "temp_dir.h"

namespace {

const std::string kOpened = "Inicjalizacja pliku %s zakonczona pomyslnie.\n";
const std::string kMissing = "Uwaga, plik %s nie istnieje lub nie moze zostac otworzony!\n";
const std::string kTooShort = "Uwaga, plik %s jest za krotki!\n";

std::string line(const std::string& format, const std::string& path) {
  std::string out = format;
  return out.replace(out.find("%s"), 2, path);
}

// An archive with one entry naming where it lies, so a test can tell which
// archive was opened.
void writeArchive(const std::string& path, const std::string& label) {
  ArchiveWriter writer;
  std::string error;
  ASSERT_TRUE(writer.add("where.txt", std::vector<std::uint8_t>(label.begin(), label.end()), &error))
      << error;
  ASSERT_TRUE(writer.write(path, &error)) << error;
}

std::string labelOf(Archive& archive) {
  const std::uint32_t size = archive.entrySize("where.txt");
  std::uint8_t* bytes = archive.extract("where.txt");
  if (!bytes) return "";
  std::string label(bytes, bytes + size);
  std::free(bytes);
  return label;
}

enum class Here { none, archive, tooShort, folder, fifo };
// Which archive: the working directory's, the installed one, or none.
enum class Which { here, installed, none };

struct Line {
  const std::string* format;
  Which path;
};

// A place openDemoArchive notes, and why it did not open (empty: it did).
struct Place {
  Which path;
  const char* problem;
};

struct LookupCase {
  const char* name;
  Here workingDirectory;
  Here installed;    // what lies where the install rules put the archive
  bool folderKnown;  // the platform can tell the program's folder
  Which found;       // what findDemoArchive names
  Which opened;      // what openDemoArchive opens
  std::vector<Line> lines;
  std::vector<Place> places;  // where it says it looked
};

const char kNoFile[] = "there is no such file";
const char kShort[] = "it is too short to be an archive (3 bytes)";

class DemoArchiveTest : public testing::TestWithParam<LookupCase> {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    const std::string here = root.file("here");
    prefix = root.file("prefix");
    std::filesystem::create_directories(here);
    std::filesystem::create_directories(prefix + "/" QV_INSTALL_BINDIR);
    ASSERT_EQ(chdir(here.c_str()), 0);
    setPlatform(&scripted);
  }
  void TearDown() override {
    setPlatform(nullptr);
    ASSERT_EQ(chdir(previous), 0);
  }

  // Something that is not an archive file, under the archive's name.
  static void makeNonFile(Here what, const std::string& path) {
    if (what == Here::folder) std::filesystem::create_directories(path);
    if (what == Here::fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
  }

  // Where the install rules put the archive and the program under `prefix`.
  std::string installedPath() const { return prefix + "/" QV_INSTALL_DATADIR "/tamrik.qvo"; }
  std::string programFolder() const { return prefix + "/" QV_INSTALL_BINDIR "/"; }
  std::string pathOf(Which which) const {
    return which == Which::here ? "tamrik.qvo" : which == Which::installed ? installedPath() : "";
  }

  TempDir root;
  std::string prefix;
  ScriptedPlatform scripted;
  char previous[4096] = {};
};

TEST_P(DemoArchiveTest, OpensTheFirstArchiveThereIsAndSaysWhereItLooked) {
  const LookupCase& c = GetParam();
  if (c.workingDirectory == Here::archive) writeArchive("tamrik.qvo", "here");
  if (c.workingDirectory == Here::tooShort) root.write("here/tamrik.qvo", {1, 2, 3});
  if (c.installed != Here::none) std::filesystem::create_directories(prefix + "/" QV_INSTALL_DATADIR);
  if (c.installed == Here::archive) writeArchive(installedPath(), "installed");
  if (c.installed == Here::tooShort) root.write("prefix/" QV_INSTALL_DATADIR "/tamrik.qvo", {1, 2, 3});
  makeNonFile(c.workingDirectory, "tamrik.qvo");
  makeNonFile(c.installed, installedPath());
  if (c.folderKnown) scripted.folderOfProgram = programFolder();
  scripted.folderOfWork = root.file("here") + "/";

  EXPECT_EQ(findDemoArchive(), pathOf(c.found));

  Archive archive;
  DemoArchiveSearch search;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool opened = openDemoArchive(archive, &search);
  const std::string errors = testing::internal::GetCapturedStderr();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(search.places.size(), c.places.size());
  for (std::size_t i = 0; i < c.places.size(); ++i) {
    const bool installed = c.places[i].path == Which::installed;
    EXPECT_EQ(search.places[i].path, installed ? installedPath() : scripted.folderOfWork + "tamrik.qvo");
    EXPECT_EQ(search.places[i].installed, installed) << i;
    EXPECT_EQ(search.places[i].problem, c.places[i].problem) << i;
  }
  EXPECT_EQ(search.opened, opened);
  std::string expected;
  for (const Line& l : c.lines) expected += line(*l.format, pathOf(l.path));
  EXPECT_EQ(console, expected);
  // Where it looked is the set-up's to tell (demo_content.h), once.
  EXPECT_EQ(errors, "");

  EXPECT_EQ(opened, c.opened != Which::none);
  if (opened) {
    EXPECT_EQ(labelOf(archive), c.opened == Which::here ? "here" : "installed");
  }
  // The working directory's file settles it without asking for the
  // program's folder at all.
  if (c.workingDirectory != Here::none) {
    EXPECT_EQ(scripted.count("programFolder"), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lookup, DemoArchiveTest,
    testing::Values(
        LookupCase{"HereComesFirst", Here::archive, Here::archive, true, Which::here, Which::here,
                   {{&kOpened, Which::here}}, {{Which::here, ""}}},
        // The archive used is the one named, without a false alarm about
        // the working directory.
        LookupCase{"InstalledWhenNoneIsHere", Here::none, Here::archive, true, Which::installed,
                   Which::installed, {{&kOpened, Which::installed}},
                   {{Which::here, kNoFile}, {Which::installed, ""}}},
        LookupCase{"NeitherMeansNoArchive", Here::none, Here::none, true, Which::none, Which::none,
                   {{&kMissing, Which::here}, {&kMissing, Which::installed}},
                   {{Which::here, kNoFile}, {Which::installed, kNoFile}}},
        LookupCase{"ADamagedInstalledOneIsNamedAfterTheWorkingDirectory", Here::none, Here::tooShort,
                   true, Which::installed, Which::none,
                   {{&kMissing, Which::here}, {&kTooShort, Which::installed}},
                   {{Which::here, kNoFile}, {Which::installed, kShort}}},
        LookupCase{"AnUnknownFolderLeavesTheFirstLineAlone", Here::none, Here::archive, false, Which::none,
                   Which::none, {{&kMissing, Which::here}}, {{Which::here, kNoFile}}},
        // A file of that name here stands for the archive even when it is
        // none: the installed one is not taken in its place.
        LookupCase{"ADamagedFileHereIsNotPassedOver", Here::tooShort, Here::archive, true, Which::here,
                   Which::none, {{&kTooShort, Which::here}}, {{Which::here, kShort}}},
        // No regular file: refused at once (a FIFO is not waited on), with
        // the reader's line; the place says what the name is instead.
        LookupCase{"AFolderHereIsRefusedAndNotPassedOver", Here::folder, Here::archive, true, Which::here,
                   Which::none, {{&kMissing, Which::here}},
                   {{Which::here, "it is a folder, not a regular file"}}},
        LookupCase{"AFifoHereIsRefusedWithoutWaiting", Here::fifo, Here::archive, true, Which::here,
                   Which::none, {{&kMissing, Which::here}}, {{Which::here, "it is a FIFO, not a regular file"}}},
        LookupCase{"AnInstalledFifoIsRefusedAfterTheWorkingDirectory", Here::none, Here::fifo, true,
                   Which::installed, Which::none, {{&kMissing, Which::here}, {&kMissing, Which::installed}},
                   {{Which::here, kNoFile}, {Which::installed, "it is a FIFO, not a regular file"}}}),
    [](const testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// The relative folder from the program to its data, applied to the folder's
// text: each ".." takes a part off, a root stays a root, and a folder given
// without its separator gets one.
TEST(InstalledArchivePath, GoesFromTheProgramsFolderToTheDataFolder) {
  if (std::string(QV_INSTALL_BINDIR) != "bin" || std::string(QV_INSTALL_DATADIR) != "share/quorvindalex")
    GTEST_SKIP() << "written for the default layout, bin/ and share/quorvindalex/";
  const struct {
    const char* folder;
    const char* path;
  } cases[] = {
      {"/usr/bin/", "/usr/share/quorvindalex/tamrik.qvo"},
      {"/opt/q v/bin", "/opt/q v/share/quorvindalex/tamrik.qvo"},
      {"/bin/", "/share/quorvindalex/tamrik.qvo"},
      {"/", "/share/quorvindalex/tamrik.qvo"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(installedArchivePath(c.folder), c.path) << c.folder;
}

}  // namespace
