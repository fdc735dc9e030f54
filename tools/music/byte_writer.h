// Little-endian byte appenders shared by the module writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace music {

inline void put8(std::vector<std::uint8_t>& b, unsigned v) { b.push_back(std::uint8_t(v)); }
inline void put16(std::vector<std::uint8_t>& b, unsigned v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
// The text and a terminating zero.
inline void putString(std::vector<std::uint8_t>& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
// The text cut or zero-padded to exactly `size` bytes.
inline void putFixed(std::vector<std::uint8_t>& b, const std::string& s, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) b.push_back(i < s.size() ? std::uint8_t(s[i]) : 0);
}

}  // namespace music
