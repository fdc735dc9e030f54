// Files that libjpeg-turbo encodes for the decoder's tests: every sampling
// layout on a few sizes, and a set of encoder options. The reference test
// checks the decodes against models; the output-hash test pins them.
#pragma once

#include <vector>

#include "bytes.h"
#include "libjpeg_reference.h"

namespace jpegtest {

// A layout of sampling factors (H, V) for components 1..3.
struct Layout {
  const char* name;
  int components;
  int sampling[3][2];
};
extern const std::vector<Layout> kLayouts;

struct Size {
  int width;
  int height;
};
extern const std::vector<Size> kSizes;

// Options for a picture of width × height with the encoder's defaults.
jpegref::EncodeOptions baseOptions(int width, int height, int components = 3);
jpegref::EncodeOptions layoutOptions(const Layout& layout, const Size& size);

// syntheticPicture of the options' size and components, encoded.
Bytes encodePicture(const jpegref::EncodeOptions& options, std::uint32_t seed = 7);

struct OptionsCase {
  const char* name;
  jpegref::EncodeOptions options;
  int expectedRestartMarkers;  // -1: not checked
};
std::vector<OptionsCase> optionsCases();

// Quality 8 without forced baseline: libjpeg-turbo writes 16-bit
// quantisation tables and marks the frame SOF1.
jpegref::EncodeOptions sixteenBitTableOptions(int components);
// Replaces the SOF1 marker with SOF0; the frame is otherwise the same.
bool patchSof1ToSof0(Bytes* file);
bool hasSixteenBitTable(const Bytes& file);

}  // namespace jpegtest
