// make_greetings FONT TEXT OUT: sets the greetings text in FONT with FreeType
// and writes the scrolling strip "greet.png" (256 × 1024, truecolour).
//
// The strip is drawn as a quad 11 × 60 units at 10 units from the viewer, and
// about a fifth of its height shows at a time: one texel is about 0.95 screen
// pixels across and 1.3 screen pixels high. Glyphs are therefore rasterised
// 0.73 times as tall as wide, so that they look right on screen, at the size
// they are shown (no rescaling blurs them). Lines are spread evenly over the
// whole height and drawn with vertical wrap-around, and the background is
// periodic, so the strip repeats seamlessly as it scrolls.
//
// TEXT: one line per line of the strip; a line starting with "# " is a
// heading, an empty line is a gap of one line.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "image_files.h"
#include "picture.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 1024;
constexpr float kTexelsPerPixelX = 1.05f;
constexpr float kTexelsPerPixelY = 0.77f;
constexpr float kPi = 3.14159265358979f;
constexpr float kFirstLineOffset = 26.0f;

struct Line {
  std::string text;
  bool heading;
};

struct Style {
  int pixelSize;  // on-screen em size
  Rgb colour;
};

std::vector<Line> readLines(const std::string& path, bool* ok) {
  std::vector<Line> lines;
  std::ifstream in(path);
  *ok = bool(in);
  std::string text;
  while (std::getline(in, text)) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    bool heading = text.rfind("# ", 0) == 0;
    lines.push_back({heading ? text.substr(2) : text, heading});
  }
  return lines;
}

// The background: deep blue to violet, periodic over the strip's height, with
// faint horizontal rules.
Rgb background(int x, int y) {
  float phase = 2.0f * kPi * float(y) / float(kHeight);
  float t = 0.5f + 0.5f * std::cos(phase * 2.0f);
  Rgb top{0.07f, 0.08f, 0.20f};
  Rgb bottom{0.20f, 0.07f, 0.24f};
  Rgb c = mix(top, bottom, t);
  float edge = std::fabs(float(x) + 0.5f - kWidth / 2.0f) / (kWidth / 2.0f);
  c = scale(c, 1.0f - 0.35f * edge * edge);
  if (y % 6 == 0) c = scale(c, 0.85f);
  return c;
}

class Typesetter {
 public:
  bool open(const std::string& fontPath) {
    if (FT_Init_FreeType(&library)) return false;
    return FT_New_Face(library, fontPath.c_str(), 0, &face) == 0;
  }
  ~Typesetter() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  bool setSize(int pixelSize) {
    FT_UInt w = FT_UInt(std::lround(pixelSize * kTexelsPerPixelX));
    FT_UInt h = FT_UInt(std::lround(pixelSize * kTexelsPerPixelY));
    return FT_Set_Pixel_Sizes(face, w, h) == 0;
  }

  // Advance width of a line in texels (26.6 fixed point summed, then rounded).
  int measure(const std::string& text) {
    long width = 0;
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
      FT_UInt glyph = FT_Get_Char_Index(face, ch);
      width += kerning(previous, glyph);
      if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT)) continue;
      width += face->glyph->advance.x;
      previous = glyph;
    }
    return int((width + 32) >> 6);
  }

  // Draws a line with its baseline at row `baseline` (wrapping vertically),
  // starting at column x, blending colour by glyph coverage; `shadow` draws
  // a dark offset copy first.
  void draw(Picture& picture, const std::string& text, int x, int baseline, Rgb colour) {
    long pen = long(x) << 6;
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
      FT_UInt glyph = FT_Get_Char_Index(face, ch);
      pen += kerning(previous, glyph);
      if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) ||
          FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
        continue;
      const FT_Bitmap& bitmap = face->glyph->bitmap;
      int left = int((pen + 32) >> 6) + face->glyph->bitmap_left;
      int top = baseline - face->glyph->bitmap_top;
      for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned col = 0; col < bitmap.width; ++col) {
          int px = left + int(col);
          if (px < 0 || px >= picture.width()) continue;
          float coverage = bitmap.buffer[row * unsigned(bitmap.pitch) + col] / 255.0f;
          if (coverage <= 0.0f) continue;
          Rgb& target = picture.wrapped(px, top + int(row));
          target = mix(target, colour, coverage);
        }
      pen += face->glyph->advance.x;
      previous = glyph;
    }
  }

 private:
  long kerning(FT_UInt previous, FT_UInt glyph) {
    if (!previous || !FT_HAS_KERNING(face)) return 0;
    FT_Vector delta;
    if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &delta)) return 0;
    return delta.x;
  }

  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_greetings FONT TEXT OUT\n");
    return 2;
  }
  bool ok = false;
  std::vector<Line> lines = readLines(argv[2], &ok);
  if (!ok || lines.empty()) {
    std::fprintf(stderr, "make_greetings: cannot read %s\n", argv[2]);
    return 1;
  }
  Typesetter setter;
  if (!setter.open(argv[1])) {
    std::fprintf(stderr, "make_greetings: cannot open font %s\n", argv[1]);
    return 1;
  }
  const Style body{15, {0.96f, 0.90f, 0.78f}};
  const Style heading{20, {1.0f, 0.62f, 0.30f}};
  const Rgb shadow{0.02f, 0.02f, 0.05f};

  Picture picture(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) picture.at(x, y) = background(x, y);

  // Lines are evenly spaced over the whole height, so the spacing across the
  // wrap equals the spacing everywhere else.
  const float pitch = float(kHeight) / float(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (line.text.empty()) continue;
    const Style& style = line.heading ? heading : body;
    if (!setter.setSize(style.pixelSize)) {
      std::fprintf(stderr, "make_greetings: cannot size the font\n");
      return 1;
    }
    int width = setter.measure(line.text);
    if (width > kWidth - 8)
      std::fprintf(stderr, "make_greetings: line too wide (%d texels): %s\n", width,
                   line.text.c_str());
    int x = (kWidth - width) / 2;
    // The strip starts with its top fifth on screen; the offset brings the
    // first line just below the top edge of that window.
    int baseline = int(std::lround(kFirstLineOffset + pitch * (float(i) + 0.72f)));
    setter.draw(picture, line.text, x + 1, baseline + 1, shadow);
    setter.draw(picture, line.text, x, baseline, style.colour);
  }
  return writePngTruecolour(argv[3], picture) ? 0 : 1;
}
