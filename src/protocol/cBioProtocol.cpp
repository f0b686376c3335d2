#include "protocol/cBioProtocol.h"

#include "protocol/hex_codec.h"
#include "transport/cMidiaController.h"

namespace tarvik {

cBioProtocol::cBioProtocol(cMidiaController* media) : media_(media) {}

int32_t cBioProtocol::SendFrame(uint8_t address, uint8_t command, const uint8_t* payload, int32_t count) {
  if (count < 0 || count > kMaxPayload || (count > 0 && payload == nullptr)) return 0;

  // Zero what the previous frame used: the buffer then holds this frame
  // followed by zeros, at a cost in proportion to the frames.
  transmit_.Clear();
  size_t pos = 0;
  uint32_t sum = 0;
  auto put_byte = [&](uint8_t value) {
    transmit_.Put(pos++, hex::EncodeNibble(value >> 4));
    transmit_.Put(pos++, hex::EncodeNibble(value));
    sum += value;
  };
  transmit_.Put(pos++, '[');
  put_byte(address);
  put_byte(command);
  for (int32_t i = 0; i < count; ++i) put_byte(payload[i]);
  transmitChecksum = static_cast<uint8_t>(sum);
  transmit_.Put(pos++, hex::EncodeNibble(transmitChecksum >> 4));
  transmit_.Put(pos++, hex::EncodeNibble(transmitChecksum));
  transmit_.Put(pos++, ']');

  requestSent = true;
  return media_ ? media_->Send(transmit_.Data(), static_cast<int32_t>(pos)) : 0;
}

int32_t cBioProtocol::SendCommand(uint8_t address, uint8_t command) {
  return SendFrame(address, command, nullptr, 0);
}

int32_t cBioProtocol::SendByte(uint8_t address, uint8_t command, uint8_t value) {
  return SendFrame(address, command, &value, 1);
}

int32_t cBioProtocol::SendWord(uint8_t address, uint8_t command, uint32_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return SendFrame(address, command, bytes, 2);
}

int32_t cBioProtocol::SendWordCapacitive(uint8_t address, uint8_t command, uint32_t value) {
  capacitiveMode = 1;
  return SendWord(address, command, value);
}

int32_t cBioProtocol::SendBlock(uint8_t address, uint8_t command, const uint8_t* payload, int32_t count) {
  return SendFrame(address, command, payload, count);
}

void cBioProtocol::DecodeHexTextToFIM(const uint8_t* text, int32_t count) {
  if (fim_ == nullptr || text == nullptr || count <= 0) return;
  const size_t n = static_cast<size_t>(count) < cFIM::kMaxTextLength ? static_cast<size_t>(count) : cFIM::kMaxTextLength;
  uint8_t* area = fim_->Data();
  for (size_t i = 0; 2 * i < n; ++i) {
    const uint8_t low = 2 * i + 1 < n ? text[2 * i + 1] : '0';
    area[i] = hex::DecodePair(text[2 * i], low);
  }
}

int32_t cBioProtocol::ReceiveReply() {
  if (requestSent) {
    requestSent = false;
    receive_.Clear();
  }
  return media_ ? media_->Receive(receive_) : 0;
}

}  // namespace tarvik
