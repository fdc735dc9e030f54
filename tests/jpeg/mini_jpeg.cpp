/*
 * Turns the fields of a MiniJpeg into a baseline JPEG file held as separate byte strings. build()
 * writes each marker segment, then Huffman-codes the blocks into scan with the same two tables it
 * put in the DHT segments, so the codes and the tables agree. bytes() only joins what is stored:
 * build() has to run first, a field changed afterwards needs another build(), and a segment edited
 * in between goes into the file as edited.
 */
#include "mini_jpeg.h"

namespace jpegtest {
namespace {

void putWord(Bytes& out, int value) {
  out.push_back(std::uint8_t(value >> 8));
  out.push_back(std::uint8_t(value));
}

// The length field counts its own two bytes but not the marker, so an empty payload gives 2.
Bytes segment(int marker, const Bytes& payload) {
  Bytes out{0xFF, std::uint8_t(marker)};
  putWord(out, int(payload.size()) + 2);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// A length of 0 marks a symbol without a code; put() then writes nothing for it.
struct Code {
  int length = 0;
  int bits = 0;
};

// Canonical codes of a table, by symbol.
std::vector<Code> codes(const HuffmanSpec& spec) {
  std::vector<Code> table(256);
  int code = 0;
  std::size_t k = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < spec.counts[length - 1] && k < spec.symbols.size(); ++i, ++k) {
      table[spec.symbols[k]] = {length, code};
      ++code;
    }
    // Going one bit longer doubles the next free code, so no shorter code is a prefix of a longer
    // one.
    code <<= 1;
  }
  return table;
}

class BitWriter {
 public:
  explicit BitWriter(Bytes& out) : out_(out) {}
  void put(int length, int bits) {
    for (int i = length - 1; i >= 0; --i) {
      current_ = (current_ << 1) | ((bits >> i) & 1);
      if (++count_ == 8) flushByte();
    }
  }
  // Pads with 1-bits to a byte boundary.
  void align() {
    while (count_ != 0) put(1, 1);
  }

 private:
  void flushByte() {
    out_.push_back(std::uint8_t(current_));
    // In entropy-coded data an FF byte needs a 00 after it, or a decoder takes it for a marker.
    if (current_ == 0xFF) out_.push_back(0x00);
    current_ = 0;
    count_ = 0;
  }
  Bytes& out_;
  int current_ = 0;
  int count_ = 0;
};

int magnitudeSize(int value) {
  int magnitude = value < 0 ? -value : value;
  int size = 0;
  while (magnitude) {
    ++size;
    magnitude >>= 1;
  }
  return size;
}

// A negative value is sent as value + 2^size - 1, so its top bit is 0: -5 has size 3 and goes out
// as 2, binary 010, while 5 is 101.
void putValue(BitWriter& writer, const Code& code, int size, int value) {
  writer.put(code.length, code.bits);
  if (size > 0) writer.put(size, value >= 0 ? value : value + (1 << size) - 1);
}

}  // namespace

HuffmanSpec dcSpec() {
  HuffmanSpec spec;
  spec.counts[4] = 18;
  for (int s = 0; s <= 17; ++s) spec.symbols.push_back(std::uint8_t(s));
  return spec;
}

HuffmanSpec acSpec() {
  HuffmanSpec spec;
  spec.symbols = {0x00, 0xF0};
  for (int run = 0; run < 16; ++run)
    for (int size = 1; size <= 10; ++size) spec.symbols.push_back(std::uint8_t(run << 4 | size));
  // 2 + 160 = 162 symbols, which take the 8-bit codes 0x00 to 0xA1.
  spec.counts[7] = std::uint8_t(spec.symbols.size());
  return spec;
}

Bytes dhtSegment(int classAndId, const HuffmanSpec& spec) {
  Bytes payload{std::uint8_t(classAndId)};
  payload.insert(payload.end(), spec.counts, spec.counts + 16);
  payload.insert(payload.end(), spec.symbols.begin(), spec.symbols.end());
  return segment(0xC4, payload);
}

int MiniJpeg::blocksPerMcu() const {
  if (components == 1) return 1;
  int total = 0;
  for (int c = 0; c < components; ++c) total += sampling[c][0] * sampling[c][1];
  return total;
}

int MiniJpeg::mcuCount() const {
  // The first component's factors stand for the largest ones. With a factor of 2, a width of 17
  // gives (17 + 15) / 16 = 2 MCUs across.
  int mcuWidth = components == 1 ? 8 : 8 * sampling[0][0];
  int mcuHeight = components == 1 ? 8 : 8 * sampling[0][1];
  return ((width + mcuWidth - 1) / mcuWidth) * ((height + mcuHeight - 1) / mcuHeight);
}

void MiniJpeg::build() {
  soi = {0xFF, 0xD8};
  app0 = segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});

  Bytes quant{std::uint8_t(sixteenBitQuant ? 0x10 : 0x00)};
  for (int k = 0; k < 64; ++k) {
    if (sixteenBitQuant) putWord(quant, quantValue);
    else quant.push_back(std::uint8_t(quantValue));
  }
  dqt = segment(0xDB, quant);

  Bytes frame{8};
  putWord(frame, height);
  putWord(frame, width);
  frame.push_back(std::uint8_t(components));
  for (int c = 0; c < components; ++c) {
    frame.push_back(std::uint8_t(c + 1));
    frame.push_back(std::uint8_t(sampling[c][0] << 4 | sampling[c][1]));
    frame.push_back(0);
  }
  sof = segment(0xC0, frame);

  HuffmanSpec dc = dcSpec(), ac = acSpec();
  dhtDc = dhtSegment(0x00, dc);
  dhtAc = dhtSegment(0x10, ac);

  dri.clear();
  if (restartInterval >= 0) {
    Bytes interval;
    putWord(interval, restartInterval);
    dri = segment(0xDD, interval);
  }

  Bytes header{std::uint8_t(components)};
  for (int c = 0; c < components; ++c) {
    header.push_back(std::uint8_t(c + 1));
    header.push_back(0x00);
  }
  header.insert(header.end(), {0, 63, 0});
  sos = segment(0xDA, header);

  std::vector<Code> dcCodes = codes(dc), acCodes = codes(ac);
  scan.clear();
  BitWriter writer(scan);
  int perMcu = blocksPerMcu();
  int mcus = mcuCount();
  int restartNumber = 0;
  for (int m = 0; m < mcus; ++m) {
    for (int b = 0; b < perMcu; ++b) {
      std::size_t index = std::size_t(m) * perMcu + b;
      BlockSpec block = index < blocks.size() ? blocks[index] : BlockSpec();
      int size = magnitudeSize(block.dcDiff);
      putValue(writer, dcCodes[size], size, block.dcDiff);
      int k = 0;
      for (const std::pair<int, int>& term : block.ac) {
        int run = term.first;
        // Each ZRL covers 16 zeros: a run of 35 takes two of them and leaves 3 for the coded term,
        // moving k by 36 in all.
        while (run >= 16) {
          writer.put(acCodes[0xF0].length, acCodes[0xF0].bits);
          run -= 16;
          k += 16;
        }
        int valueSize = magnitudeSize(term.second);
        putValue(writer, acCodes[run << 4 | valueSize], valueSize, term.second);
        k += run + 1;
      }
      if (k < 63) writer.put(acCodes[0x00].length, acCodes[0x00].bits);
    }
    if (restartInterval > 0 && (m + 1) % restartInterval == 0 && m + 1 < mcus) {
      // The marker must start on a byte boundary and goes straight into scan, since the writer
      // would stuff its FF. With interval 2 and 4 MCUs there is just one, RST0, after the second.
      writer.align();
      scan.push_back(0xFF);
      scan.push_back(std::uint8_t(0xD0 + restartNumber));
      restartNumber = (restartNumber + 1) % 8;
    }
  }
  writer.align();
  eoi = {0xFF, 0xD9};
}

Bytes MiniJpeg::bytes() const {
  Bytes out;
  for (const Bytes* part : {&soi, &app0, &dqt, &sof, &dhtDc, &dhtAc, &dri, &sos, &scan, &eoi})
    out.insert(out.end(), part->begin(), part->end());
  return out;
}

}  // namespace jpegtest
