#include "png_fixtures.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "png_decoder.h"

const Bytes kPngSignature = {137, 80, 78, 71, 13, 10, 26, 10};

Bytes zlibCompress(const Bytes& raw, int level, int strategy) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 15, 9, strategy) != Z_OK) return {};
  Bytes out(deflateBound(&z, uLong(raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = uInt(raw.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END ? out : Bytes{};
}

Bytes zlibInflate(const Bytes& stream, std::size_t expectedSize) {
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

void BitWriter::bits(std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) {
    if (used == 0) out.push_back(0);
    out.back() = std::uint8_t(out.back() | (((value >> i) & 1) << used));
    used = (used + 1) & 7;
  }
}

void BitWriter::code(std::uint32_t value, int length) {
  for (int i = length - 1; i >= 0; --i) bits((value >> i) & 1, 1);
}

void BitWriter::fixedLiteral(int symbol) {
  if (symbol < 144)
    code(std::uint32_t(0x30 + symbol), 8);
  else if (symbol < 256)
    code(std::uint32_t(0x190 + symbol - 144), 9);
  else if (symbol < 280)
    code(std::uint32_t(symbol - 256), 7);
  else
    code(std::uint32_t(0xC0 + symbol - 280), 8);
}

void BitWriter::alignToByte() { used = 0; }

Bytes BitWriter::zlibStream() const {
  Bytes stream = {0x78, 0x01};
  stream.insert(stream.end(), out.begin(), out.end());
  return stream;
}

namespace {

void put32(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v >> 24));
  b.push_back(std::uint8_t(v >> 16));
  b.push_back(std::uint8_t(v >> 8));
  b.push_back(std::uint8_t(v));
}

void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

Bytes chunkWithCrc(const std::string& type, const Bytes& data, bool corrupt) {
  Bytes out;
  put32(out, std::uint32_t(data.size()));
  Bytes typed(type.begin(), type.end());
  append(typed, data);
  append(out, typed);
  std::uint32_t crc = std::uint32_t(crc32(0, typed.data(), uInt(typed.size())));
  put32(out, corrupt ? ~crc : crc);
  return out;
}

}  // namespace

Bytes chunk(const std::string& type, const Bytes& data) { return chunkWithCrc(type, data, false); }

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
  if (!spec.palette.empty()) append(file, chunkWithCrc("PLTE", spec.palette, spec.corruptCrcs));
  if (!spec.transparency.empty())
    append(file, chunkWithCrc("tRNS", spec.transparency, spec.corruptCrcs));
  for (const Chunk& c : spec.extraChunks) append(file, chunkWithCrc(c.type, c.data, spec.corruptCrcs));
  std::size_t step = spec.idatSize ? spec.idatSize : (stream.empty() ? 1 : stream.size());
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

Bytes unfilteredRows(const Bytes& samples, std::size_t rowBytes) {
  Bytes rows;
  for (std::size_t at = 0; at < samples.size(); at += rowBytes) {
    rows.push_back(0);
    rows.insert(rows.end(), samples.begin() + long(at), samples.begin() + long(at + rowBytes));
  }
  return rows;
}

namespace {

int paethPredictor(int a, int b, int c) {
  int p = a + b - c;
  int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

Bytes filterRows(const Bytes& samples, std::size_t rowBytes, int bytesPerPixel,
                 const std::vector<int>& types) {
  Bytes rows;
  std::size_t height = samples.size() / rowBytes;
  for (std::size_t y = 0; y < height; ++y) {
    int type = types[y % types.size()];
    rows.push_back(std::uint8_t(type));
    const std::uint8_t* x = samples.data() + y * rowBytes;
    const std::uint8_t* above = y ? x - rowBytes : nullptr;
    for (std::size_t j = 0; j < rowBytes; ++j) {
      int a = j >= std::size_t(bytesPerPixel) ? x[j - bytesPerPixel] : 0;
      int b = above ? above[j] : 0;
      int c = above && j >= std::size_t(bytesPerPixel) ? above[j - bytesPerPixel] : 0;
      int predicted = 0;
      switch (type) {
        case 1: predicted = a; break;
        case 2: predicted = b; break;
        case 3: predicted = (a + b) >> 1; break;
        case 4: predicted = paethPredictor(a, b, c); break;
        default: break;
      }
      rows.push_back(std::uint8_t(x[j] - predicted));
    }
  }
  return rows;
}

Bytes photoSamples(std::uint32_t width, std::uint32_t height, int channels, std::uint32_t seed) {
  Bytes out(std::size_t(width) * height * channels);
  std::uint32_t noise = seed * 2654435761u + 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Smooth value noise from a coarse lattice, plus fine noise and edges.
      noise = noise * 1664525u + 1013904223u;
      int fine = int(noise >> 29);
      bool edge = ((x / 37) + (y / 23)) % 5 == 0;
      for (int c = 0; c < channels; ++c) {
        int gradient = int((x * (3 + c) + y * (5 - c)) * 255 / (width + height + 1) / 2);
        int wave = int(64 + 63 * (((x + 13 * c) / 7 + y / 11) % 3) / 2);
        int v = gradient + wave / 2 + fine + (edge ? 90 : 0);
        out[(std::size_t(y) * width + x) * channels + c] = std::uint8_t(v);
      }
    }
  }
  return out;
}

namespace {

struct LibpngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const Bytes* file = nullptr;
  std::size_t position = 0;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* read = static_cast<LibpngRead*>(png_get_io_ptr(png));
  if (read->position + count > read->file->size()) png_error(png, "read past the end");
  std::memcpy(out, read->file->data() + read->position, count);
  read->position += count;
}

void quietWarning(png_structp, png_const_charp) {}
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Everything between setjmp and a possible longjmp lives in plain storage.
bool libpngInto(LibpngRead* read, RgbaImage* out, bool ignoreCrc, png_bytep* rows, Bytes* pixels) {
  if (setjmp(png_jmpbuf(read->png))) return false;
  png_set_read_fn(read->png, read, readFromMemory);
  if (ignoreCrc) png_set_crc_action(read->png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_read_info(read->png, read->info);
  png_uint_32 width = png_get_image_width(read->png, read->info);
  png_uint_32 height = png_get_image_height(read->png, read->info);
  int colourType = png_get_color_type(read->png, read->info);
  int depth = png_get_bit_depth(read->png, read->info);
  if (depth == 16 || width > 16384 || height > 16384) return false;
  bool hasTrns = png_get_valid(read->png, read->info, PNG_INFO_tRNS) != 0;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(read->png);
    if (hasTrns)
      png_set_tRNS_to_alpha(read->png);
    else
      png_set_filler(read->png, 255, PNG_FILLER_AFTER);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(read->png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(read->png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB)
    png_set_filler(read->png, 0, PNG_FILLER_AFTER);
  int passes = png_set_interlace_handling(read->png);
  (void)passes;
  png_read_update_info(read->png, read->info);
  if (png_get_rowbytes(read->png, read->info) != png_size_t(width) * 4) return false;
  pixels->resize(std::size_t(width) * height * 4);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = pixels->data() + std::size_t(height - 1 - y) * width * 4;
  png_read_image(read->png, rows);
  out->width = int(width);
  out->height = int(height);
  return true;
}

}  // namespace

bool decodeWithLibpng(const Bytes& file, RgbaImage* out, bool ignoreCrc) {
  LibpngRead read;
  read.file = &file;
  read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (!read.png) return false;
  read.info = png_create_info_struct(read.png);
  // Row pointers for the largest picture the decoders accept.
  auto* rows = static_cast<png_bytep*>(std::calloc(16384, sizeof(png_bytep)));
  Bytes pixels;
  bool ok = read.info && rows && libpngInto(&read, out, ignoreCrc, rows, &pixels);
  png_destroy_read_struct(&read.png, read.info ? &read.info : nullptr, nullptr);
  std::free(rows);
  if (ok) out->pixels.swap(pixels);
  return ok;
}

bool decodeWithOurs(const Bytes& file, RgbaImage* out) {
  DecodedImage* image = decodePng(file.data(), file.size());
  if (!image) return false;
  out->width = image->width;
  out->height = image->height;
  const std::uint8_t* p = imagePixels(image);
  out->pixels.assign(p, p + std::size_t(image->width) * image->height * 4);
  freePngImage(image);
  return true;
}
