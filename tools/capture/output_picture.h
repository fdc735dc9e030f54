// The picture a capture writes, made from each 512 × 256 frame: the frame
// itself, or enlarged a whole number of times (--scale K), or placed in a
// picture of a size of its own (--size WxH, say 1920x1080 for a party
// screen or a stream): at the largest whole scale that fits, sharp and
// centred on black, or with --fill as large as fits, filtered linearly and
// centred between black bars. Where the frame lands is the frame output's
// geometry (app/frame_output.h), as a window of that size shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "app/frame_output.h"
#include "capture_options.h"

class OutputPicture {
 public:
  explicit OutputPicture(const CaptureOptions& options);

  int width() const { return width_; }
  int height() const { return height_; }
  // Where the frame lies in it, from the top left.
  const FrameArea& area() const { return area_; }

  // The picture made from a 512 × 256 RGB frame, top row first, as RGB
  // rows of width() × height(), top row first: the frame itself when the
  // two are the same size. Valid until the next call.
  const std::uint8_t* of(const std::uint8_t* frame);

 private:
  // One output column's (or row's) linear blend: the two source pixels and
  // the second one's weight in 1/65536.
  struct Tap {
    int first;
    int second;
    std::uint32_t weight;
  };
  static std::vector<Tap> taps(int source, int target);
  void placeNearest(const std::uint8_t* frame);
  void placeLinear(const std::uint8_t* frame);

  int width_;
  int height_;
  FrameArea area_;
  std::vector<std::uint8_t> picture_;
  std::vector<Tap> columnTaps_;
  std::vector<Tap> rowTaps_;
  std::vector<std::uint32_t> rows_;  // the frame's rows, widened and filtered across
};
