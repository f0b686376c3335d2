// Windows reserves address space in 64 KiB steps, which a 32-bit process
// with thousands of connections cannot spare: the heap's zeroed blocks
// serve instead.
#include <cstdlib>

#include "platform/zeroed_pages.h"

namespace tarvik::platform {

void* AllocateZeroedPages(size_t bytes) { return std::calloc(bytes, 1); }

void FreeZeroedPages(void* pages, size_t) { std::free(pages); }

}  // namespace tarvik::platform
