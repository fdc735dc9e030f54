// A small JPEG writer for byte-level tests: fixed, simple Huffman tables,
// blocks given coefficient by coefficient, and every segment kept apart so
// that a test can drop, repeat or edit one.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "bytes.h"

namespace jpegtest {

struct HuffmanSpec {
  std::uint8_t counts[16] = {};
  std::vector<std::uint8_t> symbols;
};

// DC: sizes 0..17, all with 5-bit codes. AC: EOB, ZRL and every run/size
// pair with sizes 1..10, all with 8-bit codes.
HuffmanSpec dcSpec();
HuffmanSpec acSpec();

// One 8×8 block: the DC difference and the AC terms as (zero run, value)
// pairs in zig-zag order; an EOB follows unless the last term is at 63.
struct BlockSpec {
  int dcDiff = 0;
  std::vector<std::pair<int, int>> ac;
};

// A DHT segment of one table; classAndId 0x00, 0x01, 0x10 or 0x11.
Bytes dhtSegment(int classAndId, const HuffmanSpec& spec);

struct MiniJpeg {
  int width = 8;
  int height = 8;
  int components = 1;
  int sampling[3][2] = {{1, 1}, {1, 1}, {1, 1}};
  int quantValue = 1;  // every entry of table 0
  bool sixteenBitQuant = false;
  int restartInterval = -1;  // no DRI segment
  std::vector<BlockSpec> blocks;  // in scan order; missing blocks are all zero

  // The segments, built by build() and joined by bytes().
  Bytes soi, app0, dqt, sof, dhtDc, dhtAc, dri, sos, scan, eoi;

  // Writes every segment from the fields above.
  void build();
  Bytes bytes() const;
  int blocksPerMcu() const;
  int mcuCount() const;
};

}  // namespace jpegtest
