// Small pictures encoded by the reference libraries, for tests that need an
// image file: RGB bytes, top row first, as image files store them.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> encodePngRgb(int width, int height, const std::vector<std::uint8_t>& rgb);
// Baseline JPEG at quality 100 (libjpeg-turbo's default 4:2:0 sampling).
std::vector<std::uint8_t> encodeJpegRgb(int width, int height, const std::vector<std::uint8_t>& rgb);
