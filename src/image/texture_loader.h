// TextureLoader: fills an OpenGL texture from a ".png" or ".jpg" archive entry.
//
// The entry is extracted, decoded by the decoder of the extension its name
// ends with (case ignored, each extension compared at its own length:
// image_formats.h), optionally colour-keyed, and uploaded with linear
// filtering, the caller's wrap mode and a full mipmap chain. Every block the
// load obtained is released before it returns. A name with another
// extension, a missing entry or an image the decoder refuses uploads
// nothing, and load says so by returning false. Needs the GL context
// current.
//
// Pictures may be decoded ahead (on another thread, from blocks an archive
// prepared: archive.h): while a list of them is in use, a load whose entry
// gives the very block a picture of its name was decoded from uploads that
// picture instead of decoding the block again. Each picture is taken once;
// the list keeps those no load took, for its owner to release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Archive;
struct DecodedImage;
struct ImageFormat;

struct PreparedPicture {
  std::string entryName;
  const std::uint8_t* bytes;  // the block it was decoded from
  std::size_t size;
  const ImageFormat* format;  // the decoder of the entry's name
  DecodedImage* image;        // null where the decoder refused the bytes
};

// Decodes the block as a load of `entryName` would; the picture is the
// caller's (released with format->release). `format` null: nothing to decode.
PreparedPicture preparePicture(const char* entryName, const std::uint8_t* bytes, std::size_t size);

class TextureLoader {
 public:
  bool load(const char* entryName, Archive* archive, unsigned int texture, int wrapMode,
            bool colourKey, int keyRed, int keyGreen, int keyBlue);

  // Copies red, green and blue and sets alpha to 0 where the source colour is
  // exactly the key, 255 elsewhere. Source and destination may be the same.
  static void applyColourKey(const std::uint8_t* source, std::uint8_t* destination, int width,
                             int height, int keyRed, int keyGreen, int keyBlue);

  // Binds the texture (it stays bound), sets unpack alignment 1 (it stays),
  // linear filters and the wrap mode, uploads level 0 with the given internal
  // format, then builds every mipmap level as GL_RGB8 from the same pixels.
  static void upload(const std::uint8_t* pixels, int width, int height, unsigned int texture,
                     int internalFormat, int wrapMode);

  // The pictures decoded ahead that loads take from (null: none).
  static void usePreparedPictures(std::vector<PreparedPicture>* pictures);

 private:
  std::uint8_t* entryBytes = nullptr;
};
