// What the user is told about content that could not be read: the summary,
// the places looked or the entries and why, and what to do, as lines on the
// error stream and as a box's text; music alone is one line and no box.
#include "demo/demo_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The name is appended straight to `folder`, so `folder` must end in a separator: "/home/o/party/"
// gives "/home/o/party/tamrik.qvo". The false marks a place the expected lines call "the working
// directory".
ArchivePlace here(const std::string& folder, const char* problem) {
  return ArchivePlace{folder + "tamrik.qvo", false, problem};
}
// Unlike `here`, this takes the whole path, file name included. The true marks the place that the
// expected lines call "installed with the program" for `kLinux` and "beside quorvindalex.exe" for
// `kWindows`.
ArchivePlace installed(const std::string& path, const char* problem) {
  return ArchivePlace{path, true, problem};
}

// The folder keeps its closing separator because the advice prints it as it stands, as in "(in
// C:\Demos\Q\)".
const ProgramPlace kLinux{"/usr/bin/", "quorvindalex", false};
const ProgramPlace kWindows{"C:\\Demos\\Q\\", "quorvindalex.exe", true};

struct MessageCase {
  const char* name;
  DemoContent content;
  ProgramPlace program;
  // False only in the row where nothing but the music is unreadable.
  bool box;
  // Compared as one whole string, so the order of the lines and the newline after the last one
  // count too.
  const char* lines;  // all of the error stream's lines
};

// Sets nothing but the places, in the order their lines are expected; `archive.opened` and both
// entry lists keep their defaults.
DemoContent notOpened(std::vector<ArchivePlace> places) {
  DemoContent content;
  content.archive.places = std::move(places);
  return content;
}

DemoContent opened(std::vector<UnreadableEntry> picture, std::vector<UnreadableEntry> music) {
  DemoContent content;
  // An empty problem goes with the place that did open; the summary then names its path as the
  // archive whose parts could not be read.
  content.archive.places = {here("/home/o/party/", "")};
  content.archive.opened = true;
  content.picture = std::move(picture);
  content.music = std::move(music);
  return content;
}

class ContentMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(ContentMessageTest, SaysWhatIsMissingWhereItWasLookedForAndWhatToDo) {
  const MessageCase& c = GetParam();
  // A row whose content lacks nothing would have no message to check, so it stops here as a
  // mistake in the table.
  ASSERT_FALSE(c.content.whole());
  const ContentMessage message = contentMessage(c.content, c.program);
  EXPECT_EQ(message.box, c.box);
  EXPECT_EQ(contentErrorLines(message), c.lines);
  // The box says the same: the summary, the details indented after a blank
  // line, the advice after another (the lines' sentences start in capitals).
  std::string box = message.summary;
  // This newline ends the summary's line and each detail brings its own in front, which leaves one
  // blank line between them. Without details or advice the box text is the bare summary.
  if (!message.details.empty()) box += "\n";
  for (const std::string& detail : message.details) box += "\n  " + detail;
  if (!message.advice.empty()) box += "\n\n" + message.advice;
  EXPECT_EQ(contentBoxText(message), box);
  // The details must stand in the error lines as one unbroken block, in the message's order, each
  // indented by three spaces after the colon. With no details the block is empty and `find`
  // returns 0, so the music-only row passes.
  std::string fromLines;
  for (const std::string& detail : message.details) fromLines += "quorvindalex:   " + detail + "\n";
  EXPECT_NE(std::string(c.lines).find(fromLines), std::string::npos);
}

// Each row's name becomes part of a test name, so it must be unique and made of letters and
// digits. An unreadable music entry is expected after the picture's entries, marked "(no music)";
// alone, its reason moves into the summary instead.
INSTANTIATE_TEST_SUITE_P(
    Content, ContentMessageTest,
    testing::Values(
        MessageCase{"NoArchiveOnLinux",
                    notOpened({here("/home/o/party/", "there is no such file"),
                               installed("/usr/share/quorvindalex/tamrik.qvo", "there is no such file")}),
                    kLinux, true,
                    "quorvindalex: tamrik.qvo, which holds everything the demo shows and plays, could not "
                    "be opened: the demo plays with nothing to show and no music.\n"
                    "quorvindalex:   /home/o/party/tamrik.qvo (the working directory): there is no such file\n"
                    "quorvindalex:   /usr/share/quorvindalex/tamrik.qvo (installed with the program): there "
                    "is no such file\n"
                    "quorvindalex: start the demo in a folder that holds tamrik.qvo, or put tamrik.qvo where "
                    "the installed one belongs (/usr/share/quorvindalex/tamrik.qvo).\n"},
        // Started from the desktop in the program's own folder: one place,
        // in both roles.
        MessageCase{"NoArchiveBesideTheExe",
                    notOpened({here("C:\\Demos\\Q\\", "there is no such file"),
                               installed("C:\\Demos\\Q\\tamrik.qvo", "there is no such file")}),
                    kWindows, true,
                    "quorvindalex: tamrik.qvo, which holds everything the demo shows and plays, could not "
                    "be opened: the demo plays with nothing to show and no music.\n"
                    "quorvindalex:   C:\\Demos\\Q\\tamrik.qvo (the working directory, beside "
                    "quorvindalex.exe): there is no such file\n"
                    "quorvindalex: put tamrik.qvo beside quorvindalex.exe (in C:\\Demos\\Q\\) and start it "
                    "again.\n"},
        MessageCase{"AFileHereThatIsNoArchiveWithTheProgramsFolderUnknown",
                    notOpened({here("/home/o/party/", "it is too short to be an archive (3 bytes)")}),
                    ProgramPlace{"", "quorvindalex", false}, true,
                    "quorvindalex: tamrik.qvo, which holds everything the demo shows and plays, could not "
                    "be opened: the demo plays with nothing to show and no music.\n"
                    "quorvindalex:   /home/o/party/tamrik.qvo (the working directory): it is too short to "
                    "be an archive (3 bytes)\n"
                    "quorvindalex: start the demo in a folder that holds tamrik.qvo.\n"},
        MessageCase{"EntriesOfTheDamagedArchive",
                    opened({{"glow.frag", "damaged in the archive"}, {"greet.png", "not in the archive"}},
                           {{"jingle.mo3", "not in the archive"}}),
                    kLinux, true,
                    "quorvindalex: parts of /home/o/party/tamrik.qvo could not be read: the demo plays "
                    "without them, so its picture is incomplete.\n"
                    "quorvindalex:   glow.frag: damaged in the archive\n"
                    "quorvindalex:   greet.png: not in the archive\n"
                    "quorvindalex:   jingle.mo3: not in the archive (no music)\n"
                    "quorvindalex: the archive is damaged or not the one made for this version of the "
                    "demo: put a whole copy of tamrik.qvo in its place.\n"},
        MessageCase{"MusicAloneIsOneLine", opened({}, {{"jingle.mo3", "damaged in the archive"}}), kLinux,
                    false,
                    "quorvindalex: jingle.mo3 in /home/o/party/tamrik.qvo could not be read (damaged in the "
                    "archive): the demo plays without music.\n"}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// The repeated call has the same name and the same reason; it must leave the list as it was, so
// neon.jpg lands at index 1.
TEST(UnreadableEntries, AreNamedOnce) {
  std::vector<UnreadableEntry> list;
  addUnreadable(list, "metal.jpg", "not in the archive");
  addUnreadable(list, "metal.jpg", "not in the archive");
  addUnreadable(list, "neon.jpg", "damaged in the archive");
  // An assertion that ends the test, because the next line reads the second element.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].name, "neon.jpg");
}

}  // namespace
