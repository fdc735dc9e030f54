#include "png_fixtures.h"

#include <zlib.h>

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
