// The set-up on the built archive and on copies of it with one part spoiled,
// in a real GL context: what it could not read is told on the error stream
// and, unless only the music is missing, in one message box (the scripted
// platform keeps it) that says the same; the set-up says whether all was
// read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "built_archive.h"
#include "bytes.h"
#include "console_capture.h"
#include "demo/demo.h"
#include "demo/demo_entries.h"
#include "gl_fixture.h"
#include "platform/music_output.h"
#include "scripted_platform.h"
#include "temp_dir.h"

namespace {

// A picture entry the scene's materials use: one the set-up does not name.
std::string materialJpeg(const Entries& entries) {
  for (const auto& entry : entries) {
    const std::string& name = entry.first;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) return name;
  }
  return "";
}

struct SpoilCase {
  const char* name;
  // Changes the entries; the name of the entry it spoiled, or empty.
  std::function<std::string(Entries&)> spoil;
  bool whole;
  const char* detail;  // what the lines and the box say of it ("%s" the entry)
  bool box;
};

Entries without(Entries entries, const std::string& name) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->first == name) {
      entries.erase(it);
      break;
    }
  }
  return entries;
}

void replace(Entries& entries, const std::string& name, const std::string& content) {
  for (auto& entry : entries)
    if (entry.first == name) entry.second = Bytes(content.begin(), content.end());
}

class DemoSetupContent : public GlTest, public testing::WithParamInterface<SpoilCase> {};

TEST_P(DemoSetupContent, TellsWhatItCouldNotReadOnceInLinesAndABox) {
  const SpoilCase& c = GetParam();
  Entries entries = builtEntries();
  ASSERT_FALSE(entries.empty()) << "the built archive is missing";
  const std::string spoiled = c.spoil(entries);
  TempDir folder;
  writeArchive(entries, folder.file("tamrik.qvo"));
  if (HasFatalFailure()) return;

  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);
  ScriptedPlatform scripted;
  scripted.folderOfWork = folder.path() + "/";
  setPlatform(&scripted);
  static StillClock clock;
  useDemoServices(clock, silentMusicOutput());
  bool whole = !c.whole;
  testing::internal::CaptureStderr();
  consoleOf([&] { whole = setupDemo(); });
  const std::string errors = testing::internal::GetCapturedStderr();
  setPlatform(nullptr);
  ASSERT_EQ(chdir(previous), 0);

  EXPECT_EQ(whole, c.whole);
  if (c.whole) {
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(scripted.boxes.empty());
    return;
  }
  const std::string archivePath = folder.path() + "/tamrik.qvo";
  std::string detail = c.detail;
  detail.replace(detail.find("%s"), 2, spoiled);
  if (detail.find("ARCHIVE") != std::string::npos) detail.replace(detail.find("ARCHIVE"), 7, archivePath);
  EXPECT_EQ(errors.find(detail), errors.rfind(detail)) << "named once: " << errors;
  if (!c.box) {
    EXPECT_EQ(errors, "quorvindalex: " + detail + "\n");
    EXPECT_TRUE(scripted.boxes.empty());
    return;
  }
  const std::string summary =
      "arts of " + archivePath + " could not be read: the demo plays without them, so its picture is incomplete.";
  EXPECT_NE(errors.find("quorvindalex: p" + summary + "\nquorvindalex:   " + detail + "\n"), std::string::npos)
      << errors;
  ASSERT_EQ(scripted.boxes.size(), 1u);
  const ShownBox& box = scripted.boxes[0];
  EXPECT_EQ(box.caption, "quorvindalex");
  EXPECT_EQ(box.type, kMbOk | kMbIconWarning);
  EXPECT_EQ(box.text.rfind("P" + summary + "\n\n  " + detail + "\n\n", 0), 0u) << box.text;
}

INSTANTIATE_TEST_SUITE_P(
    Archive, DemoSetupContent,
    testing::Values(
        SpoilCase{"Whole", [](Entries&) { return std::string(); }, true, "", false},
        SpoilCase{"AShaderThatDoesNotCompile",
                  [](Entries& entries) {
                    replace(entries, kGlowFragmentEntry, "this is not GLSL;");
                    return std::string(kGlowFragmentEntry);
                  },
                  false, "%s: the graphics driver does not compile it (its log is on the error stream)", true},
        SpoilCase{"ALayerMissing",
                  [](Entries& entries) {
                    entries = without(entries, kFrameOverlayEntry);
                    return std::string(kFrameOverlayEntry);
                  },
                  false, "%s: not in the archive", true},
        // However many materials use it, it is named once.
        SpoilCase{"AMaterialsPictureTheDecoderRefuses",
                  [](Entries& entries) {
                    const std::string name = materialJpeg(entries);
                    replace(entries, name, "not a JPEG at all");
                    return name;
                  },
                  false, "%s: not a JPEG picture the demo can decode", true},
        SpoilCase{"TheMusicMissing",
                  [](Entries& entries) {
                    entries = without(entries, kMusicEntry);
                    return std::string(kMusicEntry);
                  },
                  false, "%s in ARCHIVE could not be read (not in the archive): the demo plays without music.",
                  false}),
    [](const testing::TestParamInfo<SpoilCase>& info) { return std::string(info.param.name); });

}  // namespace
