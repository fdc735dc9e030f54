/*
 * Draws deterministic square pictures, encodes them through pngref and works out the RGBA pixels a
 * decoder should give for them. makePicture builds each row channel by channel from a gradient,
 * noise, discs and bars. PictureFiles::file looks in its folder first, if it has one, and
 * otherwise encodes the picture it last drew, drawing anew when side or colour changes; requests
 * grouped by these two therefore cost less. imageDataStream works on finished files alone.
 */
#include "png_pictures.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "libpng_reference.h"

namespace pngpictures {
namespace {

std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

double lattice(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  return (hash(x, y, seed) & 0xFFFF) / 65535.0;
}

// Eases 0..1 with zero slope at both ends, so neighbouring lattice cells join without a crease;
// 0.25 becomes 0.15625.
double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise of six octaves (smoothly interpolated random lattice values,
// periods 256 down to 8 pixels) for one row, about 0-1 per pixel.
void fractalNoiseRow(std::uint32_t y, std::uint32_t width, std::uint32_t seed, std::vector<double>& out) {
  out.assign(width, 0.0);
  double amplitude = 0.5;
  // The six amplitudes, 1/2 down to 1/64, add up to 0.984375, so the sum stays below 1. Each
  // octave has its own seed, which keeps the lattices from repeating one another.
  for (std::uint32_t octave = 0, period = 256; octave < 6; ++octave, period /= 2, amplitude *= 0.5) {
    std::uint32_t iy = y / period;
    double ty = smooth(double(y % period) / period);
    std::uint32_t s = seed + octave;
    // The vertical blend is the same for a whole cell and is done once; only the horizontal blend
    // runs per pixel. The inner loop's second bound cuts the last cell off at the row's end.
    for (std::uint32_t cell = 0; cell * period < width; ++cell) {
      double top0 = lattice(cell, iy, s), top1 = lattice(cell + 1, iy, s);
      double bottom0 = lattice(cell, iy + 1, s), bottom1 = lattice(cell + 1, iy + 1, s);
      double left = top0 + (bottom0 - top0) * ty, right = top1 + (bottom1 - top1) * ty;
      for (std::uint32_t i = 0; i < period && cell * period + i < width; ++i) {
        double tx = smooth(double(i) / period);
        out[cell * period + i] += amplitude * (left + (right - left) * tx);
      }
    }
  }
}

struct Disc {
  double cx, cy, r;
};

// One channel of the picture, row y: a gradient, fractal noise, discs in
// flat colours and bars.
void channelRow(std::uint32_t side, std::uint32_t y, int channel, std::vector<double>& noise,
                std::uint8_t* out, int step) {
  fractalNoiseRow(y, side, std::uint32_t(channel * 17 + 3), noise);
  double scale = side / 2048.0;
  Disc discs[12];
  // Places and radii depend on the disc number and side, not on row or channel, so the discs line
  // up across all channels. At side 2048 the radii run from 60 to 259 pixels, at 1024 half that.
  for (std::uint32_t d = 0; d < 12; ++d)
    discs[d] = {double(hash(d, 1, 7) % side), double(hash(d, 2, 7) % side),
                (60 + hash(d, 3, 7) % 200) * scale};
  for (std::uint32_t x = 0; x < side; ++x) {
    // The divisor is the bound of the sum above it, x + 2y against 3 × side for channel 1, so the
    // gradient stays below 1. With weights 0.35 and 0.65 the value stays within 0..255.
    double v = 0.35 * (double(x) + double(y) * (1 + channel)) / (side * (2.0 + channel)) * 255 +
               0.65 * noise[x] * 255;
    for (std::uint32_t d = 0; d < 12; ++d) {
      double dx = x - discs[d].cx, dy = y - discs[d].cy;
      // Where discs overlap, the one with the highest number wins.
      if (dx * dx + dy * dy < discs[d].r * discs[d].r) v = hash(d, std::uint32_t(channel), 9) & 0xFF;
    }
    // Bars 128 pixels wide, the first at x 384 to 511 and then every 896 pixels, over the first
    // 300 of each 512 rows. A picture of side 384 or less has none.
    if ((x / 128) % 7 == 3 && y % 512 < 300) v = 40 + channel * 70;
    v += double(hash(x, y, std::uint32_t(channel) + 99) % 9) - 4;  // sensor noise
    if (v < 0) v = 0;
    if (v > 255) v = 255;
    out[std::size_t(x) * std::size_t(step)] = std::uint8_t(v);
  }
}

}  // namespace

// These names and those of filterName go into the file names PictureFiles::file looks for, so
// after a change files kept earlier are no longer found.
const char* colourName(Colour colour) {
  switch (colour) {
    case Colour::kRgba: return "rgba";
    case Colour::kRgb: return "rgb";
    case Colour::kPalette: return "palette";
    case Colour::kGrey: return "grey";
  }
  return "";
}

const char* filterName(Filter filter) {
  switch (filter) {
    case Filter::kDefault: return "default";
    case Filter::kNone: return "none";
    case Filter::kSub: return "sub";
    case Filter::kUp: return "up";
    case Filter::kAverage: return "avg";
    case Filter::kPaeth: return "paeth";
  }
  return "";
}

int colourType(Colour colour) {
  switch (colour) {
    case Colour::kRgba: return 6;
    case Colour::kRgb: return 2;
    case Colour::kPalette: return 3;
    case Colour::kGrey: return 0;
  }
  return 0;
}

int channels(Colour colour) { return colour == Colour::kRgba ? 4 : colour == Colour::kRgb ? 3 : 1; }

Picture makePicture(std::uint32_t side, Colour colour) {
  Picture p;
  p.side = side;
  p.colour = colour;
  int n = channels(colour);
  p.samples.resize(std::size_t(side) * side * std::size_t(n));
  std::vector<double> noise;
  std::vector<std::uint8_t> one(side), two(side);
  for (std::uint32_t y = 0; y < side; ++y) {
    std::uint8_t* row = p.samples.data() + std::size_t(y) * side * std::size_t(n);
    if (colour == Colour::kPalette) {
      // Index: five bits of one channel, three of another.
      channelRow(side, y, 1, noise, one.data(), 1);
      channelRow(side, y, 2, noise, two.data(), 1);
      // For 0x9C and 0xA0 the index is 0x98 | 0x05 = 0x9D.
      for (std::uint32_t x = 0; x < side; ++x) row[x] = std::uint8_t((one[x] & 0xF8) | (two[x] >> 5));
    } else {
      // Each channel starts at its own byte and steps by n, which interleaves the samples: in
      // RGBA, channel 2 fills bytes 2, 6, 10 and so on.
      for (int c = 0; c < n; ++c) channelRow(side, y, c, noise, row + c, n);
    }
  }
  if (colour == Colour::kPalette) {
    for (int i = 0; i < 256; ++i) {
      p.palette.push_back(std::uint8_t(i));
      p.palette.push_back(std::uint8_t(255 - i));
      // Wraps at 256: entry 40 gets 280 - 256 = 24.
      p.palette.push_back(std::uint8_t(i * 7));
    }
    for (int i = 0; i < 64; ++i) p.alphas.push_back(std::uint8_t(i * 4));
  }
  return p;
}

Bytes writePng(const Picture& picture, int level, Filter filter) {
  pngref::EncodeOptions o;
  o.width = o.height = int(picture.side);
  o.colourType = colourType(picture.colour);
  o.palette = picture.palette;
  o.alphas = picture.alphas;
  o.level = level;
  // The distance from kNone is used as the PNG filter number, so the enumerators must follow it in
  // the order None, Sub, Up, Average, Paeth.
  o.filter = filter == Filter::kDefault ? -1 : int(filter) - int(Filter::kNone);
  return pngref::encode(picture.samples, o);
}

PictureFiles::PictureFiles(std::string folder) : folder_(std::move(folder)) {}

Bytes PictureFiles::file(std::uint32_t side, Colour colour, int level, Filter filter) {
  std::string path;
  if (!folder_.empty()) {
    // The name carries every parameter of the request. kVersion is part of it, so changing that
    // number makes files kept under the old one be passed over.
    path = folder_ + "/" + std::to_string(side) + "-" + colourName(colour) + "-" + std::to_string(level) +
           "-" + filterName(filter) + "-v" + std::to_string(kVersion) + ".png";
    std::ifstream in(path, std::ios::binary);
    if (in) {
      Bytes kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // An empty or unreadable file counts as missing and is made again.
      if (!kept.empty()) return kept;
    }
  }
  // Empty samples mean that no picture has been drawn yet, whatever side_ and colour_ hold.
  if (side_ != side || colour_ != colour || picture_.samples.empty()) {
    picture_ = makePicture(side, colour);
    side_ = side;
    colour_ = colour;
  }
  Bytes made = writePng(picture_, level, filter);
  if (!path.empty() && !made.empty()) {
    // Errors from here on are not reported: when the folder cannot be written, only the keeping
    // fails and the caller still gets the bytes.
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    // Written under another name and renamed, so that a reader never sees
    // half a file.
    std::string partial = path + ".part";
    std::ofstream out(partial, std::ios::binary);
    out.write(reinterpret_cast<const char*>(made.data()), std::streamsize(made.size()));
    out.close();
    // Closing flushes the stream, so its state is tested only afterwards; after a failed write the
    // partial file is not renamed.
    if (out) std::filesystem::rename(partial, path, error);
  }
  return made;
}

Bytes imageDataStream(const Bytes& file) {
  Bytes stream;
  // Starts behind the 8-byte signature. A chunk is length, type, data and CRC, 12 bytes plus the
  // data: one at 33 with length 100 has its data at 41 to 140, and the next chunk starts at 145.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    std::size_t length = std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 |
                         std::size_t(file[at + 2]) << 8 | file[at + 3];
    // A chunk cut off by the end of the file stops the walk; the data gathered before it is still
    // returned.
    if (at + 12 + length > file.size()) break;
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
      stream.insert(stream.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  return stream;
}

Bytes expectedRgba(const Picture& picture) {
  std::size_t side = picture.side;
  int n = channels(picture.colour);
  Bytes out(side * side * 4);
  for (std::size_t y = 0; y < side; ++y) {
    const std::uint8_t* in = picture.samples.data() + y * side * std::size_t(n);
    // Rows are stored bottom-up and colours without alpha get 0, the layout pngref::decode gives,
    // so the two can be compared byte by byte.
    std::uint8_t* o = out.data() + (side - 1 - y) * side * 4;
    for (std::size_t x = 0; x < side; ++x, in += n, o += 4) {
      switch (picture.colour) {
        case Colour::kRgba:
          std::memcpy(o, in, 4);
          break;
        case Colour::kRgb:
          o[0] = in[0], o[1] = in[1], o[2] = in[2], o[3] = 0;
          break;
        case Colour::kGrey:
          o[0] = o[1] = o[2] = in[0], o[3] = 0;
          break;
        case Colour::kPalette:
          std::memcpy(o, &picture.palette[std::size_t(in[0]) * 3], 3);
          // Entries beyond the list are opaque, as in PNG's tRNS: with makePicture's 64 alphas,
          // index 63 gives 252 and index 64 gives 255.
          o[3] = in[0] < picture.alphas.size() ? picture.alphas[in[0]] : 255;
          break;
      }
    }
  }
  return out;
}

}  // namespace pngpictures
