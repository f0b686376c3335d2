// Memory straight from the operating system, zero-filled on demand: a page
// costs memory only once it is written. For buffers that must start zeroed
// but are mostly never reached, such as the assembly buffer of each of
// thousands of server connections.
#pragma once

#include <cstddef>

namespace tarvik::platform {

// Null when the system has no memory to give.
void* AllocateZeroedPages(size_t bytes);
void FreeZeroedPages(void* pages, size_t bytes);

}  // namespace tarvik::platform
