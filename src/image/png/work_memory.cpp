/*
 * Puts a size check and a test countdown in front of malloc, with the countdown and the largest
 * request kept in static variables shared by all callers.
 */
#include "work_memory.h"

#include <cstddef>
#include <cstdlib>

namespace png_detail {

namespace {
int allocationsLeft = -1;
std::uint64_t largest = 0;
}

void* allocateWorkMemory(std::uint64_t size) {
  // Recorded before the checks, so a refused size counts too.
  if (size > largest) largest = size;
  if (size == 0 || size > std::uint64_t(SIZE_MAX)) return nullptr;
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  return std::malloc(std::size_t(size));
}

void failAllocationsAfter(int count) { allocationsLeft = count; }

std::uint64_t largestWorkAllocation() { return largest; }
void resetLargestWorkAllocation() { largest = 0; }

}  // namespace png_detail
