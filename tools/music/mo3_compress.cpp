// The MO3 song-data compressor: an LZ77 variant whose control bits are
// packed MSB first into bytes that sit in the stream where the decoder first
// needs them, between the literal and offset bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mo3_writer.h"

namespace music {

namespace {

class StreamWriter {
 public:
  explicit StreamWriter(std::vector<std::uint8_t>* out) : out_(out) {}

  void byte(std::uint8_t b) { out_->push_back(b); }

  void bit(int b) {
    if (freeBits_ == 0) {
      controlAt_ = out_->size();
      out_->push_back(0);
      freeBits_ = 8;
    }
    --freeBits_;
    if (b) (*out_)[controlAt_] = std::uint8_t((*out_)[controlAt_] | (1u << freeBits_));
  }

  // v >= 2: the bits below the leading one, each followed by a continue bit.
  void gamma(std::uint32_t v) {
    int top = 31;
    while (!(v >> top)) --top;
    for (int i = top - 1; i >= 0; --i) {
      bit(int((v >> i) & 1));
      bit(i > 0 ? 1 : 0);
    }
  }

  // The length field after a match's distance: m >= 1.
  void length(std::uint32_t m) {
    if (m <= 3) {
      bit(int(m >> 1));
      bit(int(m & 1));
    } else {
      bit(0);
      bit(0);
      gamma(m - 2);
    }
  }

 private:
  std::vector<std::uint8_t>* out_;
  std::size_t controlAt_ = 0;
  int freeBits_ = 0;
};

// Extra length the decoder adds to a new-distance match.
std::uint32_t lengthBonus(std::size_t distance) {
  return 1u + (distance > 1280 ? 1u : 0u) + (distance > 32000 ? 1u : 0u);
}

constexpr int kHashBits = 15;
constexpr std::size_t kWindow = 65536;
constexpr int kMaxChain = 128;

std::uint32_t hash3(const std::uint8_t* p) {
  std::uint32_t v = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
  return (v * 2654435761u) >> (32 - kHashBits);
}

std::size_t matchLength(const std::vector<std::uint8_t>& d, std::size_t pos, std::size_t from) {
  std::size_t n = 0;
  while (pos + n < d.size() && d[from + n] == d[pos + n]) ++n;
  return n;
}

}  // namespace

std::vector<std::uint8_t> mo3Compress(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  if (data.empty()) return out;
  StreamWriter w(&out);
  w.byte(data[0]);

  const std::size_t none = SIZE_MAX;
  std::vector<std::size_t> head(std::size_t(1) << kHashBits, none);
  std::vector<std::size_t> chain(data.size(), none);
  auto insert = [&](std::size_t p) {
    if (p + 3 > data.size()) return;
    std::uint32_t h = hash3(&data[p]);
    chain[p] = head[h];
    head[h] = p;
  };
  insert(0);

  std::size_t previousDistance = 0;
  std::size_t pos = 1;
  while (pos < data.size()) {
    // Longest match at a new distance, judged by the bytes it saves.
    std::size_t bestLength = 0;
    std::size_t bestDistance = 0;
    if (pos + 3 <= data.size()) {
      std::size_t candidate = head[hash3(&data[pos])];
      for (int tries = 0; candidate != none && tries < kMaxChain; ++tries) {
        std::size_t distance = pos - candidate;
        if (distance > kWindow) break;
        std::size_t length = matchLength(data, pos, candidate);
        if (length > bestLength || (length == bestLength && distance < bestDistance)) {
          bestLength = length;
          bestDistance = distance;
        }
        candidate = chain[candidate];
      }
    }
    std::size_t repeatLength = 0;
    if (previousDistance != 0 && previousDistance <= pos)
      repeatLength = matchLength(data, pos, pos - previousDistance);

    if (repeatLength >= 2 && repeatLength + 1 >= bestLength) {
      w.bit(1);
      w.gamma(2);
      w.length(std::uint32_t(repeatLength));
      for (std::size_t i = 0; i < repeatLength; ++i) insert(pos + i);
      pos += repeatLength;
    } else if (bestLength >= 3 && bestLength >= lengthBonus(bestDistance) + 1) {
      const std::size_t stored = bestDistance - 1;
      w.bit(1);
      w.gamma(std::uint32_t(stored >> 8) + 3);
      w.byte(std::uint8_t(stored & 0xFF));
      w.length(std::uint32_t(bestLength - lengthBonus(bestDistance)));
      previousDistance = bestDistance;
      for (std::size_t i = 0; i < bestLength; ++i) insert(pos + i);
      pos += bestLength;
    } else {
      w.bit(0);
      w.byte(data[pos]);
      insert(pos);
      ++pos;
    }
  }
  return out;
}

}  // namespace music
