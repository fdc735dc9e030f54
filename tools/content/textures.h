// The drawings of the content's textures: each a fixed formula with fixed
// seeds, so every build draws the same pixels. The scene's material
// textures are listed, with their formats and materials, in
// content_registry.h; the frame overlay is drawn here too.
#pragma once

#include <cstdint>
#include <vector>

#include "image_files.h"
#include "picture.h"

// What a drawing makes: a picture; for a palette image also one palette
// index a pixel (top row first) and the palette, the picture then showing
// the palette's colours.
struct TextureArt {
  Picture picture{1, 1};
  std::vector<std::uint8_t> indices;
  std::vector<PaletteEntry> palette;
};

TextureArt drawTiles();     // sand-coloured floor tiles with terracotta inlays
TextureArt drawGlass();     // stained glass in a palette with transparency
TextureArt drawConcrete();  // weathered grey concrete
TextureArt drawMetal();     // brushed steel panels with rivets
TextureArt drawWood();      // wood grain along v
TextureArt drawMarble();    // white marble with grey veins
TextureArt drawNeon();      // glowing magenta-to-cyan bands
TextureArt drawSky();       // the dusk sky dome, seen from inside
TextureArt drawGold();      // hammered gold

// The 512 × 512 frame overlay multiplied over the finished picture.
Picture drawFrame();
