// Filters and conversion. Where the CPU has SSE2 (every x86-64, and our
// i686 build) and QV_NO_SIMD is not defined, the hot paths use it; the plain
// C++ paths give the same bytes everywhere else.
#include "pixel_rows.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) && !defined(QV_NO_SIMD)
#define QV_PNG_SSE2 1
#include <emmintrin.h>
#endif

namespace png_detail {

namespace {

// ---------------------------------------------------------------------------
// Filters undone in place, for grey, grey-alpha and palette rows (and for
// any pixel size, for the tests).

// Each filter loop is instantiated per pixel size so the compiler sees a
// constant distance between a sample and its left neighbour.

template <int bpp>
void unfilterSub(std::uint8_t* x, std::size_t count) {
  std::size_t j = bpp;
#if QV_PNG_SSE2
  if (bpp == 1 && count >= 17) {
    // Sixteen bytes at a time: a running sum within the register by shifted
    // adds, plus the last byte before them. Each round reads x[j - 1] and
    // reads and writes [j, j + 16), j + 16 <= count: inside the row.
    for (j = 1; j + 16 <= count; j += 16) {
      __m128i v;
      std::memcpy(&v, x + j, 16);
      v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
      v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
      v = _mm_add_epi8(v, _mm_set1_epi8(char(x[j - 1])));
      std::memcpy(x + j, &v, 16);
    }
  }
#endif
  for (; j < count; ++j) x[j] = std::uint8_t(x[j] + x[j - bpp]);
}

void unfilterUp(std::uint8_t* x, const std::uint8_t* b, std::size_t count) {
  std::size_t j = 0;
#if QV_PNG_SSE2
  // Each round reads [j, j + 16) of both rows and writes it in this one,
  // j + 16 <= count.
  for (; j + 16 <= count; j += 16) {
    __m128i v, above;
    std::memcpy(&v, x + j, 16);
    std::memcpy(&above, b + j, 16);
    v = _mm_add_epi8(v, above);
    std::memcpy(x + j, &v, 16);
  }
#endif
  for (; j < count; ++j) x[j] = std::uint8_t(x[j] + b[j]);
}

template <int bpp>
void unfilterAverage(std::uint8_t* x, const std::uint8_t* b, std::size_t count) {
  std::size_t head = count < std::size_t(bpp) ? count : std::size_t(bpp);
  if (!b) {
    for (std::size_t j = bpp; j < count; ++j) x[j] = std::uint8_t(x[j] + (x[j - bpp] >> 1));
    return;
  }
  for (std::size_t j = 0; j < head; ++j) x[j] = std::uint8_t(x[j] + (b[j] >> 1));
  for (std::size_t j = bpp; j < count; ++j)
    x[j] = std::uint8_t(x[j] + ((unsigned(x[j - bpp]) + b[j]) >> 1));
}

inline unsigned paeth(int a, int b, int c) {
  int pa = std::abs(b - c);          // |p - a| with p = a + b - c
  int pb = std::abs(a - c);          // |p - b|
  int pc = std::abs(a + b - 2 * c);  // |p - c|
  if (pa <= pb && pa <= pc) return unsigned(a);
  return unsigned(pb <= pc ? b : c);
}

template <int bpp>
void unfilterPaeth(std::uint8_t* x, const std::uint8_t* b, std::size_t count) {
  if (!b) {  // above and upper-left are 0: the predictor is the left sample
    unfilterSub<bpp>(x, count);
    return;
  }
  std::size_t head = count < std::size_t(bpp) ? count : std::size_t(bpp);
  for (std::size_t j = 0; j < head; ++j) x[j] = std::uint8_t(x[j] + b[j]);
  for (std::size_t j = bpp; j < count; ++j)
    x[j] = std::uint8_t(x[j] + paeth(x[j - bpp], b[j], b[j - bpp]));
}

template <int bpp>
void unfilterWith(int type, std::uint8_t* row, const std::uint8_t* previous, std::size_t count) {
  switch (type) {
    case 1:
      unfilterSub<bpp>(row, count);
      break;
    case 2:
      if (previous) unfilterUp(row, previous, count);
      break;
    case 3:
      unfilterAverage<bpp>(row, previous, count);
      break;
    case 4:
      unfilterPaeth<bpp>(row, previous, count);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Truecolour rows of N = 3 or 4 bytes a pixel, unfiltered straight into
// RGBA output. The row above is the output's, alpha included: for N = 3 the
// alpha byte of the samples counts as 0, and with a, b and c all 0 in that
// byte every filter leaves it 0, as the output wants it.

// The pixel's N samples, and 0 for a missing alpha.
template <int N>
inline std::uint32_t pixelSamples(const std::uint8_t* p) {
  std::uint32_t v;
  if (N == 4) {
    std::memcpy(&v, p, 4);
  } else {
    // Assembled from bytes: a 3-byte memcpy goes through the stack and
    // stalls on store forwarding.
    v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
  }
  return v;
}

inline std::uint32_t load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

#if QV_PNG_SSE2

inline __m128i pixelVector(std::uint32_t v) { return _mm_cvtsi32_si128(int(v)); }

inline void storePixel(std::uint8_t* p, __m128i v) {
  std::uint32_t bits = std::uint32_t(_mm_cvtsi128_si32(v));
  std::memcpy(p, &bits, 4);
}

// Four pixels as 16 RGBA bytes. For N = 3 it reads one byte past them:
// its last 4-byte load starts at sample byte 9 and ends at 13.
//
// Worst case of the grouped loops below, per group of four pixels at i:
// reads samples [N i, N i + 4 N + (N == 3)), and the row above (output
// bytes) [4 i, 4 i + 16); writes output [4 i, 4 i + 16), the group's own
// pixels. groupedPixels keeps one pixel after the last group for N = 3, so
// the extra sample byte read lies in the row; the rest of the row goes
// pixel by pixel (4-byte stores), so nothing past 4 × width is written.
template <int N>
inline __m128i fourPixels(const std::uint8_t* p) {
  __m128i v;
  if (N == 4) {
    std::memcpy(&v, p, 16);
  } else {
    v = _mm_setr_epi32(int(load32(p)), int(load32(p + 3)), int(load32(p + 6)), int(load32(p + 9)));
    v = _mm_and_si128(v, _mm_set1_epi32(0x00FFFFFF));
  }
  return v;
}

// Pixels [0, n) for which fourPixels may read a whole group of four.
template <int N>
inline std::uint32_t groupedPixels(std::uint32_t width) {
  std::uint32_t spare = N == 3 ? 1 : 0;  // pixels after the group to cover the extra byte
  return width > spare ? (width - spare) & ~3u : 0;
}

template <int N>
void truecolourNone(const std::uint8_t* x, std::uint32_t width, std::uint8_t* out) {
  std::uint32_t i = 0, grouped = groupedPixels<N>(width);
  for (; i < grouped; i += 4) {
    __m128i v = fourPixels<N>(x + N * i);
    std::memcpy(out + 4 * i, &v, 16);
  }
  for (; i < width; ++i) storePixel(out + 4 * i, pixelVector(pixelSamples<N>(x + N * i)));
}

template <int N>
void truecolourUp(const std::uint8_t* x, std::uint32_t width, std::uint8_t* out,
                  const std::uint8_t* above) {
  std::uint32_t i = 0, grouped = groupedPixels<N>(width);
  for (; i < grouped; i += 4) {
    __m128i b;
    std::memcpy(&b, above + 4 * i, 16);
    __m128i v = _mm_add_epi8(fourPixels<N>(x + N * i), b);
    std::memcpy(out + 4 * i, &v, 16);
  }
  for (; i < width; ++i)
    storePixel(out + 4 * i, _mm_add_epi8(pixelVector(pixelSamples<N>(x + N * i)),
                                         pixelVector(load32(above + 4 * i))));
}

template <int N>
void truecolourSub(const std::uint8_t* x, std::uint32_t width, std::uint8_t* out) {
  // Four pixels at a time: a running sum within the register by shifted
  // adds, plus the last pixel before them.
  __m128i left = _mm_setzero_si128();
  std::uint32_t i = 0, grouped = groupedPixels<N>(width);
  for (; i < grouped; i += 4) {
    __m128i v = fourPixels<N>(x + N * i);
    v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi8(v, left);
    std::memcpy(out + 4 * i, &v, 16);
    left = _mm_shuffle_epi32(v, 0xFF);
  }
  for (; i < width; ++i) {
    left = _mm_add_epi8(pixelVector(pixelSamples<N>(x + N * i)), left);
    storePixel(out + 4 * i, left);
  }
}

// Runs `pixel` (pixel i → its RGBA bytes in the low 32 bits of a register,
// zeros above) over a row in order, storing four pixels at a time: the
// output is written with whole 16-byte stores, which matters when it is not
// in cache yet. Worst case: a store covers pixels [i, i + 4) with
// i + 4 <= width, then single 4-byte stores; `pixel` reads only its own
// pixel's samples and the 4 bytes above it.
template <typename PixelStep>
inline void eachPixel(std::uint32_t width, std::uint8_t* out, PixelStep pixel) {
  std::uint32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    __m128i p0 = pixel(i);
    __m128i p1 = pixel(i + 1);
    __m128i p2 = pixel(i + 2);
    __m128i p3 = pixel(i + 3);
    __m128i v = _mm_or_si128(_mm_or_si128(p0, _mm_slli_si128(p1, 4)),
                             _mm_or_si128(_mm_slli_si128(p2, 8), _mm_slli_si128(p3, 12)));
    std::memcpy(out + 4 * i, &v, 16);
  }
  for (; i < width; ++i) storePixel(out + 4 * i, pixel(i));
}

template <int N, bool kHaveAbove>
void truecolourAverage(const std::uint8_t* x, std::uint32_t width, std::uint8_t* out,
                       const std::uint8_t* above) {
  // (a + b) >> 1 in bytes: the rounded-up average less the bit it rounded.
  const __m128i one = _mm_set1_epi8(1);
  __m128i a = _mm_setzero_si128();
  eachPixel(width, out, [&](std::uint32_t i) {
    __m128i b = kHaveAbove ? pixelVector(load32(above + 4 * i)) : _mm_setzero_si128();
    __m128i average = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
    a = _mm_add_epi8(pixelVector(pixelSamples<N>(x + N * i)), average);
    return a;
  });
}

inline __m128i absolute16(__m128i v) {
  return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i select16(__m128i mask, __m128i ifSet, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

// Each pixel depends on the one to its left, but its channels are
// independent: one pixel's channels go through 16-bit lanes together (the
// approach of libpng's own SSE2 filters).
template <int N>
void truecolourPaeth(const std::uint8_t* x, std::uint32_t width, std::uint8_t* out,
                     const std::uint8_t* above) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  eachPixel(width, out, [&](std::uint32_t i) {
    __m128i b = _mm_unpacklo_epi8(pixelVector(load32(above + 4 * i)), zero);
    __m128i pa = _mm_sub_epi16(b, c);  // p - a
    __m128i pb = _mm_sub_epi16(a, c);  // p - b
    __m128i pc = absolute16(_mm_add_epi16(pa, pb));
    pa = absolute16(pa);
    pb = absolute16(pb);
    __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    // Ties go to a, then b, then c.
    __m128i predictor = select16(_mm_cmpeq_epi16(smallest, pa), a,
                                 select16(_mm_cmpeq_epi16(smallest, pb), b, c));
    __m128i sum =
        _mm_add_epi8(pixelVector(pixelSamples<N>(x + N * i)), _mm_packus_epi16(predictor, zero));
    a = _mm_unpacklo_epi8(sum, zero);
    c = b;
    return sum;
  });
}

template <int N>
void truecolourRow(int type, const std::uint8_t* x, std::uint32_t width, std::uint8_t* out,
                   const std::uint8_t* above) {
  switch (type) {
    case 1:
      truecolourSub<N>(x, width, out);
      return;
    case 2:
      if (above)
        truecolourUp<N>(x, width, out, above);
      else
        truecolourNone<N>(x, width, out);
      return;
    case 3:
      if (above)
        truecolourAverage<N, true>(x, width, out, above);
      else
        truecolourAverage<N, false>(x, width, out, above);
      return;
    case 4:
      if (above)
        truecolourPaeth<N>(x, width, out, above);
      else
        truecolourSub<N>(x, width, out);
      return;
    default:
      truecolourNone<N>(x, width, out);
      return;
  }
}

#else  // the plain path

template <int N>
void truecolourRow(int type, const std::uint8_t* x, std::uint32_t width, std::uint8_t* out,
                   const std::uint8_t* above) {
  if (!above && type == 2) type = 0;  // Up on the first row adds nothing
  if (!above && type == 4) type = 1;  // Paeth on the first row predicts from the left
  for (std::uint32_t i = 0; i < width; ++i, x += N, out += 4) {
    std::uint32_t samples = pixelSamples<N>(x);
    for (int k = 0; k < 4; ++k) {
      unsigned raw = (samples >> (8 * k)) & 0xFF;
      unsigned a = i ? out[k - 4] : 0;
      unsigned b = above ? above[4 * i + unsigned(k)] : 0;
      unsigned predictor = 0;
      switch (type) {
        case 1:
          predictor = a;
          break;
        case 2:
          predictor = b;
          break;
        case 3:
          predictor = (a + b) >> 1;
          break;
        case 4:
          predictor = paeth(int(a), int(b), i ? above[4 * i + unsigned(k) - 4] : 0);
          break;
        default:
          break;
      }
      out[k] = std::uint8_t(raw + predictor);
    }
  }
}

#endif

// ---------------------------------------------------------------------------
// Conversion of unfiltered samples

inline void putPixel(std::uint8_t* out, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                     std::uint8_t a) {
  out[0] = r;
  out[1] = g;
  out[2] = b;
  out[3] = a;
}

// Sample x of a row packed at `depth` bits (1, 2 or 4), leftmost pixel in
// the high bits of each byte.
inline unsigned packedSample(const std::uint8_t* samples, std::uint32_t x, int depth) {
  std::uint32_t bit = x * std::uint32_t(depth);
  unsigned shift = 8 - unsigned(depth) - (bit & 7);
  return (samples[bit >> 3] >> shift) & ((1u << depth) - 1);
}

void convertGrey(const std::uint8_t* samples, std::uint32_t width, std::uint8_t* out) {
  std::uint32_t x = 0;
#if QV_PNG_SSE2
  // Sixteen samples into four registers of g, g, g, 0. Per round (while
  // x + 16 <= width): reads samples [x, x + 16), writes output
  // [4 x, 4 x + 64), both inside the row.
  const __m128i noAlpha = _mm_set1_epi32(0x00FFFFFF);
  for (; x + 16 <= width; x += 16, out += 64) {
    __m128i g;
    std::memcpy(&g, samples + x, 16);
    __m128i low = _mm_unpacklo_epi8(g, g), high = _mm_unpackhi_epi8(g, g);
    __m128i p[4] = {_mm_unpacklo_epi16(low, low), _mm_unpackhi_epi16(low, low),
                    _mm_unpacklo_epi16(high, high), _mm_unpackhi_epi16(high, high)};
    for (int k = 0; k < 4; ++k) {
      p[k] = _mm_and_si128(p[k], noAlpha);
      std::memcpy(out + 16 * k, &p[k], 16);
    }
  }
#endif
  for (; x < width; ++x, out += 4) putPixel(out, samples[x], samples[x], samples[x], 0);
}

void convertPalette(const std::uint8_t (*palette)[4], const std::uint8_t* samples,
                    std::uint32_t width, std::uint8_t* out) {
  std::uint32_t x = 0;
#if QV_PNG_SSE2
  // Four entries to one 16-byte store: the output is often not in cache yet.
  // Per round (while x + 4 <= width): reads samples [x, x + 4) and four
  // 4-byte palette entries, writes output [4 x, 4 x + 16).
  for (; x + 4 <= width; x += 4, out += 16) {
    __m128i v =
        _mm_setr_epi32(int(load32(palette[samples[x]])), int(load32(palette[samples[x + 1]])),
                       int(load32(palette[samples[x + 2]])), int(load32(palette[samples[x + 3]])));
    std::memcpy(out, &v, 16);
  }
#endif
  for (; x < width; ++x, out += 4) std::memcpy(out, palette[samples[x]], 4);
}

}  // namespace

void unfilterRow(int type, std::uint8_t* row, const std::uint8_t* previous, std::size_t count,
                 int bytesPerPixel) {
  switch (bytesPerPixel) {
    case 1:
      unfilterWith<1>(type, row, previous, count);
      break;
    case 2:
      unfilterWith<2>(type, row, previous, count);
      break;
    case 3:
      unfilterWith<3>(type, row, previous, count);
      break;
    default:
      unfilterWith<4>(type, row, previous, count);
      break;
  }
}

void convertRow(const RowFormat& format, const std::uint8_t* samples, std::uint32_t width,
                std::uint8_t* out) {
  switch (format.colourType) {
    case 0:
      if (format.bitDepth == 8) {
        convertGrey(samples, width, out);
      } else {
        unsigned scale = 255u / ((1u << format.bitDepth) - 1);  // 255, 85 or 17
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
          std::uint8_t g = std::uint8_t(packedSample(samples, x, format.bitDepth) * scale);
          putPixel(out, g, g, g, 0);
        }
      }
      break;
    case 2:
      for (std::uint32_t x = 0; x < width; ++x, out += 4, samples += 3)
        putPixel(out, samples[0], samples[1], samples[2], 0);
      break;
    case 3:
      if (format.bitDepth == 8) {
        convertPalette(format.palette, samples, width, out);
      } else {
        for (std::uint32_t x = 0; x < width; ++x, out += 4)
          std::memcpy(out, format.palette[packedSample(samples, x, format.bitDepth)], 4);
      }
      break;
    case 4:
      for (std::uint32_t x = 0; x < width; ++x, out += 4, samples += 2)
        putPixel(out, samples[0], samples[0], samples[0], samples[1]);
      break;
    default:
      std::memcpy(out, samples, std::size_t(width) * 4);
      break;
  }
}

bool unfiltersIntoOutput(const RowFormat& format) {
  return format.colourType == 2 || format.colourType == 6;
}

void decodeRow(const RowFormat& format, int type, const std::uint8_t* samples,
               std::uint8_t* unfiltered, const std::uint8_t* previous, std::size_t count,
               std::uint32_t width, std::uint8_t* out, const std::uint8_t* outAbove) {
  if (format.colourType == 6) {
    truecolourRow<4>(type, samples, width, out, outAbove);
    return;
  }
  if (format.colourType == 2) {
    truecolourRow<3>(type, samples, width, out, outAbove);
    return;
  }
  std::memcpy(unfiltered, samples, count);
  unfilterRow(type, unfiltered, previous, count, format.colourType == 4 ? 2 : 1);
  convertRow(format, unfiltered, width, out);
}

}  // namespace png_detail
