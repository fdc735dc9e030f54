// The Windows build's quorvindalex.exe (made by scripts/build-windows) is
// linked as Windows' own programs are: its PE header asks for a random load
// address (ASLR: DYNAMIC_BASE, and on 64-bit Windows HIGH_ENTROPY_VA) and for
// data pages that cannot be executed (DEP: NX_COMPAT), and it keeps the base
// relocation table without which the loader cannot move it after all. The
// header is read here from the file, so the check runs without Wine, also on
// the 32-bit program where this machine cannot run 32-bit programs.
//
// QV_WINDOWS_BUILD names the folder with quorvindalex.exe; without it the test
// is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The PE fields the test looks at (Microsoft's "PE Format").
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kRelocsStripped = 0x0001;  // COFF Characteristics
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint16_t kHighEntropyVa = 0x0020;  // DllCharacteristics
constexpr std::uint16_t kDynamicBase = 0x0040;
constexpr std::uint16_t kNxCompat = 0x0100;
constexpr std::uint32_t kBaseRelocationDirectory = 5;

struct PeHeader {
  std::uint16_t machine = 0;
  std::uint16_t characteristics = 0;
  std::uint16_t magic = 0;
  std::uint16_t dllCharacteristics = 0;
  std::uint32_t relocationTableSize = 0;
};

class Bytes {
 public:
  explicit Bytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool has(std::size_t offset, std::size_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  std::uint16_t u16(std::size_t offset) const { return std::uint16_t(bytes_[offset] | bytes_[offset + 1] << 8); }
  std::uint32_t u32(std::size_t offset) const { return u16(offset) | std::uint32_t(u16(offset + 2)) << 16; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Reads the COFF and optional headers of the PE file at path; false (with
// why) when it is not one.
bool readPeHeader(const std::string& path, PeHeader* header, std::string* why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot open " + path;
    return false;
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Bytes file(std::move(bytes));
  if (!file.has(0, 0x40) || file.u16(0) != 0x5A4D) {
    *why = "no MZ header";
    return false;
  }
  const std::size_t pe = file.u32(0x3C);
  if (!file.has(pe, 24) || file.u32(pe) != 0x00004550) {
    *why = "no PE signature";
    return false;
  }
  const std::size_t coff = pe + 4;
  header->machine = file.u16(coff);
  header->characteristics = file.u16(coff + 18);
  const std::size_t optional = coff + 20;
  const std::size_t optionalSize = file.u16(coff + 16);
  if (optionalSize < 2 || !file.has(optional, optionalSize)) {
    *why = "the optional header is missing or cut short";
    return false;
  }
  header->magic = file.u16(optional);
  if (header->magic != kPe32Magic && header->magic != kPe32PlusMagic) {
    *why = "unknown optional header magic";
    return false;
  }
  // The data directories follow the Windows fields, 16 bytes further on in
  // the 64-bit header (PE32+), whose addresses are 8 bytes wide.
  const std::size_t countAt = header->magic == kPe32PlusMagic ? 108 : 92;
  const std::size_t directories = optional + countAt + 4;
  if (countAt + 4 > optionalSize || file.u32(optional + countAt) <= kBaseRelocationDirectory ||
      directories + 8 * (kBaseRelocationDirectory + 1) > optional + optionalSize) {
    *why = "no base relocation directory entry";
    return false;
  }
  header->dllCharacteristics = file.u16(optional + 70);
  header->relocationTableSize = file.u32(directories + 8 * kBaseRelocationDirectory + 4);
  return true;
}

TEST(WindowsProgramHeader, AsksForAslrAndDepAndCanBeRelocated) {
  const char* build = std::getenv("QV_WINDOWS_BUILD");
  if (!build) GTEST_SKIP() << "QV_WINDOWS_BUILD is not set";
  PeHeader header;
  std::string why;
  ASSERT_TRUE(readPeHeader(std::string(build) + "/quorvindalex.exe", &header, &why)) << why;

  const bool wide = header.machine == kMachineAmd64;
  EXPECT_EQ(header.magic, wide ? kPe32PlusMagic : kPe32Magic) << "machine 0x" << std::hex << header.machine;
  EXPECT_TRUE(header.dllCharacteristics & kDynamicBase) << "no DYNAMIC_BASE (link with --dynamicbase)";
  EXPECT_TRUE(header.dllCharacteristics & kNxCompat) << "no NX_COMPAT (link with --nxcompat)";
  if (wide) {
    EXPECT_TRUE(header.dllCharacteristics & kHighEntropyVa) << "no HIGH_ENTROPY_VA (link with --high-entropy-va)";
  }
  // A program without its relocations is loaded at its preferred address
  // whatever DYNAMIC_BASE says.
  EXPECT_FALSE(header.characteristics & kRelocsStripped) << "relocations stripped";
  EXPECT_GT(header.relocationTableSize, 0u) << "no base relocation table";
}

}  // namespace
