// Entry names: the archive finds an entry by its name with the case of ASCII
// letters ignored ("Black.PNG" finds "black.png"); every other byte, those
// above 0x7F included, compares as it is. Code that matches names against
// entries or their extensions compares the same way.
#pragma once

inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// True when the two zero-terminated names are equal ignoring ASCII case.
inline bool sameEntryName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (asciiLower(*a) != asciiLower(*b)) return false;
    if (*a == '\0') return true;
  }
}
