// The scene's materials, one row each: the archive entry its texture map
// names, the format that texture is written in, what draws it, and the
// material's own properties. make_textures writes every row's texture and
// make_scene makes every row's material (and refuses a mesh whose material
// has no row), so a material is added by adding its row. The formats
// together take every path of the demo's image decoders (tests/content).
//
// The build packs the files tools/content/make_textures.txt names; it cannot
// read this table before make_textures is built, so make_textures checks the
// list against the table and stops the build when they differ.
#pragma once

#include "textures.h"

enum class TextureFormat {
  PngTruecolour,
  PngPalette,  // with tRNS
  PngGrey,
  Jpeg420,
  Jpeg444,
  JpegGrey,
  Jpeg420Restart,  // 4:2:0 with restart markers
};

struct MaterialRow {
  const char* material;  // the material's name in the scene
  const char* texture;   // the archive entry its texture map names
  TextureFormat format;
  TextureArt (*draw)();  // the texture's picture
  float diffuse[3];      // the colour the texture is multiplied by
  float transparency;    // 0 opaque; above 0 the demo dithers it as glass
  // 0: filled faces. Otherwise a two-sided wire drawn in lines this many
  // pixels wide: 1 or 2, never between (drivers round 1.5 differently).
  float wireWidth;
};

constexpr MaterialRow kMaterials[] = {
    {"Beton", "beton.png", TextureFormat::PngGrey, drawConcrete, {0.72f, 0.7f, 0.68f}, 0, 0},
    {"Drewno", "drewno.jpg", TextureFormat::Jpeg444, drawWood, {1, 0.95f, 0.9f}, 0, 0},
    {"Kafle", "kafle.png", TextureFormat::PngTruecolour, drawTiles, {0.85f, 0.85f, 0.85f}, 0, 0},
    {"Marmur", "marmur.jpg", TextureFormat::JpegGrey, drawMarble, {0.8f, 0.77f, 0.74f}, 0, 0},
    {"Metal", "metal.jpg", TextureFormat::Jpeg420, drawMetal, {0.85f, 0.92f, 1}, 0, 0},
    {"Neon", "neon.jpg", TextureFormat::Jpeg420Restart, drawNeon, {1, 1, 1}, 0, 2},
    {"Niebo", "niebo.jpg", TextureFormat::Jpeg420, drawSky, {0.95f, 0.95f, 1.0f}, 0, 0},
    {"Szklo", "szklo.png", TextureFormat::PngPalette, drawGlass, {0.9f, 1, 1}, 0.6f, 0},
    {"Zloto", "zloto.jpg", TextureFormat::Jpeg444, drawGold, {1, 0.85f, 0.6f}, 0, 0},
};

// The row of a material, or null.
const MaterialRow* findMaterial(const char* name);

namespace registry_checks {

constexpr bool same(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

constexpr bool endsWith(const char* text, const char* tail) {
  const char* t = text;
  const char* e = tail;
  while (*t) ++t;
  while (*e) ++e;
  while (e != tail && t != text && *(e - 1) == *(t - 1)) --e, --t;
  return e == tail;
}

constexpr bool isPng(TextureFormat f) {
  return f == TextureFormat::PngTruecolour || f == TextureFormat::PngPalette || f == TextureFormat::PngGrey;
}

// Every row draws its texture, names a file whose extension fits its
// format, draws wire 0, 1 or 2 pixels wide, and no name comes twice.
constexpr bool rowsAreWhole() {
  const std::size_t n = sizeof kMaterials / sizeof kMaterials[0];
  for (std::size_t i = 0; i < n; ++i) {
    const MaterialRow& row = kMaterials[i];
    if (!row.draw || !row.material[0]) return false;
    if (!endsWith(row.texture, isPng(row.format) ? ".png" : ".jpg")) return false;
    if (row.wireWidth != 0 && row.wireWidth != 1 && row.wireWidth != 2) return false;
    for (std::size_t j = i + 1; j < n; ++j)
      if (same(row.material, kMaterials[j].material) || same(row.texture, kMaterials[j].texture)) return false;
  }
  return true;
}

}  // namespace registry_checks

static_assert(registry_checks::rowsAreWhole(),
              "every material row needs a drawing, a .png or .jpg name that fits its format, a wire "
              "width of 0, 1 or 2, and a material and texture name of its own");
