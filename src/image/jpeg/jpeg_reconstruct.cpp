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

// The 1-D transform yn = Σu (C(u)/2) xu cos((2n + 1)uπ/16), C(0) = 1/√2,
// in the order of operations every pass uses, so that rows and columns round
// alike. Inputs x[0..7] at `in` with step `inStep`, outputs likewise, each
// plus `bias`. Always inlined: the column pass runs it on eight columns side
// by side, which the compiler turns into vector code.
#if defined(__GNUC__)
#define QV_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define QV_ALWAYS_INLINE inline
#endif

QV_ALWAYS_INLINE void transform(const float* in, int inStep, float* out, int outStep, float bias) {
  float x0 = in[0 * inStep], x1 = in[1 * inStep], x2 = in[2 * inStep], x3 = in[3 * inStep];
  float x4 = in[4 * inStep], x5 = in[5 * inStep], x6 = in[6 * inStep], x7 = in[7 * inStep];

  float a = x0 * kHalfC4;
  float b = x4 * kHalfC4;
  float e0 = a + b;
  float e1 = a - b;
  float r = x2 * kHalfC2 + x6 * kHalfC6;
  float q = x2 * kHalfC6 - x6 * kHalfC2;
  float even0 = e0 + r;
  float even3 = e0 - r;
  float even1 = e1 + q;
  float even2 = e1 - q;

  float d = x3 - x5;
  float t = x7 - x1;
  float s35 = x3 + x5;
  float s17 = x1 + x7;
  float p1 = x1 * kHalfC3PlusC5;
  float p2 = x1 * kHalfC1PlusC7;
  float p3 = x5 * kHalfC1PlusC7;
  float p4 = x3 * kHalfC3PlusC5;
  float p5 = s35 * kHalfC1PlusC3;
  float odd0 = (d + t) * kHalfC7 + p4 + p2 - d * kHalfC5PlusC7;
  float odd1 = p1 - p3 - (s17 - d) * kHalfC5 - d * kHalfC5PlusC7;
  float odd2 = (s35 + t) * kHalfC3 + p3 + p1 - p5;
  float odd3 = p2 - p4 - (s35 + s17) * kHalfC1 + p5;

  out[0 * outStep] = (even0 + odd0) + bias;
  out[7 * outStep] = (even0 - odd0) + bias;
  out[1 * outStep] = (even1 + odd1) + bias;
  out[6 * outStep] = (even1 - odd1) + bias;
  out[2 * outStep] = (even2 + odd2) + bias;
  out[5 * outStep] = (even2 - odd2) + bias;
  out[3 * outStep] = (even3 + odd3) + bias;
  out[4 * outStep] = (even3 - odd3) + bias;
}

}  // namespace

void reconstructBlock(JpegComponent& component, int h, int v, float* coefficients, int last) {
  float* samples = component.samples + 8 * v * 16 + 8 * h;
  if (last == 0) {
    // Both passes take their shortcut: every sample is (dc × c4/2) × c4/2.
    float value = coefficients[0] * kHalfC4 * kHalfC4 + 128.0f;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) samples[y * 16 + x] = value;
    coefficients[0] = 0.0f;
    return;
  }
  alignas(16) float block[64];
  // Rows: a row whose seven AC terms are zero is its DC term times c4/2.
  // Coefficient (row, u) is at 8u + row.
  for (int row = 0; row < 8; ++row) {
    const float* in = coefficients + row;
    float* out = block + 8 * row;
    bool acZero = true;
    for (int u = 1; u < 8; ++u) acZero = acZero && in[8 * u] == 0.0f;
    if (acZero) {
      float value = in[0] * kHalfC4;
      for (int x = 0; x < 8; ++x) out[x] = value;
    } else {
      transform(in, 8, out, 1, 0.0f);
    }
  }
  // Columns, all eight side by side, straight into the sample area with the
  // level shift of 128. The full flow on a column whose AC terms are zero
  // gives exactly its DC term times c4/2, so no test is needed here.
  for (int x = 0; x < 8; ++x) transform(block + x, 8, samples + x, 16, 128.0f);
  std::memset(coefficients, 0, sizeof(float) * 8 * (kBlockOrder.lastColumn[last] + 1));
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
