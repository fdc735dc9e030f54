// Pieces of the qvo tool shared between its command files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>* out);
// Writes under a temporary name and renames, so a failure leaves no file.
bool writeWholeFile(const std::string& path, const std::uint8_t* bytes, std::size_t size);

// qvo decode IMAGE OUT (qvo_decode.cpp).
int decode(int argc, char** argv);
