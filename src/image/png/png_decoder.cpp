// The chunk walk, the header and palette, and the row buffer of a PNG decode.
// The layout read is described in README.md in this folder.
#include "png_decoder.h"

#include <cstdlib>
#include <cstring>

#include "inflater.h"
#include "pixel_rows.h"
#include "work_memory.h"

using namespace png_detail;

namespace {

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

constexpr std::uint32_t chunkType(const char (&name)[5]) {
  return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
         std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}
constexpr std::uint32_t kIHDR = chunkType("IHDR");
constexpr std::uint32_t kPLTE = chunkType("PLTE");
constexpr std::uint32_t kTRNS = chunkType("tRNS");
constexpr std::uint32_t kIDAT = chunkType("IDAT");
constexpr std::uint32_t kIEND = chunkType("IEND");

std::uint32_t readBigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Everything one decode knows. It is set up afresh at the start of every
// decode, the palette included, so nothing of an earlier file shows through.
struct DecoderState {
  bool haveHeader;
  bool havePalette;
  std::uint32_t width;
  std::uint32_t height;
  int bitDepth;
  int colourType;
  int channels;
  std::uint8_t palette[256][4];
  std::uint8_t* rowBuffer;
};

DecoderState state;

void resetState() {
  state.haveHeader = false;
  state.havePalette = false;
  state.width = state.height = 0;
  state.bitDepth = state.colourType = state.channels = 0;
  // Indices beyond the file's palette come out opaque black.
  for (auto& entry : state.palette) {
    entry[0] = entry[1] = entry[2] = 0;
    entry[3] = 255;
  }
  state.rowBuffer = nullptr;
}

int channelsOf(int colourType) {
  switch (colourType) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

bool depthAllowed(int colourType, int depth) {
  if (colourType == 0 || colourType == 3) return depth == 1 || depth == 2 || depth == 4 || depth == 8;
  return channelsOf(colourType) != 0 && depth == 8;
}

void readHeader(const std::uint8_t* p, std::uint32_t length) {
  if (state.haveHeader) {
    failures.add(kBadChunkOrder);
    return;
  }
  if (length != 13) {
    failures.add(kBadChunk);
    return;
  }
  std::uint32_t width = readBigEndian32(p);
  std::uint32_t height = readBigEndian32(p + 4);
  int depth = p[8];
  int colourType = p[9];
  if (width == 0 || height == 0 || width > std::uint32_t(kMaxImageSide) ||
      height > std::uint32_t(kMaxImageSide) ||
      std::uint64_t(width) * height > std::uint64_t(kMaxImagePixels))
    failures.add(kUnsupportedHeader);
  if (!depthAllowed(colourType, depth)) failures.add(kUnsupportedHeader);
  for (int i = 10; i < 13; ++i)  // compression, filter and interlace methods
    if (p[i] != 0) failures.add(kUnsupportedHeader);
  state.haveHeader = true;
  state.width = width;
  state.height = height;
  state.bitDepth = depth;
  state.colourType = colourType;
  state.channels = channelsOf(colourType);
}

void readPalette(const std::uint8_t* p, std::uint32_t length) {
  if (length == 0 || length % 3 != 0 || length > 256 * 3) {
    failures.add(kBadChunk);
    return;
  }
  for (std::uint32_t i = 0; i < length / 3; ++i, p += 3) {
    state.palette[i][0] = p[0];
    state.palette[i][1] = p[1];
    state.palette[i][2] = p[2];
    state.palette[i][3] = 255;
  }
  state.havePalette = true;
}

// Alphas for the first `length` palette entries. Grey and truecolour images
// carry a transparent colour here instead; their output ignores it.
void readTransparency(const std::uint8_t* p, std::uint32_t length) {
  if (length > 256) {
    failures.add(kBadChunk);
    return;
  }
  for (std::uint32_t i = 0; i < length; ++i) state.palette[i][3] = p[i];
}

// Inflates the image data starting at the cursor, whose first chunk holds
// `length` bytes, undoes the filters and converts the rows.
DecodedImage* readImageData(std::uint32_t length) {
  if (!state.haveHeader || (state.colourType == 3 && !state.havePalette)) {
    failures.add(kBadChunkOrder);
    return nullptr;
  }
  // Header values are within kMaxImageSide and kMaxImagePixels here, so no
  // product below overflows 64 bits.
  std::uint64_t rowBytes = (std::uint64_t(state.width) * state.channels * state.bitDepth + 7) / 8;
  std::uint64_t stride = rowBytes + 1;
  std::uint64_t dataSize = stride * state.height;
  // The code tables are built only now, so a file refused earlier has
  // allocated nothing at all.
  if (!resetTables()) return nullptr;
  state.rowBuffer = static_cast<std::uint8_t*>(allocateWorkMemory(dataSize));
  if (!state.rowBuffer) {
    failures.add(kOutOfMemory);
    return nullptr;
  }
  // Image data that inflates to more than the rows is accepted, as common
  // decoders accept it: the whole stream is still decoded and must be sound,
  // but whatever follows the last row is dropped, never stored.
  cursor.startImageData(length);
  std::uint64_t surplus = 0;
  std::size_t written = inflateImageData(state.rowBuffer, std::size_t(dataSize), &surplus);
  cursor.stopImageData();
  if (!failures.empty()) return nullptr;
  if (written != dataSize) {
    failures.add(kTruncated);
    return nullptr;
  }

  std::uint64_t pixelBytes = std::uint64_t(state.width) * state.height * 4;
  auto* image = static_cast<DecodedImage*>(allocateWorkMemory(sizeof(DecodedImage) + pixelBytes));
  if (!image) {
    failures.add(kOutOfMemory);
    return nullptr;
  }
  image->width = std::int32_t(state.width);
  image->height = std::int32_t(state.height);

  // Each row is unfiltered and converted while it is in cache; the output
  // runs from the picture's bottom row up.
  RowFormat format{state.colourType, state.bitDepth, state.palette};
  std::size_t outStride = std::size_t(state.width) * 4;
  std::uint8_t* outRow = imagePixels(image) + outStride * (state.height - 1);
  const std::uint8_t* previous = nullptr;
  const std::uint8_t* outAbove = nullptr;
  for (std::uint32_t y = 0; y < state.height; ++y, outRow -= outStride) {
    std::uint8_t* row = state.rowBuffer + std::size_t(stride) * y;
    decodeRow(format, row[0], row + 1, previous, std::size_t(rowBytes), state.width, outRow, outAbove);
    previous = row + 1;
    outAbove = outRow;
  }
  return image;
}

DecodedImage* decode(const std::uint8_t* bytes, std::size_t count) {
  failures.clear();
  cursor.start(bytes, count);
  resetState();

  for (std::uint8_t expected : kSignature) {
    if (cursor.nextByte() != expected) {
      failures.add(kBadSignature);
      return nullptr;
    }
  }
  cursor.endReached = false;

  // The walk ends at the image data, at IEND, or where the input ends.
  while (failures.empty()) {
    if (cursor.end - cursor.position < 8) break;
    const std::uint8_t* header = cursor.data + cursor.position;
    std::uint32_t length = readBigEndian32(header);
    std::uint32_t type = readBigEndian32(header + 4);
    cursor.position += 8;
    if (length > 0x7FFFFFFFu) {
      failures.add(kBadChunk);
      break;
    }
    if (type == kIDAT) {
      DecodedImage* image = readImageData(length);
      if (image && !failures.empty()) {
        std::free(image);
        image = nullptr;
      }
      return image;
    }
    if (type == kIEND) break;
    std::size_t available = cursor.end - cursor.position;
    const std::uint8_t* content = cursor.data + cursor.position;
    if ((type == kIHDR || type == kPLTE || type == kTRNS) && length > available) {
      failures.add(kBadChunk);
      break;
    }
    if (type == kIHDR) readHeader(content, length);
    if (type == kPLTE) readPalette(content, length);
    if (type == kTRNS) readTransparency(content, length);
    // Skip the content and the CRC, which is not verified.
    std::uint64_t skip = std::uint64_t(length) + 4;
    cursor.position = skip >= available ? cursor.end : cursor.position + std::size_t(skip);
  }
  if (failures.empty()) failures.add(kBadChunkOrder);  // no image data
  return nullptr;
}

void releaseWorkMemory() {
  std::free(state.rowBuffer);
  state.rowBuffer = nullptr;
  releaseTables();
}

}  // namespace

DecodedImage* decodePng(const std::uint8_t* bytes, std::size_t count) {
  DecodedImage* image = decode(bytes, count);
  releaseWorkMemory();
  return image;
}

void freePngImage(DecodedImage* image) { std::free(image); }
