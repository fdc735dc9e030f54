// Small PNG files and zlib streams written by the tests themselves; the
// libpng reference is libpng_reference.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "bytes.h"
#include "libpng_reference.h"

// zlib's deflate with a chosen level and strategy (Z_DEFAULT_STRATEGY,
// Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE, Z_FILTERED); level 0 gives stored blocks.
Bytes zlibCompress(const Bytes& raw, int level, int strategy);
// zlib's inflate of a whole stream; empty when zlib refuses it.
Bytes zlibInflate(const Bytes& stream, std::size_t expectedSize);

struct Chunk {
  std::string type;
  Bytes data;
};

struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int bitDepth = 8;
  int colourType = 2;
  int compression = 0, filter = 0, interlace = 0;
  // Filtered rows, each with its filter byte, exactly as the image data holds.
  Bytes rows;
  Bytes palette;       // PLTE content; written when not empty
  Bytes transparency;  // tRNS content; written when not empty
  // Chunks written between the header chunks and the image data.
  std::vector<Chunk> extraChunks;
  int level = 6;
  int strategy = 0;  // Z_DEFAULT_STRATEGY
  std::size_t idatSize = 0;  // split the image data into chunks of this size; 0: one chunk
  bool corruptCrcs = false;
  bool writeEnd = true;  // IEND
};

Bytes chunk(const std::string& type, const Bytes& data);
Bytes makePng(const PngSpec& spec);
// A PNG with the given zlib stream as its image data, split at idatSize.
Bytes makePngWithStream(const PngSpec& spec, const Bytes& stream);
Bytes ihdr(std::uint32_t width, std::uint32_t height, int depth, int colourType,
           int compression = 0, int filter = 0, int interlace = 0);
extern const Bytes kPngSignature;

// Filter-0 rows for raw samples: one zero byte before each row.
Bytes unfilteredRows(const Bytes& samples, std::size_t rowBytes);
// Rows filtered with the given types (cycled over the rows), as an encoder would.
Bytes filterRows(const Bytes& samples, std::size_t rowBytes, int bytesPerPixel,
                 const std::vector<int>& types);

// Deterministic picture-like samples: gradients, noise and hard edges.
Bytes photoSamples(std::uint32_t width, std::uint32_t height, int channels, std::uint32_t seed);


// Our decoder's result as an RgbaImage; false when it gives no image.
bool decodeWithOurs(const Bytes& file, RgbaImage* out);

// Generated test files, shared by the decoder's tests and the output-hash
// test, which pins what the decoder makes of every one of them.

PngSpec rawSpec(std::uint32_t width, std::uint32_t height, int colourType, int depth,
                const Bytes& rows);

// Small files whose pixels follow from our own rules.
struct PixelCase {
  const char* name;
  PngSpec spec;
  Bytes expected;  // RGBA, bottom row first
};
std::vector<PixelCase> pixelCases();

struct Format {
  int colourType;
  int depth;
};
// Every colour type and depth the decoder reads.
extern const std::vector<Format> kFormats;

// A photo-like picture in `format`, its rows filtered with `filters` (cycled),
// with a palette and a short tRNS for palette formats.
Bytes formatFile(const Format& format, std::uint32_t width, std::uint32_t height,
                 const std::vector<int>& filters, std::uint32_t seed);

struct NamedFile {
  std::string name;
  Bytes file;
};
// Every format, filter set and size, odd ones included.
std::vector<NamedFile> formatMatrixFiles();

// One RGBA picture in stored, fixed and dynamic blocks, its image data split
// into chunks down to one byte: all decode to the same pixels.
struct ZlibVariant {
  int level, strategy;
  std::size_t split;  // image data chunk size; 0: one chunk
};
extern const std::vector<ZlibVariant> kZlibVariants;
PngSpec zlibVariantsPicture();
std::string variantName(const ZlibVariant& v);

// A picture whose image data inflates to more than its rows, in several
// ways; each decodes as surplusBase() does.
PngSpec surplusBase();
std::vector<NamedFile> surplusFiles();
