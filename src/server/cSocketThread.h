// One reader connected to the listening server: a thread that reads what
// the reader pushes, assembles "{...}" frames, has each decoded under the
// frame lock and answers it, handing identification requests to the host
// through the reply queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/tcp_server.h"
#include "protocol/cBioProtocol.h"
#include "protocol/display_frame.h"
#include "protocol/frame_assembler.h"
#include "server/match_exchange.h"
#include "server/server_context.h"

namespace tarvik {

class cSocketThread {
 public:
  static constexpr size_t kBufferSize = 4096;
  static constexpr const char* kRetryText = "   POR  FAVOR   TENTE  NOVAMENTE";

  cSocketThread(const ServerContext& context, std::unique_ptr<platform::TcpConnection> connection);

  // The connection loop: runs until the reader goes quiet for its idle
  // time (5000 ms),
  // hangs up, sends a 0x54 frame or a frame without address, or the server
  // stops.
  void ClientExecute();

  // A complete frame: where it lies, its length and the size of the
  // buffer that bounds its reads.
  struct Frame {
    const uint8_t* data = nullptr;
    size_t length = 0;
    size_t bufferSize = 0;
  };
  // Takes a piece: the frame it completes, or no data while none is
  // complete. A piece that is a whole frame is taken where it lies; others
  // are assembled in the assembly buffer, and a frame that would outgrow
  // it is dropped.
  Frame Receiving(const uint8_t* piece, int32_t length);

  // Builds the display frame for address with the first 32 characters of
  // text (padded with spaces) and the final byte.
  void SetBuffer(uint8_t address, std::string_view text, uint8_t finalByte);

  // The upper-case hexadecimal digit of the low nibble.
  static char HexToAscii(uint8_t value);

 private:
  // Queues the request, waits for the host's answer and sends it.
  void AnswerThroughHost(bool identify);
  void Send(const char* frame, size_t length);
  void End();
  int IdleMs() const { return static_cast<int>(context_.times.readerIdle.count()); }

  ServerContext context_;
  std::unique_ptr<platform::TcpConnection> connection_;
  bool terminated_ = false;

  ServerRequest request_;
  char frameBuffer_[kDisplayFrameLength] = {};
  PageByteArea<kBufferSize> assembly_;
  FrameAssembler assembler_{FrameAssembler::Overflow::kSilent};
};

}  // namespace tarvik
