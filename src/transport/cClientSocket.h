// One entry of the media controller's list of TCP client connections to
// network readers.
//
// This is the place of the network transport in the media controller. The
// socket itself (connect, notifications, the per-connection receive buffer)
// is not built yet: until it is, an entry never connects, sends nothing and
// has nothing to hand over.
#pragma once

#include <cstdint>

namespace tarvik {

class cClientSocket {
 public:
  bool IsConnected() const { return false; }
  // Bytes the connection accepted.
  int32_t Send(const uint8_t* /*data*/, int32_t /*count*/) { return 0; }
  // Moves up to capacity received bytes into chunk; the count moved.
  int32_t TakeChunk(uint8_t* /*chunk*/, int32_t /*capacity*/) { return 0; }
  void Close() {}
};

}  // namespace tarvik
