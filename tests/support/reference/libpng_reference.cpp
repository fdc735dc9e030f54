/*
 * Writes and reads PNG files in memory through libpng, using callbacks over byte vectors. In each
 * direction an outer function creates and destroys libpng's structs, while an inner one, writeInto
 * or readInto, holds the setjmp and turns a libpng error into false. Whatever must survive an
 * error jump is owned by the outer function and passed in by pointer. decode is a copying wrapper
 * around decodeToBlock.
 */
#include "libpng_reference.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pngref {
namespace {

void quietWarning(png_structp, png_const_charp) {}
// libpng requires that an error handler does not return; the jump lands in the setjmp of writeInto
// or readInto.
void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void appendToBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void noFlush(png_structp) {}

int channelsOf(int colourType) {
  return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

// Everything between setjmp and a possible longjmp lives in plain storage.
bool writeInto(png_structp png, png_infop info, const EncodeOptions& o, Bytes* out,
               png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, appendToBytes, noFlush);
  png_set_IHDR(png, info, png_uint_32(o.width), png_uint_32(o.height), 8, o.colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette and its alphas must be set before png_write_info, which writes both chunks. Three
  // bytes make one entry, so 768 bytes give 256 colours.
  if (!o.palette.empty())
    png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(o.palette.data()),
                 int(o.palette.size() / 3));
  if (!o.alphas.empty()) png_set_tRNS(png, info, o.alphas.data(), int(o.alphas.size()), nullptr);
  if (o.filter >= 0) {
    // libpng takes bit masks here, not the filter numbers 0 to 4, so the table translates them.
    // The modulo keeps larger numbers inside it: 6 selects Sub.
    const int masks[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG,
                          PNG_FILTER_PAETH};
    png_set_filter(png, PNG_FILTER_TYPE_BASE, masks[o.filter % 5]);
  }
  png_set_compression_level(png, o.level);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

struct MemoryInput {
  const Bytes* file;
  std::size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when enough bytes remain.
  if (in->position + count > in->file->size()) png_error(png, "read past the end");
  std::memcpy(out, in->file->data() + in->position, count);
  in->position += count;
}

// The decode's result: a malloc block the caller releases, also on failure.
struct DecodeOutput {
  std::uint8_t* block = nullptr;
  int width = 0;
  int height = 0;
};

bool readInto(png_structp png, png_infop info, MemoryInput* in, bool ignoreCrc, DecodeOutput* out,
              png_bytep* rows) {
  // An error in any call below comes back here. A block allocated by then stays in *out, and
  // decodeToBlock frees it.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, in, readFromMemory);
  if (ignoreCrc) png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  int colourType = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  // The height limit must not exceed the number of row pointers decodeToBlock allocates, since one
  // is filled for each row.
  if (depth == 16 || width > 16384 || height > 16384) return false;
  // The steps below bring every colour type to four bytes per pixel. Palette pictures get their
  // alpha from tRNS or a filler of 255, grey is widened to three channels, and grey and truecolour
  // without alpha get a filler of 0.
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
      png_set_tRNS_to_alpha(png);
    else
      png_set_filler(png, 255, PNG_FILLER_AFTER);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB)
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  // Has to be requested before png_read_update_info settles the transformations; png_read_image
  // then merges the passes of an interlaced file into whole rows.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Checks the transformed row size before libpng writes into a block sized for exactly four bytes
  // per pixel.
  if (png_get_rowbytes(png, info) != png_size_t(width) * 4) return false;
  out->block = static_cast<std::uint8_t*>(std::malloc(std::size_t(width) * height * 4));
  if (!out->block) return false;
  // The pointers run backwards, so libpng itself stores the picture bottom row first: with height
  // 3, file row 0 goes to block row 2.
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = out->block + std::size_t(height - 1 - y) * width * 4;
  png_read_image(png, rows);
  out->width = int(width);
  out->height = int(height);
  return true;
}

}  // namespace

Bytes encode(const Bytes& samples, const EncodeOptions& options) {
  // The sample count must match exactly: a 5 × 2 truecolour picture needs 15 × 2 = 30 bytes, and
  // other sizes give an empty result.
  std::size_t stride = std::size_t(options.width) * std::size_t(channelsOf(options.colourType));
  if (options.width <= 0 || options.height <= 0 ||
      samples.size() != stride * std::size_t(options.height))
    return {};
  std::vector<png_bytep> rows(std::size_t(options.height));
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = const_cast<png_bytep>(samples.data() + y * stride);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  Bytes out;
  bool ok = info && writeInto(png, info, options, &out, rows.data());
  png_destroy_write_struct(&png, info ? &info : nullptr);
  // A write that failed midway leaves part of a file in out, which is dropped here.
  return ok ? out : Bytes{};
}

std::uint8_t* decodeToBlock(const Bytes& file, bool ignoreCrc, int* width, int* height) {
  MemoryInput in{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  // Row pointers for the largest picture decoded.
  auto* rows = static_cast<png_bytep*>(std::calloc(16384, sizeof(png_bytep)));
  DecodeOutput out;
  bool ok = info && rows && readInto(png, info, &in, ignoreCrc, &out, rows);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  std::free(rows);
  if (!ok) {
    // Reading can fail after the block was allocated, for instance on damaged image data; for
    // earlier failures the pointer is null and free does nothing.
    std::free(out.block);
    return nullptr;
  }
  *width = out.width;
  *height = out.height;
  return out.block;
}

bool decode(const Bytes& file, RgbaImage* out, bool ignoreCrc) {
  int width = 0, height = 0;
  std::uint8_t* block = decodeToBlock(file, ignoreCrc, &width, &height);
  if (!block) return false;
  out->width = width;
  out->height = height;
  out->pixels.assign(block, block + std::size_t(width) * std::size_t(height) * 4);
  std::free(block);
  return true;
}

}  // namespace pngref
