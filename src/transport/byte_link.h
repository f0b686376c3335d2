// What the media controller needs of a transport: a plain byte pipe. The
// serial port and every TCP client connection are one; the wire format
// above them is the protocol's business.
#pragma once

#include <cstdint>

namespace tarvik {

class ByteLink {
 public:
  // The most that one read brings: the media controller's chunk.
  static constexpr int32_t kChunkSize = 2048;

  // Bytes the transport accepted: 0 when it is closed, negative when a
  // connection failed on the way (its error is recorded first).
  virtual int32_t Write(const uint8_t* data, int32_t count) = 0;
  // Up to capacity bytes that arrived; when none are there, waits for them
  // at most the short read wait of the reply path (about 2 ms); 0 when none
  // came.
  virtual int32_t Read(uint8_t* chunk, int32_t capacity) = 0;
  // Drops whatever arrived and was never read.
  virtual void DiscardInput() = 0;

 protected:
  ~ByteLink() = default;
};

}  // namespace tarvik
