// MO3 writer: stores a Module as an XM-flavoured MO3 file (container
// version 5) that libopenmpt loads from memory.
//
// The song data (header, orders, tracks, instruments, sample headers) is
// compressed with the format's LZ scheme; each sample is stored as plain PCM
// or with one of the two delta codecs, as its SampleStorage asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module.h"

namespace music {

// The limits an XM-flavoured MO3 file can hold.
const FormatLimits& mo3Limits();

// Writes the whole file into *out. False, with one sentence in *error and
// *out untouched, when checkModule with mo3Limits refuses the model.
bool writeMo3(const Module& module, std::vector<std::uint8_t>* out, std::string* error);

// The song-data compressor on its own: the byte stream that decompresses to
// exactly `data` (which must not be empty), using back-references wherever
// they are shorter than literals.
std::vector<std::uint8_t> mo3Compress(const std::vector<std::uint8_t>& data);

}  // namespace music
