/*
 * Turns each captured frame into the picture to be written, enlarged or placed between black bars.
 * The constructor fixes the sizes, the frame's area and, for a filtered picture, the blend tables,
 * so the work per frame is only copying or blending. of() then picks one of three paths: the frame
 * itself, whole-number copying or linear filtering. Both drawing paths overwrite the same buffer
 * on each call, so a caller must be done with one picture before asking for the next.
 */
#include "output_picture.h"

#include <cstring>

#include "capture_session.h"

namespace {

constexpr std::uint32_t kOne = 65536;  // a weight of 1 in Tap::weight

}  // namespace

OutputPicture::OutputPicture(const CaptureOptions& options) {
  if (options.width > 0) {
    width_ = options.width;
    height_ = options.height;
    const int whole = options.fill ? 0
                                   : largestWholeScale(kCaptureWidth, kCaptureHeight, width_, height_);
    area_ = fitFrame(kCaptureWidth, kCaptureHeight, width_, height_, whole);
  } else {
    width_ = kCaptureWidth * options.scale;
    height_ = kCaptureHeight * options.scale;
    area_ = fitFrame(kCaptureWidth, kCaptureHeight, width_, height_, options.scale);
  }
  // Leaving picture_ empty is the signal to of() that no work is needed; it then returns the
  // caller's own pointer, which lives only as long as the caller's buffer.
  if (width_ == kCaptureWidth && height_ == kCaptureHeight) return;
  // The bars stay black: only the frame's area is written from now on.
  picture_.assign(std::size_t(width_) * std::size_t(height_) * 3, 0);
  if (!area_.wholeMultiple) {
    columnTaps_ = taps(kCaptureWidth, area_.width);
    rowTaps_ = taps(kCaptureHeight, area_.height);
    rows_.resize(std::size_t(kCaptureHeight) * std::size_t(area_.width) * 3);
  }
}

// GL's linear filter, edges clamped: target pixel i samples the source at
// (i + 0.5) · source / target − 0.5, here in exact integers, as a multiple of
// 1 / (2 · target).
std::vector<OutputPicture::Tap> OutputPicture::taps(int source, int target) {
  std::vector<Tap> found(static_cast<std::size_t>(target));
  const long long denominator = 2LL * target;
  for (int i = 0; i < target; ++i) {
    const long long at = (2LL * i + 1) * source - target;
    // Division in C++ rounds towards zero, so a negative position is rounded down by hand, which
    // keeps rest within 0 to denominator - 1. For 512 to 1920, pixel 0 has at = -1408 and
    // denominator 3840: first is -1, rest 2432, weight 41506.
    long long first = at >= 0 ? at / denominator : -((-at + denominator - 1) / denominator);
    const long long rest = at - first * denominator;
    std::uint32_t weight = std::uint32_t((rest * kOne + denominator / 2) / denominator);
    long long second = first + 1;
    // Clamped only after the weight is worked out. In that example both indexes become 0, so the
    // blend gives the edge pixel whatever the weight.
    if (first < 0) first = 0;
    if (second > source - 1) second = source - 1;
    if (first > source - 1) first = source - 1;
    if (second < 0) second = 0;
    found[std::size_t(i)] = Tap{int(first), int(second), weight};
  }
  return found;
}

const std::uint8_t* OutputPicture::of(const std::uint8_t* frame) {
  if (picture_.empty()) return frame;
  if (area_.wholeMultiple) {
    placeNearest(frame);
  } else {
    placeLinear(frame);
  }
  return picture_.data();
}

void OutputPicture::placeNearest(const std::uint8_t* frame) {
  const int scale = area_.width / kCaptureWidth;
  const std::size_t stride = std::size_t(width_) * 3;
  for (int y = 0; y < kCaptureHeight; ++y) {
    std::uint8_t* row = picture_.data() + stride * std::size_t(area_.y + y * scale) + std::size_t(area_.x) * 3;
    const std::uint8_t* in = frame + std::size_t(kCaptureWidth) * 3 * std::size_t(y);
    std::uint8_t* at = row;
    for (int x = 0; x < kCaptureWidth; ++x) {
      for (int k = 0; k < scale; ++k) {
        std::memcpy(at, in + 3 * std::size_t(x), 3);
        at += 3;
      }
    }
    // The first output row is built pixel by pixel, and the other scale - 1 rows are copies of it.
    // At scale 3, source row 2 fills rows 6 to 8 of the area.
    for (int k = 1; k < scale; ++k) std::memcpy(row + stride * std::size_t(k), row, std::size_t(area_.width) * 3);
  }
}

// Across first, into rows of the area's width (values in 1/65536), then
// down, rounded to the nearest level.
void OutputPicture::placeLinear(const std::uint8_t* frame) {
  const std::size_t across = std::size_t(area_.width) * 3;
  for (int y = 0; y < kCaptureHeight; ++y) {
    const std::uint8_t* in = frame + std::size_t(kCaptureWidth) * 3 * std::size_t(y);
    std::uint32_t* out = rows_.data() + across * std::size_t(y);
    for (const Tap& tap : columnTaps_) {
      const std::uint8_t* a = in + 3 * std::size_t(tap.first);
      const std::uint8_t* b = in + 3 * std::size_t(tap.second);
      // The two weights add up to kOne, so a value is at most 255 · 65536 and fits 32 bits.
      // Rounding waits until the second pass.
      for (int c = 0; c < 3; ++c) *out++ = a[c] * (kOne - tap.weight) + b[c] * tap.weight;
    }
  }
  const std::size_t stride = std::size_t(width_) * 3;
  for (int y = 0; y < area_.height; ++y) {
    const Tap& tap = rowTaps_[std::size_t(y)];
    const std::uint32_t* a = rows_.data() + across * std::size_t(tap.first);
    const std::uint32_t* b = rows_.data() + across * std::size_t(tap.second);
    std::uint8_t* out = picture_.data() + stride * std::size_t(area_.y + y) + std::size_t(area_.x) * 3;
    for (std::size_t i = 0; i < across; ++i) {
      // The second weight brings the scale to 2^32, hence the 64-bit products. Adding 2^31 before
      // the shift rounds to nearest, and full white still gives 255.
      const std::uint64_t value = std::uint64_t(a[i]) * (kOne - tap.weight) + std::uint64_t(b[i]) * tap.weight;
      out[i] = std::uint8_t((value + (std::uint64_t(1) << 31)) >> 32);
    }
  }
}
