#include "work_memory.h"

#include <cstddef>
#include <cstdlib>

namespace png_detail {

namespace {
int allocationsLeft = -1;
}

void* allocateWorkMemory(std::uint64_t size) {
  if (size == 0 || size > std::uint64_t(SIZE_MAX)) return nullptr;
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  return std::malloc(std::size_t(size));
}

void failAllocationsAfter(int count) { allocationsLeft = count; }

}  // namespace png_detail
