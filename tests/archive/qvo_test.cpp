// The qvo tool, run as a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "bytes.h"
#include "encode_image.h"
#include "qvo_runner.h"
#include "temp_dir.h"
#include "version.h"

namespace {

// Runs the built program in workDir. The tests pass their temporary folder there, so that the bare
// file names in the arguments refer to files inside it.
ToolRun qvo(const std::string& arguments, const std::string& workDir = ".") {
  return runQvo(QVO_PATH, arguments, workDir);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(Qvo, PackListExtractRoundTrip) {
  TempDir dir;
  dir.write("greet.png", text("strip"));
  dir.write("tamrik.3ds", Bytes(5000, 3));
  ASSERT_EQ(qvo("pack a.qvo greet.png tamrik.3ds", dir.path()).exitCode, 0);

  ToolRun list = qvo("list a.qvo", dir.path());
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_NE(list.output.find("greet.png"), std::string::npos);
  // 5000 is the size before compression, so the listing must show that one.
  EXPECT_NE(list.output.find("5000"), std::string::npos);

  // The entry is found although the case differs, and the third argument names the output file.
  ASSERT_EQ(qvo("extract a.qvo TAMRIK.3DS copy.3ds", dir.path()).exitCode, 0);
  EXPECT_EQ(readFileBytes(dir.file("copy.3ds")), Bytes(5000, 3));
  // With no output name, the entry is written to the working folder under its own name.
  ASSERT_EQ(qvo("extract a.qvo greet.png", dir.path()).exitCode, 0);
  EXPECT_EQ(readFileBytes(dir.file("greet.png")), text("strip"));
}

// The archive reader speaks on the console; in the tool its lines go to
// stderr, and standard output holds only what the command produces.
TEST(Qvo, StandardOutputHoldsOnlyTheToolsOwnResult) {
  TempDir dir;
  dir.write("greet.png", text("strip"));
  dir.write("tamrik.3ds", Bytes(5000, 3));
  ASSERT_EQ(qvo("pack a.qvo greet.png tamrik.3ds", dir.path()).exitCode, 0);
  // The reader repeats the path as it was given on the command line, here a relative one.
  const std::string opened = "Inicjalizacja pliku a.qvo zakonczona pomyslnie.\n";
  const std::string notFound = "Plik gone nie zostal odnaleziony w archiwum.\n";

  ToolRun list = qvo("list a.qvo", dir.path());
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_EQ(list.standardError, opened);
  // One line for each of the two entries. A line from the archive reader straying into standard
  // output would raise the count.
  ASSERT_EQ(std::count(list.standardOutput.begin(), list.standardOutput.end(), '\n'), 2)
      << list.standardOutput;
  // rfind() with position 0 can match only at the start, so this asks whether the text begins with
  // the name.
  EXPECT_EQ(list.standardOutput.rfind("greet.png ", 0), 0u) << list.standardOutput;
  EXPECT_NE(list.standardOutput.find("\ntamrik.3ds "), std::string::npos) << list.standardOutput;

  ToolRun extract = qvo("extract a.qvo greet.png copy", dir.path());
  EXPECT_EQ(extract.exitCode, 0);
  EXPECT_EQ(extract.standardOutput, "");
  EXPECT_EQ(extract.standardError,
            opened + "Ladowanie pliku greet.png do pamieci zakonczone sukcesem.\n");

  ToolRun missing = qvo("extract a.qvo gone", dir.path());
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_EQ(missing.standardOutput, "");
  // The not-found line comes twice because the tool makes two lookups before it gives its own
  // message. Only the beginning of that message is fixed here.
  EXPECT_EQ(missing.standardError.rfind(opened + notFound + notFound + "qvo: no readable entry", 0), 0u)
      << missing.standardError;
}

TEST(Qvo, PackUsesBaseNamesAndRefusesBadOnes) {
  TempDir dir;
  // One character more than the 127 that an entry name may have.
  std::string longName(128, 'x');
  dir.write(longName, text("1"));
  dir.write("A.txt", text("1"));
  dir.write("a.TXT", text("2"));
  ToolRun tooLong = qvo("pack a.qvo " + longName, dir.path());
  EXPECT_NE(tooLong.exitCode, 0);
  EXPECT_NE(tooLong.output.find("127"), std::string::npos);
  ToolRun duplicate = qvo("pack a.qvo A.txt a.TXT", dir.path());
  EXPECT_NE(duplicate.exitCode, 0);
  EXPECT_NE(duplicate.output.find("duplicate"), std::string::npos);
  // Neither of the two refused commands may have left an archive behind.
  EXPECT_TRUE(readFileBytes(dir.file("a.qvo")).empty());

  // Runs from the root folder with full paths, so the listing can show "A.txt" only if the folders
  // were dropped from the stored name.
  ASSERT_EQ(qvo("pack " + dir.file("b.qvo") + " " + dir.file("A.txt"), "/").exitCode, 0);
  EXPECT_NE(qvo("list " + dir.file("b.qvo")).output.find("A.txt"), std::string::npos);
}

TEST(Qvo, ExtractNeverLeavesTheFolderItWasGiven) {
  TempDir dir;
  // The writer is the only way to name entries, and it takes any name: a
  // hostile archive can hold names like these.
  ArchiveWriter writer;
  std::string error;
  for (const char* name : {"../escape", "/tmp/absolute", "sub/dir", "..", "."})
    ASSERT_TRUE(writer.add(name, text("evil"), &error)) << error;
  ASSERT_TRUE(writer.write(dir.file("evil.qvo"), &error));
  // The tool runs one level below the temporary folder. Were "../escape" followed, the file would
  // land in the temporary folder itself, where the last check looks for it.
  std::string work = dir.path() + "/work";
  ASSERT_EQ(std::system(("mkdir '" + work + "'").c_str()), 0);
  for (const char* name : {"../escape", "/tmp/absolute", "sub/dir", "..", "."}) {
    // No output name is given, so the entry's own name would become the path. The quotes keep the
    // shell from touching it.
    ToolRun run = qvo("extract ../evil.qvo '" + std::string(name) + "'", work);
    EXPECT_NE(run.exitCode, 0) << name;
    // The message matters as much as the exit code: a failure for another reason, such as an entry
    // that was not found, would not prove the refusal.
    EXPECT_NE(run.output.find("not a plain file name"), std::string::npos) << name;
  }
  EXPECT_TRUE(readFileBytes(dir.file("escape")).empty());
}

// A JPEG file this decoder refuses: 12-bit samples in its SOF0 header.
Bytes twelveBitJpeg() {
  Bytes file = encodeJpegRgb(8, 8, Bytes(8 * 8 * 3, 100));
  // The segments after SOI, each a marker and a length that counts itself.
  for (std::size_t at = 2; at + 4 < file.size() && file[at] == 0xFF;
       at += 2 + (std::size_t(file[at + 2]) << 8 | file[at + 3])) {
    // 0xC0 is the SOF0 marker. Its precision byte comes straight after the two marker bytes and
    // the two length bytes, hence offset 4. Other segments are stepped over by 2 plus their
    // length: a length of 17 moves on by 19 bytes. The loop's bound keeps all these reads inside
    // the file.
    if (file[at + 1] == 0xC0) {
      file[at + 4] = 12;  // the sample precision
      break;
    }
  }
  return file;
}

// Every command's errors: a message that says what went wrong, a non-zero
// exit, and no file left behind.
TEST(Qvo, ErrorsAreClearAndNonZero) {
  TempDir dir;
  // Ten bytes cannot hold even the archive's header and count.
  dir.write("junk.qvo", Bytes(10, 0));
  dir.write("x", text("x"));
  // A good archive with the single entry "x", so that a request for "y" fails on the entry and not
  // on the archive.
  ASSERT_EQ(qvo("pack ok.qvo x", dir.path()).exitCode, 0);
  dir.write("broken.png", Bytes{137, 80, 78, 71, 13, 10, 26, 10});  // the signature alone
  dir.write("picture.gif", Bytes(100, 0));
  dir.write("twelve.jpg", twelveBitJpeg());
  // An empty file can be read and is refused as a picture, whereas a missing one is reported as
  // unreadable.
  dir.write("empty.jpg", Bytes());
  struct Case {
    const char* arguments;
    // Looked for anywhere in the tool's output, so the rows need only the telling part of the
    // message.
    const char* says;
    const char* leavesNo;  // a file the failed command must not have written
  } cases[] = {
      {"", "usage", nullptr},
      {"frobnicate", "usage", nullptr},
      {"list missing.qvo", "not a readable archive", nullptr},
      {"list junk.qvo", "not a readable archive", nullptr},
      {"extract junk.qvo a", "not a readable archive", "a"},
      {"extract ok.qvo y", "no readable entry", "y"},
      {"pack out.qvo missing-file", "cannot read", "out.qvo"},
      {"decode broken.png out", "broken.png is not a PNG image", "out"},
      {"decode picture.gif out", "no decoder for this extension", "out"},
      {"decode missing.png out", "cannot read missing.png", "out"},
      {"decode broken.png", "usage", nullptr},
      {"decode twelve.jpg out", "twelve.jpg is not a JPEG image", "out"},
      {"decode empty.jpg out", "empty.jpg is not a JPEG image", "out"},
      {"decode missing.jpg out", "cannot read missing.jpg", "out"},
      {"decode picture.jpeg out", "no decoder for this extension", "out"},
  };
  // The rows also fix the order of the checks: picture.jpeg is never created, yet the complaint is
  // about its extension, so that is judged before the file is read.
  for (const Case& c : cases) {
    ToolRun run = qvo(c.arguments, dir.path());
    EXPECT_NE(run.exitCode, 0) << c.arguments;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << ": " << run.output;
    if (c.leavesNo) {
      EXPECT_TRUE(readFileBytes(dir.file(c.leavesNo)).empty()) << c.arguments;
    }
  }
}

// Help and version on standard output with exit 0; the version is the
// program's.
TEST(Qvo, HelpAndVersion) {
  const struct {
    const char* arguments;
    // Only the beginning is compared, which leaves the rest of the help text free to change.
    std::string starts;
  } cases[] = {
      {"-h", "usage: qvo pack ARCHIVE FILE...\n"},
      {"--help", "usage: qvo pack ARCHIVE FILE...\n"},
      {"--version", "qvo " QV_VERSION "\n"},
  };
  for (const auto& c : cases) {
    ToolRun run = qvo(c.arguments);
    EXPECT_EQ(run.exitCode, 0) << c.arguments;
    EXPECT_EQ(run.standardOutput.rfind(c.starts, 0), 0u) << c.arguments << ": " << run.output;
    EXPECT_EQ(run.standardError, "") << c.arguments;
  }
  // The option is accepted only on its own; a further argument makes it an error.
  EXPECT_NE(qvo("--version extra").exitCode, 0);
}

}  // namespace
