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

// The transform works on lanes: with SSE2 four floats that go through the
// same operations side by side, else a float.
#ifdef QV_JPEG_SSE2
struct Lanes {
  __m128 v;
};
QV_JPEG_INLINE Lanes operator+(Lanes a, Lanes b) { return {_mm_add_ps(a.v, b.v)}; }
QV_JPEG_INLINE Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_ps(a.v, b.v)}; }
QV_JPEG_INLINE Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_ps(a.v, b.v)}; }
QV_JPEG_INLINE Lanes splat(float value, Lanes) { return {_mm_set1_ps(value)}; }
#else
QV_JPEG_INLINE float splat(float value, float) { return value; }
#endif

// How far the non-zero inputs of a 1-D transform reach: x0 only, x0..x1,
// x0..x3, or all eight. Inputs beyond are zero.
enum Reach { kOneLine = 0, kTwoLines = 1, kFourLines = 2, kAllLines = 3 };

// The 1-D transform yn = Σu (C(u)/2) xu cos((2n + 1)uπ/16), C(0) = 1/√2,
// on x[0..7] into y[0..7], in the order of operations every pass uses, so
// that rows and columns round alike. The inputs beyond the reach are zero
// and are left out of the flow: adding, subtracting or multiplying a zero
// changes no value but the sign of a zero, and the level shift of 128 that
// ends every sample turns either zero into 128. With x0 alone the flow
// gives x0 × c4/2 everywhere.
template <int kReach, typename F>
QV_JPEG_INLINE void transform(const F* x, F* y) {
  const F c4 = splat(kHalfC4, F()), c2 = splat(kHalfC2, F()), c6 = splat(kHalfC6, F());
  const F c1 = splat(kHalfC1, F()), c3 = splat(kHalfC3, F()), c5 = splat(kHalfC5, F());
  const F c7 = splat(kHalfC7, F()), c17 = splat(kHalfC1PlusC7, F());
  const F c35 = splat(kHalfC3PlusC5, F()), c13 = splat(kHalfC1PlusC3, F());
  const F c57 = splat(kHalfC5PlusC7, F());
  const F x0 = x[0];
  if (kReach == kOneLine) {
    const F a = x0 * c4;
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) y[i] = a;
    return;
  }
  const F x1 = x[1];
  F even0, even1, even2, even3, odd0, odd1, odd2, odd3;
  if (kReach == kTwoLines) {
    // As below with x2..x7 = 0: every even term is a, d + t = -x1.
    const F a = x0 * c4;
    even0 = even1 = even2 = even3 = a;
    const F p1 = x1 * c35;
    const F p2 = x1 * c17;
    odd0 = p2 - x1 * c7;
    odd1 = p1 - x1 * c5;
    odd2 = p1 - x1 * c3;
    odd3 = p2 - x1 * c1;
  } else if (kReach == kFourLines) {
    // As below with x4..x7 = 0: b = p3 = 0, d = x3, t = -x1, so
    // d + t = s35 + t = x3 - x1 and s17 - d = x1 - x3.
    const F x2 = x[2], x3 = x[3];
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
    const F x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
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

// The reach of the lines whose extent bits are `bits` (line 0 always counts).
inline int reachOf(unsigned bits) {
  return int(bits > 1) + int(bits > 3) + int(bits > 15);
}

template <typename F>
QV_JPEG_INLINE void transform(const F* x, F* y, int reach) {
  if (reach == kOneLine) {
    transform<kOneLine>(x, y);
  } else if (reach == kTwoLines) {
    transform<kTwoLines>(x, y);
  } else if (reach == kFourLines) {
    transform<kFourLines>(x, y);
  } else {
    transform<kAllLines>(x, y);
  }
}

#ifdef QV_JPEG_SSE2
// Row pass on four rows at a time, one row per lane: coefficient (v, u) is
// at 8u + v, so x_u of rows 0..3 is one load. Then the column pass on four
// columns at a time, one column per lane: the transposed 4 × 4 tiles of the
// row outputs are x_v of those columns. kRows: the reach of the non-zero
// rows (vertical frequencies), kColumns that of the columns.
template <int kRows, int kColumns>
void inverseDct(float* coefficients, float* samples) {
  // Loops are unrolled so that the arrays of lanes live in registers.
  Lanes top[8], bottom[8], x[8], y[8];  // rows 0..3 and 4..7 of the row pass
#pragma GCC unroll 8
  for (int u = 0; u < 8; ++u) x[u].v = _mm_load_ps(coefficients + 8 * u);
  transform<kColumns>(x, top);
  if (kRows == kAllLines) {
#pragma GCC unroll 8
    for (int u = 0; u < 8; ++u) x[u].v = _mm_load_ps(coefficients + 8 * u + 4);
    transform<kColumns>(x, bottom);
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
    transform<kRows>(x, y);
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) _mm_store_ps(samples + 16 * i + c, _mm_add_ps(y[i].v, shift));
  }
  // Zero again the columns of frequencies the reach covers.
  const __m128 zero = _mm_setzero_ps();
#pragma GCC unroll 16
  for (int i = 0; i < (8 << kColumns); i += 4) _mm_store_ps(coefficients + i, zero);
}

using InverseDct = void (*)(float*, float*);
// By the reach of the rows, then of the columns.
template <int kRows>
constexpr InverseDct kInverseDctsOf[4] = {
    inverseDct<kRows, kOneLine>, inverseDct<kRows, kTwoLines>, inverseDct<kRows, kFourLines>,
    inverseDct<kRows, kAllLines>};
const InverseDct* const kInverseDcts[4] = {kInverseDctsOf<kOneLine>, kInverseDctsOf<kTwoLines>,
                                           kInverseDctsOf<kFourLines>, kInverseDctsOf<kAllLines>};
#endif

}  // namespace

// The rows of the coefficients (vertical frequency v) first, then the
// columns, as two passes of the 1-D transform; each pass leaves out the
// lines of frequencies that hold no term. Adding 128 ends the column pass.
void reconstructBlock(JpegComponent& component, int h, int v, float* coefficients,
                      unsigned extent) {
  float* samples = component.samples + 8 * v * 16 + 8 * h;
  if (extent == 0) {
    // Both passes take their shortcut: every sample is (dc × c4/2) × c4/2.
    const float value = coefficients[0] * kHalfC4 * kHalfC4 + 128.0f;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) samples[y * 16 + x] = value;
    coefficients[0] = 0.0f;
    return;
  }
  const int rows = reachOf(extent & 0xFF);
  const int columns = reachOf(extent >> 8);
#ifdef QV_JPEG_SSE2
  kInverseDcts[rows][columns](coefficients, samples);
#else
  const int lastRow = (1 << rows) - 1;
  float rowOutputs[64];  // row v's outputs at 8v
  for (int row = 0; row <= lastRow; ++row) {
    float x[8];
    for (int u = 0; u < 8; ++u) x[u] = coefficients[8 * u + row];
    transform(x, rowOutputs + 8 * row, columns);
  }
  for (int column = 0; column < 8; ++column) {
    float x[8], y[8];
    for (int row = 0; row <= lastRow; ++row) x[row] = rowOutputs[8 * row + column];
    transform(x, y, rows);
    for (int i = 0; i < 8; ++i) samples[16 * i + column] = y[i] + 128.0f;
  }
  // Zero again the columns of frequencies the reach covers, 8 floats each.
  std::memset(coefficients, 0, sizeof(float) * std::size_t(8 << columns));
#endif
}

namespace {

constexpr float kCrToRed = 1.402f;
constexpr float kCbToGreen = 0.34414f;
constexpr float kCrToGreen = 0.71414f;
constexpr float kCbToBlue = 1.772f;

// Colour conversion of MCU rows, each kWidth pixels (8 or 16) into kWidth
// output pixels R, G, B, 0. Luma rows are 16 floats apart. A chroma
// component steps through its samples by kStep half samples per pixel: 2
// uses each sample once, 1 uses it for two pixels. Every value is
// truncated toward zero and clamped to 0..255, with no rounding term.
#ifdef QV_JPEG_SSE2
// Rows 8 pixels at a time. The chroma terms (1.402 × (Cr − 128) and so on)
// are the same operations as per pixel, formed once for the pixels and rows
// that share a chroma sample.
//
// Clamping: above, min with 255; below, the saturating packs take every
// negative integer to 0, as clamping first would. (No sample is NaN or
// infinite: coefficients are 32-bit integers.) For an MCU whose samples are
// bounded (writeMcuPixels) the conversion to 32-bit integers cannot
// overflow, and the packs clamp above too: kBounded leaves out the min.
template <bool kBounded>
QV_JPEG_INLINE __m128i truncateToInt16(__m128 a, __m128 b) {
  if (!kBounded) {
    const __m128 top = _mm_set1_ps(255.0f);
    a = _mm_min_ps(a, top);
    b = _mm_min_ps(b, top);
  }
  return _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
}

// Eight pixels from their R, G, B as 16-bit values.
QV_JPEG_INLINE void storePixels(__m128i r, __m128i g, __m128i b, std::uint8_t* out) {
  const __m128i redGreen = _mm_packus_epi16(r, g);  // R0..R7 G0..G7
  const __m128i blue = _mm_packus_epi16(b, b);      // B0..B7 B0..B7
  const __m128i redBlue = _mm_unpacklo_epi8(redGreen, blue);                   // R0 B0 R1 B1 ..
  const __m128i greenZero = _mm_unpackhi_epi8(redGreen, _mm_setzero_si128());  // G0 0 G1 0 ..
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(redBlue, greenZero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(redBlue, greenZero));
}

template <int kWidth, bool kBounded>
QV_JPEG_INLINE void convertGreyRow(const float* luma, std::uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  for (int c = 0; c < kWidth; c += 8) {
    const __m128i g16 = truncateToInt16<kBounded>(_mm_load_ps(luma + c), _mm_load_ps(luma + c + 4));
    const __m128i g = _mm_packus_epi16(g16, g16);
    const __m128i pairs = _mm_unpacklo_epi8(g, g);
    const __m128i greyZero = _mm_unpacklo_epi8(g, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * c), _mm_unpacklo_epi16(pairs, greyZero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * c + 16),
                     _mm_unpackhi_epi16(pairs, greyZero));
  }
}

// Two terms of one chroma component for pixels c..c+7: lanes 0..3 and 4..7.
template <int kStep>
QV_JPEG_INLINE void chromaTerms(const float* samples, int c, float k0, float k1, __m128* t0,
                                  __m128* t1) {
  const __m128 shift = _mm_set1_ps(128.0f);
  const __m128 m0 = _mm_set1_ps(k0), m1 = _mm_set1_ps(k1);
  if (kStep == 2) {
    const __m128 a = _mm_sub_ps(_mm_load_ps(samples + c), shift);
    const __m128 b = _mm_sub_ps(_mm_load_ps(samples + c + 4), shift);
    t0[0] = _mm_mul_ps(m0, a);
    t0[1] = _mm_mul_ps(m0, b);
    t1[0] = _mm_mul_ps(m1, a);
    t1[1] = _mm_mul_ps(m1, b);
  } else {
    const __m128 a = _mm_sub_ps(_mm_load_ps(samples + c / 2), shift);
    const __m128 p = _mm_mul_ps(m0, a), q = _mm_mul_ps(m1, a);
    t0[0] = _mm_unpacklo_ps(p, p);
    t0[1] = _mm_unpackhi_ps(p, p);
    t1[0] = _mm_unpacklo_ps(q, q);
    t1[1] = _mm_unpackhi_ps(q, q);
  }
}

// kRows (1 or 2) luma rows that share their chroma rows, into out[0] and
// out[1].
template <int kWidth, int kCbStep, int kCrStep, int kRows, bool kBounded>
QV_JPEG_INLINE void convertColourRows(const float* luma, const float* cb, const float* cr,
                                      std::uint8_t* out0, std::uint8_t* out1) {
#pragma GCC unroll 2
  for (int c = 0; c < kWidth; c += 8) {
    __m128 cbGreen[2], cbBlue[2], crRed[2], crGreen[2];
    chromaTerms<kCbStep>(cb, c, kCbToGreen, kCbToBlue, cbGreen, cbBlue);
    chromaTerms<kCrStep>(cr, c, kCrToRed, kCrToGreen, crRed, crGreen);
#pragma GCC unroll 2
    for (int i = 0; i < kRows; ++i) {
      const __m128 y0 = _mm_load_ps(luma + 16 * i + c), y1 = _mm_load_ps(luma + 16 * i + c + 4);
      const __m128i r =
          truncateToInt16<kBounded>(_mm_add_ps(y0, crRed[0]), _mm_add_ps(y1, crRed[1]));
      const __m128i g =
          truncateToInt16<kBounded>(_mm_sub_ps(_mm_sub_ps(y0, cbGreen[0]), crGreen[0]),
                                    _mm_sub_ps(_mm_sub_ps(y1, cbGreen[1]), crGreen[1]));
      const __m128i b =
          truncateToInt16<kBounded>(_mm_add_ps(y0, cbBlue[0]), _mm_add_ps(y1, cbBlue[1]));
      storePixels(r, g, b, (i == 0 ? out0 : out1) + 4 * c);
    }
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

template <int kWidth, bool kBounded>
QV_JPEG_INLINE void convertGreyRow(const float* luma, std::uint8_t* out) {
  for (int c = 0; c < kWidth; ++c) {
    const std::uint8_t g = clampToByte(luma[c]);
    out[4 * c] = out[4 * c + 1] = out[4 * c + 2] = g;
    out[4 * c + 3] = 0;
  }
}

template <int kWidth, int kCbStep, int kCrStep, int kRows, bool kBounded>
QV_JPEG_INLINE void convertColourRows(const float* luma, const float* cb, const float* cr,
                                      std::uint8_t* out0, std::uint8_t* out1) {
  for (int i = 0; i < kRows; ++i) {
    std::uint8_t* out = i == 0 ? out0 : out1;
    for (int c = 0; c < kWidth; ++c) {
      const float y = luma[16 * i + c];
      const float b = cb[(c * kCbStep) >> 1] - 128.0f;
      const float r = cr[(c * kCrStep) >> 1] - 128.0f;
      std::uint8_t* pixel = out + 4 * c;
      pixel[0] = clampToByte(y + kCrToRed * r);
      pixel[1] = clampToByte(y - kCbToGreen * b - kCrToGreen * r);
      pixel[2] = clampToByte(y + kCbToBlue * b);
      pixel[3] = 0;
    }
  }
}
#endif

// Colour rows y0..y1 - 1 of the MCU, columns x0..x1 - 1 of the picture
// (x1 - x0 at most kWidth). Rows go straight into the image when the MCU is
// whole in width, else through a row buffer. With kPairs (both chroma
// components halved vertically) luma rows 2i and 2i + 1 share chroma row i
// and are converted together.
template <int kWidth, int kCbStep, int kCrStep, bool kPairs, bool kBounded>
void writeColourRows(DecodedImage* image, int x0, int x1, int y0, int y1) {
  const JpegDecoderState& d = decoder;
  const std::ptrdiff_t stride = std::ptrdiff_t(d.width) * 4;
  // Rows are stored from the bottom of the picture up.
  std::uint8_t* row =
      imagePixels(image) + std::size_t(d.height - 1 - y0) * stride + std::size_t(x0) * 4;
  const float* luma = d.components[0].samples;
  const float* cb = d.components[1].samples;
  const float* cr = d.components[2].samples;
  const int rowCount = y1 - y0;
  if (x1 - x0 == kWidth) {
    int r = 0;
    if (kPairs) {
      for (; r + 1 < rowCount; r += 2) {
        convertColourRows<kWidth, kCbStep, kCrStep, 2, kBounded>(luma + 16 * r, cb + 8 * r,
                                                                 cr + 8 * r, row, row - stride);
        row -= 2 * stride;
      }
    }
    for (; r < rowCount; ++r) {
      convertColourRows<kWidth, kCbStep, kCrStep, 1, kBounded>(
          luma + 16 * r, cb + ((r * d.cbVerticalStep) >> 1) * 16,
          cr + ((r * d.crVerticalStep) >> 1) * 16, row, row);
      row -= stride;
    }
  } else {
    alignas(16) std::uint8_t buffer[kWidth * 4];
    for (int r = 0; r < rowCount; ++r) {
      convertColourRows<kWidth, kCbStep, kCrStep, 1, kBounded>(
          luma + 16 * r, cb + ((r * d.cbVerticalStep) >> 1) * 16,
          cr + ((r * d.crVerticalStep) >> 1) * 16, buffer, buffer);
      std::memcpy(row, buffer, std::size_t(x1 - x0) * 4);
      row -= stride;
    }
  }
}

// Grey rows of an 8 × 8 MCU, as above.
template <bool kBounded>
void writeGreyRows(DecodedImage* image, int x0, int x1, int y0, int y1) {
  const JpegDecoderState& d = decoder;
  const std::ptrdiff_t stride = std::ptrdiff_t(d.width) * 4;
  std::uint8_t* row =
      imagePixels(image) + std::size_t(d.height - 1 - y0) * stride + std::size_t(x0) * 4;
  const float* luma = d.components[0].samples;
  const bool whole = x1 - x0 == 8;
  alignas(16) std::uint8_t buffer[8 * 4];
  for (int r = 0; r < y1 - y0; ++r) {
    if (whole) {
      convertGreyRow<8, kBounded>(luma + 16 * r, row);
    } else {
      convertGreyRow<8, kBounded>(luma + 16 * r, buffer);
      std::memcpy(row, buffer, std::size_t(x1 - x0) * 4);
    }
    row -= stride;
  }
}

template <int kWidth, int kCbStep, int kCrStep, bool kBounded>
void writeColourRows(DecodedImage* image, int x0, int x1, int y0, int y1) {
  if (decoder.cbVerticalStep == 1 && decoder.crVerticalStep == 1) {
    writeColourRows<kWidth, kCbStep, kCrStep, true, kBounded>(image, x0, x1, y0, y1);
  } else {
    writeColourRows<kWidth, kCbStep, kCrStep, false, kBounded>(image, x0, x1, y0, y1);
  }
}

template <bool kBounded>
void writePixels(DecodedImage* image, int componentCount, int x0, int x1, int y0, int y1) {
  const JpegDecoderState& d = decoder;
  if (componentCount == 1) {
    // One block per MCU, 8 × 8.
    writeGreyRows<kBounded>(image, x0, x1, y0, y1);
  } else if (componentCount == 3) {
    // A chroma component as wide as luma steps by 2, one half as wide by 1.
    const int steps = d.cbHorizontalStep * 4 + d.crHorizontalStep;
    if (d.mcuWidth == 8) {
      writeColourRows<8, 2, 2, kBounded>(image, x0, x1, y0, y1);
    } else if (steps == 2 * 4 + 2) {
      writeColourRows<16, 2, 2, kBounded>(image, x0, x1, y0, y1);
    } else if (steps == 1 * 4 + 1) {
      writeColourRows<16, 1, 1, kBounded>(image, x0, x1, y0, y1);
    } else if (steps == 2 * 4 + 1) {
      writeColourRows<16, 2, 1, kBounded>(image, x0, x1, y0, y1);
    } else {
      writeColourRows<16, 1, 2, kBounded>(image, x0, x1, y0, y1);
    }
  }
}

}  // namespace

void writeMcuPixels(DecodedImage* image, int componentCount, int x0, int x1, int y0, int y1,
                    bool samplesBounded) {
  if (samplesBounded) {
    writePixels<true>(image, componentCount, x0, x1, y0, y1);
  } else {
    writePixels<false>(image, componentCount, x0, x1, y0, y1);
  }
}

}  // namespace jpeg_detail
