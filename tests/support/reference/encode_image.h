// Small pictures encoded by the reference libraries, for tests that need an
// image file: RGB bytes, top row first, as image files store them.
#pragma once

#include "bytes.h"

// Truecolour PNG (libpng's default filters and compression).
Bytes encodePngRgb(int width, int height, const Bytes& rgb);
// Baseline JPEG at quality 100 (libjpeg-turbo's default 4:2:0 sampling).
Bytes encodeJpegRgb(int width, int height, const Bytes& rgb);
