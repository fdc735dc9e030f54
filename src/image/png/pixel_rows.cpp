#include "pixel_rows.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace png_detail {

namespace {

// Each filter loop is instantiated per pixel size so the compiler sees a
// constant distance between a sample and its left neighbour.

template <int bpp>
void unfilterSub(std::uint8_t* x, std::size_t count) {
  for (std::size_t j = bpp; j < count; ++j) x[j] = std::uint8_t(x[j] + x[j - bpp]);
}

void unfilterUp(std::uint8_t* x, const std::uint8_t* b, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) x[j] = std::uint8_t(x[j] + b[j]);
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

#if defined(__SSE2__)
// Pixels of 3 and 4 bytes: each pixel depends on the one to its left, but its
// channels are independent, so one pixel's channels go through 16-bit lanes
// of one register together (the approach of libpng's own SSE2 filters).

// Three-byte pixels are assembled in a register: a 3-byte memcpy goes
// through the stack and stalls on store forwarding.
template <int bpp>
inline __m128i loadPixel(const std::uint8_t* p) {
  std::uint32_t v;
  if (bpp == 4)
    std::memcpy(&v, p, 4);
  else
    v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

template <int bpp>
inline void storePixel(std::uint8_t* p, __m128i v) {
  auto packed = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
  if (bpp == 4) {
    std::memcpy(p, &packed, 4);
  } else {
    p[0] = std::uint8_t(packed);
    p[1] = std::uint8_t(packed >> 8);
    p[2] = std::uint8_t(packed >> 16);
  }
}

inline __m128i absolute16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

inline __m128i select16(__m128i mask, __m128i ifSet, __m128i otherwise) {
  return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

template <int bpp>
void unfilterSubWide(std::uint8_t* x, std::size_t count) {
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  for (std::size_t j = 0; j + bpp <= count; j += bpp) {
    a = _mm_and_si128(_mm_add_epi16(loadPixel<bpp>(x + j), a), low);
    storePixel<bpp>(x + j, a);
  }
}

template <int bpp>
void unfilterAverageWide(std::uint8_t* x, const std::uint8_t* b, std::size_t count) {
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  for (std::size_t j = 0; j + bpp <= count; j += bpp) {
    __m128i average = _mm_srli_epi16(_mm_add_epi16(a, loadPixel<bpp>(b + j)), 1);
    a = _mm_and_si128(_mm_add_epi16(loadPixel<bpp>(x + j), average), low);
    storePixel<bpp>(x + j, a);
  }
}

template <int bpp>
void unfilterPaethWide(std::uint8_t* x, const std::uint8_t* above, std::size_t count) {
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  __m128i c = _mm_setzero_si128();
  for (std::size_t j = 0; j + bpp <= count; j += bpp) {
    __m128i b = loadPixel<bpp>(above + j);
    __m128i pa = _mm_sub_epi16(b, c);  // p - a
    __m128i pb = _mm_sub_epi16(a, c);  // p - b
    __m128i pc = absolute16(_mm_add_epi16(pa, pb));
    pa = absolute16(pa);
    pb = absolute16(pb);
    __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    // Ties go to a, then b, then c.
    __m128i predictor = select16(_mm_cmpeq_epi16(smallest, pa), a,
                                 select16(_mm_cmpeq_epi16(smallest, pb), b, c));
    a = _mm_and_si128(_mm_add_epi16(loadPixel<bpp>(x + j), predictor), low);
    storePixel<bpp>(x + j, a);
    c = b;
  }
}
#endif

template <int bpp>
void unfilterWith(int type, std::uint8_t* row, const std::uint8_t* previous, std::size_t count) {
#if defined(__SSE2__)
  if (bpp >= 3) {
    switch (type) {
      case 1:
        unfilterSubWide<bpp>(row, count);
        return;
      case 2:
        if (previous) unfilterUp(row, previous, count);
        return;
      case 3:
        if (previous)
          unfilterAverageWide<bpp>(row, previous, count);
        else
          unfilterAverage<bpp>(row, previous, count);
        return;
      case 4:
        if (previous)
          unfilterPaethWide<bpp>(row, previous, count);
        else
          unfilterSubWide<bpp>(row, count);
        return;
      default:
        return;
    }
  }
#endif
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
        for (std::uint32_t x = 0; x < width; ++x, out += 4)
          putPixel(out, samples[x], samples[x], samples[x], 0);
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
        for (std::uint32_t x = 0; x < width; ++x, out += 4) std::memcpy(out, format.palette[samples[x]], 4);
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

}  // namespace png_detail
