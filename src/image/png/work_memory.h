// Heap blocks for the PNG decoder's work memory and its results.
//
// Every allocation of the decoder and its inflater goes through here, so a
// test can make the n-th one fail and check that the decode fails cleanly.
#pragma once

#include <cstdint>

namespace png_detail {

// malloc of `size` bytes, or null when the size does not fit in size_t, when
// malloc fails, or when the countdown set below has run out.
void* allocateWorkMemory(std::uint64_t size);

// After `count` more successful allocations every further one fails; a
// negative count (the default) turns the countdown off.
void failAllocationsAfter(int count);

// The largest size asked of allocateWorkMemory since the last reset, so a
// test can show that a refused header allocated nothing big.
std::uint64_t largestWorkAllocation();
void resetLargestWorkAllocation();

}  // namespace png_detail
