// ImageFormat: the image files the program decodes, and the decoder that a
// file's name selects.
//
// A name selects the format whose extension it ends with, ignoring ASCII case
// as entry names do: "black.png", "GREET.PNG" and "Wood.Jpg" select PNG and
// JPEG; ".jpeg", ".bmp" or a name shorter than an extension select nothing.
// Every part of the program that picks a decoder by name goes through this
// table, so a new format is one more row in image_formats.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/decoded_image.h"

struct ImageFormat {
  const char* extension;  // lower case, with its dot
  const char* name;       // for messages: "PNG", "JPEG"
  // The picture in `bytes`, or null when the decoder does not read them.
  DecodedImage* (*decode)(const std::uint8_t* bytes, std::size_t count);
  // Releases a result of `decode`; null is ignored.
  void (*release)(DecodedImage* image);
};

// The format that `name` selects, or null.
const ImageFormat* imageFormatFor(const char* name);
