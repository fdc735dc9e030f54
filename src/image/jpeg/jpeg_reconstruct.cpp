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
// alike. Inputs x[0..7] at `in` with step `inStep`, outputs likewise.
inline void transform(const float* in, int inStep, float* out, int outStep, float bias) {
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

inline std::uint8_t clampToByte(float value) {
  // Clamping first and truncating after gives the same byte as truncating
  // toward zero and then clamping, without converting out-of-range floats.
  value = value < 0.0f ? 0.0f : value;
  value = value > 255.0f ? 255.0f : value;
  return std::uint8_t(int(value));
}

}  // namespace

void reconstructDcOnlyBlock(JpegComponent& component, int h, int v, std::int32_t dc) {
  // Both passes take their shortcut: every sample is (dc × c4/2) × c4/2.
  float value = float(dc) * kHalfC4 * kHalfC4 + 128.0f;
  float* samples = component.samples + 8 * v * 16 + 8 * h;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) samples[y * 16 + x] = value;
}

void reconstructBlock(JpegComponent& component, int h, int v, const std::int32_t* coefficients) {
  alignas(16) float block[64];
  // Rows: a row whose seven AC terms are zero is its DC term times c4/2.
  for (int row = 0; row < 8; ++row) {
    const std::int32_t* in = coefficients + 8 * row;
    float* out = block + 8 * row;
    if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0) {
      float value = float(in[0]) * kHalfC4;
      for (int x = 0; x < 8; ++x) out[x] = value;
    } else {
      float x[8];
      for (int i = 0; i < 8; ++i) x[i] = float(in[i]);
      transform(x, 1, out, 1, 0.0f);
    }
  }
  // Columns, all eight side by side. The full flow on a column whose AC
  // terms are zero gives exactly its DC term times c4/2, so no test is
  // needed here. The level shift of 128 is added on the way out.
  float* samples = component.samples + 8 * v * 16 + 8 * h;
  float column[8][8];
  for (int x = 0; x < 8; ++x) transform(block + x, 8, column[x], 1, 128.0f);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) samples[y * 16 + x] = column[x][y];
}

void writeMcuPixels(DecodedImage* image, int componentCount, int x0, int x1, int y0, int y1) {
  const JpegDecoderState& d = decoder;
  const int width = d.width;
  const int columns = x1 - x0;
  std::uint8_t* pixels = imagePixels(image);
  for (int y = y0; y < y1; ++y) {
    int r = y - y0;
    // Rows are stored from the bottom of the picture up.
    std::uint8_t* out = pixels + (std::size_t(d.height - 1 - y) * width + x0) * 4;
    const float* luma = d.components[0].samples + r * 16;
    if (componentCount == 1) {
      for (int c = 0; c < columns; ++c) {
        std::uint8_t g = clampToByte(luma[c]);
        out[4 * c + 0] = g;
        out[4 * c + 1] = g;
        out[4 * c + 2] = g;
        out[4 * c + 3] = 0;
      }
      continue;
    }
    if (componentCount != 3) continue;
    // Chroma rows spread to one value per pixel: a step of 2 half samples
    // uses each chroma sample once, a step of 1 uses it for two pixels.
    const float* cbRow = d.components[1].samples + ((r * d.cbVerticalStep) >> 1) * 16;
    const float* crRow = d.components[2].samples + ((r * d.crVerticalStep) >> 1) * 16;
    float cb[16];
    float cr[16];
    for (int c = 0; c < 16; ++c) {
      cb[c] = cbRow[(c * d.cbHorizontalStep) >> 1] - 128.0f;
      cr[c] = crRow[(c * d.crHorizontalStep) >> 1] - 128.0f;
    }
    for (int c = 0; c < columns; ++c) {
      float lum = luma[c];
      out[4 * c + 0] = clampToByte(lum + 1.402f * cr[c]);
      out[4 * c + 1] = clampToByte(lum - 0.34414f * cb[c] - 0.71414f * cr[c]);
      out[4 * c + 2] = clampToByte(lum + 1.772f * cb[c]);
      out[4 * c + 3] = 0;
    }
  }
}

}  // namespace jpeg_detail
