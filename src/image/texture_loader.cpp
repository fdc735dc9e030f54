/*
 * Turns an archive entry into the contents of an OpenGL texture. The entry is extracted, then its
 * pixels come either from a list of pictures decoded ahead or from a decode on the spot, with the
 * format chosen by entry name. An optional colour key rewrites the alphas before the upload. The
 * list is shared by all loaders through one file-level pointer, and a load removes the entry it
 * matches by name.
 */
#include "image/texture_loader.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdlib>

#include "archive/archive.h"
#include "image/decoded_image.h"
#include "image/image_formats.h"

namespace {

// Borrowed from the caller: loads erase elements from this vector, so it must stay alive until
// another pointer, or null, is set.
std::vector<PreparedPicture>* preparedPictures = nullptr;

// The picture decoded ahead from exactly these bytes for this entry, taken
// out of the list (null when there is none). A picture of the name decoded
// from another block is of no use any more and is released.
DecodedImage* takePreparedPicture(const char* entryName, const std::uint8_t* bytes,
                                  std::size_t size, const ImageFormat* format) {
  if (!preparedPictures) return nullptr;
  for (auto picture = preparedPictures->begin(); picture != preparedPictures->end(); ++picture) {
    if (picture->entryName != entryName) continue;
    DecodedImage* image = nullptr;
    if (picture->bytes == bytes && picture->size == size && picture->format == format) {
      image = picture->image;
    } else if (picture->format) {
      // An entry prepared under a name without a decoder has a null format, hence the check before
      // this call.
      picture->format->release(picture->image);
    }
    // Erasing invalidates the iterator, so the image is taken out first and the loop ends here. A
    // second entry of the same name stays for a later load.
    preparedPictures->erase(picture);
    return image;
  }
  return nullptr;
}

}  // namespace

PreparedPicture preparePicture(const char* entryName, const std::uint8_t* bytes, std::size_t size) {
  const ImageFormat* format = imageFormatFor(entryName);
  // A null image is still recorded; load then finds nothing usable and decodes the entry itself.
  DecodedImage* image = format && bytes ? format->decode(bytes, size) : nullptr;
  return PreparedPicture{entryName, bytes, size, format, image};
}

void TextureLoader::usePreparedPictures(std::vector<PreparedPicture>* pictures) {
  preparedPictures = pictures;
}

bool TextureLoader::load(const char* entryName, Archive* archive, unsigned int texture,
                         int wrapMode, bool colourKey, int keyRed, int keyGreen, int keyBlue) {
  const ImageFormat* format = imageFormatFor(entryName);
  entryBytes = archive->extract(entryName);

  DecodedImage* image = nullptr;
  if (format) {
    std::uint32_t size = archive->entrySize(entryName);
    if (entryBytes) image = takePreparedPicture(entryName, entryBytes, size, format);
    if (entryBytes && !image) image = format->decode(entryBytes, size);
  }

  const bool uploaded = image != nullptr;
  if (image) {
    std::uint8_t* pixels = imagePixels(image);
    if (colourKey) {
      applyColourKey(pixels, pixels, image->width, image->height, keyRed, keyGreen, keyBlue);
      upload(pixels, image->width, image->height, texture, GL_RGBA, wrapMode);
    } else {
      upload(pixels, image->width, image->height, texture, GL_RGB, wrapMode);
    }
    // A prepared picture is taken only if its format equals this one, so the same release suits
    // both sources.
    format->release(image);
  }

  std::free(entryBytes);
  entryBytes = nullptr;
  return uploaded;
}

void TextureLoader::applyColourKey(const std::uint8_t* source, std::uint8_t* destination,
                                   int width, int height, int keyRed, int keyGreen, int keyBlue) {
  if (width <= 0 || height <= 0) return;
  std::size_t count = std::size_t(width) * std::size_t(height);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* s = source + 4 * i;
    std::uint8_t* d = destination + 4 * i;
    // Compared before any write, so source and destination may be the same buffer. With key 255,
    // 0, 255, that exact colour gets alpha 0, while 254, 0, 255 gets 255.
    bool isKey = s[0] == keyRed && s[1] == keyGreen && s[2] == keyBlue;
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = isKey ? 0 : 255;
  }
}

void TextureLoader::upload(const std::uint8_t* pixels, int width, int height,
                           unsigned int texture, int internalFormat, int wrapMode) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels);
  gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGB8, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}
