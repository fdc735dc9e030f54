// The PNG benchmark's pictures: deterministic and photo-like (gradients,
// fractal noise, hard-edged shapes), square, in four colour forms, and the
// files libpng writes of them at a chosen zlib level and filter choice. The
// output-hash test of the PNG decoder decodes the same files.
#pragma once

#include <cstdint>
#include <string>

#include "bytes.h"

namespace pngpictures {

enum class Colour { kRgba, kRgb, kPalette, kGrey };

// The row filter libpng is told to use: its own choice (adaptive among all
// five for truecolour and grey, None for palette pictures), or one filter for
// every row.
enum class Filter { kDefault, kNone, kSub, kUp, kAverage, kPaeth };

constexpr Colour kColours[] = {Colour::kRgba, Colour::kRgb, Colour::kPalette, Colour::kGrey};
constexpr Filter kFilters[] = {Filter::kDefault, Filter::kNone, Filter::kSub,
                               Filter::kUp,      Filter::kAverage, Filter::kPaeth};

const char* colourName(Colour colour);  // "rgba", "rgb", "palette", "grey"
const char* filterName(Filter filter);  // "default", "none", "sub", "up", "avg", "paeth"
int colourType(Colour colour);          // the PNG colour type: 6, 2, 3, 0
int channels(Colour colour);

struct Picture {
  std::uint32_t side = 0;
  Colour colour = Colour::kRgb;
  Bytes samples;  // rows of 8-bit samples, top row first
  Bytes palette;  // 256 RGB entries, for the palette picture
  Bytes alphas;   // its tRNS: alphas of the first 64 entries
};

// The picture of `side` × `side` pixels in `colour`; the same every time.
Picture makePicture(std::uint32_t side, Colour colour);

// `picture` written by libpng at zlib `level` with `filter`; empty when
// libpng refuses.
Bytes writePng(const Picture& picture, int level, Filter filter);

// The files of writePng, made once and kept in a folder (a build folder)
// for later runs: the same file comes back from the folder or is made,
// written there and returned. Folder entries carry kVersion in their names;
// a change to the pictures or to how they are written changes kVersion.
class PictureFiles {
 public:
  static constexpr int kVersion = 1;
  // An empty folder keeps nothing.
  explicit PictureFiles(std::string folder);
  Bytes file(std::uint32_t side, Colour colour, int level, Filter filter);

 private:
  std::string folder_;
  std::uint32_t side_ = 0;  // the last picture made, kept for its other files
  Colour colour_ = Colour::kRgb;
  Picture picture_;
};

// The image data chunks of a PNG file, joined: its zlib stream.
Bytes imageDataStream(const Bytes& file);

// The picture as the PNG decoder gives it: RGBA, bottom row first, alpha 0
// for grey and truecolour, palette entries with their tRNS alpha (255
// beyond it).
Bytes expectedRgba(const Picture& picture);

}  // namespace pngpictures
