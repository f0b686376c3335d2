// The host-side identification of a template sent by a connected reader:
// a search on the shared search pool against the database in use, under
// the root's SDK instance, within its budget (3500 ms), and a wait for it
// (at most 3700 ms), both on a monotonic clock from the request's arrival
// (the server's times). A stopping server ends the search (through the SDK's progress
// callback) and, after its grace, the wait; no search starts once the
// wait has ended or the server has stopped.
#pragma once

#include <cstdint>

#include "biometrics/cMatchServer.h"
#include "server/server_context.h"

namespace tarvik {

// A search's match (result 1 too: still searching, or no thread to be had)
// and what the identification took.
struct Identification : Match {
  int32_t milliseconds = 0;
};

// Not found: no thread to be had, the wait ended or the server stopped.
inline Identification NotIdentified() {
  Identification none;
  none.result = 1;
  return none;
}

Identification IdentifyOnHost(const ServerContext& context, const uint8_t* template404, int32_t securityLevel);

}  // namespace tarvik
