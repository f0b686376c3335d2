/*
 * Allocates the zero-filled capture block; failure gives null, not an exception.
 */
#include "protocol/cReader.h"

#include <new>

namespace tarvik {

uint8_t* cReader::AllocateCaptureData(size_t size) {
  captureData.reset();
  captureData.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]());
  return captureData.get();
}

}  // namespace tarvik
