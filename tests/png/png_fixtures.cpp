/*
 * Builds small PNG files byte by byte and lists the shared test pictures. A PngSpec holds the
 * header values and the rows with their filter bytes already in place; makePng compresses those
 * rows with zlib, and makePngWithStream wraps the result in chunks. Sample bytes come from
 * photoSamples, pass through filterRows and then go into a spec, so each picture is a pure
 * function of its size and seed. The hash test records what the decoder makes of the case lists,
 * so a change to the generators, or to the order of the formats, filter sets or sizes, changes
 * recorded results.
 */
#include "png_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "png_decoder.h"

const Bytes kPngSignature = {137, 80, 78, 71, 13, 10, 26, 10};

// The whole input goes through one deflate call with Z_FINISH, so the output buffer must hold
// everything at once. Any return other than Z_STREAM_END gives an empty result.
Bytes zlibCompress(const Bytes& raw, int level, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy) != Z_OK) return {};
  // deflateBound depends on the level and strategy, so it can only be asked after deflateInit2.
  Bytes out(deflateBound(&z, uLong(raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = uInt(raw.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = deflate(&z, Z_FINISH);
  // total_out is read before deflateEnd releases the stream.
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : Bytes{};
}

Bytes zlibInflate(const Bytes& stream, std::size_t expectedSize) {
  // The spare byte lets a stream that is one byte too long show itself. With expectedSize 10, an
  // 11-byte result comes back as 11 bytes, while 12 bytes do not fit, so inflate does not reach
  // Z_STREAM_END and the result is empty.
  Bytes out(expectedSize + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : Bytes{};
}

namespace {

// Most significant byte first, as PNG stores its integers: 258 becomes 0, 0, 1, 2.
void put32(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v >> 24));
  b.push_back(std::uint8_t(v >> 16));
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}

void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

// The length field counts the data alone, while the CRC covers the type and the data; hence the
// joined copy in typed. A one-byte tRNS chunk has length 1 and a CRC over 5 bytes. The type must
// be four characters long, which is not checked.
Bytes chunkWithCrc(const std::string& type, const Bytes& data, bool corrupt) {
  Bytes out;
  put32(out, std::uint32_t(data.size()));
  Bytes typed(type.begin(), type.end());
  append(typed, data);
  append(out, typed);
  std::uint32_t crc = std::uint32_t(crc32(0, typed.data(), uInt(typed.size())));
  // Inverting all 32 bits gives a value that can never equal the right CRC.
  put32(out, corrupt ? ~crc : crc);
  return out;
}

}  // namespace

Bytes chunk(const std::string& type, const Bytes& data) { return chunkWithCrc(type, data, false); }

// Gives the 13 content bytes only; length, type and CRC are added by the chunk functions. Nothing
// is range-checked, so tests can also write headers that PNG does not allow.
Bytes ihdr(std::uint32_t width, std::uint32_t height, int depth, int colourType, int compression,
           int filter, int interlace) {
  Bytes data;
  put32(data, width);
  put32(data, height);
  data.push_back(std::uint8_t(depth));
  data.push_back(std::uint8_t(colourType));
  data.push_back(std::uint8_t(compression));
  data.push_back(std::uint8_t(filter));
  data.push_back(std::uint8_t(interlace));
  return data;
}

Bytes makePngWithStream(const PngSpec& spec, const Bytes& stream) {
  Bytes file = kPngSignature;
  append(file, chunkWithCrc("IHDR",
                            ihdr(spec.width, spec.height, spec.bitDepth, spec.colourType,
                                 spec.compression, spec.filter, spec.interlace),
                            spec.corruptCrcs));
  // PNG wants the palette before tRNS and both before the image data, so the order of these
  // appends matters.
  if (!spec.palette.empty()) append(file, chunkWithCrc("PLTE", spec.palette, spec.corruptCrcs));
  if (!spec.transparency.empty())
    append(file, chunkWithCrc("tRNS", spec.transparency, spec.corruptCrcs));
  for (const Chunk& c : spec.extraChunks) append(file, chunkWithCrc(c.type, c.data, spec.corruptCrcs));
  // The step is never 0, otherwise the loop below would not advance. A 12-byte stream with
  // idatSize 5 gives chunks of 5, 5 and 2 bytes.
  std::size_t step = spec.idatSize ? spec.idatSize : (stream.empty() ? 1 : stream.size());
  // The loop writes nothing for an empty stream, so one empty IDAT is written here to keep the
  // chunk present.
  if (stream.empty()) append(file, chunkWithCrc("IDAT", {}, spec.corruptCrcs));
  for (std::size_t at = 0; at < stream.size(); at += step) {
    std::size_t n = std::min(step, stream.size() - at);
    append(file, chunkWithCrc("IDAT", Bytes(stream.begin() + long(at), stream.begin() + long(at + n)),
                              spec.corruptCrcs));
  }
  if (spec.writeEnd) append(file, chunkWithCrc("IEND", {}, spec.corruptCrcs));
  return file;
}

Bytes makePng(const PngSpec& spec) {
  return makePngWithStream(spec, zlibCompress(spec.rows, spec.level, spec.strategy));
}

// The sample count must be a whole multiple of rowBytes, and rowBytes must not be 0.
Bytes unfilteredRows(const Bytes& samples, std::size_t rowBytes) {
  Bytes rows;
  for (std::size_t at = 0; at < samples.size(); at += rowBytes) {
    rows.push_back(0);
    rows.insert(rows.end(), samples.begin() + long(at), samples.begin() + long(at + rowBytes));
  }
  return rows;
}

namespace {

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. Ties go to a,
// then b, as the PNG filter requires. For 10, 20, 15 the estimate is 15, so c wins; for 50, 60, 50
// it is 60, so b wins.
int paethPredictor(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

// Predictions use the raw samples, never the filtered output, because a decoder has restored the
// neighbours by the time it needs them. types must not be empty and bytesPerPixel must be at least
// 1.
Bytes filterRows(const Bytes& samples, std::size_t rowBytes, int bytesPerPixel,
                 const std::vector<int>& types) {
  Bytes rows;
  std::size_t height = samples.size() / rowBytes;
  for (std::size_t y = 0; y < height; ++y) {
    int type = types[y % types.size()];
    rows.push_back(std::uint8_t(type));
    const std::uint8_t* x = samples.data() + y * rowBytes;
    // The row above the first one counts as zeros, as do the bytes left of the first pixel.
    const std::uint8_t* above = y ? x - rowBytes : nullptr;
    for (std::size_t j = 0; j < rowBytes; ++j) {
      int a = j >= std::size_t(bytesPerPixel) ? x[j - bytesPerPixel] : 0;
      int b = above ? above[j] : 0;
      int c = above && j >= std::size_t(bytesPerPixel) ? above[j - bytesPerPixel] : 0;
      int predicted = 0;
      switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        // The sum is taken in int, so 200 and 100 average to 150 instead of wrapping first.
        case 3: predicted = (a + b) >> 1; break;
        case 4: predicted = paethPredictor(a, b, c); break;
        default: break;
      }
      // Differences wrap modulo 256: 10 with a prediction of 20 is stored as 246.
      rows.push_back(std::uint8_t(x[j] - predicted));
    }
  }
  return rows;
}

// Integer arithmetic only, so the same arguments give the same bytes on every platform. At x = y =
// 0 in the first channel the gradient is 0, half the wave is 32 and the edge adds 90, so the
// sample is 122 plus a fine noise of 0 to 7.
Bytes photoSamples(std::uint32_t width, std::uint32_t height, int channels, std::uint32_t seed) {
  Bytes out(std::size_t(width) * height * channels);
  std::uint32_t noise = seed * 2654435761u + 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Smooth value noise from a coarse lattice, plus fine noise and edges.
      noise = noise * 1664525u + 1013904223u;
      // The top three bits of the generator give 0 to 7, drawn once for each pixel and shared by
      // its channels.
      int fine = int(noise >> 29);
      bool edge = ((x / 37) + (y / 23)) % 5 == 0;
      for (int c = 0; c < channels; ++c) {
        int gradient = int((x * (3 + c) + y * (5 - c)) * 255 / (width + height + 1) / 2);
        int wave = int(64 + 63 * (((x + 13 * c) / 7 + y / 11) % 3) / 2);
        int v = gradient + wave / 2 + fine + (edge ? 90 : 0);
        // Sums above 255 wrap, which adds further hard jumps to the picture.
        out[(std::size_t(y) * width + x) * channels + c] = std::uint8_t(v);
      }
    }
  }
  return out;
}

bool decodeWithOurs(const Bytes& file, RgbaImage* out) {
  DecodedImage* image = decodePng(file.data(), file.size());
  if (!image) return false;
  out->width = image->width;
  out->height = image->height;
  const std::uint8_t* p = imagePixels(image);
  // The pixels are copied out before the decoder's image is freed. When decoding fails, *out is
  // left as it was.
  out->pixels.assign(p, p + std::size_t(image->width) * image->height * 4);
  freePngImage(image);
  return true;
}

PngSpec rawSpec(std::uint32_t width, std::uint32_t height, int colourType, int depth,
                const Bytes& rows) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colourType = colourType;
  spec.bitDepth = depth;
  spec.rows = rows;
  return spec;
}

namespace {

Bytes rgba(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(std::uint8_t(v));
  return out;
}

int channelCount(int colourType) {
  return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

}  // namespace

// In each case the rows start with their filter byte, top row first, while the expected bytes hold
// four per pixel and no filter bytes.
std::vector<PixelCase> pixelCases() {
  std::vector<PixelCase> cases;
  // Top pixel red, bottom pixel blue: the bottom row comes first.
  cases.push_back({"TruecolourRowsBottomUp", rawSpec(1, 2, 2, 8, {0, 255, 0, 0, 0, 0, 0, 255}),
                   rgba({0, 0, 255, 0, 255, 0, 0, 0})});
  cases.push_back({"GreyHasAlphaZero", rawSpec(1, 1, 0, 8, {0, 128}), rgba({128, 128, 128, 0})});
  cases.push_back({"GreyAlpha", rawSpec(1, 1, 4, 8, {0, 128, 200}), rgba({128, 128, 128, 200})});
  cases.push_back({"TruecolourAlpha", rawSpec(2, 1, 6, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}),
                   rgba({1, 2, 3, 4, 5, 6, 7, 8})});
  {
    // tRNS shorter than the palette: later entries keep alpha 255.
    PngSpec s = rawSpec(3, 1, 3, 8, {0, 0, 1, 2});
    s.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    s.transparency = {7};
    cases.push_back({"PaletteWithShortTransparency", s,
                     rgba({10, 20, 30, 7, 40, 50, 60, 255, 70, 80, 90, 255})});
  }
  {
    // An index past the file's palette is opaque black.
    PngSpec s = rawSpec(2, 1, 3, 8, {0, 0, 200});
    s.palette = {1, 2, 3};
    cases.push_back({"PaletteIndexPastEntries", s, rgba({1, 2, 3, 255, 0, 0, 0, 255})});
  }
  {
    // The two tRNS bytes form one 16-bit grey value, 9, which is exactly the pixel's own grey.
    PngSpec s = rawSpec(1, 1, 0, 8, {0, 9});
    s.transparency = {0, 9};
    cases.push_back({"GreyTransparencyIgnored", s, rgba({9, 9, 9, 0})});
  }
  {
    PngSpec s = rawSpec(1, 1, 2, 8, {0, 1, 2, 3});
    s.transparency = {0, 1, 0, 2, 0, 3};
    cases.push_back({"TruecolourTransparencyIgnored", s, rgba({1, 2, 3, 0})});
  }
  // Depths below 8: leftmost pixel in the high bits, grey scaled to 0-255.
  cases.push_back({"Grey1Bit", rawSpec(10, 1, 0, 1, {0, 0xA5, 0xC0}),
                   rgba({255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255,
                         255, 255, 0})});
  // 0x1B is 00 01 10 11 in binary. The three pixels are 0, 1 and 2, scaled by 85, and the last two
  // bits are padding.
  cases.push_back({"Grey2Bit", rawSpec(3, 1, 0, 2, {0, 0x1B}),
                   rgba({0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0})});
  // Samples 15, 1 and 8 scale by 17 to 255, 17 and 136; the low half of 0x80 is padding.
  cases.push_back({"Grey4Bit", rawSpec(3, 1, 0, 4, {0, 0xF1, 0x80}),
                   rgba({255, 255, 255, 0, 17, 17, 17, 0, 136, 136, 136, 0})});
  {
    PngSpec s = rawSpec(3, 1, 3, 2, {0, 0x24});  // indices 0, 2, 1
    s.palette = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    cases.push_back({"Palette2Bit", s, rgba({1, 1, 1, 255, 3, 3, 3, 255, 2, 2, 2, 255})});
  }
  {
    // Filter byte 5 and above leaves the row as stored.
    cases.push_back({"UnknownFilterKeepsBytes", rawSpec(2, 1, 0, 8, {5, 30, 40}),
                     rgba({30, 30, 30, 0, 40, 40, 40, 0})});
  }
  {
    // Ancillary chunks before the image data change nothing.
    PngSpec s = rawSpec(1, 1, 2, 8, {0, 4, 5, 6});
    s.extraChunks = {{"gAMA", {0, 0, 177, 143}}, {"tEXt", {'a', 0, 'b'}}, {"zzZz", {}}};
    cases.push_back({"AncillaryChunksSkipped", s, rgba({4, 5, 6, 0})});
  }
  {
    PngSpec s = rawSpec(1, 2, 2, 8, {0, 255, 0, 0, 0, 0, 0, 255});
    s.corruptCrcs = true;
    cases.push_back({"CrcsNotVerified", s, rgba({0, 0, 255, 0, 255, 0, 0, 0})});
  }
  {
    PngSpec s = rawSpec(1, 1, 0, 8, {0, 77});
    s.writeEnd = false;
    cases.push_back({"NoEndChunk", s, rgba({77, 77, 77, 0})});
  }
  return cases;
}

// The position in this list feeds the seeds in formatMatrixFiles, so a new entry anywhere but at
// the end changes the pictures after it.
const std::vector<Format> kFormats = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {2, 8}, {3, 1},
                                      {3, 2}, {3, 4}, {3, 8}, {4, 8}, {6, 8}};

Bytes formatFile(const Format& f, std::uint32_t width, std::uint32_t height,
                 const std::vector<int>& filters, std::uint32_t seed) {
  int channels = channelCount(f.colourType);
  // Rounded up to whole bytes: 33 pixels at depth 1 take 5 bytes.
  std::size_t rowBytes = (std::size_t(width) * channels * f.depth + 7) / 8;
  Bytes samples = photoSamples(std::uint32_t(rowBytes), height, 1, seed);
  if (f.depth < 8) {
    // Clear the padding bits after the last pixel, as an encoder would.
    unsigned used = unsigned(width * f.depth % 8);
    // With 33 pixels at depth 1 one bit of the last byte is used and the mask is 0x80.
    if (used)
      for (std::uint32_t y = 0; y < height; ++y) samples[(y + 1) * rowBytes - 1] &= std::uint8_t(0xFF << (8 - used));
  }
  // Below one byte per pixel the filters still look back a whole byte, hence the minimum of 1.
  int bpp = channels * f.depth / 8;
  PngSpec spec = rawSpec(width, height, f.colourType, f.depth,
                         filterRows(samples, rowBytes, bpp < 1 ? 1 : bpp, filters));
  if (f.colourType == 3) {
    for (int i = 0; i < (1 << f.depth); ++i)
      for (int c = 0; c < 3; ++c) spec.palette.push_back(std::uint8_t(i * 37 + c * 91 + seed));
    // Only the first half of the palette gets an alpha value, so both kinds of entry occur.
    for (int i = 0; i < (1 << f.depth) / 2; ++i) spec.transparency.push_back(std::uint8_t(i * 29));
  }
  return makePng(spec);
}

std::vector<NamedFile> formatMatrixFiles() {
  const std::vector<std::vector<int>> filterSets = {{0}, {1}, {2}, {3}, {4}, {0, 1, 2, 3, 4}, {4, 3}};
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {7, 5}, {33, 17}, {130, 3}};
  std::vector<NamedFile> files;
  for (const Format& f : kFormats) {
    for (const auto& filters : filterSets) {
      for (auto size : sizes) {
        std::string filterList;
        for (int t : filters) filterList += std::to_string(t);
        std::string name = "colour type " + std::to_string(f.colourType) + " depth " +
                           std::to_string(f.depth) + " size " + std::to_string(size.first) + "x" +
                           std::to_string(size.second) + " filters " + filterList;
        // The seed is the file's index in the list: the first format with the second filter set
        // and the third size is number 6.
        files.push_back({name, formatFile(f, size.first, size.second, filters, std::uint32_t(files.size()))});
      }
    }
  }
  return files;
}

const std::vector<ZlibVariant> kZlibVariants = {
    {0, Z_DEFAULT_STRATEGY, 0}, {0, Z_DEFAULT_STRATEGY, 1}, {0, Z_DEFAULT_STRATEGY, 3},
    {6, Z_FIXED, 1},            {6, Z_FIXED, 2},            {9, Z_DEFAULT_STRATEGY, 1},
    {9, Z_DEFAULT_STRATEGY, 5}, {9, Z_DEFAULT_STRATEGY, 64}, {1, Z_HUFFMAN_ONLY, 7}};

PngSpec zlibVariantsPicture() {
  PngSpec spec;
  spec.width = 23;
  spec.height = 11;
  spec.colourType = 6;
  spec.rows = filterRows(photoSamples(23 * 4, 11, 1, 3), 23 * 4, 4, {0, 1, 2, 3, 4});
  return spec;
}

std::string variantName(const ZlibVariant& v) {
  return "level " + std::to_string(v.level) + " strategy " + std::to_string(v.strategy) + " split " +
         std::to_string(v.split);
}

PngSpec surplusBase() {
  // The picture's last row is black, so that zlib's matches run on from it
  // into a surplus of zeros.
  Bytes samples = photoSamples(21, 5, 1, 4);
  // Blackened before filtering, so the filter bytes and differences stay consistent.
  std::fill(samples.end() - 21, samples.end(), 0);
  return rawSpec(7, 5, 2, 8, filterRows(samples, 21, 3, {0, 1, 2, 3, 4}));
}

std::vector<NamedFile> surplusFiles() {
  const Bytes extraRows = filterRows(photoSamples(21, 3, 1, 9), 21, 3, {1, 4});
  const Bytes megabyte = photoSamples(1024, 1024, 1, 12);
  const Bytes zeros(1 << 20, 0);
  // The cases refer to the vectors above and do not copy them, so those must outlive the array.
  struct Case {
    const char* name;
    const Bytes& surplus;
    int level, strategy;
    std::size_t split;  // image data chunk size; 0: one chunk
  };
  const Case cases[] = {
      {"three extra rows", extraRows, 6, Z_DEFAULT_STRATEGY, 0},
      {"three extra rows, stored", extraRows, 0, Z_DEFAULT_STRATEGY, 0},
      {"three extra rows, fixed codes in 5-byte chunks", extraRows, 6, Z_FIXED, 5},
      {"an extra megabyte", megabyte, 9, Z_DEFAULT_STRATEGY, 0},
      {"an extra megabyte, stored in 4 KiB chunks", megabyte, 0, Z_DEFAULT_STRATEGY, 4096},
      {"an extra megabyte of zeros, one match across the last row's end", zeros, 6, Z_RLE, 0},
  };
  std::vector<NamedFile> files;
  for (const Case& c : cases) {
    PngSpec s = surplusBase();
    // The surplus follows the five real rows, 110 bytes with their filter bytes, inside the same
    // zlib stream.
    s.rows.insert(s.rows.end(), c.surplus.begin(), c.surplus.end());
    s.level = c.level;
    s.strategy = c.strategy;
    s.idatSize = c.split;
    files.push_back({c.name, makePng(s)});
  }
  return files;
}
