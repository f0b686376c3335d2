// A plain byte pipe: what the protocol needs of the transport in use, and
// what the media controller needs of each transport. The serial port and
// every TCP client connection are one, and so is the media controller,
// which hands each call to the transport selected; the wire format above
// them is the protocol's business.
#pragma once

#include <cstdint>

namespace tarvik {

class ByteLink {
 public:
  // The most that one read brings: the reply path's chunk.
  static constexpr int32_t kChunkSize = 2048;

  // Bytes the transport accepted, possibly fewer than count (a serial line
  // whose write bound ran out); 0 when there is no transport or it is
  // closed; negative when a connection failed on the way (its error is
  // recorded first).
  virtual int32_t Write(const uint8_t* data, int32_t count) = 0;
  // Up to capacity bytes that arrived; when none are there, waits for them
  // at most waitMs (0: not at all); 0 when none came.
  virtual int32_t Read(uint8_t* chunk, int32_t capacity, int waitMs) = 0;
  // Drops whatever arrived and was never read.
  virtual void DiscardInput() = 0;

 protected:
  ~ByteLink() = default;
};

}  // namespace tarvik
