// The protocol object: frame codec, request builders, the transmit and
// receive buffers and the checksum bytes, on top of the reader state record.
#pragma once

#include <cstdint>

#include "protocol/cFIM.h"
#include "protocol/cReader.h"
#include "transport/frame_buffer.h"

namespace tarvik {

class cMidiaController;

class cBioProtocol : public cReader {
 public:
  // A request frame is "[" address command payload checksum "]".
  static constexpr int32_t kFrameOverhead = 8;
  static constexpr int32_t kMaxPayload = static_cast<int32_t>((FrameBuffer::kSize - kFrameOverhead) / 2);

  explicit cBioProtocol(cMidiaController* media);

  void SetFIM(cFIM* fim) { fim_ = fim; }
  cFIM* FIM() const { return fim_; }

  // The four generic builders. Each builds its frame in the transmit buffer,
  // sets requestSent, hands the frame to the media controller in one call and
  // returns the count it reports as sent.
  int32_t SendCommand(uint8_t address, uint8_t command);
  int32_t SendByte(uint8_t address, uint8_t command, uint8_t value);
  // Only the low 16 bits of value are sent, high byte first.
  int32_t SendWord(uint8_t address, uint8_t command, uint32_t value);
  // The same frame as SendWord, after setting capacitiveMode.
  int32_t SendWordCapacitive(uint8_t address, uint8_t command, uint32_t value);
  // count payload bytes from payload. A frame that would not fit the
  // transmit buffer (more than kMaxPayload bytes) is not built: nothing is
  // sent, the buffer keeps the previous frame, and the result is 0.
  int32_t SendBlock(uint8_t address, uint8_t command, const uint8_t* payload, int32_t count);

  // Decodes hexadecimal text into the FIM work area: byte i from characters
  // 2i and 2i+1, a missing second character counting as 0. Only the first
  // 810 characters (405 bytes) are taken.
  void DecodeHexTextToFIM(const uint8_t* text, int32_t count);

  // One read for the reply pump: the first call after a request clears the
  // receive buffer, then the media controller reads once and assembles.
  // The length of a complete reply in the receive buffer, 0 while none is,
  // or cMidiaController::kReplyOverflow once for a dropped reply.
  int32_t ReceiveReply();

  const FrameBuffer& TransmitBuffer() const { return transmit_; }
  const FrameBuffer& ReceiveBuffer() const { return receive_; }
  FrameBuffer& ReceiveBuffer() { return receive_; }

  bool GetRequestSent() const { return requestSent; }
  uint8_t GetReceivedChecksum() const { return receivedChecksum; }
  uint8_t GetTransmitChecksum() const { return transmitChecksum; }
  uint8_t GetCalculatedChecksum() const { return calculatedChecksum; }
  void SetReceivedChecksum(uint8_t value) { receivedChecksum = value; }
  void SetCalculatedChecksum(uint8_t value) { calculatedChecksum = value; }

 private:
  int32_t SendFrame(uint8_t address, uint8_t command, const uint8_t* payload, int32_t count);

  cMidiaController* media_;
  cFIM* fim_ = nullptr;
  FrameBuffer transmit_;
  FrameBuffer receive_;
  bool requestSent = false;
  uint8_t receivedChecksum = 0;
  uint8_t transmitChecksum = 0;
  uint8_t calculatedChecksum = 0;
};

}  // namespace tarvik
