// Reconstruction: the floating-point inverse DCT of each block into its
// component's samples, and the colour conversion of each finished MCU.
#include <cstring>

#include "image/jpeg/jpeg_state.h"

namespace jpeg_detail {
namespace {

// Halves of the cosines ck = cos(kπ/16) and of sums of them.
constexpr float kHalfC1 = 0.49039263f;
constexpr float kHalfC3 = 0.4157348f;
constexpr float kHalfC5 = 0.27778512f;
constexpr float kHalfC7 = 0.09754516f;
constexpr float kHalfC2 = 0.46193975f;
constexpr float kHalfC6 = 0.19134171f;
constexpr float kHalfC4 = 0.35355338f;
constexpr float kHalfC1PlusC7 = 0.58793777f;
constexpr float kHalfC3PlusC5 = 0.69351995f;
constexpr float kHalfC1PlusC3 = 0.90612745f;
constexpr float kHalfC5PlusC7 = 0.37533027f;

#if defined(__GNUC__)
#define QV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define QV_ALWAYS_INLINE inline
#endif

// The transform works on lanes: a float, or with SSE2 four floats that go
// through the same operations side by side.
QV_ALWAYS_INLINE float splat(float value, float) { return value; }

#ifdef QV_JPEG_SSE2
struct Lanes {
  __m128 v;
};
QV_ALWAYS_INLINE Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
QV_ALWAYS_INLINE Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
QV_ALWAYS_INLINE Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }
QV_ALWAYS_INLINE Lanes splat(float value, Lanes) { return {_mm_set1_ps(value)}; }
#endif

// The 1-D transform yn = Σu (C(u)/2) xu cos((2n + 1)uπ/16), C(0) = 1/√2,
// on x[0..7] into y[0..7], in the order of operations every pass uses, so
// that rows and columns round alike. With kHalf, x4..x7 are zero and left
// out of the flow: adding, subtracting or multiplying a zero changes no
// value but the sign of a zero, and the level shift of 128 that ends every
// sample turns either zero into 128.
template <bool kHalf, typename F>
QV_ALWAYS_INLINE void transform(const F* x, F* y) {
  const F c4 = splat(kHalfC4, F()), c2 = splat(kHalfC2, F()), c6 = splat(kHalfC6, F());
  const F c1 = splat(kHalfC1, F()), c3 = splat(kHalfC3, F()), c5 = splat(kHalfC5, F());
  const F c7 = splat(kHalfC7, F()), c17 = splat(kHalfC1PlusC7, F());
  const F c35 = splat(kHalfC3PlusC5, F()), c13 = splat(kHalfC1PlusC3, F());
  const F c57 = splat(kHalfC5PlusC7, F());
  const F x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
  F even0, even1, even2, even3, odd0, odd1, odd2, odd3;
  if (kHalf) {
    // As below with x4 = x5 = x6 = x7 = 0: b = p3 = 0, d = x3, t = -x1,
    // so d + t = s35 + t = x3 - x1 and s17 - d = x1 - x3.
    const F a = x0 * c4;
    const F r = x2 * c2;
    const F q = x2 * c6;
    even0 = a + r;
    even3 = a - r;
    even1 = a + q;
    even2 = a - q;
    const F p1 = x1 * c35;
    const F p2 = x1 * c17;
    const F p4 = x3 * c35;
    const F p5 = x3 * c13;
    odd0 = (x3 - x1) * c7 + p4 + p2 - x3 * c57;
    odd1 = p1 - (x1 - x3) * c5 - x3 * c57;
    odd2 = (x3 - x1) * c3 + p1 - p5;
    odd3 = p2 - p4 - (x3 + x1) * c1 + p5;
  } else {
    const F x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
    const F a = x0 * c4;
    const F b = x4 * c4;
    const F e0 = a + b;
    const F e1 = a - b;
    const F r = x2 * c2 + x6 * c6;
    const F q = x2 * c6 - x6 * c2;
    even0 = e0 + r;
    even3 = e0 - r;
    even1 = e1 + q;
    even2 = e1 - q;
    const F d = x3 - x5;
    const F t = x7 - x1;
    const F s35 = x3 + x5;
    const F s17 = x1 + x7;
    const F p1 = x1 * c35;
    const F p2 = x1 * c17;
    const F p3 = x5 * c17;
    const F p4 = x3 * c35;
    const F p5 = s35 * c13;
    odd0 = (d + t) * c7 + p4 + p2 - d * c57;
    odd1 = p1 - p3 - (s17 - d) * c5 - d * c57;
    odd2 = (s35 + t) * c3 + p3 + p1 - p5;
    odd3 = p2 - p4 - (s35 + s17) * c1 + p5;
  }
  y[0] = even0 + odd0;
  y[7] = even0 - odd0;
  y[1] = even1 + odd1;
  y[6] = even1 - odd1;
  y[2] = even2 + odd2;
  y[5] = even2 - odd2;
  y[3] = even3 + odd3;
  y[4] = even3 - odd3;
}

// How far the non-zero lines of a pass reach: only line 0, lines 0..3, or
// any. Lines beyond hold zeros.
enum Reach { kFirstLine = 0, kFirstHalf = 1, kAllLines = 2 };

inline int reachOf(int lastLine) { return lastLine == 0 ? kFirstLine : lastLine < 4 ? kFirstHalf : kAllLines; }

// One pass over eight lines of lanes x[0..7]; lines beyond the reach need
// not be set. With only line 0 the transform is x0 times c4/2 everywhere,
// which the full flow gives exactly for x1..x7 = 0.
template <int kReach, typename F>
QV_ALWAYS_INLINE void transformLines(const F* x, F* y) {
  if (kReach == kFirstLine) {
    const F value = x[0] * splat(kHalfC4, F());
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) y[i] = value;
  } else {
    transform<kReach == kFirstHalf>(x, y);
  }
}

template <typename F>
QV_ALWAYS_INLINE void transformLines(const F* x, F* y, int reach) {
  if (reach == kFirstLine) {
    transformLines<kFirstLine>(x, y);
  } else if (reach == kFirstHalf) {
    transformLines<kFirstHalf>(x, y);
  } else {
    transformLines<kAllLines>(x, y);
  }
}

#ifdef QV_JPEG_SSE2
// Row pass on four rows at a time, one row per lane: coefficient (v, u) is
// at 8u + v, so x_u of rows 0..3 is one load. Then the column pass on four
// columns at a time, one column per lane: the transposed 4 × 4 tiles of the
// row outputs are x_v of those columns. kRows: the reach of the non-zero
// rows (vertical frequencies), kColumns that of the columns.
template <int kRows, int kColumns>
void inverseDct(const float* coefficients, float* samples) {
  // Loops are unrolled so that the arrays of lanes live in registers.
  Lanes top[8], bottom[8], x[8], y[8];  // rows 0..3 and 4..7 of the row pass
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) x[u].v = _mm_load_ps(coefficients + 8 * u);
  transformLines<kColumns>(x, top);
  if (kRows == kAllLines) {
#pragma GCC unroll 8
    for (int u = 0; u < 8; ++u) x[u].v = _mm_load_ps(coefficients + 8 * u + 4);
    transformLines<kColumns>(x, bottom);
  }
  const __m128 shift = _mm_set1_ps(128.0f);
#pragma GCC unroll 2
  for (int c = 0; c < 8; c += 4) {
    x[0] = top[c];
    x[1] = top[c + 1];
    x[2] = top[c + 2];
    x[3] = top[c + 3];
    _MM_TRANSPOSE4_PS(x[0].v, x[1].v, x[2].v, x[3].v);
    if (kRows == kAllLines) {
      x[4] = bottom[c];
      x[5] = bottom[c + 1];
      x[6] = bottom[c + 2];
      x[7] = bottom[c + 3];
      _MM_TRANSPOSE4_PS(x[4].v, x[5].v, x[6].v, x[7].v);
    }
    transformLines<kRows>(x, y);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) _mm_store_ps(samples + 16 * i + c, _mm_add_ps(y[i].v, shift));
  }
}

using InverseDct = void (*)(const float*, float*);
// By 3 × reach of the rows + reach of the columns.
const InverseDct kInverseDcts[9] = {
    inverseDct<kFirstLine, kFirstLine>, inverseDct<kFirstLine, kFirstHalf>,
    inverseDct<kFirstLine, kAllLines>,  inverseDct<kFirstHalf, kFirstLine>,
    inverseDct<kFirstHalf, kFirstHalf>, inverseDct<kFirstHalf, kAllLines>,
    inverseDct<kAllLines, kFirstLine>,  inverseDct<kAllLines, kFirstHalf>,
    inverseDct<kAllLines, kAllLines>};
#endif

}  // namespace

// The rows of the coefficients (vertical frequency v) first, then the
// columns, as two passes of the 1-D transform; each pass leaves out the
// lines of frequencies that are all zero, which the zig-zag position of the
// last term bounds. Adding 128 ends the column pass.
void reconstructBlock(JpegComponent& component, int h, int v, float* coefficients, int last) {
  float* samples = component.samples + 8 * v * 16 + 8 * h;
  if (last == 0) {
    // Both passes take their shortcut: every sample is (dc × c4/2) × c4/2.
    const float value = coefficients[0] * kHalfC4 * kHalfC4 + 128.0f;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) samples[y * 16 + x] = value;
    coefficients[0] = 0.0f;
    return;
  }
  const int lastRow = kBlockOrder.lastRow[last];
  const int lastColumn = kBlockOrder.lastColumn[last];
#ifdef QV_JPEG_SSE2
  kInverseDcts[3 * reachOf(lastRow) + reachOf(lastColumn)](coefficients, samples);
  const __m128 zero = _mm_setzero_ps();
  for (int i = 0; i < 2 * (lastColumn + 1); ++i) _mm_store_ps(coefficients + 4 * i, zero);
#else
  float rows[64];  // row v's outputs at 8v
  for (int row = 0; row <= lastRow; ++row) {
    float x[8];
    for (int u = 0; u < 8; ++u) x[u] = coefficients[8 * u + row];
    transformLines(x, rows + 8 * row, reachOf(lastColumn));
  }
  for (int column = 0; column < 8; ++column) {
    float x[8] = {}, y[8];
    for (int row = 0; row <= lastRow; ++row) x[row] = rows[8 * row + column];
    transformLines(x, y, reachOf(lastRow));
    for (int i = 0; i < 8; ++i) samples[16 * i + column] = y[i] + 128.0f;
  }
  std::memset(coefficients, 0, sizeof(float) * 8 * (lastColumn + 1));
#endif
}

namespace {

// A pixel's four bytes R, G, B, 0 as one 32-bit word in memory order.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int kRedShift = 24, kGreenShift = 16, kBlueShift = 8;
#else
constexpr int kRedShift = 0, kGreenShift = 8, kBlueShift = 16;
#endif

// One row of kWidth pixels from luma and from chroma already spread to one
// value per pixel (minus 128), packed into `row`.
#ifdef QV_JPEG_SSE2
// Four pixels at a time; the same operations in the same order as the
// scalar path below, so both give the same bytes.
inline __m128i packVector(__m128 r, __m128 g, __m128 b) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 top = _mm_set1_ps(255.0f);
  __m128i ri = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(r, zero), top));
  __m128i gi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(g, zero), top));
  __m128i bi = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(b, zero), top));
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(ri, kRedShift), _mm_slli_epi32(gi, kGreenShift)),
                      _mm_slli_epi32(bi, kBlueShift));
}

template <int kWidth>
void convertGreyRow(const float* luma, std::uint32_t* row) {
  for (int c = 0; c < kWidth; c += 4) {
    __m128 y = _mm_load_ps(luma + c);
    _mm_store_si128(reinterpret_cast<__m128i*>(row + c), packVector(y, y, y));
  }
}

template <int kWidth>
void convertColourRow(const float* luma, const float* cb, const float* cr, std::uint32_t* row) {
  const __m128 kCrToRed = _mm_set1_ps(1.402f);
  const __m128 kCbToGreen = _mm_set1_ps(0.34414f);
  const __m128 kCrToGreen = _mm_set1_ps(0.71414f);
  const __m128 kCbToBlue = _mm_set1_ps(1.772f);
  for (int c = 0; c < kWidth; c += 4) {
    __m128 y = _mm_load_ps(luma + c);
    __m128 b = _mm_load_ps(cb + c);
    __m128 r = _mm_load_ps(cr + c);
    __m128 red = _mm_add_ps(y, _mm_mul_ps(kCrToRed, r));
    __m128 green = _mm_sub_ps(_mm_sub_ps(y, _mm_mul_ps(kCbToGreen, b)), _mm_mul_ps(kCrToGreen, r));
    __m128 blue = _mm_add_ps(y, _mm_mul_ps(kCbToBlue, b));
    _mm_store_si128(reinterpret_cast<__m128i*>(row + c), packVector(red, green, blue));
  }
}
#else
inline std::uint8_t clampToByte(float value) {
  // Clamping first and truncating after gives the same byte as truncating
  // toward zero and then clamping, without converting out-of-range floats.
  value = value > 0.0f ? value : 0.0f;
  value = value < 255.0f ? value : 255.0f;
  return std::uint8_t(int(value));
}

inline std::uint32_t packPixel(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r << kRedShift | g << kGreenShift | b << kBlueShift;
}

template <int kWidth>
void convertGreyRow(const float* luma, std::uint32_t* row) {
  for (int c = 0; c < kWidth; ++c) {
    std::uint32_t g = clampToByte(luma[c]);
    row[c] = packPixel(g, g, g);
  }
}

template <int kWidth>
void convertColourRow(const float* luma, const float* cb, const float* cr, std::uint32_t* row) {
  for (int c = 0; c < kWidth; ++c) {
    float y = luma[c];
    std::uint32_t red = clampToByte(y + 1.402f * cr[c]);
    std::uint32_t green = clampToByte(y - 0.34414f * cb[c] - 0.71414f * cr[c]);
    std::uint32_t blue = clampToByte(y + 1.772f * cb[c]);
    row[c] = packPixel(red, green, blue);
  }
}
#endif

// Chroma of one MCU row spread to one value per pixel, minus 128: a step of
// 2 half samples uses each chroma sample once, a step of 1 uses it for two
// pixels.
template <int kWidth>
void spreadChroma(const float* samples, int step, float* out) {
#ifdef QV_JPEG_SSE2
  const __m128 kShift = _mm_set1_ps(128.0f);
  if (step == 2) {
    for (int c = 0; c < kWidth; c += 4) _mm_store_ps(out + c, _mm_sub_ps(_mm_load_ps(samples + c), kShift));
  } else {
    for (int c = 0; c < kWidth / 2; c += 4) {
      __m128 v = _mm_sub_ps(_mm_load_ps(samples + c), kShift);
      _mm_store_ps(out + 2 * c, _mm_unpacklo_ps(v, v));
      _mm_store_ps(out + 2 * c + 4, _mm_unpackhi_ps(v, v));
    }
  }
#else
  for (int c = 0; c < kWidth; ++c) out[c] = samples[(c * step) >> 1] - 128.0f;
#endif
}

// Converts whole MCU rows of kWidth pixels and stores the part inside the
// picture.
template <int kWidth>
void writeRows(DecodedImage* image, int componentCount, int x0, int x1, int y0, int y1) {
  const JpegDecoderState& d = decoder;
  const bool whole = x1 - x0 == kWidth;
  const std::size_t bytes = std::size_t(x1 - x0) * 4;
  std::uint8_t* pixels = imagePixels(image);
  for (int y = y0; y < y1; ++y) {
    int r = y - y0;
    alignas(16) std::uint32_t row[kWidth];
    const float* luma = d.components[0].samples + r * 16;
    if (componentCount == 1) {
      convertGreyRow<kWidth>(luma, row);
    } else {
      alignas(16) float cb[kWidth];
      alignas(16) float cr[kWidth];
      spreadChroma<kWidth>(d.components[1].samples + ((r * d.cbVerticalStep) >> 1) * 16,
                           d.cbHorizontalStep, cb);
      spreadChroma<kWidth>(d.components[2].samples + ((r * d.crVerticalStep) >> 1) * 16,
                           d.crHorizontalStep, cr);
      convertColourRow<kWidth>(luma, cb, cr, row);
    }
    // Rows are stored from the bottom of the picture up.
    std::uint8_t* out = pixels + (std::size_t(d.height - 1 - y) * d.width + x0) * 4;
    if (whole) {
      std::memcpy(out, row, sizeof row);
    } else {
      std::memcpy(out, row, bytes);
    }
  }
}

}  // namespace

void writeMcuPixels(DecodedImage* image, int componentCount, int x0, int x1, int y0, int y1) {
  if (componentCount != 1 && componentCount != 3) return;
  if (decoder.mcuWidth == 8) {
    writeRows<8>(image, componentCount, x0, x1, y0, y1);
  } else {
    writeRows<16>(image, componentCount, x0, x1, y0, y1);
  }
}

}  // namespace jpeg_detail
