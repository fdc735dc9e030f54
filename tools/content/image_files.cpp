/*
 * Encodes pictures and palette indices into PNG and JPEG files through libpng and libjpeg. The PNG
 * writers turn their input into one packed plane of 8-bit samples, top row first, and hand it to a
 * shared encoder; the JPEG writer drives its library directly. Both encoders open the file, set
 * the point that library errors jump back to, fill in the header, write the rows in order and then
 * close the file.
 */
#include "image_files.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <csetjmp>

#include <jpeglib.h>
#include <png.h>

namespace {

// libpng and libjpeg report fatal errors by longjmp; the jumps stay inside
// these functions, which turn them into a false result.
bool writePng(const std::string& path, int width, int height, int colourType,
              const std::vector<std::uint8_t>& samples, int bytesPerPixel,
              const std::vector<PaletteEntry>* palette) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    return false;
  }
  // With null handlers libpng keeps its own, which print the message and jump to png_jmpbuf.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::fprintf(stderr, "libpng failed writing %s\n", path.c_str());
    return false;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;
  if (palette) {
    bool anyTransparent = false;
    for (const PaletteEntry& e : *palette) {
      colours.push_back(png_color{e.r, e.g, e.b});
      alphas.push_back(e.a);
      if (e.a != 255) anyTransparent = true;
    }
    png_set_PLTE(png, info, colours.data(), int(colours.size()));
    // An opaque palette gets no tRNS chunk at all. Otherwise alphas 255, 128, 255, 255 shrink to
    // 255, 128: the bytes match palette entries from index 0, so only the tail can go, and at
    // least one byte remains.
    if (anyTransparent) {
      // Trailing opaque entries need no tRNS byte.
      while (!alphas.empty() && alphas.back() == 255) alphas.pop_back();
      png_set_tRNS(png, info, alphas.data(), int(alphas.size()), nullptr);
    }
  }
  png_write_info(png, info);
  std::size_t stride = std::size_t(width) * std::size_t(bytesPerPixel);
  for (int y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(samples.data() + stride * std::size_t(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers, so a full disk may show only here.
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// The manager must stay the first member: libjpeg keeps a pointer to it alone, and jpegFailed
// casts that pointer back to the whole struct to reach the jump buffer.
struct JpegErrorJump {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Stands in for libjpeg's error_exit, which must not return to the library: it prints the message,
// then jumps back into writeJpeg.
void jpegFailed(j_common_ptr info) {
  JpegErrorJump* error = reinterpret_cast<JpegErrorJump*>(info->err);
  (*info->err->output_message)(info);
  std::longjmp(error->jump, 1);
}

}  // namespace

bool writePngTruecolour(const std::string& path, const Picture& picture) {
  return writePng(path, picture.width(), picture.height(), PNG_COLOR_TYPE_RGB,
                  picture.rgbBytes(), 3, nullptr);
}

bool writePngGrey(const std::string& path, const Picture& picture) {
  return writePng(path, picture.width(), picture.height(), PNG_COLOR_TYPE_GRAY,
                  picture.greyBytes(), 1, nullptr);
}

bool writePngWithAlpha(const std::string& path, const Picture& picture,
                       const std::vector<float>& alpha) {
  const std::size_t pixels = std::size_t(picture.width()) * std::size_t(picture.height());
  // Checked before the file is opened, so a mismatch leaves a file already at the path untouched.
  if (alpha.size() != pixels) {
    std::fprintf(stderr, "bad alpha plane for %s\n", path.c_str());
    return false;
  }
  const std::vector<std::uint8_t> rgb = picture.rgbBytes();
  std::vector<std::uint8_t> rgba;
  rgba.reserve(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    rgba.insert(rgba.end(), rgb.begin() + std::ptrdiff_t(3 * i), rgb.begin() + std::ptrdiff_t(3 * i + 3));
    // Rounded to the nearest step: 0.5 gives 127.5 and is stored as 128.
    rgba.push_back(std::uint8_t(std::lround(clamp01(alpha[i]) * 255.0f)));
  }
  return writePng(path, picture.width(), picture.height(), PNG_COLOR_TYPE_RGB_ALPHA, rgba, 4,
                  nullptr);
}

bool writePngPalette(const std::string& path, int width, int height,
                     const std::vector<std::uint8_t>& indices,
                     const std::vector<PaletteEntry>& palette) {
  if (palette.empty() || palette.size() > 256 ||
      indices.size() != std::size_t(width) * std::size_t(height)) {
    std::fprintf(stderr, "bad palette image for %s\n", path.c_str());
    return false;
  }
  // With 4 entries the highest valid index is 3.
  for (std::uint8_t i : indices)
    if (i >= palette.size()) {
      std::fprintf(stderr, "palette index out of range in %s\n", path.c_str());
      return false;
    }
  return writePng(path, width, height, PNG_COLOR_TYPE_PALETTE, indices, 1, &palette);
}

bool writeJpeg(const std::string& path, const Picture& picture, JpegLayout layout,
               int quality, int restartInterval) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    return false;
  }
  bool grey = layout == JpegLayout::Grey;
  std::vector<std::uint8_t> samples = grey ? picture.greyBytes() : picture.rgbBytes();

  jpeg_compress_struct info;
  JpegErrorJump error;
  info.err = jpeg_std_error(&error.manager);
  // The default error_exit would end the process. It is replaced before jpeg_create_compress,
  // which can already report an error.
  error.manager.error_exit = jpegFailed;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::fclose(file);
    std::fprintf(stderr, "libjpeg failed writing %s\n", path.c_str());
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(picture.width());
  info.image_height = JDIMENSION(picture.height());
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Needs in_color_space set, as it picks the file's components from it (RGB is stored as YCbCr),
  // and it resets the other parameters, so the settings below must follow it.
  jpeg_set_defaults(&info);
  // TRUE caps the quantiser steps at 255, as baseline JPEG requires.
  jpeg_set_quality(&info, quality, TRUE);
  info.optimize_coding = FALSE;  // the standard tables
  info.dct_method = JDCT_ISLOW;
  info.restart_interval = unsigned(restartInterval);
  // Chroma keeps the default factors 1 × 1, so luma's alone set the ratio: 2 × 2 halves chroma
  // both ways and makes an MCU 16 × 16 pixels, against 8 × 8 for 1 × 1. A restart interval of 16
  // thus spans 256 pixels of width in 4:2:0 but 128 in 4:4:4.
  if (layout == JpegLayout::YCbCr444) {
    info.comp_info[0].h_samp_factor = 1;
    info.comp_info[0].v_samp_factor = 1;
  } else if (layout == JpegLayout::YCbCr420) {
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
  }
  jpeg_start_compress(&info, TRUE);
  std::size_t stride = std::size_t(picture.width()) * (grey ? 1u : 3u);
  // jpeg_write_scanlines advances next_scanline itself, which moves the loop on and selects the
  // next row.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = samples.data() + stride * info.next_scanline;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  if (std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}
