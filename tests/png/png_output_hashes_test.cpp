// What decodePng makes of a fixed set of files, pinned by a hash of each
// result: every PNG the tests generate, the PngSuite files, the kept
// textures (tests/png/fixtures/textures) and the benchmark's pictures; and what the inflater alone
// makes of the benchmark pictures' image data. A change to the decoder that
// is meant to be invisible (a faster inflater, filters or conversion) must
// leave every hash as it is.
//
// QV_PRINT_PNG_HASHES=1 prints each table as it is now computed, rows ready
// to paste, when a table has to be made anew (new inputs, never a decoder
// change).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "inflater.h"
#include "png_decoder.h"
#include "png_fixtures.h"
#include "png_pictures.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A 64-bit hash of a byte string (8 bytes a step, then a final mix); not
// cryptographic, only to tell results apart.
std::uint64_t hashBytes(const std::uint8_t* p, std::size_t n, std::uint64_t h) {
  // Both multipliers are odd, so multiplying by either is a one-to-one map of the 64-bit values
  // and loses nothing to the wrap-around. The recorded tables depend on these exact constants, on
  // the shift counts below and on the order of the steps: changing one of them alters the recorded
  // hashes without the decoder having changed.
  const std::uint64_t k1 = 0x9E3779B97F4A7C15u, k2 = 0xC2B2AE3D27D4EB4Fu;
  // The lambda captures h by reference, so each call moves the running state on by one word. That
  // state starts as the caller's h, which therefore acts as a seed; the calls in these tests pass
  // 0.
  auto mix = [&](std::uint64_t w) {
    // The word is multiplied before it meets the state, which spreads a change in one of its low
    // bits over the bits above. For a fixed h, two different words still leave two different
    // states, because neither the multiplication nor the xor merges values.
    h ^= w * k1;
    // The shifts bind tighter than the |, and 31 + 33 = 64, so this is a left rotation by 31
    // followed by a multiplication. The rotation matters because a product carries only upwards:
    // without it the low bits of h would depend on nothing but the low bits of the words. It also
    // makes the order of the words count, so two swapped groups of 8 bytes give another hash.
    h = (h << 31 | h >> 33) * k2;
  };
  // i is declared outside the loop because the tail below goes on from where the whole words stop.
  // For n = 19 the loop takes the words at 0 and 8 and leaves i at 16, with the bytes 16, 17 and
  // 18 for the tail.
  std::size_t i = 0;
  // The bound is written as i + 8 <= n and not as i <= n - 8, since n is unsigned: for n = 3 the
  // subtraction would wrap to a huge number and the loop would read far past the input. As
  // written, an input shorter than 8 bytes skips the loop and goes wholly into the tail.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    // memcpy reads the word from any address, where dereferencing a cast pointer would break the
    // alignment and aliasing rules. The value of w follows the machine's byte order, so for inputs
    // of 8 bytes or more, hashes computed on machines of different byte order do not agree.
    std::memcpy(&w, p + i, 8);
    mix(w);
  }
  // This stays 0 when n is a multiple of 8. The mix after the loop runs even then, so the length
  // is taken in for those inputs too.
  std::uint64_t tail = 0;
  // The loop runs at most 7 times, so the largest shift is 48 and the top byte of tail stays
  // clear. The cast has to come before the shift: a plain byte is promoted to int, and shifting
  // that by 32 or more is undefined. The first leftover byte lands lowest, so the bytes 01 02 03
  // become 0x030201, whatever the machine's byte order.
  for (std::size_t j = 0; i + j < n; ++j) tail |= std::uint64_t(p[i + j]) << (8 * j);
  // The shift binds tighter than the ^, so the low 8 bits of n go into the top byte, which the
  // tail never uses. This tells apart inputs that differ only in trailing zero bytes: the single
  // byte 61 mixes 0x0100000000000061, while 61 00 mixes 0x0200000000000061. Without the length
  // both would mix 0x61 and hash alike.
  mix(tail ^ std::uint64_t(n) << 56);
  // These last three lines spread the final state over the whole result. The last word has passed
  // through only one rotation and product so far, so the high half is folded into the low half,
  // multiplied up again and folded once more.
  h ^= h >> 33;
  // This constant is odd as well, and an xor with the value's own right shift can be undone, so
  // the closing steps are one-to-one: two inputs that reach different states here also leave with
  // different hashes.
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  // With n = 0 and a seed of 0 no step ever sets a bit, so the result is 0. An inflate that
  // succeeds without writing a byte therefore shows up as sixteen zeros and not as "refused".
  return h;
}

std::string hex(std::uint64_t h) {
  // Sixteen digits for 64 bits and one place for the terminating zero. snprintf is given the
  // array's size, so it cannot write beyond it.
  char text[17];
  // The padding to 16 digits keeps leading zeros, as in the recorded "001c49aadae2095d"; without
  // it that row would print as 14 digits and the string comparison with the table would fail. The
  // cast is there because std::uint64_t is unsigned long on some platforms, while %llx requires
  // unsigned long long.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  // The return builds a std::string from the characters, so the result does not point into the
  // local array.
  return text;
}

// "refused", or the hash of the record: width, height, then the pixels.
std::string decodeHash(const Bytes& file) {
  // A read past the file's end then leaves the allocation, where a build under a memory sanitizer
  // can report it. The caller's own buffer may have spare capacity behind its last byte, which
  // would hide such a read.
  Bytes input(file);  // a fresh block of exactly the file's size
  // A non-null result belongs to this function from here on. There is one way out between this
  // line and the release below, and it is taken only when there is nothing to release.
  DecodedImage* image = decodePng(input.data(), input.size());
  // A refusal is an outcome to be pinned like any other: a decoder that starts to accept a file
  // recorded as "refused" fails the comparison just as one that changes a pixel does. The word
  // cannot be mistaken for a hash, which has 16 characters, all of them hex digits.
  if (!image) return "refused";
  // The record is read as one block, so this relies on the pixels following the DecodedImage
  // header directly in the same allocation, 4 bytes each. For a 7x5 picture the length is
  // sizeof(DecodedImage) + 140. Having the header in the hash separates pictures that have the
  // same bytes but another shape, such as 2x8 and 4x4. It also means that a change to the layout
  // of DecodedImage changes the recorded hashes, even with the same pixels.
  std::uint64_t h = hashBytes(reinterpret_cast<const std::uint8_t*>(image),
                              sizeof(DecodedImage) + std::size_t(image->width) * image->height * 4, 0);
  // The release comes after hashing because the hash reads the record itself; h is a plain number
  // and outlives it. The image goes back through the decoder's own function, since the decoder
  // made the allocation and this code does not know how.
  freePngImage(image);
  return hex(h);
}

// "refused", or the hash of the bytes the inflater writes into a buffer of
// exactly `size` bytes.
std::string inflateHash(const Bytes& stream, std::size_t size) {
  // Copied for the same reason as in decodeHash: the inflater gets a block that ends where the
  // stream ends.
  Bytes input(stream);
  // The size is that of the filtered rows the caller expects. A write beyond it would leave the
  // allocation, which a sanitizer build can report.
  Bytes out(size);
  // Filled in by the inflater through the pointer. It is kept apart from out.size(), because a
  // stream may end before the buffer is full.
  std::size_t written = 0;
  // This calls the inflater directly, without the PNG chunk handling, the row filters or the pixel
  // conversion. A hash that changes here therefore points at the inflater, while one that changes
  // only in decodeHash points at the stages around it.
  if (!png_detail::inflateBuffer(input.data(), input.size(), out.data(), out.size(), &written))
    return "refused";
  // Only the bytes reported as written are hashed, so the unwritten rest of the buffer has no
  // influence. A stream that yields fewer bytes than `size` is not turned into "refused" here; it
  // gives another hash, which the comparison then reports.
  return hex(hashBytes(out.data(), written, 0));
}

using HashTable = std::map<std::string, std::string>;

// Every computed row must be in `expected` with the same hash, and every
// row of `expected` must have been computed.
void compareTables(const char* table, const HashTable& expected, const HashTable& computed) {
  // Only the presence of the variable is tested, so an empty value or 0 switches the printing on
  // as well. The comparison below still runs afterwards, so a run that prints new rows also fails
  // for those that differ from the recorded ones.
  if (std::getenv("QV_PRINT_PNG_HASHES")) {
    // The title separates the tables when several tests print in one run. The picture test calls
    // this function once for each of its parameters, so its table arrives in several blocks, all
    // titled "pictures", which belong together in one table.
    std::printf("// %s\n", table);
    // A std::map walks its keys in sorted order, so the rows come out the same way however the
    // files were visited, and a new print can be compared line by line with the old table. The
    // names are printed without escaping: a quote or a backslash in one would make the printed row
    // invalid C++.
    for (const auto& row : computed) std::printf("    {\"%s\", \"%s\"},\n", row.first.c_str(), row.second.c_str());
  }
  // First direction: what was decoded is looked up in the record. The checks in this function are
  // non-fatal, so one run lists every differing row, which shows at once whether a change touches
  // one format or all of them.
  for (const auto& row : computed) {
    // find is used and not operator[], which a const map does not offer and which would add an
    // empty row for an unknown name instead of reporting it.
    auto found = expected.find(row.first);
    // A name without a record is a failure and not something to pass over, so a newly generated
    // file cannot go in without its hash. The branch also keeps found->second from being read
    // through the end iterator. The comparison in the else branch is between strings, so the
    // message shows both values, for instance a hash against "refused".
    if (found == expected.end())
      ADD_FAILURE() << table << ": no recorded hash for " << row.first;
    else
      EXPECT_EQ(row.second, found->second) << table << ": " << row.first;
  }
  // Second direction: a recorded name that was not computed means an input has vanished or was
  // renamed, which the first loop cannot notice. For this to work `expected` may hold only the
  // rows the calling test is to compute, so the picture test narrows its table before the call.
  for (const auto& row : expected)
    EXPECT_TRUE(computed.count(row.first)) << table << ": " << row.first << " was not decoded";
}

// The files the decoder's tests generate.
const HashTable kFixtureHashes = {
    {"format/colour type 0 depth 1 size 130x3 filters 0", "52fab25332fe349a"},
    {"format/colour type 0 depth 1 size 130x3 filters 01234", "d4538d4010f13bc5"},
    {"format/colour type 0 depth 1 size 130x3 filters 1", "7316d64b74357670"},
    {"format/colour type 0 depth 1 size 130x3 filters 2", "573f45a8fc86c542"},
    {"format/colour type 0 depth 1 size 130x3 filters 3", "eb38f30e4404b825"},
    {"format/colour type 0 depth 1 size 130x3 filters 4", "ed9697acaa3128fc"},
    {"format/colour type 0 depth 1 size 130x3 filters 43", "140a21c7225fd81e"},
    {"format/colour type 0 depth 1 size 1x1 filters 0", "e47679efc816bda4"},
    {"format/colour type 0 depth 1 size 1x1 filters 01234", "e47679efc816bda4"},
    {"format/colour type 0 depth 1 size 1x1 filters 1", "e47679efc816bda4"},
    {"format/colour type 0 depth 1 size 1x1 filters 2", "e47679efc816bda4"},
    {"format/colour type 0 depth 1 size 1x1 filters 3", "e47679efc816bda4"},
    {"format/colour type 0 depth 1 size 1x1 filters 4", "e47679efc816bda4"},
    {"format/colour type 0 depth 1 size 1x1 filters 43", "1d900178d06871df"},
    {"format/colour type 0 depth 1 size 33x17 filters 0", "17b8389a139bf43a"},
    {"format/colour type 0 depth 1 size 33x17 filters 01234", "9a0370bf9d4dd43b"},
    {"format/colour type 0 depth 1 size 33x17 filters 1", "589d8ba62e621867"},
    {"format/colour type 0 depth 1 size 33x17 filters 2", "2c8081dcfba56e40"},
    {"format/colour type 0 depth 1 size 33x17 filters 3", "717f2770170c2caa"},
    {"format/colour type 0 depth 1 size 33x17 filters 4", "c28fe01a3adf9a04"},
    {"format/colour type 0 depth 1 size 33x17 filters 43", "dfeb0d043d5d2599"},
    {"format/colour type 0 depth 1 size 7x5 filters 0", "68877028f9606638"},
    {"format/colour type 0 depth 1 size 7x5 filters 01234", "bd7ceb998d795c2f"},
    {"format/colour type 0 depth 1 size 7x5 filters 1", "360fc6802b09908f"},
    {"format/colour type 0 depth 1 size 7x5 filters 2", "f58f839e96be3047"},
    {"format/colour type 0 depth 1 size 7x5 filters 3", "f94c547bf4baf3e6"},
    {"format/colour type 0 depth 1 size 7x5 filters 4", "46d840e83ccc1c35"},
    {"format/colour type 0 depth 1 size 7x5 filters 43", "243030afd12d1318"},
    {"format/colour type 0 depth 2 size 130x3 filters 0", "f675d627e3d5393c"},
    {"format/colour type 0 depth 2 size 130x3 filters 01234", "3def5afbf8501397"},
    {"format/colour type 0 depth 2 size 130x3 filters 1", "f2ea48eb745ebd2c"},
    {"format/colour type 0 depth 2 size 130x3 filters 2", "65bee34d0f73d839"},
    {"format/colour type 0 depth 2 size 130x3 filters 3", "c1b3ec7faf0c150c"},
    {"format/colour type 0 depth 2 size 130x3 filters 4", "c718b4872276241b"},
    {"format/colour type 0 depth 2 size 130x3 filters 43", "1f0763677919a4d0"},
    {"format/colour type 0 depth 2 size 1x1 filters 0", "04581abc3423faab"},
    {"format/colour type 0 depth 2 size 1x1 filters 01234", "f941aa7731b30920"},
    {"format/colour type 0 depth 2 size 1x1 filters 1", "04581abc3423faab"},
    {"format/colour type 0 depth 2 size 1x1 filters 2", "f941aa7731b30920"},
    {"format/colour type 0 depth 2 size 1x1 filters 3", "f941aa7731b30920"},
    {"format/colour type 0 depth 2 size 1x1 filters 4", "f941aa7731b30920"},
    {"format/colour type 0 depth 2 size 1x1 filters 43", "f941aa7731b30920"},
    {"format/colour type 0 depth 2 size 33x17 filters 0", "964bed4b4f8d3a2f"},
    {"format/colour type 0 depth 2 size 33x17 filters 01234", "3e248644aaf51281"},
    {"format/colour type 0 depth 2 size 33x17 filters 1", "545b8672a80c2db7"},
    {"format/colour type 0 depth 2 size 33x17 filters 2", "edf29c794f3a22b5"},
    {"format/colour type 0 depth 2 size 33x17 filters 3", "57eab2a44b34c158"},
    {"format/colour type 0 depth 2 size 33x17 filters 4", "2184a061034f1d85"},
    {"format/colour type 0 depth 2 size 33x17 filters 43", "dfe4afd29fc195b5"},
    {"format/colour type 0 depth 2 size 7x5 filters 0", "1241b3de993a0f94"},
    {"format/colour type 0 depth 2 size 7x5 filters 01234", "24dd89be90cfbb87"},
    {"format/colour type 0 depth 2 size 7x5 filters 1", "0292283ed9cf8ba3"},
    {"format/colour type 0 depth 2 size 7x5 filters 2", "28f9fbe58a045170"},
    {"format/colour type 0 depth 2 size 7x5 filters 3", "a2823ccc9b56861b"},
    {"format/colour type 0 depth 2 size 7x5 filters 4", "933b15b9c2ff6967"},
    {"format/colour type 0 depth 2 size 7x5 filters 43", "72d17d3f25b34547"},
    {"format/colour type 0 depth 4 size 130x3 filters 0", "cd67df9bb80cbec1"},
    {"format/colour type 0 depth 4 size 130x3 filters 01234", "3fcb53df37ba4661"},
    {"format/colour type 0 depth 4 size 130x3 filters 1", "643a861aff2b1ce1"},
    {"format/colour type 0 depth 4 size 130x3 filters 2", "3c8bbd2cb3b0a647"},
    {"format/colour type 0 depth 4 size 130x3 filters 3", "a89c1227a206e992"},
    {"format/colour type 0 depth 4 size 130x3 filters 4", "b8ce9d9b0a03b87b"},
    {"format/colour type 0 depth 4 size 130x3 filters 43", "40ad573f278b95b5"},
    {"format/colour type 0 depth 4 size 1x1 filters 0", "270a6ee74336a2c6"},
    {"format/colour type 0 depth 4 size 1x1 filters 01234", "86aacda32f8f69c9"},
    {"format/colour type 0 depth 4 size 1x1 filters 1", "270a6ee74336a2c6"},
    {"format/colour type 0 depth 4 size 1x1 filters 2", "270a6ee74336a2c6"},
    {"format/colour type 0 depth 4 size 1x1 filters 3", "270a6ee74336a2c6"},
    {"format/colour type 0 depth 4 size 1x1 filters 4", "86aacda32f8f69c9"},
    {"format/colour type 0 depth 4 size 1x1 filters 43", "86aacda32f8f69c9"},
    {"format/colour type 0 depth 4 size 33x17 filters 0", "ecc2de4362faa33d"},
    {"format/colour type 0 depth 4 size 33x17 filters 01234", "1c6b92cc5f60ba1b"},
    {"format/colour type 0 depth 4 size 33x17 filters 1", "81357d3d11ab0056"},
    {"format/colour type 0 depth 4 size 33x17 filters 2", "2d1a61904fc22fd5"},
    {"format/colour type 0 depth 4 size 33x17 filters 3", "a5d6973a788f50d7"},
    {"format/colour type 0 depth 4 size 33x17 filters 4", "d03c6f334e4aabf5"},
    {"format/colour type 0 depth 4 size 33x17 filters 43", "39614c2fec01c91b"},
    {"format/colour type 0 depth 4 size 7x5 filters 0", "6b504aaea2a64438"},
    {"format/colour type 0 depth 4 size 7x5 filters 01234", "129ecbcc19a70777"},
    {"format/colour type 0 depth 4 size 7x5 filters 1", "64f039a52eb08325"},
    {"format/colour type 0 depth 4 size 7x5 filters 2", "04022a247e8ddf3c"},
    {"format/colour type 0 depth 4 size 7x5 filters 3", "2f88724449deb8fd"},
    {"format/colour type 0 depth 4 size 7x5 filters 4", "baeeca30a206e82d"},
    {"format/colour type 0 depth 4 size 7x5 filters 43", "434f52217c8b6c05"},
    {"format/colour type 0 depth 8 size 130x3 filters 0", "df05a99fc642cd83"},
    {"format/colour type 0 depth 8 size 130x3 filters 01234", "79344ddcfc43abf9"},
    {"format/colour type 0 depth 8 size 130x3 filters 1", "7e103b50057f594f"},
    {"format/colour type 0 depth 8 size 130x3 filters 2", "cd90ac9ba0a315c6"},
    {"format/colour type 0 depth 8 size 130x3 filters 3", "af45cf3eedf5be69"},
    {"format/colour type 0 depth 8 size 130x3 filters 4", "647a533c4846f5f3"},
    {"format/colour type 0 depth 8 size 130x3 filters 43", "627b93c1334a13cc"},
    {"format/colour type 0 depth 8 size 1x1 filters 0", "457404db81d9483a"},
    {"format/colour type 0 depth 8 size 1x1 filters 01234", "13f37b86988b96f5"},
    {"format/colour type 0 depth 8 size 1x1 filters 1", "8470d255984d26ff"},
    {"format/colour type 0 depth 8 size 1x1 filters 2", "8470d255984d26ff"},
    {"format/colour type 0 depth 8 size 1x1 filters 3", "b072a939d08608ec"},
    {"format/colour type 0 depth 8 size 1x1 filters 4", "b06cb9d81d99ae31"},
    {"format/colour type 0 depth 8 size 1x1 filters 43", "13f37b86988b96f5"},
    {"format/colour type 0 depth 8 size 33x17 filters 0", "932805bd0f00b6cf"},
    {"format/colour type 0 depth 8 size 33x17 filters 01234", "08f99ddc62a27d0f"},
    {"format/colour type 0 depth 8 size 33x17 filters 1", "b9d2dce1b88849ee"},
    {"format/colour type 0 depth 8 size 33x17 filters 2", "ad52c8046c33df2f"},
    {"format/colour type 0 depth 8 size 33x17 filters 3", "015b634f3685af0d"},
    {"format/colour type 0 depth 8 size 33x17 filters 4", "a01b3df0dacf8107"},
    {"format/colour type 0 depth 8 size 33x17 filters 43", "dd24ef6cb7b2aa48"},
    {"format/colour type 0 depth 8 size 7x5 filters 0", "12e0229dd7c3027a"},
    {"format/colour type 0 depth 8 size 7x5 filters 01234", "07188c40687d4cad"},
    {"format/colour type 0 depth 8 size 7x5 filters 1", "befdd2137e1d9775"},
    {"format/colour type 0 depth 8 size 7x5 filters 2", "7e8d2ff08d5c6f76"},
    {"format/colour type 0 depth 8 size 7x5 filters 3", "4e2f5d16b984b204"},
    {"format/colour type 0 depth 8 size 7x5 filters 4", "9aae1cec63dddcfa"},
    {"format/colour type 0 depth 8 size 7x5 filters 43", "d3be0f7b77a29b62"},
    {"format/colour type 2 depth 8 size 130x3 filters 0", "2f2a4039d9df355a"},
    {"format/colour type 2 depth 8 size 130x3 filters 01234", "9816f2da563c3b12"},
    {"format/colour type 2 depth 8 size 130x3 filters 1", "445a43bee9a3218c"},
    {"format/colour type 2 depth 8 size 130x3 filters 2", "bee0474afa712b74"},
    {"format/colour type 2 depth 8 size 130x3 filters 3", "8ceb632c8f7c3cc8"},
    {"format/colour type 2 depth 8 size 130x3 filters 4", "af5edb4354d00fc2"},
    {"format/colour type 2 depth 8 size 130x3 filters 43", "e5e061cb061a30f1"},
    {"format/colour type 2 depth 8 size 1x1 filters 0", "c0deb5c109fdd04a"},
    {"format/colour type 2 depth 8 size 1x1 filters 01234", "3c9a9effbd42a332"},
    {"format/colour type 2 depth 8 size 1x1 filters 1", "ad5ba196eb9d514a"},
    {"format/colour type 2 depth 8 size 1x1 filters 2", "8ad022e46fed157e"},
    {"format/colour type 2 depth 8 size 1x1 filters 3", "d2ab92a08ec5057c"},
    {"format/colour type 2 depth 8 size 1x1 filters 4", "a4933a779a593508"},
    {"format/colour type 2 depth 8 size 1x1 filters 43", "3b42d7d324847c7d"},
    {"format/colour type 2 depth 8 size 33x17 filters 0", "03365e72fe7c0d9a"},
    {"format/colour type 2 depth 8 size 33x17 filters 01234", "0ceb74a432290846"},
    {"format/colour type 2 depth 8 size 33x17 filters 1", "12fd5acbcf3dadc2"},
    {"format/colour type 2 depth 8 size 33x17 filters 2", "eeba27debe1de798"},
    {"format/colour type 2 depth 8 size 33x17 filters 3", "2fa8a17ded89d8fa"},
    {"format/colour type 2 depth 8 size 33x17 filters 4", "841cbd941333e4b7"},
    {"format/colour type 2 depth 8 size 33x17 filters 43", "8c84b34a1a6c60a9"},
    {"format/colour type 2 depth 8 size 7x5 filters 0", "d66ffdd16d321400"},
    {"format/colour type 2 depth 8 size 7x5 filters 01234", "899a6581f73065c4"},
    {"format/colour type 2 depth 8 size 7x5 filters 1", "2b084c6cd85e7aaa"},
    {"format/colour type 2 depth 8 size 7x5 filters 2", "ee8fe6ee82871ca6"},
    {"format/colour type 2 depth 8 size 7x5 filters 3", "e7a79821da7ae1ab"},
    {"format/colour type 2 depth 8 size 7x5 filters 4", "7e29c6b070f98241"},
    {"format/colour type 2 depth 8 size 7x5 filters 43", "0c9fe74590c54346"},
    {"format/colour type 3 depth 1 size 130x3 filters 0", "58576cd80cb8d1e2"},
    {"format/colour type 3 depth 1 size 130x3 filters 01234", "627732e2d2847f43"},
    {"format/colour type 3 depth 1 size 130x3 filters 1", "8529810db801564f"},
    {"format/colour type 3 depth 1 size 130x3 filters 2", "65788cb31d791e56"},
    {"format/colour type 3 depth 1 size 130x3 filters 3", "d30e97fff5b81f82"},
    {"format/colour type 3 depth 1 size 130x3 filters 4", "71fd48c913965ae4"},
    {"format/colour type 3 depth 1 size 130x3 filters 43", "d7939ee17b1dc2bd"},
    {"format/colour type 3 depth 1 size 1x1 filters 0", "51198ed74a099d44"},
    {"format/colour type 3 depth 1 size 1x1 filters 01234", "432dda14626cbdbf"},
    {"format/colour type 3 depth 1 size 1x1 filters 1", "737eb855b5a789e1"},
    {"format/colour type 3 depth 1 size 1x1 filters 2", "f7716ae8b4f57afc"},
    {"format/colour type 3 depth 1 size 1x1 filters 3", "56c85c27c731e6f1"},
    {"format/colour type 3 depth 1 size 1x1 filters 4", "40c60dbc886c2f23"},
    {"format/colour type 3 depth 1 size 1x1 filters 43", "e41535457bd94054"},
    {"format/colour type 3 depth 1 size 33x17 filters 0", "e17a5344c3c7a4db"},
    {"format/colour type 3 depth 1 size 33x17 filters 01234", "0c7637f7249b67ac"},
    {"format/colour type 3 depth 1 size 33x17 filters 1", "62e69c8a4c61def6"},
    {"format/colour type 3 depth 1 size 33x17 filters 2", "da96b808b960bc61"},
    {"format/colour type 3 depth 1 size 33x17 filters 3", "85ac322ec09f31bb"},
    {"format/colour type 3 depth 1 size 33x17 filters 4", "e158e7c4624f16e3"},
    {"format/colour type 3 depth 1 size 33x17 filters 43", "747ab892cfc14068"},
    {"format/colour type 3 depth 1 size 7x5 filters 0", "139ab5790951f7a5"},
    {"format/colour type 3 depth 1 size 7x5 filters 01234", "77378479cdd3c510"},
    {"format/colour type 3 depth 1 size 7x5 filters 1", "8c84b697a8ca7659"},
    {"format/colour type 3 depth 1 size 7x5 filters 2", "54d30f429bf15b4a"},
    {"format/colour type 3 depth 1 size 7x5 filters 3", "e2f66e5e7a85228d"},
    {"format/colour type 3 depth 1 size 7x5 filters 4", "5f89ab73cc80fd8e"},
    {"format/colour type 3 depth 1 size 7x5 filters 43", "22ca66fd98d6a3f8"},
    {"format/colour type 3 depth 2 size 130x3 filters 0", "088d4f712d277c0f"},
    {"format/colour type 3 depth 2 size 130x3 filters 01234", "8e5872eaf0aa678a"},
    {"format/colour type 3 depth 2 size 130x3 filters 1", "7361d80b8cec899b"},
    {"format/colour type 3 depth 2 size 130x3 filters 2", "d2512d085ebdb297"},
    {"format/colour type 3 depth 2 size 130x3 filters 3", "43d6a01b94871c9a"},
    {"format/colour type 3 depth 2 size 130x3 filters 4", "5095042e76c488b5"},
    {"format/colour type 3 depth 2 size 130x3 filters 43", "75a89c7d31c0a4ce"},
    {"format/colour type 3 depth 2 size 1x1 filters 0", "da0f14997360b66d"},
    {"format/colour type 3 depth 2 size 1x1 filters 01234", "ffa03669c385a5a1"},
    {"format/colour type 3 depth 2 size 1x1 filters 1", "c2c8eed782c4937c"},
    {"format/colour type 3 depth 2 size 1x1 filters 2", "098af1c30feed128"},
    {"format/colour type 3 depth 2 size 1x1 filters 3", "29385cd18bcbc61d"},
    {"format/colour type 3 depth 2 size 1x1 filters 4", "0fce6a00d0817a8a"},
    {"format/colour type 3 depth 2 size 1x1 filters 43", "62b39214f176ac97"},
    {"format/colour type 3 depth 2 size 33x17 filters 0", "abc1a60efbf7ebe3"},
    {"format/colour type 3 depth 2 size 33x17 filters 01234", "f667056904291f32"},
    {"format/colour type 3 depth 2 size 33x17 filters 1", "4f438c1cd2373a8e"},
    {"format/colour type 3 depth 2 size 33x17 filters 2", "81c567f4c9b1a0b5"},
    {"format/colour type 3 depth 2 size 33x17 filters 3", "10b6bb222bb26f4d"},
    {"format/colour type 3 depth 2 size 33x17 filters 4", "1f413d0da7d1ba6d"},
    {"format/colour type 3 depth 2 size 33x17 filters 43", "63140170ec14ffff"},
    {"format/colour type 3 depth 2 size 7x5 filters 0", "282b6c588b87488d"},
    {"format/colour type 3 depth 2 size 7x5 filters 01234", "e0d9d0c8df6dedcc"},
    {"format/colour type 3 depth 2 size 7x5 filters 1", "a403bb97f39b66c3"},
    {"format/colour type 3 depth 2 size 7x5 filters 2", "54d2faa9ff9b37aa"},
    {"format/colour type 3 depth 2 size 7x5 filters 3", "a25ab782f6c5537e"},
    {"format/colour type 3 depth 2 size 7x5 filters 4", "cae35f0bc467bef1"},
    {"format/colour type 3 depth 2 size 7x5 filters 43", "1e93f7975b4fd608"},
    {"format/colour type 3 depth 4 size 130x3 filters 0", "001c49aadae2095d"},
    {"format/colour type 3 depth 4 size 130x3 filters 01234", "b977df02389218ff"},
    {"format/colour type 3 depth 4 size 130x3 filters 1", "aeed413b0133c2a3"},
    {"format/colour type 3 depth 4 size 130x3 filters 2", "0f7f0666fd8ba6ec"},
    {"format/colour type 3 depth 4 size 130x3 filters 3", "8e5e57ff41f99f3b"},
    {"format/colour type 3 depth 4 size 130x3 filters 4", "befa929145233a90"},
    {"format/colour type 3 depth 4 size 130x3 filters 43", "5941733376bb7d99"},
    {"format/colour type 3 depth 4 size 1x1 filters 0", "92f9fd830c06cdff"},
    {"format/colour type 3 depth 4 size 1x1 filters 01234", "14cccd87414f0f2d"},
    {"format/colour type 3 depth 4 size 1x1 filters 1", "03579aba3bf6486c"},
    {"format/colour type 3 depth 4 size 1x1 filters 2", "442c709a91acfe41"},
    {"format/colour type 3 depth 4 size 1x1 filters 3", "438a59f5f3f0a06e"},
    {"format/colour type 3 depth 4 size 1x1 filters 4", "a4acc259e651e5f3"},
    {"format/colour type 3 depth 4 size 1x1 filters 43", "b8e9ec9b831a1680"},
    {"format/colour type 3 depth 4 size 33x17 filters 0", "2fddf86d8d330f03"},
    {"format/colour type 3 depth 4 size 33x17 filters 01234", "3e46f564a3b3d623"},
    {"format/colour type 3 depth 4 size 33x17 filters 1", "26422cadd2ecceb1"},
    {"format/colour type 3 depth 4 size 33x17 filters 2", "2d915bb3f7774ad0"},
    {"format/colour type 3 depth 4 size 33x17 filters 3", "1bf827a3096da055"},
    {"format/colour type 3 depth 4 size 33x17 filters 4", "63b144f44e991dde"},
    {"format/colour type 3 depth 4 size 33x17 filters 43", "6afe5586fb848560"},
    {"format/colour type 3 depth 4 size 7x5 filters 0", "ab95f99e5f5fe15f"},
    {"format/colour type 3 depth 4 size 7x5 filters 01234", "d1c2353d17cf5606"},
    {"format/colour type 3 depth 4 size 7x5 filters 1", "ef6c5d0a0819115e"},
    {"format/colour type 3 depth 4 size 7x5 filters 2", "c93fe87f000ab57c"},
    {"format/colour type 3 depth 4 size 7x5 filters 3", "a18f3a1f3973c85e"},
    {"format/colour type 3 depth 4 size 7x5 filters 4", "6e0edf3ff9cb5268"},
    {"format/colour type 3 depth 4 size 7x5 filters 43", "8f3827e95f20f2be"},
    {"format/colour type 3 depth 8 size 130x3 filters 0", "6874420e4d97df2a"},
    {"format/colour type 3 depth 8 size 130x3 filters 01234", "547f5645457e0212"},
    {"format/colour type 3 depth 8 size 130x3 filters 1", "843821dadd62a33f"},
    {"format/colour type 3 depth 8 size 130x3 filters 2", "57663b44d09e027b"},
    {"format/colour type 3 depth 8 size 130x3 filters 3", "81bc946f7f4c5720"},
    {"format/colour type 3 depth 8 size 130x3 filters 4", "61823922cfabdc99"},
    {"format/colour type 3 depth 8 size 130x3 filters 43", "369a93d77401e0d7"},
    {"format/colour type 3 depth 8 size 1x1 filters 0", "ed79287b90e5f5b1"},
    {"format/colour type 3 depth 8 size 1x1 filters 01234", "d10c236f23169cee"},
    {"format/colour type 3 depth 8 size 1x1 filters 1", "673fc86cb21b77bf"},
    {"format/colour type 3 depth 8 size 1x1 filters 2", "b3454125f0747abe"},
    {"format/colour type 3 depth 8 size 1x1 filters 3", "49dd34f876da56da"},
    {"format/colour type 3 depth 8 size 1x1 filters 4", "ea1bf924c1ff077b"},
    {"format/colour type 3 depth 8 size 1x1 filters 43", "72d49f82aca8115e"},
    {"format/colour type 3 depth 8 size 33x17 filters 0", "81a9c82f431790f3"},
    {"format/colour type 3 depth 8 size 33x17 filters 01234", "4c556617e1c5ee71"},
    {"format/colour type 3 depth 8 size 33x17 filters 1", "9bbcc567c83f15e3"},
    {"format/colour type 3 depth 8 size 33x17 filters 2", "263b6822441e65e1"},
    {"format/colour type 3 depth 8 size 33x17 filters 3", "a3cdcb8263383b1f"},
    {"format/colour type 3 depth 8 size 33x17 filters 4", "cd403458bc25a874"},
    {"format/colour type 3 depth 8 size 33x17 filters 43", "c8893e729014b263"},
    {"format/colour type 3 depth 8 size 7x5 filters 0", "cacf690fc912ed45"},
    {"format/colour type 3 depth 8 size 7x5 filters 01234", "f9cfab615861d126"},
    {"format/colour type 3 depth 8 size 7x5 filters 1", "6c748816ec0ea345"},
    {"format/colour type 3 depth 8 size 7x5 filters 2", "b0019b59acaac7c4"},
    {"format/colour type 3 depth 8 size 7x5 filters 3", "835c402c34170527"},
    {"format/colour type 3 depth 8 size 7x5 filters 4", "07840f5723a9bb9c"},
    {"format/colour type 3 depth 8 size 7x5 filters 43", "ea86abd43e7bb549"},
    {"format/colour type 4 depth 8 size 130x3 filters 0", "ea41771b99c8cbcd"},
    {"format/colour type 4 depth 8 size 130x3 filters 01234", "560a505711e1d8a2"},
    {"format/colour type 4 depth 8 size 130x3 filters 1", "8fad4401d510a5db"},
    {"format/colour type 4 depth 8 size 130x3 filters 2", "3a2e1820c7d5ea29"},
    {"format/colour type 4 depth 8 size 130x3 filters 3", "e9d45eb8dbed4558"},
    {"format/colour type 4 depth 8 size 130x3 filters 4", "c44c4660e3855b7b"},
    {"format/colour type 4 depth 8 size 130x3 filters 43", "688dc54591373536"},
    {"format/colour type 4 depth 8 size 1x1 filters 0", "5e720f19803bfa53"},
    {"format/colour type 4 depth 8 size 1x1 filters 01234", "321e7219cd455293"},
    {"format/colour type 4 depth 8 size 1x1 filters 1", "d67613be1a83587e"},
    {"format/colour type 4 depth 8 size 1x1 filters 2", "9fe1b19ea1583e91"},
    {"format/colour type 4 depth 8 size 1x1 filters 3", "07ce2d23cb3e235b"},
    {"format/colour type 4 depth 8 size 1x1 filters 4", "f34684fcbd3b5e90"},
    {"format/colour type 4 depth 8 size 1x1 filters 43", "78283b8389fb549d"},
    {"format/colour type 4 depth 8 size 33x17 filters 0", "53349385da7e359b"},
    {"format/colour type 4 depth 8 size 33x17 filters 01234", "1f8ee8aab7bcf380"},
    {"format/colour type 4 depth 8 size 33x17 filters 1", "23d4452fada7f132"},
    {"format/colour type 4 depth 8 size 33x17 filters 2", "1052a3c2aed4bf47"},
    {"format/colour type 4 depth 8 size 33x17 filters 3", "ee8b7da7e3a8f837"},
    {"format/colour type 4 depth 8 size 33x17 filters 4", "57a91f3bb4b7f27d"},
    {"format/colour type 4 depth 8 size 33x17 filters 43", "bc1cd7f8be82b11d"},
    {"format/colour type 4 depth 8 size 7x5 filters 0", "0d2f6cd548b9c7a7"},
    {"format/colour type 4 depth 8 size 7x5 filters 01234", "27d3cca3a8adab4c"},
    {"format/colour type 4 depth 8 size 7x5 filters 1", "a39a0c9786bdc89d"},
    {"format/colour type 4 depth 8 size 7x5 filters 2", "d8a340d037dbf456"},
    {"format/colour type 4 depth 8 size 7x5 filters 3", "3a79b33e1fb838c0"},
    {"format/colour type 4 depth 8 size 7x5 filters 4", "ea9d09e7d4ada319"},
    {"format/colour type 4 depth 8 size 7x5 filters 43", "ad1a2a8b5117ae22"},
    {"format/colour type 6 depth 8 size 130x3 filters 0", "272b88a7fc7e0f7e"},
    {"format/colour type 6 depth 8 size 130x3 filters 01234", "4933b82a5dbb3777"},
    {"format/colour type 6 depth 8 size 130x3 filters 1", "6636c763a67addf0"},
    {"format/colour type 6 depth 8 size 130x3 filters 2", "1739e6ec42f64cfb"},
    {"format/colour type 6 depth 8 size 130x3 filters 3", "25227e238057519b"},
    {"format/colour type 6 depth 8 size 130x3 filters 4", "e8f4e9851ebfd458"},
    {"format/colour type 6 depth 8 size 130x3 filters 43", "457d94b46de59ca7"},
    {"format/colour type 6 depth 8 size 1x1 filters 0", "0d7536c62189dd10"},
    {"format/colour type 6 depth 8 size 1x1 filters 01234", "0d2e27136f354040"},
    {"format/colour type 6 depth 8 size 1x1 filters 1", "66cfc2fadcfc8228"},
    {"format/colour type 6 depth 8 size 1x1 filters 2", "f3897be5c4a8b8bc"},
    {"format/colour type 6 depth 8 size 1x1 filters 3", "e6ebb78f6ef0502e"},
    {"format/colour type 6 depth 8 size 1x1 filters 4", "f8f6767853f67b0d"},
    {"format/colour type 6 depth 8 size 1x1 filters 43", "b570eb0c83e3d1dd"},
    {"format/colour type 6 depth 8 size 33x17 filters 0", "410956aa33a5c237"},
    {"format/colour type 6 depth 8 size 33x17 filters 01234", "ed7ce12b186006d3"},
    {"format/colour type 6 depth 8 size 33x17 filters 1", "b4b791e612dc6892"},
    {"format/colour type 6 depth 8 size 33x17 filters 2", "e77ee4d670e6cabb"},
    {"format/colour type 6 depth 8 size 33x17 filters 3", "153f93c3e8293f96"},
    {"format/colour type 6 depth 8 size 33x17 filters 4", "e892f5785d21064e"},
    {"format/colour type 6 depth 8 size 33x17 filters 43", "8a71c448b1bb8b0c"},
    {"format/colour type 6 depth 8 size 7x5 filters 0", "cf2da4dcb8321294"},
    {"format/colour type 6 depth 8 size 7x5 filters 01234", "c238b9ebf5738552"},
    {"format/colour type 6 depth 8 size 7x5 filters 1", "616abafc7e0ccc1f"},
    {"format/colour type 6 depth 8 size 7x5 filters 2", "78e4ce4ae7bd4d7c"},
    {"format/colour type 6 depth 8 size 7x5 filters 3", "1df7a28dfede3722"},
    {"format/colour type 6 depth 8 size 7x5 filters 4", "8bb7c63069965a35"},
    {"format/colour type 6 depth 8 size 7x5 filters 43", "6f3cef30b765cfdf"},
    {"pixels/AncillaryChunksSkipped", "4992c8aee7dfc77f"},
    {"pixels/CrcsNotVerified", "acdee0b8b138bfd0"},
    {"pixels/Grey1Bit", "1431a53b48a02178"},
    {"pixels/Grey2Bit", "c34f80f45c9282f5"},
    {"pixels/Grey4Bit", "e4af58c2026bce28"},
    {"pixels/GreyAlpha", "f54d21ea4aadb973"},
    {"pixels/GreyHasAlphaZero", "b1f98b691a111676"},
    {"pixels/GreyTransparencyIgnored", "c66b7a194698afaa"},
    {"pixels/NoEndChunk", "d528cc28d096fb75"},
    {"pixels/Palette2Bit", "3c3681924dbf461f"},
    {"pixels/PaletteIndexPastEntries", "7da8ad01a92053ac"},
    {"pixels/PaletteWithShortTransparency", "885d025dcff0406b"},
    {"pixels/TruecolourAlpha", "f6ecab41338fd26f"},
    {"pixels/TruecolourRowsBottomUp", "acdee0b8b138bfd0"},
    {"pixels/TruecolourTransparencyIgnored", "5670fd87eb03a0a9"},
    {"pixels/UnknownFilterKeepsBytes", "e8e7122f4d70a73f"},
    {"surplus/an extra megabyte", "0eacb552f27cf2c0"},
    {"surplus/an extra megabyte of zeros, one match across the last row's end", "0eacb552f27cf2c0"},
    {"surplus/an extra megabyte, stored in 4 KiB chunks", "0eacb552f27cf2c0"},
    {"surplus/three extra rows", "0eacb552f27cf2c0"},
    {"surplus/three extra rows, fixed codes in 5-byte chunks", "0eacb552f27cf2c0"},
    {"surplus/three extra rows, stored", "0eacb552f27cf2c0"},
    {"zlib/level 0 strategy 0 split 0", "e8fde2f15dd4e8df"},
    {"zlib/level 0 strategy 0 split 1", "e8fde2f15dd4e8df"},
    {"zlib/level 0 strategy 0 split 3", "e8fde2f15dd4e8df"},
    {"zlib/level 1 strategy 2 split 7", "e8fde2f15dd4e8df"},
    {"zlib/level 6 strategy 4 split 1", "e8fde2f15dd4e8df"},
    {"zlib/level 6 strategy 4 split 2", "e8fde2f15dd4e8df"},
    {"zlib/level 9 strategy 0 split 1", "e8fde2f15dd4e8df"},
    {"zlib/level 9 strategy 0 split 5", "e8fde2f15dd4e8df"},
    {"zlib/level 9 strategy 0 split 64", "e8fde2f15dd4e8df"},
};

// Four groups of files go into one table, kept apart by the prefixes "pixels/", "format/", "zlib/"
// and "surplus/". The inputs are built in memory on every run, so a row can also change because a
// generator or the zlib that compresses the data changed what it writes, as long as that reaches
// the decoded pixels.
TEST(PngOutputHashes, GeneratedTestFiles) {
  // Assigning through operator[] lets a later file replace an earlier one of the same name without
  // a word. Names must therefore be unique within a group, or one of the files is decoded but
  // never compared.
  HashTable computed;
  // Only the spec of each case is used; the expected pixels it carries play no part in this test.
  // Different files may well share a hash: "CrcsNotVerified" and "TruecolourRowsBottomUp" are both
  // recorded as acdee0b8b138bfd0, which says that they decode to the same record.
  for (const PixelCase& c : pixelCases()) computed[std::string("pixels/") + c.name] = decodeHash(makePng(c.spec));
  // The table has 308 rows for this group: 11 combinations of colour type and depth, 4 sizes and 7
  // filter sets. The filters are part of the name because the rows here do not all decode alike:
  // for most formats another filter set gives another hash.
  for (const NamedFile& f : formatMatrixFiles()) computed["format/" + f.name] = decodeHash(f.file);
  // One spec is built once and then altered in place for each variant, so the picture itself is
  // the same throughout and only its compression and splitting differ.
  PngSpec spec = zlibVariantsPicture();
  // The three fields are set anew on each pass, so nothing of the previous variant stays behind. A
  // fourth property added to ZlibVariant would have to be copied here too, otherwise the variants
  // would differ in name only.
  for (const ZlibVariant& v : kZlibVariants) {
    spec.level = v.level;
    spec.strategy = v.strategy;
    // With a split of 1 each image data chunk holds a single byte of the zlib stream, so every
    // code longer than that straddles a chunk border. A split of 0 keeps the stream in one chunk.
    spec.idatSize = v.split;
    // The nine zlib rows are all recorded as e8fde2f15dd4e8df, because the same picture must come
    // out whatever the block type and the splitting. If only some of them change, the cause lies
    // in how the stream is read and not in the filters or the pixel conversion.
    computed["zlib/" + variantName(v)] = decodeHash(makePng(spec));
  }
  // The six surplus rows also share one hash, 0eacb552f27cf2c0: the bytes beyond the last row must
  // neither reach the pixels nor cause a refusal.
  for (const NamedFile& f : surplusFiles()) computed["surplus/" + f.name] = decodeHash(f.file);
  // The comparison is made once, after all four groups are in. Called group by group with the same
  // table, it would report the rows of the other three as not decoded.
  compareTables("generated test files", kFixtureHashes, computed);
}

// PngSuite, by file name.
const HashTable kSuiteHashes = {
    {"PngSuite.png", "1f135f3ec6af93b7"},
    {"basi0g01.png", "refused"},
    {"basi0g02.png", "refused"},
    {"basi0g04.png", "refused"},
    {"basi0g08.png", "refused"},
    {"basi0g16.png", "refused"},
    {"basi2c08.png", "refused"},
    {"basi2c16.png", "refused"},
    {"basi3p01.png", "refused"},
    {"basi3p02.png", "refused"},
    {"basi3p04.png", "refused"},
    {"basi3p08.png", "refused"},
    {"basi4a08.png", "refused"},
    {"basi4a16.png", "refused"},
    {"basi6a08.png", "refused"},
    {"basi6a16.png", "refused"},
    {"basn0g01.png", "4bf19d38ccaa89b6"},
    {"basn0g02.png", "0e93d2d0769e13f8"},
    {"basn0g04.png", "77feb1672204f10c"},
    {"basn0g08.png", "e3e0aae31ef5c77c"},
    {"basn0g16.png", "refused"},
    {"basn2c08.png", "a0ac9d118e61053f"},
    {"basn2c16.png", "refused"},
    {"basn3p01.png", "23ded6d723f9b90d"},
    {"basn3p02.png", "1ad1a91e3fcc7334"},
    {"basn3p04.png", "2ee09f8f0c9ca5c1"},
    {"basn3p08.png", "ecceda163cb93b18"},
    {"basn4a08.png", "484ffbf73ba13a40"},
    {"basn4a16.png", "refused"},
    {"basn6a08.png", "2ec281dab8f33f57"},
    {"basn6a16.png", "refused"},
    {"bgai4a08.png", "refused"},
    {"bgai4a16.png", "refused"},
    {"bgan6a08.png", "2ec281dab8f33f57"},
    {"bgan6a16.png", "refused"},
    {"bgbn4a08.png", "484ffbf73ba13a40"},
    {"bggn4a16.png", "refused"},
    {"bgwn6a08.png", "2ec281dab8f33f57"},
    {"bgyn6a16.png", "refused"},
    {"ccwn2c08.png", "6b37d8549aa9586e"},
    {"ccwn3p08.png", "44e7847ea42c9485"},
    {"cdfn2c08.png", "f37f84c2be2edad5"},
    {"cdhn2c08.png", "130710c9fafbf623"},
    {"cdsn2c08.png", "3adeca00fd879ae5"},
    {"cdun2c08.png", "6820d5b6b93d7050"},
    {"ch1n3p04.png", "2ee09f8f0c9ca5c1"},
    {"ch2n3p08.png", "ecceda163cb93b18"},
    {"cm0n0g04.png", "f4a1d64719cbea8a"},
    {"cm7n0g04.png", "f4a1d64719cbea8a"},
    {"cm9n0g04.png", "f4a1d64719cbea8a"},
    {"cs3n2c16.png", "refused"},
    {"cs3n3p08.png", "17f051519909e55d"},
    {"cs5n2c08.png", "ebcc92658db7a9f1"},
    {"cs5n3p08.png", "7102154bc76899ee"},
    {"cs8n2c08.png", "d07abf3a008e3a04"},
    {"cs8n3p08.png", "5d73c5dacdea6009"},
    {"ct0n0g04.png", "f4a1d64719cbea8a"},
    {"ct1n0g04.png", "f4a1d64719cbea8a"},
    {"cten0g04.png", "95dfe31f97fd7dd7"},
    {"ctfn0g04.png", "f33f7968b8c88eb5"},
    {"ctgn0g04.png", "ae1ff1636b8d7127"},
    {"cthn0g04.png", "07fd4fc3e482f057"},
    {"ctjn0g04.png", "96153c8902526999"},
    {"ctzn0g04.png", "f4a1d64719cbea8a"},
    {"f00n0g08.png", "f7a320e271b67910"},
    {"f00n2c08.png", "5a43ebfdd1845c66"},
    {"f01n0g08.png", "97b5811ef71ba059"},
    {"f01n2c08.png", "52ca790a0db62115"},
    {"f02n0g08.png", "c57a2afb99e704f9"},
    {"f02n2c08.png", "8a68ccfb67fa7814"},
    {"f03n0g08.png", "8072bb02e3d9d4b1"},
    {"f03n2c08.png", "5b8fd3e43c4e5e65"},
    {"f04n0g08.png", "465260d8e2972727"},
    {"f04n2c08.png", "b1d73e3edbf8a7db"},
    {"f99n0g04.png", "237214bfb5310fca"},
    {"g03n0g16.png", "refused"},
    {"g03n2c08.png", "b64c011fd18fb2ab"},
    {"g03n3p04.png", "697481c3d1d153f4"},
    {"g04n0g16.png", "refused"},
    {"g04n2c08.png", "436c820987e0c31b"},
    {"g04n3p04.png", "bb17cbc3d17843b5"},
    {"g05n0g16.png", "refused"},
    {"g05n2c08.png", "d8060dc6eccf9473"},
    {"g05n3p04.png", "ba260c4eebf0e903"},
    {"g07n0g16.png", "refused"},
    {"g07n2c08.png", "457c1cf442228aa3"},
    {"g07n3p04.png", "7a93a8ee4716704a"},
    {"g10n0g16.png", "refused"},
    {"g10n2c08.png", "5e6dab70aeacff66"},
    {"g10n3p04.png", "4b3d300516a92f7b"},
    {"g25n0g16.png", "refused"},
    {"g25n2c08.png", "6f5df25f3cd77de7"},
    {"g25n3p04.png", "f1e4194859268caf"},
    {"oi1n0g16.png", "refused"},
    {"oi1n2c16.png", "refused"},
    {"oi2n0g16.png", "refused"},
    {"oi2n2c16.png", "refused"},
    {"oi4n0g16.png", "refused"},
    {"oi4n2c16.png", "refused"},
    {"oi9n0g16.png", "refused"},
    {"oi9n2c16.png", "refused"},
    {"pp0n2c16.png", "refused"},
    {"pp0n6a08.png", "bd97cf4ad202405e"},
    {"ps1n0g08.png", "e3e0aae31ef5c77c"},
    {"ps1n2c16.png", "refused"},
    {"ps2n0g08.png", "e3e0aae31ef5c77c"},
    {"ps2n2c16.png", "refused"},
    {"s01i3p01.png", "refused"},
    {"s01n3p01.png", "d83aaa269c8413d9"},
    {"s02i3p01.png", "refused"},
    {"s02n3p01.png", "fbfc2d7d82cb88ed"},
    {"s03i3p01.png", "refused"},
    {"s03n3p01.png", "652f6a34f18930e4"},
    {"s04i3p01.png", "refused"},
    {"s04n3p01.png", "ea4db81a4c1f6c89"},
    {"s05i3p02.png", "refused"},
    {"s05n3p02.png", "4cc8c0cfb34bb795"},
    {"s06i3p02.png", "refused"},
    {"s06n3p02.png", "65cd623493148e80"},
    {"s07i3p02.png", "refused"},
    {"s07n3p02.png", "d7adfe2ef5554bae"},
    {"s08i3p02.png", "refused"},
    {"s08n3p02.png", "b98fab7b6a18ef0d"},
    {"s09i3p02.png", "refused"},
    {"s09n3p02.png", "340891617873e7fb"},
    {"s32i3p04.png", "refused"},
    {"s32n3p04.png", "0c2a8bad86496eb4"},
    {"s33i3p04.png", "refused"},
    {"s33n3p04.png", "e5b0b36a51f4c8c7"},
    {"s34i3p04.png", "refused"},
    {"s34n3p04.png", "ad924e316a2c4e6d"},
    {"s35i3p04.png", "refused"},
    {"s35n3p04.png", "4b2c6aace087de0a"},
    {"s36i3p04.png", "refused"},
    {"s36n3p04.png", "c318bbac08608926"},
    {"s37i3p04.png", "refused"},
    {"s37n3p04.png", "1e8187c84f566191"},
    {"s38i3p04.png", "refused"},
    {"s38n3p04.png", "0f996e7fd471ae07"},
    {"s39i3p04.png", "refused"},
    {"s39n3p04.png", "70897ad9f118eac3"},
    {"s40i3p04.png", "refused"},
    {"s40n3p04.png", "ddc258a74486781a"},
    {"tbbn0g04.png", "377fab699692557d"},
    {"tbbn2c16.png", "refused"},
    {"tbbn3p08.png", "249de8fad0c10127"},
    {"tbgn2c16.png", "refused"},
    {"tbgn3p08.png", "249de8fad0c10127"},
    {"tbrn2c08.png", "b9bb220f0027c199"},
    {"tbwn0g16.png", "refused"},
    {"tbwn3p08.png", "249de8fad0c10127"},
    {"tbyn3p08.png", "249de8fad0c10127"},
    {"tm3n3p02.png", "7967d0d954ebaf92"},
    {"tp0n0g08.png", "898fb7de6fbc949d"},
    {"tp0n2c08.png", "57de9ad405354ac1"},
    {"tp0n3p08.png", "619375c60267c71b"},
    {"tp1n3p08.png", "249de8fad0c10127"},
    {"xc1n0g08.png", "refused"},
    {"xc9n2c08.png", "refused"},
    {"xcrn0g04.png", "refused"},
    {"xcsn0g01.png", "4bf19d38ccaa89b6"},
    {"xd0n2c08.png", "refused"},
    {"xd3n2c08.png", "refused"},
    {"xd9n2c08.png", "refused"},
    {"xdtn0g01.png", "refused"},
    {"xhdn0g08.png", "e3e0aae31ef5c77c"},
    {"xlfn0g04.png", "refused"},
    {"xs1n0g01.png", "refused"},
    {"xs2n0g01.png", "refused"},
    {"xs4n0g01.png", "refused"},
    {"xs7n0g01.png", "refused"},
    {"z00n2c08.png", "ce4926e2ab5be3c3"},
    {"z03n2c08.png", "ce4926e2ab5be3c3"},
    {"z06n2c08.png", "ce4926e2ab5be3c3"},
    {"z09n2c08.png", "ce4926e2ab5be3c3"},
};

// The files come from outside and are not built by the tests, so the key is the bare file name.
// Many rows are "refused", such as basi0g01.png and basn0g16.png, and hold the decoder to those
// refusals. Others repeat a hash: z00n2c08.png, z03n2c08.png, z06n2c08.png and z09n2c08.png are
// all recorded as ce4926e2ab5be3c3.
TEST(PngOutputHashes, PngSuite) {
  // The suite is looked for in a folder beside the source tree, not inside it, so a checkout of
  // the sources alone does not have it. The case of a missing folder is dealt with below.
  const fs::path suite = fs::path(QV_SOURCE_DIR) / ".." / "shared" / "testdata" / "pngsuite";
  // Passing an error_code selects the overloads that report a failure through it instead of
  // throwing, so a missing folder does not end the test with an exception.
  std::error_code error;
  // is_directory gives false both for a missing path and for one that cannot be examined.
  // GTEST_SKIP returns from the test, so the comparison is not reached and a machine without the
  // suite sees a skip and not a failure for every recorded file.
  if (!fs::is_directory(suite, error)) GTEST_SKIP() << "PngSuite not found at " << suite;
  // Once the folder exists the whole suite is expected: a file missing from it is reported by the
  // second loop of compareTables, and an additional .png file by the first.
  HashTable computed;
  // The order in which a directory is walked is unspecified, which does no harm since the map
  // sorts by name. The extension test is exact, so a file ending in .PNG is passed over. If the
  // folder cannot be opened, the iterator is at its end at once and the comparison reports each
  // recorded row.
  for (const auto& entry : fs::directory_iterator(suite, error))
    if (entry.path().extension() == ".png")
      computed[entry.path().filename().string()] = decodeHash(readFileBytes(entry.path().string()));
  compareTables("PngSuite", kSuiteHashes, computed);
}

// Textures of every PNG kind the demo's content uses (truecolour, palette
// with transparency, grey; a picture, a strip of text, a frame, a flat
// black), kept as they were when the decoder's output was first pinned, so
// that a change of the demo's art leaves this table alone: the hash of the
// file, then of its decode. The content itself is checked against libpng in
// tests/content.
const HashTable kTextureHashes = {
    {"beton.png", "c4b90a1035a815f4 0447593cd3d8de0a"},
    {"black.png", "0e957f880672d8db feae8fac41d3dc02"},
    {"greet.png", "48a6cafe02b4b991 a03bbaf7b79ece15"},
    {"kafle.png", "1cc03f08f56ff490 b685e5e123d48f61"},
    {"ramka.png", "776ab6a8d1d03ade 97122fb6592ed5cb"},
    {"szklo.png", "15b0a8f17bda9f05 53f4fa455a9a612e"},
};

TEST(PngOutputHashes, KeptTextures) {
  // This folder lies inside the source tree, so unlike the PngSuite test this one does not skip
  // when it is absent: the check after the loop makes that a failure.
  const fs::path folder = fs::path(QV_SOURCE_DIR) / "tests" / "png" / "fixtures" / "textures";
  HashTable computed;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    // Files of other kinds may lie in the folder without having to appear in the table. A .png
    // file added to it does need a row, or compareTables reports it as having no recorded hash.
    if (entry.path().extension() != ".png") continue;
    // The file is read once and both hashes are taken from these bytes, so they are certain to
    // describe the same content.
    Bytes file = readFileBytes(entry.path().string());
    // The value is two hashes with a space between them, compared as one string. When a row fails,
    // the message tells the cases apart: if the first half differs, the file on disk has changed;
    // if only the second differs, the decoder has. A file the decoder rejects would read as its
    // hash followed by "refused".
    computed[entry.path().filename().string()] =
        hex(hashBytes(file.data(), file.size(), 0)) + " " + decodeHash(file);
  }
  // An unreadable or empty folder ends the loop without a single row. The fatal check stops here
  // with the folder's path, instead of going on to list each recorded texture as not decoded.
  ASSERT_FALSE(computed.empty()) << "no PNG in " << folder;
  compareTables("textures", kTextureHashes, computed);
}

// The benchmark's pictures, png/<side>/<colour>/<level>/<filter>, and their
// image data through the inflater alone, inflate/<side>/....
const HashTable kPictureHashes = {
    {"inflate/2048/grey/6/avg", "676bdfec2c8de2fe"},
    {"inflate/2048/grey/6/default", "9be99d529911273a"},
    {"inflate/2048/grey/6/none", "2e12a09d17acd1a6"},
    {"inflate/2048/grey/6/paeth", "6ea9f7148e980cee"},
    {"inflate/2048/grey/6/sub", "2cc0924b4385d08e"},
    {"inflate/2048/grey/6/up", "ccd63e4f6cec8c14"},
    {"inflate/2048/grey/9/avg", "676bdfec2c8de2fe"},
    {"inflate/2048/grey/9/default", "9be99d529911273a"},
    {"inflate/2048/grey/9/none", "2e12a09d17acd1a6"},
    {"inflate/2048/grey/9/paeth", "6ea9f7148e980cee"},
    {"inflate/2048/grey/9/sub", "2cc0924b4385d08e"},
    {"inflate/2048/grey/9/up", "ccd63e4f6cec8c14"},
    {"inflate/2048/palette/6/avg", "b162e121279513de"},
    {"inflate/2048/palette/6/default", "5a0e98eb75383e33"},
    {"inflate/2048/palette/6/none", "5a0e98eb75383e33"},
    {"inflate/2048/palette/6/paeth", "e883e388878c0d89"},
    {"inflate/2048/palette/6/sub", "64edd55e93f572fe"},
    {"inflate/2048/palette/6/up", "b33bc44121990b61"},
    {"inflate/2048/palette/9/avg", "b162e121279513de"},
    {"inflate/2048/palette/9/default", "5a0e98eb75383e33"},
    {"inflate/2048/palette/9/none", "5a0e98eb75383e33"},
    {"inflate/2048/palette/9/paeth", "e883e388878c0d89"},
    {"inflate/2048/palette/9/sub", "64edd55e93f572fe"},
    {"inflate/2048/palette/9/up", "b33bc44121990b61"},
    {"inflate/2048/rgb/6/avg", "364391f9a165f213"},
    {"inflate/2048/rgb/6/default", "f36aeb08b4a9b422"},
    {"inflate/2048/rgb/6/none", "c43cb7edcfa31292"},
    {"inflate/2048/rgb/6/paeth", "6ac106d80f5f7dc0"},
    {"inflate/2048/rgb/6/sub", "a736551016f38c89"},
    {"inflate/2048/rgb/6/up", "580a2453609e64bb"},
    {"inflate/2048/rgb/9/avg", "364391f9a165f213"},
    {"inflate/2048/rgb/9/default", "f36aeb08b4a9b422"},
    {"inflate/2048/rgb/9/none", "c43cb7edcfa31292"},
    {"inflate/2048/rgb/9/paeth", "6ac106d80f5f7dc0"},
    {"inflate/2048/rgb/9/sub", "a736551016f38c89"},
    {"inflate/2048/rgb/9/up", "580a2453609e64bb"},
    {"inflate/2048/rgba/6/avg", "a1edb6fe57552763"},
    {"inflate/2048/rgba/6/default", "2930895da9f6b5ec"},
    {"inflate/2048/rgba/6/none", "4ad6bbd533031452"},
    {"inflate/2048/rgba/6/paeth", "7c80c00603610e2f"},
    {"inflate/2048/rgba/6/sub", "10e647726d78a7fe"},
    {"inflate/2048/rgba/6/up", "206e059d0c739ee9"},
    {"inflate/2048/rgba/9/avg", "a1edb6fe57552763"},
    {"inflate/2048/rgba/9/default", "2930895da9f6b5ec"},
    {"inflate/2048/rgba/9/none", "4ad6bbd533031452"},
    {"inflate/2048/rgba/9/paeth", "7c80c00603610e2f"},
    {"inflate/2048/rgba/9/sub", "10e647726d78a7fe"},
    {"inflate/2048/rgba/9/up", "206e059d0c739ee9"},
    {"inflate/4096/grey/6/avg", "72a70657532a83c9"},
    {"inflate/4096/grey/6/default", "d003b96555423dc4"},
    {"inflate/4096/grey/6/none", "c085847676b88799"},
    {"inflate/4096/grey/6/paeth", "6de2122c8b184bc5"},
    {"inflate/4096/grey/6/sub", "633987c61ecfea1a"},
    {"inflate/4096/grey/6/up", "38d38be735d92ca6"},
    {"inflate/4096/grey/9/avg", "72a70657532a83c9"},
    {"inflate/4096/grey/9/default", "d003b96555423dc4"},
    {"inflate/4096/grey/9/none", "c085847676b88799"},
    {"inflate/4096/grey/9/paeth", "6de2122c8b184bc5"},
    {"inflate/4096/grey/9/sub", "633987c61ecfea1a"},
    {"inflate/4096/grey/9/up", "38d38be735d92ca6"},
    {"inflate/4096/palette/6/avg", "17778246d0fda83a"},
    {"inflate/4096/palette/6/default", "1a1ca2c2bc0e804e"},
    {"inflate/4096/palette/6/none", "1a1ca2c2bc0e804e"},
    {"inflate/4096/palette/6/paeth", "5e5404e2a8995418"},
    {"inflate/4096/palette/6/sub", "60718fd5b054158e"},
    {"inflate/4096/palette/6/up", "8dc7d02122a47b32"},
    {"inflate/4096/palette/9/avg", "17778246d0fda83a"},
    {"inflate/4096/palette/9/default", "1a1ca2c2bc0e804e"},
    {"inflate/4096/palette/9/none", "1a1ca2c2bc0e804e"},
    {"inflate/4096/palette/9/paeth", "5e5404e2a8995418"},
    {"inflate/4096/palette/9/sub", "60718fd5b054158e"},
    {"inflate/4096/palette/9/up", "8dc7d02122a47b32"},
    {"inflate/4096/rgb/6/avg", "a6c34f495dd37dde"},
    {"inflate/4096/rgb/6/default", "bd288a448a603730"},
    {"inflate/4096/rgb/6/none", "4658f63c666e348e"},
    {"inflate/4096/rgb/6/paeth", "2878f4781b15192c"},
    {"inflate/4096/rgb/6/sub", "fd57119e28326794"},
    {"inflate/4096/rgb/6/up", "69728426bf8fd8e2"},
    {"inflate/4096/rgb/9/avg", "a6c34f495dd37dde"},
    {"inflate/4096/rgb/9/default", "bd288a448a603730"},
    {"inflate/4096/rgb/9/none", "4658f63c666e348e"},
    {"inflate/4096/rgb/9/paeth", "2878f4781b15192c"},
    {"inflate/4096/rgb/9/sub", "fd57119e28326794"},
    {"inflate/4096/rgb/9/up", "69728426bf8fd8e2"},
    {"inflate/4096/rgba/6/avg", "650ed7c49fecc766"},
    {"inflate/4096/rgba/6/default", "0ac39cb73fe30ea1"},
    {"inflate/4096/rgba/6/none", "0f7dc73e3f3f8fbe"},
    {"inflate/4096/rgba/6/paeth", "dc477b18492390e2"},
    {"inflate/4096/rgba/6/sub", "f641e78bd9c17f59"},
    {"inflate/4096/rgba/6/up", "a2145fa7cd37dfc4"},
    {"inflate/4096/rgba/9/avg", "650ed7c49fecc766"},
    {"inflate/4096/rgba/9/default", "0ac39cb73fe30ea1"},
    {"inflate/4096/rgba/9/none", "0f7dc73e3f3f8fbe"},
    {"inflate/4096/rgba/9/paeth", "dc477b18492390e2"},
    {"inflate/4096/rgba/9/sub", "f641e78bd9c17f59"},
    {"inflate/4096/rgba/9/up", "a2145fa7cd37dfc4"},
    {"png/2048/grey/6/avg", "8c03286bed2e8da6"},
    {"png/2048/grey/6/default", "8c03286bed2e8da6"},
    {"png/2048/grey/6/none", "8c03286bed2e8da6"},
    {"png/2048/grey/6/paeth", "8c03286bed2e8da6"},
    {"png/2048/grey/6/sub", "8c03286bed2e8da6"},
    {"png/2048/grey/6/up", "8c03286bed2e8da6"},
    {"png/2048/grey/9/avg", "8c03286bed2e8da6"},
    {"png/2048/grey/9/default", "8c03286bed2e8da6"},
    {"png/2048/grey/9/none", "8c03286bed2e8da6"},
    {"png/2048/grey/9/paeth", "8c03286bed2e8da6"},
    {"png/2048/grey/9/sub", "8c03286bed2e8da6"},
    {"png/2048/grey/9/up", "8c03286bed2e8da6"},
    {"png/2048/palette/6/avg", "e9e933bacab11e8c"},
    {"png/2048/palette/6/default", "e9e933bacab11e8c"},
    {"png/2048/palette/6/none", "e9e933bacab11e8c"},
    {"png/2048/palette/6/paeth", "e9e933bacab11e8c"},
    {"png/2048/palette/6/sub", "e9e933bacab11e8c"},
    {"png/2048/palette/6/up", "e9e933bacab11e8c"},
    {"png/2048/palette/9/avg", "e9e933bacab11e8c"},
    {"png/2048/palette/9/default", "e9e933bacab11e8c"},
    {"png/2048/palette/9/none", "e9e933bacab11e8c"},
    {"png/2048/palette/9/paeth", "e9e933bacab11e8c"},
    {"png/2048/palette/9/sub", "e9e933bacab11e8c"},
    {"png/2048/palette/9/up", "e9e933bacab11e8c"},
    {"png/2048/rgb/6/avg", "64db2820f85d5a79"},
    {"png/2048/rgb/6/default", "64db2820f85d5a79"},
    {"png/2048/rgb/6/none", "64db2820f85d5a79"},
    {"png/2048/rgb/6/paeth", "64db2820f85d5a79"},
    {"png/2048/rgb/6/sub", "64db2820f85d5a79"},
    {"png/2048/rgb/6/up", "64db2820f85d5a79"},
    {"png/2048/rgb/9/avg", "64db2820f85d5a79"},
    {"png/2048/rgb/9/default", "64db2820f85d5a79"},
    {"png/2048/rgb/9/none", "64db2820f85d5a79"},
    {"png/2048/rgb/9/paeth", "64db2820f85d5a79"},
    {"png/2048/rgb/9/sub", "64db2820f85d5a79"},
    {"png/2048/rgb/9/up", "64db2820f85d5a79"},
    {"png/2048/rgba/6/avg", "f17849a741ee8dfe"},
    {"png/2048/rgba/6/default", "f17849a741ee8dfe"},
    {"png/2048/rgba/6/none", "f17849a741ee8dfe"},
    {"png/2048/rgba/6/paeth", "f17849a741ee8dfe"},
    {"png/2048/rgba/6/sub", "f17849a741ee8dfe"},
    {"png/2048/rgba/6/up", "f17849a741ee8dfe"},
    {"png/2048/rgba/9/avg", "f17849a741ee8dfe"},
    {"png/2048/rgba/9/default", "f17849a741ee8dfe"},
    {"png/2048/rgba/9/none", "f17849a741ee8dfe"},
    {"png/2048/rgba/9/paeth", "f17849a741ee8dfe"},
    {"png/2048/rgba/9/sub", "f17849a741ee8dfe"},
    {"png/2048/rgba/9/up", "f17849a741ee8dfe"},
    {"png/4096/grey/6/avg", "d6067334c6169adb"},
    {"png/4096/grey/6/default", "d6067334c6169adb"},
    {"png/4096/grey/6/none", "d6067334c6169adb"},
    {"png/4096/grey/6/paeth", "d6067334c6169adb"},
    {"png/4096/grey/6/sub", "d6067334c6169adb"},
    {"png/4096/grey/6/up", "d6067334c6169adb"},
    {"png/4096/grey/9/avg", "d6067334c6169adb"},
    {"png/4096/grey/9/default", "d6067334c6169adb"},
    {"png/4096/grey/9/none", "d6067334c6169adb"},
    {"png/4096/grey/9/paeth", "d6067334c6169adb"},
    {"png/4096/grey/9/sub", "d6067334c6169adb"},
    {"png/4096/grey/9/up", "d6067334c6169adb"},
    {"png/4096/palette/6/avg", "8749530d4bd4dd2e"},
    {"png/4096/palette/6/default", "8749530d4bd4dd2e"},
    {"png/4096/palette/6/none", "8749530d4bd4dd2e"},
    {"png/4096/palette/6/paeth", "8749530d4bd4dd2e"},
    {"png/4096/palette/6/sub", "8749530d4bd4dd2e"},
    {"png/4096/palette/6/up", "8749530d4bd4dd2e"},
    {"png/4096/palette/9/avg", "8749530d4bd4dd2e"},
    {"png/4096/palette/9/default", "8749530d4bd4dd2e"},
    {"png/4096/palette/9/none", "8749530d4bd4dd2e"},
    {"png/4096/palette/9/paeth", "8749530d4bd4dd2e"},
    {"png/4096/palette/9/sub", "8749530d4bd4dd2e"},
    {"png/4096/palette/9/up", "8749530d4bd4dd2e"},
    {"png/4096/rgb/6/avg", "da267e68b6a282f0"},
    {"png/4096/rgb/6/default", "da267e68b6a282f0"},
    {"png/4096/rgb/6/none", "da267e68b6a282f0"},
    {"png/4096/rgb/6/paeth", "da267e68b6a282f0"},
    {"png/4096/rgb/6/sub", "da267e68b6a282f0"},
    {"png/4096/rgb/6/up", "da267e68b6a282f0"},
    {"png/4096/rgb/9/avg", "da267e68b6a282f0"},
    {"png/4096/rgb/9/default", "da267e68b6a282f0"},
    {"png/4096/rgb/9/none", "da267e68b6a282f0"},
    {"png/4096/rgb/9/paeth", "da267e68b6a282f0"},
    {"png/4096/rgb/9/sub", "da267e68b6a282f0"},
    {"png/4096/rgb/9/up", "da267e68b6a282f0"},
    {"png/4096/rgba/6/avg", "3318b88217760639"},
    {"png/4096/rgba/6/default", "3318b88217760639"},
    {"png/4096/rgba/6/none", "3318b88217760639"},
    {"png/4096/rgba/6/paeth", "3318b88217760639"},
    {"png/4096/rgba/6/sub", "3318b88217760639"},
    {"png/4096/rgba/6/up", "3318b88217760639"},
    {"png/4096/rgba/9/avg", "3318b88217760639"},
    {"png/4096/rgba/9/default", "3318b88217760639"},
    {"png/4096/rgba/9/none", "3318b88217760639"},
    {"png/4096/rgba/9/paeth", "3318b88217760639"},
    {"png/4096/rgba/9/sub", "3318b88217760639"},
    {"png/4096/rgba/9/up", "3318b88217760639"},
};

// One parameter of the picture test. Together with a filter it names a benchmark file, and by
// itself it selects the 12 rows of kPictureHashes that one test compares: 6 filters, each with a
// "png/" and an "inflate/" row.
struct PictureSet {
  // Width and height alike, since the pictures are square: the raw size below uses it for the row
  // length and for the number of rows.
  std::uint32_t side;
  // Used for the file, for the name in the keys and, through channels(), for the bytes per pixel
  // in the raw size.
  pngpictures::Colour colour;
  // The compression level of the file. The records show no effect on what comes out: a picture's
  // rows for level 6 and level 9 carry the same hashes, both under "png/" and under "inflate/".
  int level;
};

// The class adds nothing of its own; it ties the parameter type to the test, so that GetParam
// yields a PictureSet and the instantiation at the end has a suite to attach to.
class PngOutputHashesOfPictures : public testing::TestWithParam<PictureSet> {};

// Each run handles one combination of side, colour and level and goes through the filters inside.
// The combinations thus appear as separate tests that can be selected and run on their own, while
// the files of one picture are still compared together.
TEST_P(PngOutputHashesOfPictures, DecodeAndInflate) {
  using namespace pngpictures;
  PictureSet set = GetParam();
  // The benchmark keeps its files in the same folder. QV_PICTURE_FOLDER may
  // name another, so that builds share the files (making them takes minutes,
  // more so under sanitizers).
  const char* folder = std::getenv("QV_PICTURE_FOLDER");
  // An empty variable counts as unset, so the build folder is used then as well; the null test
  // must come first because getenv returns null for an unset variable. The && binds tighter than
  // the ?:, and both results are brought to std::string, so a plain const char* is allowed as one
  // of them.
  PictureFiles files(folder && *folder ? folder : std::string(QV_BINARY_DIR) + "/png-pictures");
  // For example "2048/rgb/6/". The slash at the end is needed in both uses: it separates the
  // filter name in the keys, and it ends the level in the search below, so that 6 could not match
  // a level 60.
  std::string stem = std::to_string(set.side) + "/" + colourName(set.colour) + "/" + std::to_string(set.level) + "/";
  HashTable computed, expected;
  // Every row holds side * channels bytes, one byte per channel, and one filter byte in front, and
  // there are side rows. For a side of 2048 and 3 channels that is (6144 + 1) * 2048 = 12584960.
  // Leaving out the filter bytes would make the buffer 2048 bytes too small for the stream. The
  // casts make the whole product a std::size_t.
  std::size_t rawSize = (std::size_t(set.side) * std::size_t(channels(set.colour)) + 1) * set.side;
  // The filter changes the bytes inside the file but not the picture. The "png/" rows of one
  // colour and side therefore share a single hash, such as 64db2820f85d5a79 for rgb at 2048, while
  // the "inflate/" rows generally differ from filter to filter.
  for (Filter filter : kFilters) {
    Bytes file = files.file(set.side, set.colour, set.level, filter);
    // An empty result means that the file could not be had. The fatal check ends this parameter's
    // test there, so the problem does not appear as a pair of changed hashes that would look like
    // the decoder's doing.
    ASSERT_FALSE(file.empty());
    // The key ends in the filter's name, for example "2048/rgb/6/paeth"; the two lines below put
    // the stage in front of it.
    std::string name = stem + filterName(filter);
    // The whole path from file to pixels: chunks, inflater, filters and conversion.
    computed["png/" + name] = decodeHash(file);
    // The same file's image data with the inflater alone. If this row holds and the "png/" row
    // does not, the change lies after or around the inflater; if both change, the inflater is the
    // first place to look.
    computed["inflate/" + name] = inflateHash(imageDataStream(file), rawSize);
  }
  // The table covers every set, but this run computes only its own, so without the narrowing
  // compareTables would report the other 180 of the 192 rows as not decoded. The slash put in
  // front of the stem makes the side match as a whole path part: "/2048/rgb/6/" is found in both
  // "png/2048/rgb/6/up" and "inflate/2048/rgb/6/up".
  for (const auto& row : kPictureHashes)
    if (row.first.find("/" + stem) != std::string::npos) expected.insert(row);
  // A set without any recorded rows leaves `expected` empty. It does not pass for that reason:
  // each of its computed rows then fails for want of a recorded hash.
  compareTables("pictures", expected, computed);
}

// Builds every combination of side, colour and level as the parameter list of the picture test.
// The list and kPictureHashes have to agree: the recorded 192 rows are 2 sides, 4 colours, 2
// levels, 6 filters and 2 stages. A combination added here needs its rows, and the rows of one
// removed here would stay in the table without a test that compares them.
std::vector<PictureSet> pictureSets() {
  std::vector<PictureSet> sets;
  // The u suffix makes the list one of unsigned values, matching the type of side. As the
  // outermost loop this puts the smaller pictures of all colours first and the larger ones, with
  // four times the pixels, after them.
  for (std::uint32_t side : {2048u, 4096u})
    for (pngpictures::Colour colour : pngpictures::kColours)
      for (int level : {6, 9}) sets.push_back({side, colour, level});
  return sets;
}

// Without an instantiation a TEST_P has no parameters to run with, so this is what makes the
// picture test exist at all. "Benchmark" becomes the first part of the full name, as in
// Benchmark/PngOutputHashesOfPictures.DecodeAndInflate/rgb2048Level6.
INSTANTIATE_TEST_SUITE_P(Benchmark, PngOutputHashesOfPictures, testing::ValuesIn(pictureSets()),
                         [](const testing::TestParamInfo<PictureSet>& info) {
                           // googletest accepts only letters, digits and underscores in a
                           // parameter's name, so the stem with its slashes cannot serve here. The
                           // names must also be unique, which colour, side and level together
                           // ensure. Without this function the runs would merely be numbered, and
                           // a failing one would not say which picture it concerns.
                           return std::string(pngpictures::colourName(info.param.colour)) +
                                  std::to_string(info.param.side) + "Level" + std::to_string(info.param.level);
                         });

}  // namespace
