// The segment loop and the header parsers: SOI, SOF0, DHT, DQT, DRI, APP0,
// SOS and EOI; every other segment is skipped by its length.
#include "image/jpeg/jpeg_decoder.h"

#include <cstdlib>
#include <cstring>

#include "image/jpeg/jpeg_state.h"

namespace jpeg_detail {

JpegDecoderState decoder;

void recordError(JpegError code) {
  if (decoder.errorCount < 64) decoder.errors[decoder.errorCount++] = code;
}

namespace {

// Header bytes: a missing byte reads as 0 and sets endReached.
int readByte() {
  JpegDecoderState& d = decoder;
  if (d.position < d.end) return *d.position++;
  d.endReached = true;
  return 0;
}

int readWord() {
  int high = readByte();
  return (high << 8) | readByte();
}

void skipBytes(int count) {
  JpegDecoderState& d = decoder;
  if (count <= 0) return;
  if (d.end - d.position < count) {
    d.position = d.end;
    d.endReached = true;
  } else {
    d.position += count;
  }
}

void resetDecoder() {
  JpegDecoderState& d = decoder;
  for (JpegComponent& c : d.components) c.dcPredictor = 0;
  d.errorCount = 0;
  // A file supplies its own frame and tables; nothing of the previous
  // decode may stand in for them.
  d.frameDefined = false;
  for (int i = 0; i < 4; ++i) {
    d.quantDefined[i] = false;
    d.huffmanDefined[i] = false;
  }
  d.longCodeGroupsUsed = 0;
}

void readFrameHeader() {
  JpegDecoderState& d = decoder;
  d.frameDefined = false;
  d.precision = readByte();
  if (d.precision != 8) {
    recordError(JpegErrorUnsupported);
    return;
  }
  d.height = readWord();
  d.width = readWord();
  d.componentCount = readByte();
  if (d.componentCount != 1 && d.componentCount != 3) {
    recordError(JpegErrorUnsupported);
    return;
  }
  for (int i = 0; i < d.componentCount; ++i) {
    int identifier = readByte();
    int sampling = readByte();
    int quant = readByte();
    // Components must be numbered 1, 2, 3 in order: the MCU is laid out by
    // identifier, and records 1..Nf must all come from this frame.
    if (identifier != i + 1 || quant > 3) {
      recordError(JpegErrorUnsupported);
      return;
    }
    JpegComponent& c = d.components[i];
    c.hSampling = sampling >> 4;
    c.vSampling = sampling & 15;
    c.quantIndex = quant;
    c.quantTable = d.quantTables[quant];
    if (c.hSampling < 1 || c.hSampling > 2 || c.vSampling < 1 || c.vSampling > 2) {
      recordError(JpegErrorUnsupported);
      return;
    }
    // Chroma may be as dense as luma or half as dense, never denser.
    if (i > 0 && (c.hSampling > d.components[0].hSampling ||
                  c.vSampling > d.components[0].vSampling)) {
      recordError(JpegErrorUnsupported);
      return;
    }
  }
  // A single component is coded as a non-interleaved scan: one block per
  // MCU whatever its sampling factors say.
  if (d.componentCount == 1) {
    d.components[0].hSampling = 1;
    d.components[0].vSampling = 1;
  }
  if (d.width > kMaxImageSide || d.height > kMaxImageSide ||
      std::int64_t(d.width) * d.height > kMaxImagePixels) {
    recordError(JpegErrorTooLarge);
    return;
  }
  d.mcuWidth = d.components[0].hSampling == 1 ? 8 : 16;
  d.mcuHeight = d.components[0].vSampling == 1 ? 8 : 16;
  d.mcusPerRow = (d.width + d.mcuWidth - 1) / d.mcuWidth;
  d.mcuRows = (d.height + d.mcuHeight - 1) / d.mcuHeight;
  d.frameDefined = !d.endReached;
}

void readQuantisationTables(int length) {
  JpegDecoderState& d = decoder;
  int remaining = length - 2;
  while (remaining > 0 && !d.endReached) {
    int pqTq = readByte();
    int index = pqTq & 15;
    if (index > 3) {
      recordError(JpegErrorUnsupported);
      return;
    }
    std::int32_t* table = d.quantTables[index];
    if (pqTq & 0x10) {
      for (int k = 0; k < 64; ++k) table[k] = readWord();
      remaining -= 129;
    } else {
      for (int k = 0; k < 64; ++k) table[k] = readByte();
      remaining -= 65;
    }
    d.quantDefined[index] = !d.endReached;
  }
}

// The s bits (1..16) at the top of a 32-bit number as a signed value:
// EXTEND of ITU-T T.81, F.2.2.1.
std::int32_t extendTop(std::uint32_t bits, int s) {
  std::int32_t v = std::int32_t(bits >> (32 - s));
  if (v < (1 << (s - 1))) v -= (1 << s) - 1;
  return v;
}

// Makes the entries ready where the code's magnitude bits follow it within
// the lookup bits: a DC difference (sizes 0..16), or an AC coefficient
// (size 1..15) or EOB. ZRL and the other runs without a magnitude are left
// to the symbol.
void prepareValues(HuffmanTable& table, bool dc) {
  for (int i = 0; i < (1 << kLookupBits); ++i) {
    std::uint32_t& e = table.entries[i];
    const int length = int(e >> 4) & 15;
    const int symbol = int(e >> 8) & 0xFF;
    if (length == 0) continue;
    int size = 0;
    if (dc) {
      if (symbol > 16) continue;
      size = symbol;
    } else if (symbol != 0x00) {
      size = symbol & 15;
      if (size == 0) continue;
    }
    if (length + size > kLookupBits) continue;
    std::int32_t value = 0;
    if (size > 0) {
      // The lookup bits after the code (at most kLookupBits - 1 of them),
      // at the top of a 32-bit number.
      value = extendTop(std::uint32_t(i) << (32 - kLookupBits + length), size);
    }
    e |= std::uint32_t(length + size) | std::uint32_t(value + kValueBias) << 16;
  }
}

void readHuffmanTables(int length) {
  JpegDecoderState& d = decoder;
  int remaining = length - 2;
  while (remaining > 0 && !d.endReached) {
    int classAndId = readByte();
    int slot = 0;
    if (classAndId == 0x01) slot = 1;
    if (classAndId == 0x10) slot = 2;
    if (classAndId == 0x11) slot = 3;
    remaining -= 1;

    int counts[16];
    int total = 0;
    for (int i = 0; i < 16; ++i) {
      counts[i] = readByte();
      total += counts[i];
    }
    remaining -= 16;
    if (total > 256) {
      recordError(JpegErrorHuffmanTable);
      return;
    }
    std::uint8_t symbols[256];
    for (int i = 0; i < total; ++i) symbols[i] = std::uint8_t(readByte());
    remaining -= total;
    if (d.endReached) return;

    // The table is rebuilt from scratch: entries of an earlier definition
    // that the new codes do not cover must read as "no code".
    d.huffmanDefined[slot] = false;
    HuffmanTable& table = d.tables[slot];
    std::memset(table.entries, 0, sizeof table.entries);
    for (bool& seen : d.longCodeGroupSeen) seen = false;

    // Canonical codes (ITU-T T.81, Annex C), checked to fit their lengths so
    // that no code lands outside its table.
    int code = 0;
    int symbol = 0;
    for (int len = 1; len <= 16; ++len) {
      table.valueOffset[len] = symbol - code;
      table.maxCode[len] = -1;
      for (int i = 0; i < counts[len - 1]; ++i) {
        if (code >= (1 << len)) {
          recordError(JpegErrorHuffmanTable);
          return;
        }
        if (len > 8) {
          bool& seen = d.longCodeGroupSeen[code >> (len - 8)];
          if (!seen) {
            if (d.longCodeGroupsUsed >= kLongCodeGroups) {
              recordError(JpegErrorHuffmanTable);
              return;
            }
            seen = true;
            ++d.longCodeGroupsUsed;
          }
        }
        if (len <= kLookupBits) {
          const int start = code << (kLookupBits - len);
          const std::uint32_t entry = std::uint32_t(len) << 4 | std::uint32_t(symbols[symbol]) << 8;
          for (int j = 0; j < (1 << (kLookupBits - len)); ++j) table.entries[start + j] = entry;
        }
        table.symbols[symbol] = symbols[symbol];
        table.maxCode[len] = code;
        ++code;
        ++symbol;
      }
      code <<= 1;
    }
    prepareValues(table, slot < 2);
    d.huffmanDefined[slot] = true;
  }
}

// The first APP0 must be JFIF; the rest of it is skipped.
void checkJfif(int length) {
  static const int kJfif[4] = {0x4A, 0x46, 0x49, 0x46};
  // A missing byte reads as 0, which no letter of JFIF is.
  for (int expected : kJfif)
    if (readByte() != expected) recordError(JpegErrorNotJfif);
  skipBytes(length - 4 - 2);
}

// Reads the scan header and checks it against the frame and the tables this
// file defined. False when the scan cannot be decoded.
bool readScanHeader() {
  JpegDecoderState& d = decoder;
  if (!d.frameDefined) {
    recordError(JpegErrorUndefined);
    return false;
  }
  int count = readByte();
  if (count != d.componentCount) {
    recordError(JpegErrorUnsupported);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    int selector = readByte();
    int tables = readByte();
    int dc = tables >> 4;
    int ac = tables & 15;
    if (selector != i + 1 || dc > 1 || ac > 1) {
      recordError(JpegErrorUnsupported);
      return false;
    }
    JpegComponent& c = d.components[i];
    c.dcTableSlot = dc;
    c.acTableSlot = ac + 2;
    if (!d.huffmanDefined[c.dcTableSlot] || !d.huffmanDefined[c.acTableSlot] ||
        !d.quantDefined[c.quantIndex]) {
      recordError(JpegErrorUndefined);
      return false;
    }
  }
  d.scanStart = readByte();
  d.scanEnd = readByte();
  d.approximation = readByte();
  if (d.endReached) return false;
  if (d.scanStart != 0 || d.scanEnd != 63) {
    recordError(JpegErrorUnsupported);
    return false;
  }
  return true;
}

DecodedImage* readScan() {
  JpegDecoderState& d = decoder;
  if (!readScanHeader()) return nullptr;
  // Frame sizes were checked against the limits when the frame was read.
  std::size_t bytes = std::size_t(d.width) * std::size_t(d.height) * 4 + sizeof(DecodedImage);
  DecodedImage* image = static_cast<DecodedImage*>(std::malloc(bytes));
  if (!image) {
    recordError(JpegErrorNoMemory);
    return nullptr;
  }
  if (!decodeScan(image) || d.errorCount != 0) {
    std::free(image);
    return nullptr;
  }
  return image;
}

DecodedImage* runMarkerLoop() {
  JpegDecoderState& d = decoder;
  d.endReached = false;
  d.position = d.data;
  bool app0Seen = false;

  int first = readByte();
  int second = readByte();
  if (first != 0xFF || second != 0xD8) recordError(JpegErrorStream);

  while (!d.endReached && d.errorCount == 0) {
    if (d.position >= d.end) {
      d.endReached = true;
      recordError(JpegErrorStream);
      return nullptr;
    }
    if (readByte() != 0xFF) {
      recordError(JpegErrorStream);
      return nullptr;
    }
    // Any number of 0xFF fill bytes may come before the marker code: in
    // FF FF FF C4 the code is C4. A file that ends in them reads a code of 0
    // with endReached set, and the loop stops.
    int marker = readByte();
    while (marker == 0xFF) marker = readByte();
    int length = readWord();
    switch (marker) {
      case 0xC0:
        readFrameHeader();
        break;
      case 0xC4:
        readHuffmanTables(length);
        break;
      case 0xDB:
        readQuantisationTables(length);
        break;
      case 0xDD:
        d.restartInterval = readWord();
        break;
      case 0xE0:
        if (!app0Seen) {
          app0Seen = true;
          checkJfif(length);
        } else {
          skipBytes(length - 2);
        }
        break;
      case 0xDA: {
        // Only the first scan of a file is decoded.
        DecodedImage* image = readScan();
        d.endReached = true;
        return image;
      }
      case 0xD9:
        break;
      default:
        skipBytes(length - 2);
        break;
    }
  }
  return nullptr;
}

}  // namespace
}  // namespace jpeg_detail

DecodedImage* decodeJpeg(const std::uint8_t* bytes, std::size_t count) {
  using namespace jpeg_detail;
  JpegDecoderState& d = decoder;
  if (!bytes) count = 0;
  d.data = bytes;
  d.end = bytes + count;
  resetDecoder();
  d.restartInterval = -1;
  return runMarkerLoop();
}

void freeJpegImage(DecodedImage* image) { std::free(image); }
