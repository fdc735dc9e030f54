// Files put in place only when whole, and the WAV layout.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/staged_file.h"
#include "files/wav_format.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// True for a folder as well as a file, since stat only has to succeed; the check on the folder
// taken.bin.part relies on that.
bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Reads the file afresh by its path, so it sees only what has reached the file, not what a stream
// still buffers.
std::string text(const std::string& path) {
  const Bytes bytes = readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(StagedFile, ReplacesTheOldFileOnlyWhenCommitted) {
  TempDir dir;
  const std::string path = dir.write("out.bin", {'o', 'l', 'd'});
  StagedFile file;
  std::string error;
  ASSERT_TRUE(file.create(path, &error)) << error;
  EXPECT_EQ(file.temporaryPath(), path + ".part");
  // The lengths leave out the terminating zeros: 4 and 5 bytes append to the 9 characters of "new
  // bytes".
  ASSERT_TRUE(file.write("new ", 4, &error)) << error;
  ASSERT_TRUE(file.write("bytes", 5, &error)) << error;
  // Small writes can sit in the stdio buffer; without this flush the next read of the .part file
  // could find it empty or short.
  std::fflush(file.stream());
  EXPECT_EQ(text(path + ".part"), "new bytes");
  EXPECT_EQ(text(path), "old");
  ASSERT_TRUE(file.commit(&error)) << error;
  EXPECT_EQ(text(path), "new bytes");
  EXPECT_FALSE(exists(path + ".part"));
  EXPECT_EQ(file.stream(), nullptr);
  // Once committed, giving up removes nothing.
  file.abandon();
  EXPECT_EQ(text(path), "new bytes");

  // The one-call form must end in the same state: the whole content under the final name and no
  // .part file left.
  ASSERT_TRUE(writeStagedFile(dir.file("whole.bin"), "whole", 5, &error)) << error;
  EXPECT_EQ(text(dir.file("whole.bin")), "whole");
  EXPECT_FALSE(exists(dir.file("whole.bin.part")));
}

TEST(StagedFile, AGivenUpFileLeavesTheOldOneAndNoTemporary) {
  TempDir dir;
  const std::string path = dir.write("out.bin", {'o', 'l', 'd'});
  std::string error;
  {
    // Neither committed nor abandoned: the end of this block runs the destructor, which alone has
    // to remove the temporary file.
    StagedFile dropped;
    ASSERT_TRUE(dropped.create(path, &error)) << error;
    ASSERT_TRUE(dropped.write("new", 3, &error)) << error;
  }
  EXPECT_EQ(text(path), "old");
  EXPECT_FALSE(exists(path + ".part"));

  StagedFile abandoned;
  ASSERT_TRUE(abandoned.create(path, &error)) << error;
  abandoned.abandon();
  EXPECT_EQ(abandoned.stream(), nullptr);
  EXPECT_EQ(text(path), "old");
  EXPECT_FALSE(exists(path + ".part"));
  // After giving up there is nothing to put in place, so commit reports failure and the old
  // content stays.
  EXPECT_FALSE(abandoned.commit(&error));
  EXPECT_EQ(text(path), "old");
}

TEST(StagedFile, TakesChargeOfATemporaryFileAnotherProgramWrites) {
  TempDir dir;
  const std::string path = dir.file("movie.mp4");
  StagedFile kept;
  // Adopted before the .part file exists; the test then writes it under the agreed name, playing
  // the other program. Commit renames whatever is there by then.
  kept.adopt(path);
  dir.write("movie.mp4.part", {'m', 'p', '4'});
  std::string error;
  ASSERT_TRUE(kept.commit(&error)) << error;
  EXPECT_EQ(text(path), "mp4");
  EXPECT_FALSE(exists(path + ".part"));

  StagedFile dropped;
  dropped.adopt(dir.file("other.mp4"));
  dir.write("other.mp4.part", {'m', 'p', '4'});
  dropped.abandon();
  EXPECT_FALSE(exists(dir.file("other.mp4.part")));
  EXPECT_FALSE(exists(dir.file("other.mp4")));
}

TEST(StagedFile, FailuresSayWhyAndLeaveNothingOfTheirOwn) {
  TempDir dir;
  std::string error;
  StagedFile nowhere;
  EXPECT_FALSE(nowhere.create(dir.file("no/such/out.bin"), &error));
  EXPECT_EQ(error, "cannot create " + dir.file("no/such/out.bin.part") + ": No such file or directory");
  // Emptied so that the search below can't match the message left by the first failure.
  error.clear();
  EXPECT_FALSE(writeStagedFile(dir.file("no/such/out.bin"), "x", 1, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;

  // The temporary name is taken by a folder: creating fails, and the folder
  // (not ours) stays.
  ASSERT_EQ(mkdir(dir.file("taken.bin.part").c_str(), 0777), 0);
  {
    // Both the explicit abandon and the destructor run after the failed create, and neither may
    // remove a path this object did not create.
    StagedFile taken;
    EXPECT_FALSE(taken.create(dir.file("taken.bin"), &error));
    taken.abandon();
  }
  EXPECT_TRUE(exists(dir.file("taken.bin.part")));

  // The final name is a folder with something in it: the rename fails and
  // the temporary file goes.
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0777), 0);
  // The file inside lets the last check show that the failed rename left the folder's content
  // alone.
  dir.write("folder/inside", {'x'});
  StagedFile blocked;
  ASSERT_TRUE(blocked.create(dir.file("folder"), &error)) << error;
  ASSERT_TRUE(blocked.write("x", 1, &error)) << error;
  EXPECT_FALSE(blocked.commit(&error));
  // Position 0 means the message starts with this text; the system's reason after the colon is
  // left open.
  EXPECT_EQ(error.find("cannot rename " + dir.file("folder.part") + " to " + dir.file("folder") + ": "), 0u)
      << error;
  EXPECT_FALSE(exists(dir.file("folder.part")));
  EXPECT_EQ(text(dir.file("folder/inside")), "x");
}

TEST(WavFormat, HeaderAndSamplesHaveTheCanonicalLittleEndianLayout) {
  std::uint8_t header[kWavHeaderSize];
  wavHeader(48000, 12, header);
  const Bytes expected = {
      'R', 'I', 'F', 'F', 48, 0, 0, 0,             // RIFF, 36 + 12 bytes follow
      'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
      16, 0, 0, 0, 1, 0, 2, 0,                     // a 16-byte format: PCM, stereo
      0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0,       // 48000 Hz, 192000 bytes a second
      4, 0, 16, 0,                                 // 4 bytes a pair, 16 bits
      'd', 'a', 't', 'a', 12, 0, 0, 0};
  EXPECT_EQ(Bytes(header, header + kWavHeaderSize), expected);

  // The largest data a header can state still fits its RIFF size.
  wavHeader(44100, std::uint32_t(kMaxWavDataBytes), header);
  // Bytes 4 to 7 hold the RIFF size, 36 plus the data: full at 4294967295, so the data limit is
  // 4294967259.
  EXPECT_EQ(Bytes(header + 4, header + 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));

  // Covers the sign and both extremes; 0x1234 must come out as 0x34, 0x12, which shows the low
  // byte goes first. The count passed is samples, 5, not the 10 bytes they fill.
  const std::int16_t samples[] = {1, -1, 32767, -32768, 0x1234};
  std::uint8_t bytes[10];
  samplesLittleEndian(samples, 5, bytes);
  EXPECT_EQ(Bytes(bytes, bytes + 10), (Bytes{1, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80, 0x34, 0x12}));
}

}  // namespace
