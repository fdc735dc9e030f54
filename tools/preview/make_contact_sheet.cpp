// make_contact_sheet OUT.png FRAME.png...: lays frames of the demo (the capture
// program's PNG frames) four to a row into one picture, so the whole loop can
// be looked at in one go. Frames are decoded with the demo's own decoder.
//
// make_contact_sheet OUT.png --spread N FOLDER: the same with N frames
// spread evenly over the frame00001.png ... a capture left in FOLDER, the
// first of them frame 1: a loop of any length in N pictures.
#include <cstdio>
#include <cstdlib>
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

std::string framePath(const std::string& folder, long n) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame%05ld.png", n);
  return folder + name;
}

bool exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// N frames spread evenly over the numbered frames of a folder.
bool spreadFrames(const char* count, const std::string& folder, std::vector<std::string>* paths) {
  const long n = std::strtol(count, nullptr, 10);
  long frames = 0;
  while (exists(framePath(folder, frames + 1))) ++frames;
  if (n < 1 || frames < 1) return false;
  for (long i = 0; i < n; ++i) paths->push_back(framePath(folder, 1 + i * frames / n));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  if (argc == 5 && std::string(argv[2]) == "--spread") {
    if (!spreadFrames(argv[3], argv[4], &paths)) {
      std::fprintf(stderr, "make_contact_sheet: no frames to spread %s over in %s\n", argv[3], argv[4]);
      return 1;
    }
  } else {
    for (int i = 2; i < argc; ++i) paths.push_back(argv[i]);
  }
  if (argc < 3 || paths.empty()) {
    std::fprintf(stderr, "usage: make_contact_sheet OUT.png FRAME.png...\n"
                         "       make_contact_sheet OUT.png --spread N FOLDER\n");
    return 2;
  }
  std::vector<DecodedImage*> frames;
  for (const std::string& path : paths) {
    std::vector<std::uint8_t> bytes;
    DecodedImage* image = readFile(path.c_str(), &bytes) ? decodePng(bytes.data(), bytes.size()) : nullptr;
    if (!image || (!frames.empty() && (image->width != frames[0]->width ||
                                        image->height != frames[0]->height))) {
      std::fprintf(stderr, "make_contact_sheet: %s is not a frame like the others\n", path.c_str());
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
