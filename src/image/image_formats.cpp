/*
 * Picks a decoder by comparing the end of a name with each table row's extension; the first match
 * wins.
 */
#include "image/image_formats.h"

#include <cstring>

#include "archive/entry_name.h"
#include "image/jpeg/jpeg_decoder.h"
#include "image/png/png_decoder.h"

namespace {

const ImageFormat kFormats[] = {
    {".png", "PNG", decodePng, freePngImage},
    {".jpg", "JPEG", decodeJpeg, freeJpegImage},
};

}  // namespace

const ImageFormat* imageFormatFor(const char* name) {
  std::size_t length = std::strlen(name);
  for (const ImageFormat& format : kFormats) {
    std::size_t extensionLength = std::strlen(format.extension);
    // The length test keeps the pointer from starting before the name: "a.b" has 3 characters,
    // ".png" 4.
    if (length >= extensionLength &&
        sameEntryName(name + length - extensionLength, format.extension))
      return &format;
  }
  return nullptr;
}
