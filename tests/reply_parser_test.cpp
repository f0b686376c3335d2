// The reply parser on replies laid into the receive buffer as the reply
// pump leaves them (no line needed: the assembly has tests of its own):
// BlockAvail's results, every layout with its flags and mode flags, and the
// getters' hand-out-once and zeroing rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interface/cControlador.h"
#include "protocol/cBioProtocol.h"
#include "protocol/command_catalogue.h"
#include "support/frames.h"
#include "transport/cMidiaController.h"

namespace tarvik {
namespace {

using test::Bytes;
using test::Concat;
using test::Hex;
using test::Repeat;
using test::ReplyFrame;

// gtest builds this fixture anew for each test, so mode flags and ready flags don't carry over
// from one test to the next, only from one reply to the next within a test.
struct Replies : ::testing::Test {
  // Declared before host, which is built with them: members are destroyed in reverse order, so the
  // locks outlive it.
  std::mutex frameLock, matchLock;
  // Must stay ahead of p, whose initialiser already calls into the host.
  std::unique_ptr<cControlador> host = std::make_unique<cControlador>(frameLock, matchLock);
  cBioProtocol& p = host->Protocol();

  // The host sends a request (nowhere: only its mode flags matter here).
  void Send(Command c, const Slots& args) { host->Request(c, args); }

  // The reply is complete in the receive buffer: what BlockAvail reports.
  int32_t Answer(const std::string& reply) {
    // Lays the text straight into the receive buffer and decodes it with its own length. Mode
    // flags set by an earlier Send still apply, which is how the tests choose between layouts that
    // share a code.
    FrameBuffer& rx = p.ReceiveBuffer();
    // Without this the rest of a longer reply before it would stay behind a shorter one.
    rx.Clear();
    // -100 is none of the results the tests expect, so a text the buffer refuses can't pass for a
    // decoder result.
    if (!rx.Write(0, reinterpret_cast<const uint8_t*>(reply.data()), reply.size())) return -100;
    return host->Framed([&](cBioProtocol& protocol) { return protocol.DecodeReply(reply.size()); });
  }

  // Both outputs may be left null when only the flag matters.
  int32_t Status(uint8_t* address = nullptr, uint8_t* status = nullptr) { return p.GetStatusReply(address, status); }
};

// ---- BlockAvail's results -------------------------------------------------

TEST_F(Replies, NothingReceivedIsMinusThree) { EXPECT_EQ(host->BlockAvail(), -3); }

TEST_F(Replies, StatusOnlyReplies) {
  // The frame is {07200027}: address, code, status, then the low byte of their sum, 07 + 20 + 00 =
  // 27. A decoded reply returns its command code.
  EXPECT_EQ(Answer(ReplyFrame(0x07, 0x20, {0x00})), 0x20);
  // 9 is not the status sent, so the 0 expected below must have been written by the getter.
  uint8_t address = 0, status = 9;
  EXPECT_EQ(Status(&address, &status), 1);
  EXPECT_EQ(address, 0x07);
  EXPECT_EQ(status, 0x00);
  EXPECT_EQ(Status(&address, &status), 0) << "handed out once";

  // The decoder does not look at the length: a longer frame with the
  // checksum at 7-8 is decoded the same way.
  EXPECT_EQ(Answer("{0120032401}"), 0x20);
  // 01 + 20 + 03 = 24, which stands at characters 7-8; the 01 after it is not looked at.
  EXPECT_EQ(Status(nullptr, &status), 1);
  EXPECT_EQ(status, 0x03);
}

TEST_F(Replies, BadReplies) {
  uint8_t status = 0;
  // The sum is 01 + 20 + 05 = 26 and the frame carries 27.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x20, {0x05}, +1)), -2) << "checksum off by one";
  EXPECT_EQ(Status(nullptr, &status), 0);
  // Fields are stored even when the checksum fails, so only the ready flag and the result tell a
  // good value from a bad one.
  EXPECT_EQ(p.State().replyStatus, 0x05) << "the field is written all the same";
  EXPECT_EQ(p.GetReceivedChecksum(), 0x27);
  EXPECT_EQ(p.GetCalculatedChecksum(), 0x26);

  // The checksum is right here, so -1 comes from the code alone.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x0E, {0x00})), -1) << "a code without decoder";
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0xFF, {0x05})), -4) << "error reply";
  // An error reply's status goes to auxStatus, not to replyStatus.
  EXPECT_EQ(p.State().auxStatus, 0x05);
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0xFF, {0x06}, 1)), -2);
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0xFF, {0x05, 0x06})), -1) << "an error reply of another length";
  // None of the replies above set the status flag, the error reply with a correct checksum
  // included.
  EXPECT_EQ(Status(), 0);

  // Lower-case digits decode as 0 and break the checksum.
  EXPECT_EQ(Answer("{0120" "0a" "2b}"), -2);
}

// (A reply that outgrows the receive buffer never gets there: the reply
// pump drops it, see the assembly tests.) A length beyond the buffer is a
// bad frame, and the next reply decodes normally.
TEST_F(Replies, LengthBeyondTheReceiveBufferIsABadFrame) {
  // Puts the protocol in mobile mode, where the long image replies are expected.
  Send(Command::RequestMobileImage, Slots(1));
  // Calls the decoder directly, since Answer could not lay so long a text into the buffer.
  EXPECT_EQ(host->Framed([](cBioProtocol& protocol) { return protocol.DecodeReply(FrameBuffer::kSize + 1); }), -1);
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x20, {0x00})), 0x20) << "the next reply decodes normally";
}

// Code 0x26 has two layouts told apart by length: the ten characters here are a plain status,
// while the long form with number and image is covered by the raw image test.
TEST_F(Replies, DeleteCardAndSetBannerRepliesReachTheirStatusGetters) {
  uint8_t status = 9;
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x19, {0x00})), 0x19);
  EXPECT_EQ(Status(nullptr, &status), 1);
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x26, {0x02})), 0x26) << "SetBanner's 10-character reply";
  EXPECT_EQ(Status(nullptr, &status), 1);
  EXPECT_EQ(status, 0x02);
  // The short form must not announce an image, or an image getter would hand out old data.
  EXPECT_EQ(p.State().imageReady, 0);
}

// ---- events ----------------------------------------------------------------

struct Event {
  // info[0] to info[5] are the record's infoByte1 to infoByte6, whichever order a getter lists
  // them in.
  uint8_t address = 0, type = 0, info[6] = {}, extra = 0, mobile[5] = {};
  uint32_t code = 0, code2 = 0, number = 0, school[5] = {};
};

// These four helpers map each getter's parameter order onto Event, so the tests can check info by
// number. Outputs a getter lacks keep what an earlier call left in e.
int32_t GetEvent(cBioProtocol& p, Event& e) {
  return p.GetEvent(&e.address, &e.type, &e.code, &e.info[0], &e.info[1], &e.info[2], &e.info[3], &e.extra);
}
int32_t GetTamsu(cBioProtocol& p, Event& e) {
  return p.GetEventTamsu(&e.address, &e.type, &e.code, &e.info[0], &e.info[1], &e.info[2], &e.info[3], &e.info[4],
                         &e.number);
}
// This getter lists the info bytes as 1, 2, 5, 6, 3, 4, hence the jump in the indexes.
int32_t GetMobile(cBioProtocol& p, Event& e) {
  return p.GetRequestMobileEvent(&e.address, &e.type, &e.info[0], &e.info[1], &e.info[4], &e.info[5], &e.info[2],
                                 &e.info[3], &e.code, &e.code2, &e.mobile[0], &e.mobile[1], &e.mobile[2],
                                 &e.mobile[3], &e.mobile[4]);
}
// Shares mobileEventReady with GetMobile, so a reply taken through one is gone for the other.
int32_t GetSchool(cBioProtocol& p, Event& e) {
  return p.GetRequestMobileSchoolEvent(&e.address, &e.type, &e.school[0], &e.school[1], &e.school[2], &e.school[3],
                                       &e.school[4], &e.info[0], &e.info[1], &e.info[4], &e.info[2], &e.info[3]);
}

TEST_F(Replies, AnEventIsHandedOutOnceThroughEachOfItsFlags) {
  // An event's own code is 0x00, so 0 here means decoded, not failed. The user code travels high
  // byte first: 03 E8 is 1000.
  EXPECT_EQ(Answer(ReplyFrame(0x03, 0x00, {0x05, 0x03, 0xE8, 1, 2, 3, 4, 0x77})), 0x00);
  Event e;
  EXPECT_EQ(GetEvent(p, e), 1);
  EXPECT_EQ(e.address, 3);
  EXPECT_EQ(e.type, 5);
  EXPECT_EQ(e.code, 1000u);
  EXPECT_EQ(Bytes(e.info, e.info + 4), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(e.extra, 0x77);
  // The same reply set a flag for each of the three getters, and taking one leaves the others set.
  EXPECT_EQ(GetTamsu(p, e), 1);
  EXPECT_EQ(GetMobile(p, e), 1);
  uint8_t address = 0;
  EXPECT_EQ(p.GetEvent(&address, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0)
      << "GetReadEventLogMem shares GetEvent's flag";
  EXPECT_EQ(GetTamsu(p, e), 0);
}

TEST_F(Replies, EventTypesAndTheirZeroing) {
  Event e;
  // No event: taken even with a wrong checksum.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x00, {0xFF}, 7)), 0x00);
  // The frame carries only the type FF; the getter still delivers code and info, filled with ones.
  EXPECT_EQ(GetEvent(p, e), 1);
  EXPECT_EQ(e.type, 0xFF);
  EXPECT_EQ(e.code, 0xFFFFu);
  EXPECT_EQ(e.info[0], 0xFF);

  // Type 0, status form: zeros.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x00, {0x00})), 0x00);
  // extra is set to 9 so that the 0 expected below shows a write and not the initial value.
  e = Event{};
  e.extra = 9;
  EXPECT_EQ(GetEvent(p, e), 1);
  EXPECT_EQ(e.type, 0);
  EXPECT_EQ(e.code, 0u);
  EXPECT_EQ(e.extra, 0);

  // Type 0 with data: reported as 0xFF, checksum not compared.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x00, {0x00, 0x00, 0x2A, 1, 2, 3, 4, 5}, 3)), 0x00);
  EXPECT_EQ(GetEvent(p, e), 1);
  // The type FF seen by the caller replaces the 0 that was sent, while the code 00 2A = 42 and the
  // info bytes come through.
  EXPECT_EQ(e.type, 0xFF);
  EXPECT_EQ(e.code, 42u);
  EXPECT_EQ(e.info[3], 4);
  // Counts the payload after the type: 8 bytes less 1. The type 6 event below has 7 and gives 6.
  EXPECT_EQ(p.State().blockLength, 7u);

  // Type 6: no user code; the rest copied.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x09, {0x06, 0x00, 0x2A, 1, 2, 3, 4})), 0x09);
  EXPECT_EQ(GetEvent(p, e), 1);
  // The frame carries 42, but the getter gives 0 for this type.
  EXPECT_EQ(e.code, 0u);
  EXPECT_EQ(e.info[0], 1);
  EXPECT_EQ(p.State().blockLength, 6u);
}

TEST_F(Replies, ThirtySixCharacterEventCarriesANumber) {
  // 14 payload bytes make 28 characters, and with the 8 of the framing 36, the length that selects
  // this layout. The two 0xEE bytes stand where the checks below expect nothing to be read.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x00, {0x03, 0x00, 0x2A, 1, 2, 3, 4, 0xEE, 0x55, 0x12, 0x34, 0x56, 0x78, 0xEE})),
            0x00);
  Event e;
  EXPECT_EQ(GetTamsu(p, e), 1);
  EXPECT_EQ(e.info[4], 0x55);
  // Four bytes, high byte first, following infoByte5.
  EXPECT_EQ(e.number, 0x12345678u);
}

TEST_F(Replies, FortyCharacterEventsAreMobileUnlessSchoolModeIsSet) {
  // In mobile order: type, info 1, 2, 5, 6, 3, 4, two user codes of two bytes (42 and 43) and five
  // mobile bytes. That is 16 bytes, so 32 + 8 = 40 characters.
  const Bytes payload = {0x02, 1, 2, 5, 6, 3, 4, 0x00, 0x2A, 0x00, 0x2B, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  ASSERT_EQ(ReplyFrame(1, 0, payload).size(), 40u);
  Event e;
  EXPECT_EQ(Answer(ReplyFrame(1, 0, payload)), 0);
  EXPECT_EQ(GetEvent(p, e), 0) << "the mobile layout sets only mobileEventReady";
  EXPECT_EQ(GetMobile(p, e), 1);
  // The values were chosen so that each info byte holds its own number; a swap in decoder or
  // getter breaks the sequence.
  EXPECT_EQ(Bytes(e.info, e.info + 6), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(e.code, 42u);
  EXPECT_EQ(e.code2, 43u);
  EXPECT_EQ(e.mobile[4], 0xA5);

  // Sets schoolMode, the only difference between the two readings of the same frame.
  Send(Command::RequestMobileSchoolEvent, Slots(1));
  EXPECT_EQ(Answer(ReplyFrame(1, 0, payload)), 0);
  // The mode lasts for one reply; the decoder clears it.
  EXPECT_EQ(p.State().schoolMode, 0);
  EXPECT_EQ(GetSchool(p, e), 1);
  // School mode reads the ten bytes after the type as five 16-bit values, 0x0102 first and 0x002B
  // last, and the A1 to A5 after them as info bytes.
  EXPECT_EQ(e.school[0], 0x0102u);
  EXPECT_EQ(e.school[4], 0x2Bu);
  EXPECT_EQ(e.info[3], 0xA5);
  EXPECT_EQ(Answer(ReplyFrame(1, 0, payload)), 0);
  EXPECT_EQ(GetMobile(p, e), 1);
  EXPECT_EQ(e.code, 42u) << "the next 40-character reply is mobile again";
}

TEST_F(Replies, LogMemoryEvent) {
  // Same payload order as the 0x00 event, and taken through the same getter; 01 00 is 256.
  EXPECT_EQ(Answer(ReplyFrame(0x02, 0x08, {0x04, 0x01, 0x00, 9, 8, 7, 6, 0x33})), 0x08);
  Event e;
  EXPECT_EQ(GetEvent(p, e), 1);
  EXPECT_EQ(e.code, 256u);
  EXPECT_EQ(e.extra, 0x33);
}

// ---- reader data -------------------------------------------------------------

TEST_F(Replies, ReaderStatusWithAndWithoutStatusBytes) {
  // 2048 bytes is the most this getter writes, so the block must not be smaller.
  uint8_t address = 0, status = 0, block[2048] = {};
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x03, {0x00, 0x11, 0x22, 0x33})), 0x03);
  EXPECT_EQ(p.GetRequestReaderStatus(&address, &status, block), 1);
  EXPECT_EQ(p.State().blockLength, 15u);
  EXPECT_EQ(Bytes(block, block + 3), (Bytes{0x11, 0x22, 0x33}));
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x03, {0x04})), 0x03);
  // With a non-zero status there is no block to hand out, and the reply is taken through the
  // status getter instead.
  EXPECT_EQ(p.GetRequestReaderStatus(&address, &status, block), 0);
  EXPECT_EQ(Status(nullptr, &status), 1);
}

TEST_F(Replies, LogStatusAndTheMobileModeThatStealsIt) {
  uint32_t a = 0, b = 0;
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x04, {0x01, 0x02, 0x03, 0x04})), 0x04);
  EXPECT_EQ(p.GetLogStatus(nullptr, &a, &b), 1);
  // Each value is two bytes, high byte first.
  EXPECT_EQ(a, 0x0102u);
  EXPECT_EQ(b, 0x0304u);

  // Code 0x04 answers both requests. The image request leaves mobileMode set, and the later log
  // request does not clear it.
  Send(Command::RequestMobileImage, Slots(1));  // never answered
  Send(Command::RequestLogStatus, Slots(1));
  Answer(ReplyFrame(0x01, 0x04, {0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(p.GetLogStatus(nullptr, &a, &b), 0) << "read as an image reply";
  // The misread reply used the mode up, so the next 0x04 reply is a log status again.
  EXPECT_EQ(p.State().mobileMode, 0);
}

std::string ImageReply(uint8_t status, const Bytes& image, const std::string& number, uint8_t a, uint8_t b) {
  Bytes payload = {status};
  // A non-zero status is sent alone, as one byte; image, number and the two last bytes are left
  // out.
  if (status == 0) {
    payload.insert(payload.end(), image.begin(), image.end());
    // Each digit is sent as the code of its character, so 5 becomes byte 0x35 and takes two
    // characters in the frame.
    for (char digit : number) payload.push_back(static_cast<uint8_t>(0x30 + (digit - '0')));
    payload.push_back(a);
    payload.push_back(b);
  }
  return ReplyFrame(0x01, 0x04, payload);
}

TEST_F(Replies, MobileImage) {
  Bytes image(78000);
  // A running pattern, not one constant, so that bytes moved or lost in decoding show up in the
  // comparison.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  Send(Command::RequestMobileImage, Slots(1));
  const std::string reply = ImageReply(0, image, "000012345", 0xAA, 0xBB);
  // 1 status + 78000 image + 9 digits + 2 bytes = 78012 bytes, twice that in characters, and 8
  // more for the framing.
  ASSERT_EQ(reply.size(), 156032u);
  EXPECT_EQ(Answer(reply), 0x04);
  std::vector<uint8_t> out(78000, 0xEE);
  uint8_t status = 9, a = 0, b = 0;
  uint32_t number = 0;
  EXPECT_EQ(p.GetRequestMobileImage(nullptr, &status, &number, &a, &b, out.data()), 1);
  EXPECT_EQ(number, 12345u);
  EXPECT_EQ(a, 0xAA);
  EXPECT_EQ(b, 0xBB);
  EXPECT_EQ(out, image);

  // Code 0x04 is read as an image only in mobile mode, so the request has to be repeated.
  Send(Command::RequestMobileImage, Slots(1));
  EXPECT_EQ(Answer(ImageReply(3, {}, "", 0, 0)), 0x04);
  // Overwrites the first image; otherwise old pixels could hide which bytes the getter zeroed.
  std::fill(out.begin(), out.end(), 0xEE);
  EXPECT_EQ(p.GetRequestMobileImage(nullptr, &status, &number, &a, &b, out.data()), 1);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), (Bytes{0, 0, 0, 0, 0xEE})) << "only the first 4 bytes zeroed";
}

TEST_F(Replies, RawImageNumberStopsAtTheFirstNonDigit) {
  // In this layout the number comes before the image, the reverse of the 0x04 reply.
  Bytes payload = {0x00};
  for (char c : std::string("12A456789")) payload.push_back(static_cast<uint8_t>(0x30 | (c <= '9' ? c - '0' : 0)));
  payload[3] = 0x3A;  // second character "A"
  const Bytes image(78000, 0x11);
  payload.insert(payload.end(), image.begin(), image.end());
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x26, payload)), 0x26);
  uint32_t number = 0;
  std::vector<uint8_t> out(78000);
  EXPECT_EQ(p.GetMobileImageRaw(nullptr, nullptr, &number, out.data()), 1);
  // Bytes 1 and 2 of the payload are 0x31 and 0x32, and the 0x3A after them is no digit, so
  // reading ends at 12 and the digits behind it don't count.
  EXPECT_EQ(number, 12u);
  // The last byte of the block shows that the image was decoded to its full length.
  EXPECT_EQ(out[77999], 0x11);
}

TEST_F(Replies, NumerousEvents) {
  uint8_t block[2048] = {};
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x06, {0x00})), 0x06);
  EXPECT_EQ(p.GetRequestNumerousEvents(nullptr, block), 0) << "count 0: one byte, no event";
  EXPECT_EQ(p.State().blockLength, 1u);

  // One count byte, then 8 bytes for each event: 17 bytes for two.
  const Bytes events = Concat({{2}, Repeat(0x41, 8), Repeat(0x42, 8)});
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x06, events)), 0x06);
  EXPECT_EQ(p.GetRequestNumerousEvents(nullptr, block), 2);
  // The block starts with the count byte, so the first event begins at block[1].
  EXPECT_EQ(Bytes(block, block + 17), events);

  // More payload than blockData holds: a bad frame, no flag.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x06, Concat({{0xFF}, Repeat(0x43, 2048)}))), -1);
  // The 2049 bytes were refused whole, not cut to 2048.
  EXPECT_EQ(p.State().numerousEventsReady, 0);

  // Sets mobile mode, in which 0x06 means that images were deleted and the single byte is a
  // status, not a count.
  Send(Command::DeleteAllMobileImages, Slots(1));
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x06, {0x00})), 0x06);
  EXPECT_EQ(Status(), 1) << "status-only in mobile mode";
}

TEST_F(Replies, ParametersConfigurationAndFirmware) {
  uint32_t v[7] = {};
  // Seven values of two bytes, high byte first; the last, 01 00, is 256.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x1D, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 0})), 0x1D);
  EXPECT_EQ(p.GetRequestReaderParameters(nullptr, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 1);
  EXPECT_EQ(v[6], 256u);

  // Bytes 0x50 to 0x69. The getter has 25 outputs for these 26 bytes, so the first output is 0x51.
  Bytes config(26);
  for (int i = 0; i < 26; ++i) config[i] = static_cast<uint8_t>(0x50 + i);
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x1F, config)), 0x1F);
  uint8_t c[25] = {};
  EXPECT_EQ(p.GetRequestReaderConfig(nullptr, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7], &c[8], &c[9],
                                     &c[10], &c[11], &c[12], &c[13], &c[14], &c[15], &c[16], &c[17], &c[18], &c[19],
                                     &c[20], &c[21], &c[22], &c[23], &c[24]),
            1);
  EXPECT_EQ(c[0], 0x51) << "configuration byte 0 is not handed out";
  EXPECT_EQ(c[24], 0x69);

  uint8_t high = 0, low = 0;
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x28, {0x02, 0x11})), 0x28);
  EXPECT_EQ(p.GetFirmwareVersion(nullptr, nullptr, &high, &low), 1);
  EXPECT_EQ(high, 2);
  EXPECT_EQ(low, 0x11);

  uint8_t status = 0;
  uint32_t value = 7;
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x61, {0x00, 0x12, 0x34})), 0x61);
  EXPECT_EQ(p.GetRequestReaderParameter(nullptr, &status, &value), 1);
  EXPECT_EQ(value, 0x1234u);
  // A status without a value; the getter must then write 0 and not leave the 0x1234 of the reply
  // before.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x61, {0x02})), 0x61);
  EXPECT_EQ(p.GetRequestReaderParameter(nullptr, &status, &value), 1);
  EXPECT_EQ(value, 0u);
}

TEST_F(Replies, MobileConfigurationOrOperationModeStatus) {
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x25, {0x00})), 0x25);
  EXPECT_EQ(Status(), 1) << "SetOperationMode's reply";
  Send(Command::RequestMobileConfig, Slots(1));
  // Six option bytes and then configByte2, a field that the reader configuration getter hands out
  // too.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x25, {1, 2, 3, 4, 5, 6, 7})), 0x25);
  uint8_t o[6] = {}, config2 = 0;
  EXPECT_EQ(p.GetRequestMobileConfig(nullptr, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &config2), 1);
  EXPECT_EQ(o[5], 6);
  EXPECT_EQ(config2, 7);
}

// ---- users, patterns, cards -------------------------------------------------

Bytes Digits(uint32_t code) {
  Bytes d;
  // Adding 100000 and dropping the leading 1 pads to five digits: 7 gives "100007" and then
  // "00007". This holds for codes up to 99999.
  for (char c : std::to_string(100000 + code).substr(1)) d.push_back(static_cast<uint8_t>(c));
  return d;
}

// Value and Get belong together: one call fills the whole struct, and the zero initialisers let a
// test see what was written.
struct Pattern {
  uint8_t address = 0, status = 0, extra = 0, header[22] = {}, t1[404] = {}, t2[404] = {}, trailer[8] = {};
  uint32_t code = 0;
  int32_t Get(cBioProtocol& p) { return p.GetRequestPattern(&address, &status, &extra, &code, header, t1, t2, trailer); }
};

TEST_F(Replies, PlainPatternAndItsStatusZeroing) {
  const Bytes t1 = Repeat(0x11, 404), t2 = Repeat(0x22, 404), trailer = Repeat(0x33, 8);
  // 2 + 5 + 22 + 404 + 404 + 8 = 845 bytes, hence 1698 characters with the framing. The user code
  // is sent as five digit characters, not as a number.
  const Bytes payload = Concat({{0x00, 0x09}, Digits(54321), Repeat(0x44, 22), t1, t2, trailer});
  ASSERT_EQ(ReplyFrame(1, 0x12, payload).size(), 1698u);
  EXPECT_EQ(Answer(ReplyFrame(1, 0x12, payload)), 0x12);
  Pattern r;
  EXPECT_EQ(r.Get(p), 1);
  EXPECT_EQ(r.code, 54321u);
  EXPECT_EQ(r.extra, 0x09);
  EXPECT_EQ(Bytes(r.t2, r.t2 + 404), t2);
  EXPECT_EQ(r.trailer[7], 0x33);

  EXPECT_EQ(Answer(ReplyFrame(1, 0x12, {0x05})), 0x12);
  Pattern z;
  // Filled with values other than 0 so that the zeroing of a status-only reply can be seen.
  z.extra = 0xEE;
  z.code = 0xEEEE;
  std::memset(z.header, 0xEE, sizeof z.header);
  std::memset(z.t1, 0xEE, sizeof z.t1);
  std::memset(z.trailer, 0xEE, sizeof z.trailer);
  // A failed request still counts as a reply: the getter returns 1 and the status tells the
  // outcome.
  EXPECT_EQ(z.Get(p), 1);
  EXPECT_EQ(z.status, 5);
  EXPECT_EQ(z.extra, 0);
  EXPECT_EQ(z.code, 0u);
  EXPECT_EQ(z.header[0], 0);
  EXPECT_EQ(z.header[1], 0xEE) << "only a first 0 byte in each block";
  EXPECT_EQ(z.t1[0], 0);
  EXPECT_EQ(z.trailer[0], 0);
}

TEST_F(Replies, Pattern3040ThroughEitherCode) {
  // 828 bytes up to the end of the second template; the user code 7 travels as "00007".
  const Bytes body = Concat({{0x00, 0x01}, Digits(7), Repeat(0, 21), Repeat(0x31, 400), Repeat(0x32, 400)});
  uint8_t t1[400], t2[400];
  uint32_t code = 0;

  Send(Command::RequestPattern3040, Slots(1, 7));
  // The 17 bytes of 0x99 bring the payload to 845, the length of a plain pattern, so only the mode
  // flag tells the two apart. The result is 0x8C although the frame says 0x12.
  EXPECT_EQ(Answer(ReplyFrame(1, 0x12, Concat({body, Repeat(0x99, 17)}))), 0x8C);
  EXPECT_EQ(p.State().pattern3040Mode, 0);
  EXPECT_EQ(p.GetRequestPattern3040(nullptr, nullptr, &code, t1, t2), 1);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(t2[399], 0x32);

  // The mode was cleared by the reply before, so it is set again to see what a real 0x8C reply
  // does to it.
  Send(Command::RequestPattern3040, Slots(1, 7));
  EXPECT_EQ(Answer(ReplyFrame(1, 0x8C, body)), 0x8C);
  EXPECT_EQ(p.GetRequestPattern3040(nullptr, nullptr, &code, t1, t2), 1);
  EXPECT_EQ(p.State().pattern3040Mode, 1) << "0x8C leaves the mode flag set";
}

struct Capacitive {
  uint8_t status = 0, block16[16] = {}, info[4] = {}, block28[28] = {}, pattern[2048] = {};
  uint32_t blockLength = 0, code = 0, value = 0, patternLength = 0;
  int32_t Get(cBioProtocol& p) {
    return p.GetRequestPatternCapacitive(nullptr, &status, &blockLength, &code, block16, &value, &info[0], &info[1],
                                         &info[2], &info[3], block28, &patternLength, pattern);
  }
};

Bytes CapacitivePayload(uint16_t blockLength, size_t patternLength) {
  // Status, block length, user code 1000, a second value of 5, 16 bytes, the value 7 and four info
  // bytes. Numbers go high byte first, so 56 is sent as 00 38.
  Bytes payload = Concat({{0x00, static_cast<uint8_t>(blockLength >> 8), static_cast<uint8_t>(blockLength)},
                          {0x03, 0xE8, 0x00, 0x05},
                          Repeat(0x16, 16),
                          {0x00, 0x07},
                          {1, 2, 3, 4}});
  // Only a block length of 56 brings the 28-byte block and one more value. It is the byte count
  // from the user code to there: 4 + 16 + 2 + 4 + 28 + 2.
  if (blockLength == 56) payload = Concat({payload, Repeat(0x28, 28), {0x00, 0x08}});
  return Concat({payload, {static_cast<uint8_t>(patternLength >> 8), static_cast<uint8_t>(patternLength)},
                 Repeat(0x5A, patternLength)});
}

TEST_F(Replies, CapacitivePatternLayouts) {
  Capacitive r;
  Send(Command::RequestPatternCapacitive, Slots(1, 1000));
  EXPECT_EQ(Answer(ReplyFrame(1, 0x12, CapacitivePayload(56, 10))), 0x12);
  EXPECT_EQ(r.Get(p), 1);
  EXPECT_EQ(r.code, 1000u);
  EXPECT_EQ(r.block28[27], 0x28);
  EXPECT_EQ(r.patternLength, 10u);
  EXPECT_EQ(r.pattern[9], 0x5A);

  Send(Command::RequestPatternCapacitive, Slots(1, 1000));
  // 40 stands for a length other than 56; the pattern length then follows the info bytes directly.
  EXPECT_EQ(Answer(ReplyFrame(1, 0x12, CapacitivePayload(40, 3))), 0x12);
  // The first reply filled block28 with 0x28; refilling it shows which bytes the second call
  // writes.
  std::memset(r.block28, 0xEE, sizeof r.block28);
  EXPECT_EQ(r.Get(p), 1);
  EXPECT_EQ(r.block28[0], 0);
  EXPECT_EQ(r.block28[1], 0xEE) << "a single 0 byte without the 28-byte block";
  EXPECT_EQ(r.patternLength, 3u);

  // A pattern longer than the record holds is a bad frame.
  Send(Command::RequestPatternCapacitive, Slots(1, 1000));
  // One byte more than the 2048 the record can take.
  EXPECT_EQ(Answer(ReplyFrame(1, 0x12, CapacitivePayload(40, 2049))), -1);
  EXPECT_EQ(p.State().patternReady, 0);
  // Still the 3 of the reply before: the length is checked before it is stored.
  EXPECT_EQ(p.State().patternLength, 3u);

  // A non-zero status leaves the mode set for the next reply.
  Send(Command::RequestPatternCapacitive, Slots(1, 1000));
  EXPECT_EQ(Answer(ReplyFrame(1, 0x12, {0x04})), 0x12);
  EXPECT_EQ(p.State().capacitiveMode, 1);
  Pattern plain;
  EXPECT_EQ(plain.Get(p), 1) << "GetRequestPattern takes it: the flag is shared";
  // The plain getter has taken the shared patternReady flag, so nothing is left for this one.
  EXPECT_EQ(r.Get(p), 0);
}

TEST_F(Replies, SpecificDataAndUserSuperior) {
  uint8_t status = 0, block[16] = {}, info[4] = {};
  uint32_t code = 0, a = 0, c = 0;
  EXPECT_EQ(Answer(ReplyFrame(1, 0x14, Concat({{0x00, 0x03, 0xE8, 0x00, 0x0A}, Repeat(0x61, 16), {0, 0x0C, 1, 2, 3, 4}}))),
            0x14);
  EXPECT_EQ(p.GetRequestSpecificData(nullptr, &status, &code, &a, block, &c, &info[0], &info[1], &info[2], &info[3]), 1);
  EXPECT_EQ(code, 1000u);
  EXPECT_EQ(c, 12u);
  EXPECT_EQ(block[15], 0x61);
  EXPECT_EQ(Answer(ReplyFrame(1, 0x14, {0x02})), 0x14);
  EXPECT_EQ(p.GetRequestSpecificData(nullptr, &status, &code, &a, block, &c, &info[0], &info[1], &info[2], &info[3]), 1);
  // This getter clears the whole 16-byte block on a bad status, unlike the pattern getters, which
  // write a single 0 into each block.
  EXPECT_EQ(Bytes(block, block + 16), Bytes(16, 0));

  // The code is two bytes high byte first, and 00 63 is 99.
  EXPECT_EQ(Answer(ReplyFrame(1, 0x15, {0x00, 0x00, 0x63})), 0x15);
  EXPECT_EQ(p.GetRequestUserSuperior(nullptr, &status, &code), 1);
  EXPECT_EQ(code, 99u);
}

TEST_F(Replies, Code16IsAStatusAFimTemplateOrDigits) {
  Send(Command::ChangeSpecificData, Slots(1, 1000));  // sets capacitiveMode (blocks missing: not sent)
  // One status byte is read as a plain status even with capacitiveMode set.
  EXPECT_EQ(Answer(ReplyFrame(1, 0x16, {0x00})), 0x16);
  EXPECT_EQ(Status(), 1);

  Bytes fim(404);
  for (size_t i = 0; i < fim.size(); ++i) fim[i] = static_cast<uint8_t>(i);
  const std::string reply = ReplyFrame(1, 0x16, Concat({{0x00}, fim}));
  // 405 payload bytes are 810 characters, so the checksum stands at characters 815 and 816.
  ASSERT_EQ(reply.size(), 818u);
  EXPECT_EQ(Answer(reply), 0x16);
  uint8_t out[404] = {};
  EXPECT_EQ(p.GetFimTemplate(nullptr, nullptr, out), 1);
  EXPECT_EQ(Bytes(out, out + 404), fim);
  // The frame's bytes sum to 0x15 in the low byte, so the digit is 1 and the expected byte 0x10.
  // Subtracting '0' only works while that digit is 0 to 9, which matters if the test data change.
  EXPECT_EQ(host->FIM().Data()[404], static_cast<uint8_t>(reply[815] - '0') << 4)
      << "the 405th byte is made of the checksum's first digit";

  // A text longer than the work area converts only what fits.
  const Bytes longer = Concat({{0x00}, Repeat(0xAB, 600)});
  EXPECT_EQ(Answer(ReplyFrame(1, 0x16, longer)), 0x16);
  // With a longer text the 405th byte comes from the payload and no longer from the checksum.
  EXPECT_EQ(host->FIM().Data()[404], 0xAB);

  EXPECT_EQ(Answer(ReplyFrame(1, 0x16, {0x03, 0x10, 0x31, 0x32, 0x3A, 0x30, 0x39, 0x35, 0x36, 0x37})), 0x16);
  EXPECT_EQ(p.State().configByte10, 0x10);
  // The bytes are digit characters: 0x31 gives 1, and 0x3A, which is no digit, gives 0xFF.
  EXPECT_EQ(Bytes(p.State().digits8, p.State().digits8 + 8), (Bytes{1, 2, 0xFF, 0, 9, 5, 6, 7}));
  // The shorter form has a two-byte user code instead of the eight digits: 04 D2 is 1234.
  EXPECT_EQ(Answer(ReplyFrame(1, 0x16, {0x03, 0x10, 0x04, 0xD2})), 0x16);
  EXPECT_EQ(p.State().userCode, 1234u);
  EXPECT_EQ(Status(), 0) << "no ready flag for this form";
}

TEST_F(Replies, TemplateCaptureIsHandedOutOnceAndReleased) {
  const Bytes capture = {1, 2, 3, 4, 5, 6};
  const Bytes payload = Concat({Repeat(0, 4), {0x00, 0x06}, capture});
  // Characters 5-12 are not decoded; 1 is summed in their place.
  std::string reply = ReplyFrame(1, 0x18, payload, 1);
  // The payload's length field, 00 06, counts the capture bytes behind it, not the whole payload.
  EXPECT_EQ(Answer(ReplyFrame(1, 0x18, payload, 1)), 0x18);
  EXPECT_EQ(Answer(reply), 0x18) << "a second capture before the getter replaces the first";
  uint8_t block[16];
  // A filling unlike the capture's bytes, to see where the copy ends.
  std::memset(block, 0xEE, sizeof block);
  uint32_t length = 0;
  EXPECT_EQ(p.GetTemplateCapture(nullptr, &length, block), 1);
  EXPECT_EQ(length, 6u);
  // Six bytes copied and the seventh untouched: the length decides, so the caller's block needs
  // just that much room.
  EXPECT_EQ(Bytes(block, block + 7), Concat({capture, {0xEE}}));
  // Taking the capture also frees its heap block; the caller has a copy.
  EXPECT_EQ(p.GetCaptureData(), nullptr);
  EXPECT_EQ(p.GetTemplateCapture(nullptr, &length, block), 0);
}

TEST_F(Replies, SmartCardDataAndNumber) {
  const Bytes data = Concat({{0x00, 0x01, 0x02}, Repeat(0x16, 16), {0, 3, 1, 2, 3, 4, 0, 4, 0, 5, 11, 12, 13, 14, 15, 16}});
  EXPECT_EQ(Answer(ReplyFrame(1, 0x37, data)), 0x37);
  uint8_t status = 0, block[16] = {}, info[4] = {}, o[6] = {};
  uint32_t code = 0, c = 0, d = 0, e = 0;
  // Both calls write to the same variables, so the zeros after the second one must replace the
  // values of the first.
  auto get = [&] {
    return p.GetVerifyReadSmardCard(nullptr, &status, &code, block, &c, &info[0], &info[1], &info[2], &info[3], &d, &e,
                                    &o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
  };
  EXPECT_EQ(get(), 1);
  EXPECT_EQ(code, 0x0102u);
  EXPECT_EQ(e, 5u);
  EXPECT_EQ(o[5], 16);
  // Status alone: the getter zeroes the outputs behind it.
  EXPECT_EQ(Answer(ReplyFrame(1, 0x37, {0x01})), 0x37);
  EXPECT_EQ(get(), 1);
  EXPECT_EQ(o[5], 0);
  EXPECT_EQ(code, 0u);

  uint32_t number = 0;
  EXPECT_EQ(Answer(ReplyFrame(1, 0x3A, {0x00, 0xDE, 0xAD, 0xBE, 0xEF})), 0x3A);
  EXPECT_EQ(p.GetReadSmartCardNumber(nullptr, &status, &number), 1);
  // All four bytes are used, high byte first, so the number needs an unsigned 32-bit type.
  EXPECT_EQ(number, 0xDEADBEEFu);
}

TEST_F(Replies, UserData) {
  const std::string text = "12AB567890123456789Z";
  Bytes textBytes;
  // The checksum covers the text as hexadecimal pairs, so its 20 characters add 10 bytes.
  for (size_t i = 0; i < 20; i += 2) {
    // Gives Z the value 35, so the last pair adds 9 * 16 + 35 = 179. The decoder counts Z as 0 and
    // adds 144, hence the mismatch below.
    auto v = [](char ch) { return ch <= '9' ? ch - '0' : ch - 'A' + 10; };
    textBytes.push_back(static_cast<uint8_t>(v(text[i]) * 16 + v(text[i + 1])));
  }
  // Build the frame by hand: the text travels as its own characters.
  const Bytes head = {0x00, 0x03, 0xE8, 0xA1, 0xA2, 0xA3, 0xA4};
  const Bytes block = Repeat(0x42, 16);
  // Starts with address and code, which are part of the sum; only its low byte goes into the
  // frame.
  uint32_t sum = 1 + 0x87;
  for (uint8_t b : Concat({head, textBytes, block})) sum += b;
  const std::string reply = "{0187" + Hex(head) + text + Hex(block) + Hex({static_cast<uint8_t>(sum)}) + "}";
  EXPECT_EQ(Answer(reply), -2) << "Z is not a hexadecimal digit: it sums as 0";
  // Digit characters are stored as their value, while others keep their character code.
  EXPECT_EQ(p.State().text20[0], 1);
  EXPECT_EQ(p.State().text20[2], 'A') << "letters stay as received";
  EXPECT_EQ(p.State().text20[19], 'Z');

  EXPECT_EQ(Answer(ReplyFrame(1, 0x87, {0x01})), 0x87);
  uint8_t status = 0;
  EXPECT_EQ(p.GetReadDataUser(nullptr, &status, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(status, 1) << "no record: only the status";
  // Left from the first reply, 03 E8, although its checksum failed: a status-only reply does not
  // touch the user fields.
  EXPECT_EQ(p.State().userCode, 1000u);
}

TEST_F(Replies, AnyStatusGetterTakesAnyStatusReply) {
  Send(Command::SetDateTime, Slots(1, 1, 2, 3, 4, 5, 6));
  // No getter exists for this command alone; the shared status flag serves whichever status reply
  // came last.
  EXPECT_EQ(Answer(ReplyFrame(0x01, 0x23, {0x00})), 0x23);
  uint8_t address = 0;
  EXPECT_EQ(Status(&address, nullptr), 1) << "GetAddUser is the same getter";
  EXPECT_EQ(address, 1);
}

}  // namespace
}  // namespace tarvik
