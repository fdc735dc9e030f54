/*
 * Checks the reader and writer of a packed archive by building archive files byte by byte, opening
 * them and comparing both the returned bytes and the exact console text. The helpers at the top
 * lay out a file as 25 header bytes, a 4-byte count, then for each entry a 136-byte header and its
 * zlib stream. Tests damage a field, cut the file short or change the count, then go through open
 * and a lookup such as extract or entrySize. Console output matters as much as return values,
 * because a null block or a size of 0 does not tell a missing entry from a damaged or an empty
 * one. Later tests hand prepared blocks from one archive to another and send the writer's files
 * back through the reader.
 */
#include "archive/archive.h"
#include "archive/archive_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bytes.h"
#include "console_capture.h"
#include "platform/input_file.h"
#include "recorded_inputs.h"
#include "temp_dir.h"

namespace {

// The bytes carry no terminating zero, so a name gets its zeros from the padding in rawArchive,
// and contents compare at their exact length.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Lowest byte first, whatever the host's byte order: a count of 3 is stored as 03 00 00 00.
void putLe32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

Bytes zlibCompress(const Bytes& content) {
  // compressBound gives the largest size the stream can need. compress2 then overwrites size with
  // the length it really used, and the resize cuts the buffer to that, so data.size() can serve as
  // the stored compressed size.
  uLongf size = compressBound(uLong(content.size()));
  Bytes out(size);
  compress2(out.data(), &size, content.data(), uLong(content.size()), 9);
  out.resize(size);
  return out;
}

// One entry as it lies in the file, with every field under the test's control.
struct RawEntry {
  Bytes nameField;  // padded or cut to 128 bytes
  std::uint32_t compressedSize;
  std::uint32_t uncompressedSize;
  Bytes data;
};

// Builds a consistent entry; damage tests start from one and then spoil a single field. Empty
// content still gives a few bytes of data, since a zlib stream has a header and a checksum even
// with nothing inside.
RawEntry entry(const std::string& name, const Bytes& content) {
  Bytes data = zlibCompress(content);
  return {text(name), std::uint32_t(data.size()), std::uint32_t(content.size()), data};
}

// The count is passed apart from the entries so that a test can make the two disagree. The sizes
// are likewise written as given, not worked out from the data.
Bytes rawArchive(std::int32_t count, const std::vector<RawEntry>& entries) {
  Bytes out(25, 0xAB);  // header bytes are never read
  putLe32(out, std::uint32_t(count));
  for (const RawEntry& e : entries) {
    Bytes field = e.nameField;
    // Shorter names are filled with zeros, which end the name. A name of 128 bytes fills the field
    // and leaves no terminator, which the lookup tests use on purpose.
    field.resize(128, 0);
    out.insert(out.end(), field.begin(), field.end());
    putLe32(out, e.compressedSize);
    putLe32(out, e.uncompressedSize);
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

// The honest form, where the count matches the entries that follow.
Bytes rawArchive(const std::vector<RawEntry>& entries) {
  return rawArchive(std::int32_t(entries.size()), entries);
}

// The size has to be asked for separately because extract returns a bare pointer. As a result a
// missing name writes its console line twice, once from entrySize and once from extract, while a
// found one writes a single line. An empty result can mean a missing, damaged or empty entry, so
// callers also check the console.
Bytes extractBytes(Archive& archive, const char* name) {
  std::uint32_t size = archive.entrySize(name);
  std::uint8_t* block = archive.extract(name);
  if (!block) return {};
  Bytes out(block, block + size);
  // The block belongs to the caller and is released with free, not delete.
  std::free(block);
  return out;
}

// The console texts below are compared byte for byte, including the closing newline, so any change
// to the reader's wording must be made here too.
std::string notFound(const std::string& name) {
  return "Plik " + name + " nie zostal odnaleziony w archiwum.\n";
}
std::string loaded(const std::string& name) {
  return "Ladowanie pliku " + name + " do pamieci zakonczone sukcesem.\n";
}
std::string damaged(const std::string& name) {
  return "Plik " + name + " w archiwum jest uszkodzony.\n";
}

TEST(ArchiveOpen, WritesItsLinesAndFailsOnMissingOrShortFiles) {
  TempDir dir;
  std::string good = dir.write("good.qvo", rawArchive({entry("a", text("x"))}));
  // One byte less than the smallest file that opens: 25 header bytes and the 4-byte count make 29.
  std::string shortFile = dir.write("short.qvo", Bytes(28, 0));
  std::string missing = dir.file("missing.qvo");

  // The same object goes through all three opens, so the failures are also checked on an archive
  // that had a file open before.
  Archive archive;
  std::string out;
  out = consoleOf([&] { EXPECT_TRUE(archive.open(good.c_str())); });
  EXPECT_EQ(out, "Inicjalizacja pliku " + good + " zakonczona pomyslnie.\n");

  out = consoleOf([&] { EXPECT_FALSE(archive.open(missing.c_str())); });
  EXPECT_EQ(out, "Uwaga, plik " + missing + " nie istnieje lub nie moze zostac otworzony!\n");

  out = consoleOf([&] { EXPECT_FALSE(archive.open(shortFile.c_str())); });
  EXPECT_EQ(out, "Uwaga, plik " + shortFile + " jest za krotki!\n");
}

// A name that is no regular file is refused at once with the reader's line,
// and the failure says what it is. Opening a FIFO for reading the ordinary way
// waits for a writer: should the open wait, the test opens the FIFO's other
// end after ten seconds to let it go, and fails.
struct NotAFileCase {
  // Becomes part of the generated test name, so it must be unique and made of letters and digits.
  const char* name;
  // A plain function pointer, which the lambdas in the table convert to because they capture
  // nothing. An empty string means the path could not be made, and the test stops there.
  std::string (*make)(const TempDir& dir);  // the path, made
  const char* is;
};

const NotAFileCase kNotAFiles[] = {
    {"folder",
     [](const TempDir& dir) {
       std::filesystem::create_directory(dir.file("folder.qvo"));
       return dir.file("folder.qvo");
     },
     "a folder"},
    {"fifo",
     [](const TempDir& dir) {
       return mkfifo(dir.file("fifo.qvo").c_str(), 0600) == 0 ? dir.file("fifo.qvo") : std::string();
     },
     "a FIFO"},
    {"device", [](const TempDir&) { return std::string("/dev/null"); }, "a device"},
};

class ArchiveOpenNotAFile : public testing::TestWithParam<NotAFileCase> {};

// The open runs on its own thread so that this one can time it. The thread works on locals of this
// function by reference, so it has to be joined before they go away.
TEST_P(ArchiveOpenNotAFile, IsRefusedAtOnceAndSaysWhatItIs) {
  TempDir dir;
  const std::string path = GetParam().make(dir);
  ASSERT_FALSE(path.empty());
  Archive archive;
  InputFileFailure failure;
  std::promise<std::string> console;
  std::future<std::string> done = console.get_future();
  std::thread opening([&] {
    console.set_value(consoleOf([&] {
      EXPECT_FALSE(archive.open(path.c_str(), Archive::OpenReport::always, &failure));
    }));
  });
  // The future becomes ready when the opening thread stores its console text, so a timeout here
  // means that open has not returned yet.
  const bool waited = done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout;
  // Opening the write end lets a blocked read-side open return. Without this the join below would
  // hang the whole test run.
  if (waited) close(open(path.c_str(), O_WRONLY));
  opening.join();
  EXPECT_FALSE(waited) << "the open waited on the FIFO";
  EXPECT_EQ(done.get(), "Uwaga, plik " + path + " nie istnieje lub nie moze zostac otworzony!\n");
  EXPECT_TRUE(failure.notAFile);
  EXPECT_EQ(failure.reason, GetParam().is);
  // A refused path leaves an archive without entries, not one in a half-open state.
  EXPECT_EQ(archive.entrySize("a"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, ArchiveOpenNotAFile, testing::ValuesIn(kNotAFiles),
                         [](const testing::TestParamInfo<NotAFileCase>& info) { return info.param.name; });

// Here the failure comes from the system, so notAFile stays false and the reason is the error text
// for ENOENT rather than a description such as "a folder".
TEST(ArchiveOpen, AMissingFileGivesTheSystemsReason) {
  TempDir dir;
  Archive archive;
  InputFileFailure failure;
  const std::string path = dir.file("missing.qvo");
  consoleOf([&] { EXPECT_FALSE(archive.open(path.c_str(), Archive::OpenReport::always, &failure)); });
  EXPECT_FALSE(failure.notAFile);
  EXPECT_EQ(failure.reason, std::strerror(ENOENT));
}

TEST(ArchiveOpen, LookupsAfterAFailedOpenFindNothing) {
  TempDir dir;
  Archive archive;
  consoleOf([&] { archive.open(dir.file("nope.qvo").c_str()); });
  std::string out = consoleOf([&] {
    EXPECT_EQ(archive.extract("a"), nullptr);
    EXPECT_EQ(archive.entrySize("a"), 0u);
  });
  // One line from extract and one from entrySize, each reporting for itself.
  EXPECT_EQ(out, notFound("a") + notFound("a"));
}

// The second open fails, yet the first file's entries must be gone: a lookup for "a", which that
// file did hold, now finds nothing.
TEST(ArchiveOpen, ReopeningAfterFailureForgetsTheOldArchive) {
  TempDir dir;
  std::string good = dir.write("good.qvo", rawArchive({entry("a", text("x"))}));
  Archive archive;
  consoleOf([&] {
    ASSERT_TRUE(archive.open(good.c_str()));
    ASSERT_FALSE(archive.open(dir.file("missing.qvo").c_str()));
  });
  std::string out = consoleOf([&] { EXPECT_EQ(archive.entrySize("a"), 0u); });
  EXPECT_EQ(out, notFound("a"));
}

struct LookupCase {
  const char* label;
  // May be a placeholder, "<127>" or "<128>", which the test replaces with a name of that length.
  const char* wanted;
  bool found;
  const char* content;  // expected bytes when found
};

class ArchiveLookup : public testing::TestWithParam<LookupCase> {};

std::string longName(char fill, std::size_t length) { return std::string(length, fill); }

// Every case searches the same file. The duplicate, empty, full-length and unterminated entries
// stand before "last", so finding "last" proves that the search steps over each of them correctly.
TEST_P(ArchiveLookup, FindsByNameIgnoringAsciiCase) {
  const LookupCase& c = GetParam();
  // The longest name that still leaves room for a terminating zero in the 128-byte field.
  std::string name127 = longName('n', 127);
  // Its data is valid; just the name is odd, with 128 non-zero bytes and no end. Looking up that
  // very name must still find nothing.
  RawEntry unterminated = entry("", text("never"));
  unterminated.nameField = text(longName('u', 128));
  Bytes file = rawArchive({
      entry("black.png", text("first black")),
      entry("BLACK.PNG", text("second black")),
      entry("empty.txt", Bytes{}),
      entry(name127, text("long")),
      unterminated,
      entry("\xC4\x84.bin", text("non-ascii")),  // bytes above 0x7f compare exactly
      entry("last", text("the end")),
  });
  TempDir dir;
  std::string path = dir.write("t.qvo", file);
  Archive archive;
  consoleOf([&] { ASSERT_TRUE(archive.open(path.c_str())); });

  std::string wanted = std::string(c.wanted) == "<127>"   ? name127
                       : std::string(c.wanted) == "<128>" ? longName('u', 128)
                                                          : c.wanted;
  Bytes got;
  std::string out = consoleOf([&] { got = extractBytes(archive, wanted.c_str()); });
  if (c.found) {
    EXPECT_EQ(got, text(c.content));
    // For the empty entry this line is the real check, because its bytes look the same as those of
    // a missing one.
    EXPECT_EQ(out, loaded(wanted));
  } else {
    EXPECT_TRUE(got.empty());
    // Twice, because extractBytes asks for the size and then for the block.
    EXPECT_EQ(out, notFound(wanted) + notFound(wanted));
  }
}

// Case folding is limited to ASCII letters. The bytes C4 and E4 differ by 0x20, the same bit that
// separates "A" from "a", so a lookup that simply ignored that bit would wrongly match the
// nonAsciiNotFolded row. The prefix and longer rows check that the whole name is compared, up to
// its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveLookup,
    testing::Values(LookupCase{"exact", "black.png", true, "first black"},
                    LookupCase{"mixedCase", "Black.PNG", true, "first black"},
                    LookupCase{"firstOfDuplicatesWins", "BLACK.png", true, "first black"},
                    LookupCase{"emptyEntry", "EMPTY.TXT", true, ""},
                    LookupCase{"nameFills127", "<127>", true, "long"},
                    LookupCase{"unterminatedFieldMatchesNothing", "<128>", false, ""},
                    LookupCase{"prefixIsNotAMatch", "black.pn", false, ""},
                    LookupCase{"longerIsNotAMatch", "black.png2", false, ""},
                    LookupCase{"nonAsciiExact", "\xC4\x84.bin", true, "non-ascii"},
                    LookupCase{"nonAsciiNotFolded", "\xE4\x84.bin", false, ""},
                    LookupCase{"afterOddEntries", "LAST", true, "the end"},
                    LookupCase{"missing", "nothing.jpg", false, ""}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.label; });

// The size 0 is ambiguous by itself; the console line for "gone" and the silence for "empty" tell
// the two apart.
TEST(ArchiveLookup, EntrySizeIsZeroForMissingAndEmptyButOnlyMissingSpeaks) {
  TempDir dir;
  std::string path = dir.write("t.qvo", rawArchive({entry("empty", {}), entry("four", text("1234"))}));
  Archive archive;
  consoleOf([&] { archive.open(path.c_str()); });
  std::string out = consoleOf([&] {
    EXPECT_EQ(archive.entrySize("empty"), 0u);
    EXPECT_EQ(archive.entrySize("four"), 4u);
    EXPECT_EQ(archive.entrySize("gone"), 0u);
  });
  EXPECT_EQ(out, notFound("gone"));
}

TEST(ArchiveLookup, ResultsDoNotDependOnTheOrderOfLookups) {
  TempDir dir;
  std::string path = dir.write(
      "t.qvo", rawArchive({entry("a", text("alpha")), entry("b", text("beta")), entry("c", text("gamma"))}));
  Archive archive;
  consoleOf([&] { archive.open(path.c_str()); });
  consoleOf([&] {
    // The orders go backwards, forwards and to the same name twice in a row on one open archive,
    // so a search that carried on from the previous hit without starting over would miss entries.
    for (const char* order : {"cab", "bca", "aacb"}) {
      for (const char* p = order; *p; ++p) {
        char name[2] = {*p, 0};
        Bytes expected = text(*p == 'a' ? "alpha" : *p == 'b' ? "beta" : "gamma");
        EXPECT_EQ(extractBytes(archive, name), expected) << order;
      }
    }
  });
}

// The file does contain an entry "a", but the count decides. It is read as signed: -1, stored as
// FF FF FF FF, means no entries rather than some four billion, and the file still opens.
TEST(ArchiveLookup, ZeroOrNegativeCountHoldsNoEntries) {
  for (std::int32_t count : {0, -1, INT32_MIN}) {
    TempDir dir;
    std::string path = dir.write("t.qvo", rawArchive(count, {entry("a", text("x"))}));
    Archive archive;
    consoleOf([&] { ASSERT_TRUE(archive.open(path.c_str())); });
    std::string out = consoleOf([&] { EXPECT_EQ(archive.extract("a"), nullptr); });
    EXPECT_EQ(out, notFound("a")) << count;
  }
}

// The count promises over two billion entries and the file holds one. The search for "b" must end
// at the end of the file and report the name as not found, not as damaged.
TEST(ArchiveLookup, HugeCountStopsAtTheEndOfTheFile) {
  TempDir dir;
  std::string path = dir.write("t.qvo", rawArchive(INT32_MAX, {entry("a", text("x"))}));
  Archive archive;
  consoleOf([&] { archive.open(path.c_str()); });
  std::string out = consoleOf([&] {
    EXPECT_EQ(extractBytes(archive, "a"), text("x"));
    EXPECT_EQ(archive.entrySize("b"), 0u);
  });
  EXPECT_EQ(out, loaded("a") + notFound("b"));
}

// A function makes the entry, so each case starts from a fresh goodEntry and spoils one thing in
// it.
struct DamageCase {
  const char* label;
  RawEntry (*make)();
  Archive::EntryState state;  // what entryState says of it
};

// Its content is 23 bytes long, which is the number the uncompressed size cases move away from.
RawEntry goodEntry() { return entry("e", text("hello hello hello hello")); }

class ArchiveDamage : public testing::TestWithParam<DamageCase> {};

// A damaged entry is reported and yields nothing; a valid entry after it is
// still unreachable only when the damage hides where it starts.
TEST_P(ArchiveDamage, IsReportedAndYieldsNoBytes) {
  RawEntry damagedEntry = GetParam().make();
  TempDir dir;
  std::string path = dir.write("t.qvo", rawArchive({damagedEntry}));
  Archive archive;
  consoleOf([&] { archive.open(path.c_str()); });
  std::uint8_t* block = nullptr;
  std::string out = consoleOf([&] { block = archive.extract("e"); });
  EXPECT_EQ(block, nullptr);
  // Does nothing for the expected null; it frees the block if the check above has failed.
  std::free(block);
  EXPECT_EQ(out, damaged("e"));
  // Asked without a line, it says the same.
  out = consoleOf([&] { EXPECT_EQ(archive.entryState("e"), GetParam().state); });
  EXPECT_EQ(out, "");
}

constexpr Archive::EntryState kDamaged = Archive::EntryState::damaged;

// The entry is the last in its file, so one more byte of compressedSize already reaches past the
// end and gives cutInside. The other rows keep the data inside the file. Sizes of 24 or 22
// contradict the 23 bytes the stream really gives. Deflate expands at most about 1032 to 1, so a
// stream of 20 bytes cannot yield the 20705 that the ratio row would claim for it. badAdler flips
// a bit in the checksum that ends a zlib stream, leaving the compressed data itself intact.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveDamage,
    testing::Values(
        DamageCase{"compressedSizePastEndOfFile",
                   [] { RawEntry e = goodEntry(); e.compressedSize += 1; return e; },
                   Archive::EntryState::cutInside},
        DamageCase{"compressedSize4GiB",
                   [] { RawEntry e = goodEntry(); e.compressedSize = 0xFFFFFFFFu; return e; },
                   Archive::EntryState::cutInside},
        DamageCase{"uncompressedSize4GiB",
                   [] { RawEntry e = goodEntry(); e.uncompressedSize = 0xFFFFFFFFu; return e; }, kDamaged},
        DamageCase{"uncompressedBeyondDeflateRatio",
                   [] { RawEntry e = goodEntry(); e.uncompressedSize = 1032 * e.compressedSize + 65; return e; }, kDamaged},
        DamageCase{"uncompressedTooLarge",
                   [] { RawEntry e = goodEntry(); e.uncompressedSize += 1; return e; }, kDamaged},
        DamageCase{"uncompressedTooSmall",
                   [] { RawEntry e = goodEntry(); e.uncompressedSize -= 1; return e; }, kDamaged},
        DamageCase{"corruptStream",
                   [] { RawEntry e = goodEntry(); e.data[e.data.size() / 2] ^= 0xFF; return e; }, kDamaged},
        DamageCase{"badAdler",
                   [] { RawEntry e = goodEntry(); e.data.back() ^= 1; return e; }, kDamaged},
        DamageCase{"notZlibAtAll",
                   [] { RawEntry e = goodEntry(); for (auto& b : e.data) b = 0x55; return e; }, kDamaged}),
    [](const testing::TestParamInfo<DamageCase>& info) { return info.param.label; });

// entryState, for each way a lookup can end, without a console line: an
// entry that is there, one the archive does not hold, one beyond where a
// cut-short file ends, and any entry without an open archive.
TEST(ArchiveEntryState, SaysWhatALookupWouldFindWithoutALine) {
  TempDir dir;
  const RawEntry first = entry("first", text("one")), second = entry("second", text("two"));
  const std::string whole = dir.write("whole.qvo", rawArchive({first, second}));
  Bytes cut = rawArchive({first, second});
  // 29 bytes come before the first entry, and 136 are its name field and two sizes. The 40 bytes
  // kept of the second header include its full name, yet without the rest of the header the entry
  // counts as missing from a cut archive.
  cut.resize(29 + 136 + first.data.size() + 40);  // inside the second entry's header
  const std::string cutShort = dir.write("cut.qvo", cut);
  const struct {
    std::string path;
    const char* name;
    Archive::EntryState state;
  } cases[] = {
      {whole, "Second", Archive::EntryState::readable},
      {whole, "third", Archive::EntryState::missing},
      {cutShort, "first", Archive::EntryState::readable},
      {cutShort, "second", Archive::EntryState::missingFromCutArchive},
      {dir.file("none.qvo"), "first", Archive::EntryState::missing},
  };
  for (const auto& c : cases) {
    // A new archive for each row, so that no state carries over; for "none.qvo" the open fails and
    // the lookup runs with nothing open.
    Archive archive;
    consoleOf([&] { archive.open(c.path.c_str()); });
    const std::string out = consoleOf([&] { EXPECT_EQ(archive.entryState(c.name), c.state) << c.name; });
    EXPECT_EQ(out, "") << c.name;
  }
}

// The stated size cannot come from so few compressed bytes. entrySize reports the damage and gives
// 0, so a caller does not get 4 GiB as a size to allocate.
TEST(ArchiveDamage, EntrySizeOfAnImpossibleEntryIsZero) {
  RawEntry e = goodEntry();
  e.uncompressedSize = 0xFFFFFFFFu;
  TempDir dir;
  std::string path = dir.write("t.qvo", rawArchive({e}));
  Archive archive;
  consoleOf([&] { archive.open(path.c_str()); });
  std::string out = consoleOf([&] { EXPECT_EQ(archive.entrySize("e"), 0u); });
  EXPECT_EQ(out, damaged("e"));
}

// Every prefix of a valid archive: each lookup gives either the exact content
// or nothing; never bytes that were not in the file.
TEST(ArchiveTruncation, EveryPrefixYieldsExactContentOrNothing) {
  std::vector<std::pair<std::string, Bytes>> contents = {
      {"one", text("first entry")}, {"two", Bytes(300, 7)}, {"three", text("3")}};
  std::vector<RawEntry> entries;
  for (auto& c : contents) entries.push_back(entry(c.first, c.second));
  Bytes full = rawArchive(entries);
  TempDir dir;
  // The upper bound is included, so the last round runs on the complete file.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    std::string path = dir.write("t.qvo", Bytes(full.begin(), full.begin() + std::ptrdiff_t(length)));
    Archive archive;
    bool opened = false;
    consoleOf([&] { opened = archive.open(path.c_str()); });
    // 25 header bytes and the count are enough to open; a file cut anywhere after that opens, and
    // the damage shows up at the lookup.
    EXPECT_EQ(opened, length >= 29) << length;
    consoleOf([&] {
      for (auto& c : contents) {
        std::uint8_t* block = archive.extract(c.first.c_str());
        if (block) {
          // Compares at the expected length, so a block filled from a partly present stream would
          // show up as different bytes.
          EXPECT_EQ(Bytes(block, block + c.second.size()), c.second) << length;
          // The last entry's data ends exactly at the end of the file.
          if (c.first == "three") {
            EXPECT_EQ(length, full.size());
          }
        }
        std::free(block);
      }
    });
  }
}

// Archives the fuzzer once crashed on, and bad archives kept beside them:
// looking up the row's entry gives no bytes and exactly the row's console
// lines.
TEST(ArchiveCrashers, GiveNoBytesAndTheirOwnConsoleLines) {
  struct Failure {
    const char* entry;    // the name looked up with extract
    const char* console;  // what extract writes
  };
  // Maps a recorded file's name to the entry to look up and the console text it must produce. A
  // new recorded input needs its row here.
  const std::map<std::string, Failure> expected = {};
  const std::filesystem::path folder = std::filesystem::path(QV_SOURCE_DIR) / "fuzz" / "crashers" / "archive";
  int checked = checkRecordedInputs(folder, expected, [](const std::string& name, const Bytes& file, const Failure& failure) {
    TempDir dir;
    std::string path = dir.write(name, file);
    Archive archive;
    consoleOf([&] { archive.open(path.c_str()); });
    std::uint8_t* block = nullptr;
    std::string out = consoleOf([&] { block = archive.extract(failure.entry); });
    EXPECT_EQ(block, nullptr);
    std::free(block);
    EXPECT_EQ(out, failure.console);
  });
  // With nothing checked the test is shown as skipped, so that an empty run does not pass for a
  // successful one.
  if (checked == 0) GTEST_SKIP() << "no recorded crashers in " << folder;
}

// Reading ahead: a silent archive prepares entries, the reporting one takes
// them over. Its extract gives the very block prepared (no second inflate),
// with the lines an archive that prepared nothing writes; for an entry that
// no longer matches its block in place, sizes or content it gives the entry
// as the file now holds it.
struct ReadAheadCase {
  const char* name;
  // The file's entries when it is prepared, and when it is extracted from.
  std::vector<RawEntry> before;
  std::vector<RawEntry> after;
  // True when extract must return the same pointer that prepare gave.
  bool handsOutPrepared;
};

// Each false row changes one thing about "b.bin". "SECOND" has the length of "second", so just the
// content differs. A longer "a.bin" pushes the unchanged entry further into the file. A longer
// "b.bin" changes its sizes, and in the last row it is gone, so extract must give null in spite of
// the prepared block.
const ReadAheadCase kReadAheadCases[] = {
    {"sameFile", {entry("a.bin", text("first")), entry("b.bin", text("second"))},
     {entry("a.bin", text("first")), entry("b.bin", text("second"))}, true},
    {"sameLayoutOtherBytes", {entry("a.bin", text("first")), entry("b.bin", text("second"))},
     {entry("a.bin", text("first")), entry("b.bin", text("SECOND"))}, false},
    {"entryMoved", {entry("a.bin", text("first")), entry("b.bin", text("second"))},
     {entry("a.bin", text("first, longer")), entry("b.bin", text("second"))}, false},
    {"entryGrown", {entry("a.bin", text("first")), entry("b.bin", text("second"))},
     {entry("a.bin", text("first")), entry("b.bin", text("second, longer"))}, false},
    {"entryGone", {entry("a.bin", text("first")), entry("b.bin", text("second"))},
     {entry("a.bin", text("first"))}, false},
};

class ArchiveReadAhead : public testing::TestWithParam<ReadAheadCase> {};

// Three archives take part: one prepares blocks from the old file, one takes them over and reads
// the new file at the same path, and a plain one reads a copy of the new file to show what the
// right result is.
TEST_P(ArchiveReadAhead, TakesOnlyBlocksOfTheEntryAsItStands) {
  const ReadAheadCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("ahead.qvo", rawArchive(c.before));
  const std::string plainPath = dir.write("plain.qvo", rawArchive(c.after));

  Archive ahead;
  std::uint32_t size = 0;
  const std::uint8_t* block = nullptr;
  std::string out = consoleOf([&] {
    ASSERT_TRUE(ahead.open(path.c_str(), Archive::OpenReport::never));
    // The block still belongs to the archive that prepared it, so it is not freed here; ownership
    // passes on when extract hands it out.
    block = ahead.prepare("b.bin", &size);
    EXPECT_EQ(ahead.prepare("b.bin"), block) << "a name prepared before is not read again";
    EXPECT_EQ(ahead.prepare("missing.bin"), nullptr);
  });
  EXPECT_EQ(out, "") << "reading ahead writes no line";
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Bytes(block, block + size), text("second"));

  // Replaces the file under the same path after the block was prepared, so the prepared block may
  // now be out of date.
  dir.write("ahead.qvo", rawArchive(c.after));
  Archive reporting;
  Archive plain;
  std::string plainOut, reportingOut;
  std::uint8_t* plainBlock = nullptr;
  std::uint8_t* taken = nullptr;
  plainOut = consoleOf([&] {
    ASSERT_TRUE(plain.open(plainPath.c_str()));
    plainBlock = plain.extract("b.bin");
  });
  reportingOut = consoleOf([&] {
    ASSERT_TRUE(reporting.open(path.c_str()));
    reporting.takePrepared(ahead);
    taken = reporting.extract("b.bin");
  });
  // The first line names the opened file, and the two paths differ, so the comparison starts after
  // the first newline.
  EXPECT_EQ(reportingOut.substr(reportingOut.find('\n') + 1),
            plainOut.substr(plainOut.find('\n') + 1));
  if (c.handsOutPrepared) {
    // Equal pointers prove that nothing was inflated again. The other rows are judged by their
    // bytes below.
    EXPECT_EQ(taken, block);
  }
  // Both are null when the entry is gone. This stops the test if just one is, before the
  // comparison reads through a null pointer.
  ASSERT_EQ(taken == nullptr, plainBlock == nullptr);
  if (taken) {
    const std::uint32_t takenSize = reporting.entrySize("b.bin");
    EXPECT_EQ(Bytes(taken, taken + takenSize),
              Bytes(plainBlock, plainBlock + plain.entrySize("b.bin")));
  }
  // After extract the caller owns the block, even though another archive prepared it.
  std::free(taken);
  std::free(plainBlock);
  if (c.handsOutPrepared) {
    // Handed out once: the next extract inflates a block of its own.
    std::uint8_t* again = reporting.extract("b.bin");
    // Checked for null rather than for a different address, because the allocator may reuse the
    // memory just freed.
    EXPECT_NE(again, nullptr);
    std::free(again);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveReadAhead, testing::ValuesIn(kReadAheadCases),
                         [](const testing::TestParamInfo<ReadAheadCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ArchiveWriter, RoundTripsThroughTheReader) {
  ArchiveWriter writer;
  std::string error;
  Bytes big(1 << 20);
  // A pattern that is the same on every run and varies from byte to byte, so misplaced data would
  // be noticed. It must still compress, since the last check expects a stored size below 1 MiB.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = std::uint8_t((i * 2654435761u) >> 13);
  ASSERT_TRUE(writer.add("big.bin", big, &error)) << error;
  ASSERT_TRUE(writer.add("lightingII.vert", text("void main(){}\n"), &error)) << error;
  ASSERT_TRUE(writer.add("empty", {}, &error)) << error;
  TempDir dir;
  ASSERT_TRUE(writer.write(dir.file("out.qvo"), &error)) << error;
  Bytes file = readFileBytes(dir.file("out.qvo"));
  // Must hold before the next line takes the first 25 bytes by iterator.
  ASSERT_GE(file.size(), 29u);
  // The writer fills the header with zeros, while rawArchive uses 0xAB; the reader accepts both.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 25), Bytes(25, 0));

  Archive archive;
  consoleOf([&] { ASSERT_TRUE(archive.open(dir.file("out.qvo").c_str())); });
  consoleOf([&] {
    EXPECT_EQ(extractBytes(archive, "big.bin"), big);
    EXPECT_EQ(extractBytes(archive, "LIGHTINGii.VERT"), text("void main(){}\n"));
    EXPECT_EQ(archive.entrySize("empty"), 0u);
  });
  auto list = archive.listEntries();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "big.bin");
  EXPECT_EQ(list[0].uncompressedSize, big.size());
  EXPECT_LT(list[0].compressedSize, big.size());
}

// The limits follow from how lookups work: a name needs a terminating zero within its 128 bytes,
// so 127 is the most, and "GREET.PNG" counts as a duplicate of "Greet.png" because case is
// ignored. A refused name does not spoil the writer, as "Greet.png" is accepted after two
// refusals.
TEST(ArchiveWriter, RefusesBadNames) {
  ArchiveWriter writer;
  std::string error;
  EXPECT_TRUE(writer.add(std::string(127, 'a'), {}, &error));
  EXPECT_FALSE(writer.add(std::string(128, 'b'), {}, &error));
  EXPECT_NE(error.find("127"), std::string::npos);
  EXPECT_FALSE(writer.add("", {}, &error));
  EXPECT_TRUE(writer.add("Greet.png", {}, &error));
  EXPECT_FALSE(writer.add("GREET.PNG", {}, &error));
  EXPECT_NE(error.find("duplicate"), std::string::npos);
}

TEST(ArchiveWriter, FailedWriteLeavesNoFile) {
  ArchiveWriter writer;
  std::string error;
  writer.add("a", text("x"), &error);
  TempDir dir;
  std::string target = dir.file("no/such/folder/out.qvo");
  EXPECT_FALSE(writer.write(target, &error));
  // readFileBytes gives no bytes for a path that does not exist, so an empty result means nothing
  // was left behind with content in it.
  EXPECT_TRUE(readFileBytes(target).empty());
}

}  // namespace
