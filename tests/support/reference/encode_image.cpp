/*
 * Fills in the options of the two reference encoders for three-channel input and leaves the other
 * options at their defaults; a failed encode comes back as empty bytes.
 */
#include "encode_image.h"

#include "libjpeg_reference.h"
#include "libpng_reference.h"

Bytes encodePngRgb(int width, int height, const Bytes& rgb) {
  pngref::EncodeOptions options;
  options.width = width;
  options.height = height;
  options.colourType = 2;
  return pngref::encode(rgb, options);
}

Bytes encodeJpegRgb(int width, int height, const Bytes& rgb) {
  jpegref::EncodeOptions options;
  options.width = width;
  options.height = height;
  options.components = 3;
  options.quality = 100;
  return jpegref::encode(rgb, options);
}
