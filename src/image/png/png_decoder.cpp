// The chunk walk, the header and palette, and the rows of a PNG decode.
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
  std::uint8_t* rowBuffer;  // the window the rows are inflated into, and spare rows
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
  if (colourType == 0 || colourType == 3)
    return depth == 1 || depth == 2 || depth == 4 || depth == 8;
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

// Back-references reach at most this far back.
constexpr std::size_t kHistory = 32768;
// Bytes inflated between two slides of the window, beyond its rows.
constexpr std::size_t kBatch = 65536;

// Inflates the image data starting at the cursor, whose first chunk holds
// `length` bytes, undoes the filters and converts the rows. The rows are
// inflated a batch at a time into a window that keeps the last 32 KiB for
// back-references, and each row is unfiltered and converted while it is in
// cache.
DecodedImage* readImageData(std::uint32_t length) {
  if (!state.haveHeader || (state.colourType == 3 && !state.havePalette)) {
    failures.add(kBadChunkOrder);
    return nullptr;
  }
  // Header values are within kMaxImageSide and kMaxImagePixels here, so no
  // product below overflows 64 bits.
  std::size_t rowBytes =
      std::size_t((std::uint64_t(state.width) * state.channels * state.bitDepth + 7) / 8);
  std::size_t stride = rowBytes + 1;
  std::uint64_t dataSize = std::uint64_t(stride) * state.height;
  RowFormat format{state.colourType, state.bitDepth, state.palette};
  // Formats not unfiltered into the output keep their unfiltered samples,
  // this row's and the one above, in front of the window: the window ends
  // where its allocation ends, so a store past it is caught by the heap
  // checkers rather than landing in a row.
  std::size_t windowSize = kHistory + kBatch + 2 * stride;
  std::size_t scratch = unfiltersIntoOutput(format) ? 0 : 2 * rowBytes;
  // The code tables are built only now, so a file refused earlier has
  // allocated nothing at all.
  if (!resetTables()) return nullptr;
  state.rowBuffer = static_cast<std::uint8_t*>(allocateWorkMemory(windowSize + scratch));
  if (!state.rowBuffer) {
    failures.add(kOutOfMemory);
    return nullptr;
  }
  DecodedImage* image = nullptr;  // allocated once the first row is there
  std::uint8_t* unfiltered[2] = {state.rowBuffer, state.rowBuffer + rowBytes};
  std::uint8_t* window = state.rowBuffer + scratch;
  std::size_t filled = 0;    // bytes in the window
  std::size_t rowStart = 0;  // where the next row starts in it
  std::uint64_t left = dataSize;  // row bytes not yet inflated
  std::size_t outStride = std::size_t(state.width) * 4;
  std::uint8_t* outRow = nullptr;
  const std::uint8_t* outAbove = nullptr;
  cursor.startImageData(length);
  startStream();
  for (std::uint32_t y = 0; y < state.height;) {
    std::size_t room = windowSize - filled;
    if (room > left) room = std::size_t(left);
    std::uint8_t* end = inflateInto(window, window + filled, window + filled + room);
    left -= std::size_t(end - window) - filled;
    filled = std::size_t(end - window);
    if (!image && filled - rowStart >= stride) {
      std::uint64_t pixelBytes = std::uint64_t(state.width) * state.height * 4;
      image = static_cast<DecodedImage*>(allocateWorkMemory(sizeof(DecodedImage) + pixelBytes));
      if (!image) {
        failures.add(kOutOfMemory);
        break;
      }
      image->width = std::int32_t(state.width);
      image->height = std::int32_t(state.height);
      outRow = imagePixels(image) + outStride * (state.height - 1);  // bottom row first
    }
    for (; y < state.height && filled - rowStart >= stride;
         ++y, rowStart += stride, outRow -= outStride) {
      const std::uint8_t* row = window + rowStart;
      decodeRow(format, row[0], row + 1, unfiltered[y & 1], y ? unfiltered[(y - 1) & 1] : nullptr,
                rowBytes, state.width, outRow, outAbove);
      outAbove = outRow;
    }
    if (!failures.empty()) break;
    if (y < state.height && streamEnded()) {
      failures.add(kTruncated);  // fewer rows than the picture has
      break;
    }
    if (filled == windowSize) {
      // Keep the unfinished row and the last 32 KiB; room for a batch after.
      std::size_t keepFrom = filled - kHistory < rowStart ? filled - kHistory : rowStart;
      std::memmove(window, window + keepFrom, filled - keepFrom);
      filled -= keepFrom;
      rowStart -= keepFrom;
    }
  }
  // Image data that inflates to more than the rows is accepted, as common
  // decoders accept it: the whole stream is still decoded and must be sound,
  // but whatever follows the last row is dropped, never stored.
  if (failures.empty()) inflateRest();
  finishStream();
  cursor.stopImageData();
  if (!failures.empty()) {
    std::free(image);
    return nullptr;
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
