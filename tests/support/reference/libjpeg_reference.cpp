/*
 * Draws deterministic pictures, encodes and decodes JPEG files in memory through libjpeg, and
 * splits such files into segments. Each function that owns a libjpeg struct installs quietErrors
 * and calls setjmp before creating it; a libjpeg error then jumps back there, where the struct is
 * destroyed and failure is reported. decode and decodeRgbx share decodeInto, which hands over a
 * malloc block: the first copies and frees it, the second passes it on to its caller.
 * benchmarkFiles feeds syntheticPicture's output to encode.
 */
#include "libjpeg_reference.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace jpegref {
namespace {

// libjpeg reports fatal errors through error_exit; jump back to the caller.
struct ErrorManager {
  // Has to stay the first member: libjpeg holds only a pointer to the jpeg_error_mgr, and onError
  // casts that back to the whole ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The function that called setjmp must still be
// on the stack when this runs.
void onError(j_common_ptr info) {
  ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

void quietMessage(j_common_ptr) {}

// libjpeg's errors jump back to the caller's setjmp; its messages are dropped.
jpeg_error_mgr* quietErrors(ErrorManager* errors) {
  jpeg_std_error(&errors->base);
  errors->base.error_exit = onError;
  errors->base.output_message = quietMessage;
  return &errors->base;
}

// Unsigned arithmetic wraps, so equal inputs give equal values in every run; the repeatability of
// the pictures rests on this.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

// Value noise on a lattice of `cell` pixels, bilinearly interpolated, 0..1.
double valueNoise(int x, int y, int cell, std::uint32_t seed) {
  // With cell 64 and x 100, cx is 1 and fx is 36 / 64 = 0.5625, so the left lattice value weighs
  // 0.4375 and the right one 0.5625. The split needs coordinates that are not negative.
  int cx = x / cell, cy = y / cell;
  double fx = double(x % cell) / cell, fy = double(y % cell) / cell;
  auto at = [&](int i, int j) { return (hash(std::uint32_t(i), std::uint32_t(j), seed) & 0xFFFF) / 65535.0; };
  double top = at(cx, cy) * (1 - fx) + at(cx + 1, cy) * fx;
  double bottom = at(cx, cy + 1) * (1 - fx) + at(cx + 1, cy + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

}  // namespace

Bytes syntheticPicture(int width, int height, int components, std::uint32_t seed) {
  Bytes picture(std::size_t(width) * height * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Fractal noise: four octaves from 64-pixel cells down to 8.
      double noise = 0, weight = 0.5, total = 0;
      // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375; dividing by total afterwards
      // brings the noise back to 0..1. Adding cell to the seed gives each octave a lattice of its
      // own.
      for (int cell = 64; cell >= 8; cell /= 2) {
        noise += weight * valueNoise(x, y, cell, seed + std::uint32_t(cell));
        total += weight;
        weight *= 0.5;
      }
      noise /= total;
      // A picture one pixel wide or high would divide by zero here, so its gradient is fixed at 0.
      double gx = width > 1 ? double(x) / (width - 1) : 0.0;
      double gy = height > 1 ? double(y) / (height - 1) : 0.0;
      // Hard edges: a checker of 37-pixel squares and a disc.
      bool checker = ((x / 37) + (y / 37)) % 2 == 0;
      double dx = x - width * 0.6, dy = y - height * 0.4;
      // The squared radius is 4% of the area, so in a square picture the disc's radius is a fifth
      // of the side.
      bool disc = dx * dx + dy * dy < double(width) * height * 0.04;
      double base[3] = {40 + 150 * gx + 50 * noise, 30 + 120 * gy + 80 * noise,
                        60 + 90 * (1 - gx) * gy + 60 * noise};
      if (checker) base[2] += 40;
      if (disc) {
        base[0] = 235 - 30 * noise;
        base[1] = 40 + 20 * noise;
        base[2] = 30;
      }
      std::uint8_t* out = &picture[(std::size_t(y) * width + x) * components];
      if (components == 1) {
        // The bases reach at most 240, 230 and 250 and the weights add up to 1, so the sum fits a
        // byte without clamping.
        out[0] = std::uint8_t(0.299 * base[0] + 0.587 * base[1] + 0.114 * base[2]);
      } else {
        for (int c = 0; c < components; ++c) {
          // A fourth channel reuses the first base plus 20, which can reach 260; the clamp below
          // catches that.
          double v = base[c % 3] + (c == 3 ? 20 : 0);
          out[c] = std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
    }
  }
  return picture;
}

Bytes encode(const Bytes& picture, const EncodeOptions& options) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = quietErrors(&errors);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return Bytes();
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(options.width);
  info.image_height = JDIMENSION(options.height);
  info.input_components = options.components;
  info.in_color_space = options.components == 1 ? JCS_GRAYSCALE
                        : options.components == 4 ? JCS_CMYK
                                                  : JCS_RGB;
  // Reads input_components and in_color_space and resets the other parameters, so it must follow
  // those two and precede every option set below.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, options.forceBaseline ? TRUE : FALSE);
  // The sampling table has three rows; a CMYK picture keeps the factors libjpeg's defaults gave
  // it.
  if (options.components <= 3) {
    for (int c = 0; c < options.components; ++c) {
      info.comp_info[c].h_samp_factor = options.sampling[c][0];
      info.comp_info[c].v_samp_factor = options.sampling[c][1];
    }
  }
  // If restart_in_rows is above zero, libjpeg computes the interval from it and this value is
  // overridden.
  info.restart_interval = unsigned(options.restartInterval);
  info.restart_in_rows = options.restartRows;
  info.optimize_coding = options.optimizeCoding ? TRUE : FALSE;
  info.write_JFIF_header = options.writeJfif ? TRUE : FALSE;
  info.arith_code = options.arithmetic ? TRUE : FALSE;
  if (options.progressive) jpeg_simple_progression(&info);
  // libjpeg keeps only a pointer to the scan script, so the array must outlive the compression.
  // Being static, it is shared by all calls.
  static jpeg_scan_info separate[3];
  if (options.separateScans) {
    for (int c = 0; c < options.components; ++c) {
      separate[c].comps_in_scan = 1;
      separate[c].component_index[0] = c;
      // Coefficients 0 to 63 at full precision: each scan carries its component whole, as a
      // sequential file needs.
      separate[c].Ss = 0;
      separate[c].Se = 63;
      separate[c].Ah = 0;
      separate[c].Al = 0;
    }
    info.scan_info = separate;
    info.num_scans = options.components;
  }
  jpeg_start_compress(&info, TRUE);
  // Extra markers can only be written between jpeg_start_compress and the first scanline. sizeof
  // counts the inner zeros and the final one, giving 4 + 2 + 10 + 1 = 17 payload bytes.
  if (options.writeApp1) {
    static const char exif[] = "Exif\0\0not really";
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif), sizeof exif);
  }
  std::size_t stride = std::size_t(options.width) * options.components;
  while (info.next_scanline < info.image_height) {
    // libjpeg advances next_scanline itself, so the row is located from it and not from a separate
    // counter.
    JSAMPROW row = const_cast<JSAMPROW>(&picture[info.next_scanline * stride]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the remaining bytes and sets buffer and size to their final values, so the copy below
  // has to come after it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

std::vector<BenchmarkFile> benchmarkFiles() {
  std::vector<BenchmarkFile> files;
  for (int side : {2048, 4096}) {
    // The seeds are part of the files' identity: another seed changes every encoded byte stream
    // made from that picture.
    Bytes colour = syntheticPicture(side, side, 3, 11);
    Bytes grey = syntheticPicture(side, side, 1, 12);
    for (int quality : {75, 90}) {
      std::string suffix = "/q" + std::to_string(quality);
      EncodeOptions o;
      o.width = o.height = side;
      o.quality = quality;
      files.push_back({std::to_string(side) + "/420" + suffix, side, encode(colour, o)});
      // The options carry over from one file to the next: luma factors of 1 turn 4:2:0 into 4:4:4,
      // and the grey file then only changes the component count.
      o.sampling[0][0] = o.sampling[0][1] = 1;
      files.push_back({std::to_string(side) + "/444" + suffix, side, encode(colour, o)});
      o.components = 1;
      files.push_back({std::to_string(side) + "/grey" + suffix, side, encode(grey, o)});
    }
  }
  return files;
}

namespace {

// One decode into a new malloc block, released here if libjpeg fails.
struct DecodeOutput {
  std::uint8_t* block = nullptr;
  int width = 0;
  int height = 0;
  int components = 0;
};

// On true the caller owns out->block; on false nothing is left to free. The block must be null on
// entry, because an error before the malloc frees it too. Its address is kept in *out and not in a
// local variable, whose value could be indeterminate after the longjmp.
bool decodeInto(const std::uint8_t* data, std::size_t size, DecodeMode mode, bool rgbx,
                DecodeOutput* out) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = quietErrors(&errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    std::free(out->block);
    out->block = nullptr;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // jpeg_read_header sets the decoding defaults and jpeg_start_decompress acts on them, so changes
  // to them belong between the two calls.
  if (mode == DecodeMode::Float) {
    info.dct_method = JDCT_FLOAT;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
  }
  info.out_color_space = rgbx ? JCS_EXT_RGBX : info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  // The output dimensions and component count are final only once jpeg_start_decompress has run.
  std::size_t stride = std::size_t(info.output_width) * std::size_t(info.output_components);
  out->block = static_cast<std::uint8_t*>(std::malloc(stride * info.output_height + 1));
  if (!out->block) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  out->width = int(info.output_width);
  out->height = int(info.output_height);
  out->components = info.output_components;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[16];
    JDIMENSION count = 0;
    // Offers up to 16 rows, but libjpeg may deliver fewer, so each round rebuilds the pointers
    // from output_scanline. With 20 rows, a round starting at row 16 offers 4.
    for (; count < 16 && info.output_scanline + count < info.output_height; ++count)
      rows[count] = out->block + (info.output_scanline + count) * stride;
    jpeg_read_scanlines(&info, rows, count);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool decode(const Bytes& file, DecodeMode mode, Bytes* pixels, int* width, int* height,
            int* components) {
  DecodeOutput out;
  // On failure the caller's outputs are left as they were.
  if (!decodeInto(file.data(), file.size(), mode, false, &out)) return false;
  pixels->assign(out.block, out.block + std::size_t(out.width) * out.height * out.components);
  std::free(out.block);
  *width = out.width;
  *height = out.height;
  *components = out.components;
  return true;
}

std::uint8_t* decodeRgbx(const std::uint8_t* data, std::size_t size, DecodeMode mode, int* width,
                         int* height) {
  DecodeOutput out;
  if (!decodeInto(data, size, mode, true, &out)) return nullptr;
  *width = out.width;
  *height = out.height;
  return out.block;
}

bool readCoefficients(const Bytes& file, Coefficients* out) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = quietErrors(&errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  // Stops after entropy decoding, so the values are the stored ones, with no dequantisation or
  // inverse transform applied.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);
  out->width = int(info.image_width);
  out->height = int(info.image_height);
  out->planes.clear();
  for (int c = 0; c < info.num_components; ++c) {
    jpeg_component_info& component = info.comp_info[c];
    CoefficientPlane plane;
    plane.hSampling = component.h_samp_factor;
    plane.vSampling = component.v_samp_factor;
    // Counts the blocks that hold picture samples, rounded up, without the padding of the last
    // MCU: a 4:2:0 picture 20 pixels wide has 3 luma blocks across and 2 in each chroma plane.
    plane.blocksWide = int(component.width_in_blocks);
    plane.blocksHigh = int(component.height_in_blocks);
    for (int k = 0; k < 64; ++k) plane.quant[k] = component.quant_table->quantval[k];
    plane.coefficients.resize(std::size_t(plane.blocksWide) * plane.blocksHigh * 64);
    for (int by = 0; by < plane.blocksHigh; ++by) {
      // The virtual array may keep only part of a plane in memory, so block rows are requested one
      // at a time and copied before the next request. FALSE asks for reading only.
      JBLOCKARRAY rows = info.mem->access_virt_barray(
          reinterpret_cast<j_common_ptr>(&info), arrays[c], JDIMENSION(by), 1, FALSE);
      for (int bx = 0; bx < plane.blocksWide; ++bx)
        std::memcpy(&plane.coefficients[(std::size_t(by) * plane.blocksWide + bx) * 64],
                    rows[0][bx], 64 * sizeof(JCOEF));
    }
    out->planes.push_back(plane);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// Jumps over each segment by its length field. Scan data has no length, so it is crossed byte by
// byte until a marker that can end it turns up.
std::vector<Segment> segments(const Bytes& file) {
  std::vector<Segment> list;
  std::size_t i = 0;
  while (i + 1 < file.size()) {
    if (file[i] != 0xFF) {
      ++i;
      continue;
    }
    std::uint8_t marker = file[i + 1];
    // Moving on by a single byte matters for fill: in FF FF C4 the second FF must still be seen as
    // the start of the marker.
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
      // Stuffing, fill or restart markers inside the scan data.
      ++i;
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9) {
      list.push_back({i, marker, 2});
      i += 2;
      continue;
    }
    if (i + 3 >= file.size()) break;
    // The length is big-endian and counts its own two bytes but not the marker: 00 10 means 16, so
    // the segment takes 18 bytes. One that runs past the end is still listed with its declared
    // size, and the walk ends.
    std::size_t length = (std::size_t(file[i + 2]) << 8) | file[i + 3];
    list.push_back({i, marker, 2 + length});
    i += 2 + length;
  }
  return list;
}

}  // namespace jpegref
