// The protocol object: frame codec, request builders, the transmit and
// receive buffers and the checksum bytes, on top of the reader state record.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/arrival_pace.h"
#include "protocol/cFIM.h"
#include "protocol/cReader.h"
#include "protocol/frame_assembler.h"
#include "protocol/frame_encoder.h"
#include "protocol/record_sizes.h"
#include "protocol/frame_buffer.h"
#include "transport/byte_link.h"

namespace tarvik {

class ReplyCursor;

// What an identification request hands to the connection thread.
struct ServerRequest {
  uint8_t readerAddress = 0;
  uint8_t status = 0;
  uint8_t templateBlock[tarvik::kTemplateBytes] = {};
  uint8_t codeByte = 0;
  uint32_t userCode = 0;
  std::string text;
};

class cBioProtocol : public cReader {
 public:
  // A request frame is "[" address command payload checksum "]".
  static constexpr int32_t kFrameOverhead = static_cast<int32_t>(frame::kOverhead);
  static constexpr int32_t kMaxPayload = static_cast<int32_t>((FrameBuffer::kSize - kFrameOverhead) / 2);
  // ReceiveReply's result for a reply that outgrew the receive buffer and
  // was dropped; reported once.
  static constexpr int32_t kReplyOverflow = -1;

  // The link carries the requests and brings the replies; without one
  // (null) frames are built and nothing is sent or read.
  explicit cBioProtocol(ByteLink* link);

  void SetFIM(cFIM* fim) { fim_ = fim; }
  cFIM* FIM() const { return fim_; }

  // The four generic builders. Each builds its frame in the transmit buffer,
  // sets requestSent, hands the frame to the link in one write and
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

  // One call of the reply pump: the first after a request clears the
  // receive buffer, then the link reads a chunk (waiting at most
  // platform::kReplyWaitMs for it) and the assembler adds it; within a
  // frame it reads on while bytes keep coming, up to
  // platform::kReplyCallCapMs in all, and ends sooner when the next burst
  // of a reply that comes in bursts is not due before then. The length of
  // a complete reply in the receive buffer, 0 while none is, or
  // kReplyOverflow once for a dropped reply. A complete frame from another
  // reader than the one asked (see AcceptReplyFromAnyAddress) is not the
  // reply: it is dropped and the result is 0.
  int32_t ReceiveReply();

  // Checks, dispatches and decodes the complete reply of n characters now
  // in the receive buffer into the state record: the reply's command code,
  // -1 bad frame or code without decoder, -2 checksum mismatch, -4 error
  // reply.
  int32_t DecodeReply(size_t n);

  // The last request may be answered from another address than the one it
  // went to: a request that changes the reader's own address. Requests to
  // address 0 or 254 and up are answered from any address anyway.
  void AcceptReplyFromAnyAddress() { replyFrom_ = kAnyAddress; }

  // Decodes one frame pushed by a reader to the server: n characters at
  // frame, inside a buffer of bufferSize bytes that bounds every read. The
  // frame's command code, or -3 (n is 0), -1 (bad frame or code), -2
  // (checksum), -5 (identification request of an unsupported length).
  // The host's own exchange comes first: from a request sent until a
  // getter has handed a reply out, the record is put back as it was after
  // a pushed frame is decoded, so that a pushed frame never completes,
  // alters or replaces the reply the host waits for or has yet to fetch.
  // Between exchanges pushed frames are readable through the getters.
  int32_t DecodeServerFrame(const uint8_t* frame, size_t n, size_t bufferSize, ServerRequest& request);

  // ---- reply getters: 1 when the reply was there and is now copied out,
  // else 0 with nothing written. Null outputs are skipped. Those that copy
  // or zero fields of the record by one rule are the rows of
  // protocol/reply_getters.inc; these five have rules of their own.
#define TARVIK_REPLY_GETTER(name, flag, gate, parameters, ...) int32_t name parameters;
#include "protocol/reply_getters.inc"
#undef TARVIK_REPLY_GETTER
  // The result: blockLength is not 0.
  int32_t GetRequestReaderStatus(uint8_t* address, uint8_t* status, uint8_t* block);
  // The result: the count of 8-byte events in the block.
  int32_t GetRequestNumerousEvents(uint8_t* address, uint8_t* block);
  int32_t GetRequestPatternCapacitive(uint8_t* address, uint8_t* status, uint32_t* blockLength, uint32_t* userCode,
                                      uint8_t* userBlock16, uint32_t* value, uint8_t* info1, uint8_t* info2,
                                      uint8_t* info3, uint8_t* info4, uint8_t* block28, uint32_t* patternLength,
                                      uint8_t* pattern);
  int32_t GetFimTemplate(uint8_t* address, uint8_t* status, uint8_t* template404);
  int32_t GetTemplateCapture(uint8_t* address, uint32_t* length, uint8_t* block);

  // Zeroes the last request frame (a frame that carried a secret).
  void WipeTransmitBuffer() { transmit_.Clear(); }

  const FrameBuffer& TransmitBuffer() const { return transmit_; }
  const FrameBuffer& ReceiveBuffer() const { return receive_; }
  FrameBuffer& ReceiveBuffer() { return receive_; }

  bool GetRequestSent() const { return requestSent; }
  uint8_t GetReceivedChecksum() const { return receivedChecksum; }
  uint8_t GetTransmitChecksum() const { return transmitChecksum; }
  uint8_t GetCalculatedChecksum() const { return calculatedChecksum; }

 private:
  int32_t SendFrame(uint8_t address, uint8_t command, const uint8_t* payload, int32_t count);
  int32_t DecodeReplyFrame(size_t n);
  // The complete frame in the receive buffer comes from a reader that
  // was not asked.
  bool FromAnotherReader(size_t n) const;

 public:
  // A decoder of one reply layout: the BlockAvail result for the reply.
  using Decoder = int32_t (cBioProtocol::*)(ReplyCursor& c, size_t n);
  // A decoder of a frame pushed to the server, which may hand data to the
  // connection thread.
  using ServerDecoder = int32_t (cBioProtocol::*)(ReplyCursor& c, size_t n, ServerRequest& out);

 private:
  friend struct DecoderMaps;
  // A reply layout's decoder on the server path: it hands nothing out.
  template <Decoder D>
  int32_t Pushed(ReplyCursor& c, size_t n, ServerRequest&) {
    return (this->*D)(c, n);
  }
  // Reads the checksum at the cursor, keeps both sums; true when they agree.
  bool ChecksumHolds(ReplyCursor& c);
  void SetEventFlags() { eventReady = eventTamsuReady = mobileEventReady = 1; }
  // Fields that several layouts read alike.
  void ReadInfoBytes(ReplyCursor& c);
  void ReadOptionBytes(ReplyCursor& c);
  // An event's user code and info bytes, from the bytes it stored in blockData.
  void EventFieldsFromBlock();

  int32_t DecodeStatus(ReplyCursor& c, size_t n);
  int32_t DecodeEvent(ReplyCursor& c, size_t n);
  int32_t DecodeLogMemoryEvent(ReplyCursor& c, size_t n);
  int32_t DecodeMobileConfig(ReplyCursor& c, size_t n);
  int32_t DecodeReaderStatus(ReplyCursor& c, size_t n);
  int32_t DecodeLogStatusOrImage(ReplyCursor& c, size_t n);
  int32_t DecodeLogStatus(ReplyCursor& c, size_t n);
  int32_t DecodeNumerousEvents(ReplyCursor& c, size_t n);
  int32_t DecodeNumerousEventList(ReplyCursor& c, size_t n);
  int32_t FinishShortEvent(ReplyCursor& c);
  int32_t DecodeCapacitivePattern(ReplyCursor& c);
  int32_t FinishPlainPattern(ReplyCursor& c);
  // The forms that frames pushed to the server have.
  int32_t DecodeServerEvent(ReplyCursor& c, size_t n);
  int32_t DecodeServerReaderStatus(ReplyCursor& c, size_t n);
  int32_t DecodeServerPattern(ReplyCursor& c, size_t n);
  int32_t DecodeIdentificationRequest(ReplyCursor& c, size_t n, ServerRequest& out);
  int32_t DecodeServerUserData(ReplyCursor& c, size_t n);
  int32_t DecodeReaderParameters(ReplyCursor& c, size_t n);
  int32_t DecodeReaderConfig(ReplyCursor& c, size_t n);
  int32_t DecodeFirmwareVersion(ReplyCursor& c, size_t n);
  int32_t DecodeReaderParameter(ReplyCursor& c, size_t n);
  int32_t DecodeRawImage(ReplyCursor& c, size_t n);
  int32_t DecodePattern(ReplyCursor& c, size_t n);
  int32_t DecodePattern3040(ReplyCursor& c, size_t n);
  int32_t DecodeSpecificData(ReplyCursor& c, size_t n);
  int32_t DecodeUserSuperior(ReplyCursor& c, size_t n);
  int32_t DecodeSpecificDataChangeOrFim(ReplyCursor& c, size_t n);
  int32_t DecodeTemplateCapture(ReplyCursor& c, size_t n);
  int32_t DecodeSmartCardData(ReplyCursor& c, size_t n);
  int32_t DecodeSmartCardNumber(ReplyCursor& c, size_t n);
  int32_t DecodeUserData(ReplyCursor& c, size_t n);

  // Decoded and checked: the flag goes up and the code is the result.
  int32_t Accept(bool checksumHolds, uint8_t& flag) {
    if (!checksumHolds) return -2;
    flag = 1;
    return replyCommand;
  }

  ByteLink* link_;
  // A read of the reply pump takes as much as the receive buffer holds, so
  // that a long reply over TCP that has all arrived costs one read (the
  // serial port reads at most ByteLink::kChunkSize). It reads straight into
  // the receive buffer when it may, else into the chunk. Only the bytes a
  // read brings are looked at: these buffers are left unzeroed, and the
  // pages no read reaches cost nothing.
  static constexpr size_t kPumpReadBytes = FrameBuffer::kSize;
  std::array<uint8_t, kPumpReadBytes> chunk_;
  // What a read brought after the frame it completed: the next frame,
  // which the next call decodes before it reads again. A late reply and
  // the answer right behind it often come in one read.
  std::array<uint8_t, kPumpReadBytes> carry_;
  size_t carried_ = 0;
  cFIM* fim_ = nullptr;
  FrameBuffer transmit_;
  FrameBuffer receive_;
  // The reply assembly. Its state is not a transport's: changing the
  // transport type or the active connection mid-reply keeps it.
  FrameAssembler assembler_{FrameAssembler::Overflow::kReport};
  ArrivalPace pace_;
  bool requestSent = false;
  // From a request that some reader answers until a getter hands a reply
  // out: pushed frames then leave the record as they found it.
  bool hostExchangeOpen_ = false;
  // What the record held before a pushed frame, while the host's exchange
  // is open; a heap block of its own, made on first use.
  std::unique_ptr<ReaderState> beforePushed_;
  int32_t DecodePushedFrame(const uint8_t* frame, size_t n, size_t bufferSize, ServerRequest& request);
  // Takes a ready flag for a getter: true, with the flag cleared, when it
  // was set; the host's exchange has then ended.
  bool Take(uint8_t& flag);
  // The body of the getters of protocol/reply_getters.inc: takes the flag,
  // hands out the address, then each output as the gate lets it.
  enum class Gate : uint8_t;
  template <typename... Output>
  int32_t HandOut(uint8_t& flag, Gate gate, uint8_t* address, const Output&... outputs);
  // What the link holds may be left over from an exchange that did not end
  // cleanly (or from before the first one): the next request drops it
  // before it goes out. A reply decoded whole clears it, so the usual
  // exchange costs no look at the link before its request.
  bool inputMayBeStale_ = true;
  // The address the reply must come from, or kAnyAddress.
  static constexpr int kAnyAddress = -1;
  int replyFrom_ = kAnyAddress;
  uint8_t receivedChecksum = 0;
  uint8_t transmitChecksum = 0;
  uint8_t calculatedChecksum = 0;
};

}  // namespace tarvik
