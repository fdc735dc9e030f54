// qvo decode IMAGE OUT: writes the decoded image record as it lies in memory
// (width and height as 32-bit little-endian integers, then the RGBA pixels,
// bottom row first). The decoder is chosen by the name's extension, its last
// four characters lower-cased, as the texture loader chooses it.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "image/decoded_image.h"
#include "image/jpeg/jpeg_decoder.h"
#include "image/png/png_decoder.h"
#include "qvo_commands.h"

namespace {

struct ImageDecoder {
  const char* extension;
  const char* format;
  DecodedImage* (*decode)(const std::uint8_t* bytes, std::size_t count);
  void (*release)(DecodedImage* image);
};

const ImageDecoder kDecoders[] = {
    {".png", "PNG", decodePng, freePngImage},
    {".jpg", "JPEG", decodeJpeg, freeJpegImage},
};

std::string extensionOf(const std::string& path) {
  std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail;
}

}  // namespace

int decode(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qvo decode IMAGE OUT\n");
    return 2;
  }
  const std::string image = argv[2];
  const std::string out = argv[3];
  const ImageDecoder* decoder = nullptr;
  for (const ImageDecoder& d : kDecoders)
    if (extensionOf(image) == d.extension) decoder = &d;
  if (!decoder) {
    std::fprintf(stderr, "qvo: %s: no decoder for this extension\n", image.c_str());
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  if (!readWholeFile(image, &bytes)) {
    std::fprintf(stderr, "qvo: cannot read %s\n", image.c_str());
    return 1;
  }
  DecodedImage* decoded = decoder->decode(bytes.data(), bytes.size());
  if (!decoded) {
    std::fprintf(stderr, "qvo: %s is not a %s image this decoder reads\n", image.c_str(),
                 decoder->format);
    return 1;
  }
  std::size_t size = sizeof(DecodedImage) + std::size_t(decoded->width) * std::size_t(decoded->height) * 4;
  bool ok = writeWholeFile(out, reinterpret_cast<const std::uint8_t*>(decoded), size);
  decoder->release(decoded);
  if (!ok) {
    std::fprintf(stderr, "qvo: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
