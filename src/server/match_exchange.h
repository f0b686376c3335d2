// The host-side identification of a template sent by a connected reader:
// a short-lived identification context, a worker that searches the SDK's
// index-search database, and a wait of at most 3700 ms for it, measured on a
// monotonic clock.
#pragma once

#include <cstdint>

namespace tarvik {

struct Identification {
  int32_t result = 0;       // 0 found; -2 no database or no SDK record; 1 still searching; else the SDK's
  int32_t userCode = 0;
  int32_t fingerId = 0;
  int32_t sampleNumber = 0;
  int32_t milliseconds = 0;  // what the identification took
};

constexpr int kIdentificationWaitMs = 3700;

Identification IdentifyOnHost(const uint8_t* template404, int32_t securityLevel);

}  // namespace tarvik
