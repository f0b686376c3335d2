/*
 * Maps private anonymous memory, which the kernel fills with zeros, and unmaps it by the same
 * size; failure gives null.
 */
#include "platform/zeroed_pages.h"

#include <sys/mman.h>

namespace tarvik::platform {

void* AllocateZeroedPages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void FreeZeroedPages(void* pages, size_t bytes) {
  if (pages != nullptr) munmap(pages, bytes);
}

}  // namespace tarvik::platform
