// make_contact_sheet OUT.png FRAME.png...: lays frames of the demo (the capture
// program's PNG frames) four to a row into one picture, so the whole loop can
// be looked at in one go. Frames are decoded with the demo's own decoder.
#include <cstdio>
#include <string>
#include <vector>

#include "image/decoded_image.h"
#include "image/png/png_decoder.h"
#include "image_files.h"
#include "picture.h"

namespace {

constexpr int kColumns = 4;

bool readFile(const char* path, std::vector<std::uint8_t>* out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_contact_sheet OUT.png FRAME.png...\n");
    return 2;
  }
  std::vector<DecodedImage*> frames;
  for (int i = 2; i < argc; ++i) {
    std::vector<std::uint8_t> bytes;
    DecodedImage* image = readFile(argv[i], &bytes) ? decodePng(bytes.data(), bytes.size()) : nullptr;
    if (!image || (!frames.empty() && (image->width != frames[0]->width ||
                                        image->height != frames[0]->height))) {
      std::fprintf(stderr, "make_contact_sheet: %s is not a frame like the others\n", argv[i]);
      return 1;
    }
    frames.push_back(image);
  }
  int w = frames[0]->width, h = frames[0]->height;
  int rows = (int(frames.size()) + kColumns - 1) / kColumns;
  Picture sheet(w * kColumns, h * rows);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint8_t* pixels = imagePixels(frames[i]);
    int left = int(i % kColumns) * w, top = int(i / kColumns) * h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The record's rows run bottom to top; the sheet's top to bottom.
        const std::uint8_t* p = pixels + (std::size_t(h - 1 - y) * std::size_t(w) + std::size_t(x)) * 4;
        sheet.at(left + x, top + y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
      }
    freePngImage(frames[i]);
  }
  if (!writePngTruecolour(argv[1], sheet)) {
    std::fprintf(stderr, "make_contact_sheet: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
