// make_textures OUTDIR LIST: writes the texture of every material row of
// content_registry.h, the first content of the scene copy and the frame
// overlay (their names in demo/demo_entries.h) into OUTDIR. LIST is the build's list of
// the files written (make_textures.txt); when it names other files than
// these, nothing is written and the build stops, saying which.
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "content_registry.h"
#include "demo/demo_entries.h"
#include "image_files.h"
#include "picture.h"

namespace {

bool writeTexture(const std::string& dir, const MaterialRow& row) {
  const std::string path = dir + "/" + row.texture;
  const TextureArt art = row.draw();
  if ((row.format == TextureFormat::PngPalette) != !art.indices.empty()) {
    std::fprintf(stderr, "make_textures: %s is drawn %s a palette, its format %s one\n", row.texture,
                 art.indices.empty() ? "without" : "with", art.indices.empty() ? "needs" : "has none");
    return false;
  }
  switch (row.format) {
    case TextureFormat::PngTruecolour:
      return writePngTruecolour(path, art.picture);
    case TextureFormat::PngPalette: {
      const int w = art.picture.width(), h = art.picture.height();
      if (art.indices.size() != std::size_t(w) * std::size_t(h)) {
        std::fprintf(stderr, "make_textures: %s has %zu palette indices for %d x %d pixels\n", row.texture,
                     art.indices.size(), w, h);
        return false;
      }
      return writePngPalette(path, w, h, art.indices, art.palette);
    }
    case TextureFormat::PngGrey:
      return writePngGrey(path, art.picture);
    case TextureFormat::Jpeg420:
      return writeJpeg(path, art.picture, JpegLayout::YCbCr420, 90, 0);
    case TextureFormat::Jpeg444:
      return writeJpeg(path, art.picture, JpegLayout::YCbCr444, 90, 0);
    case TextureFormat::JpegGrey:
      return writeJpeg(path, art.picture, JpegLayout::Grey, 90, 0);
    case TextureFormat::Jpeg420Restart:
      return writeJpeg(path, art.picture, JpegLayout::YCbCr420, 90, 4);
  }
  return false;
}

// The names of the list file: one a line, '#' lines and blank lines aside.
bool readList(const char* path, std::set<std::string>* names) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t end = line.find_last_not_of(" \t\r");
    if (end == std::string::npos || line[0] == '#') continue;
    names->insert(line.substr(0, end + 1));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_textures OUTDIR LIST\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::set<std::string> listed;
  if (!readList(argv[2], &listed)) {
    std::fprintf(stderr, "make_textures: cannot read %s\n", argv[2]);
    return 1;
  }
  std::set<std::string> written = {kSceneCopyEntry, kFrameOverlayEntry};
  for (const MaterialRow& row : kMaterials) written.insert(row.texture);
  bool same = true;
  for (const std::string& name : written)
    if (!listed.count(name)) {
      std::fprintf(stderr, "make_textures: %s is drawn but %s does not list it\n", name.c_str(), argv[2]);
      same = false;
    }
  for (const std::string& name : listed)
    if (!written.count(name)) {
      std::fprintf(stderr, "make_textures: %s lists %s, which no material row draws\n", argv[2], name.c_str());
      same = false;
    }
  if (!same) return 1;

  for (const MaterialRow& row : kMaterials)
    if (!writeTexture(dir, row)) return 1;
  if (!writePngTruecolour(dir + "/" + kSceneCopyEntry, Picture(512, 256))) return 1;
  if (!writePngTruecolour(dir + "/" + kFrameOverlayEntry, drawFrame())) return 1;
  return 0;
}
