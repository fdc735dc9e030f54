// qvo decode IMAGE OUT: writes the decoded image record as it lies in memory
// (width and height as 32-bit integers in the machine's byte order, which is
// little-endian on the x86 machines the program is built for, then the RGBA
// pixels, bottom row first). The decoder is chosen by the name's extension, as the
// texture loader chooses it (image_formats.h).
#include <cstdio>
#include <string>
#include <vector>

#include "image/decoded_image.h"
#include "image/image_formats.h"
#include "qvo_commands.h"

int decode(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qvo decode IMAGE OUT\n");
    return 2;
  }
  const std::string image = argv[2];
  const std::string out = argv[3];
  const ImageFormat* format = imageFormatFor(image.c_str());
  if (!format) {
    std::fprintf(stderr, "qvo: %s: no decoder for this extension\n", image.c_str());
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  if (!readWholeFile(image, &bytes)) {
    std::fprintf(stderr, "qvo: cannot read %s\n", image.c_str());
    return 1;
  }
  DecodedImage* decoded = format->decode(bytes.data(), bytes.size());
  if (!decoded) {
    std::fprintf(stderr, "qvo: %s is not a %s image this decoder reads\n", image.c_str(),
                 format->name);
    return 1;
  }
  std::size_t size = sizeof(DecodedImage) + std::size_t(decoded->width) * std::size_t(decoded->height) * 4;
  bool ok = writeWholeFile(out, reinterpret_cast<const std::uint8_t*>(decoded), size);
  format->release(decoded);
  if (!ok) {
    std::fprintf(stderr, "qvo: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
