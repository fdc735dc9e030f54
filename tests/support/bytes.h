// Bytes: the byte buffer that tests and benchmarks pass around.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
