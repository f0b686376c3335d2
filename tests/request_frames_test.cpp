// Request frames through the exports, byte-exact, on a real serial line:
// what GetTransBf shows, what the reader receives, what the export returns.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/frames.h"
#include "support/test_line.h"
#include "tarvik.h"

namespace {

using tarvik::test::Bytes;
using tarvik::test::PayloadOf;

// Lets text literals and std::string buffers be passed to exports that take bytes. Only the
// pointer type changes, so the text must outlive the call.
const uint8_t* U(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// Opens the library's port on one end of a test line for each test, while the test plays the
// reader on the other end through `line`. The exports take no handle, so the open port is state
// shared by the whole process and has to be closed between tests.
struct Line : ::testing::Test {
  tarvik::test::TestLine line;
  void SetUp() override {
    TARVIK_REQUIRE_LINE(line);
    CommunicationSetType(0);
    // A fatal failure here keeps the test body from running, so no test sends on a port that did
    // not open.
    ASSERT_EQ(OpenPort(line.LibraryPort().c_str(), 115200), 1);
  }
  // GoogleTest calls this even when SetUp stopped early, so ClosePort also has to cope with no
  // port being open.
  void TearDown() override { ClosePort(); }

  // Sends through `call`; the frame the reader received.
  std::string Sent(const std::function<int32_t()>& call, int32_t expectedResult) {
    // The call comes first because it fills the transmit buffer, which then tells how many
    // characters to read. The buffer is copied into a string, so later requests cannot change the
    // returned frame. Reading exactly that many characters leaves the line empty for the next
    // request. The checks are not fatal, so the caller gets the frame even after a mismatch.
    EXPECT_EQ(call(), expectedResult);
    const std::string frame = GetTransBf();
    EXPECT_EQ(line.Read(frame.size()), frame) << "the reader receives the frame as built";
    return frame;
  }
};

// One request and what it must produce. The result is kept per case because some exports return 1
// for success and others the number of characters sent; `what` labels a failure.
struct FrameCase {
  const char* what;
  std::function<int32_t()> call;
  const char* frame;
  int32_t result;
};

// A frame is '[', then address, code, payload and checksum as upper-case hex pairs, then ']'. The
// checksum is the low byte of the sum of the bytes before it: ReadEventLogMem(2, 300) gives
// 02+08+01+2C = 37, and DeleteAllEvents(255) gives FF+02 = 101, sent as 01. Numbers of two bytes
// go high byte first. A payload of n bytes therefore makes a frame of 2n+8 characters, the rule
// behind the sizes checked in the other tests.
std::vector<FrameCase> ExactFrames() {
  static const std::string banner = "WELCOME" + std::string(57, ' ');
  // Static, because the lambdas run after this function has returned and reach these buffers
  // without capturing them. The text is padded with spaces to the full field, 32 bytes here and 16
  // for the name below.
  static const std::string hello = "HELLO" + std::string(27, ' ');
  static const std::string john = "JOHN" + std::string(12, ' ');
  static const uint8_t block6[6] = {1, 2, 3, 4, 5, 6};
  return {
      {"RequestEvent", [] { return RequestEvent(1); }, "[010001]", 1},
      {"address above 255 keeps its low 8 bits", [] { return RequestEvent(0x1FF); }, "[FF00FF]", 1},
      {"DeleteAllEvents", [] { return DeleteAllEvents(255); }, "[FF0201]", 1},
      {"RequestReaderStatus", [] { return RequestReaderStatus(10); }, "[0A030D]", 1},
      {"RequestNumerousEvents", [] { return RequestNumerousEvents(3, 5); }, "[0306050E]", 1},
      {"ReadEventLogMem", [] { return ReadEventLogMem(2, 300); }, "[0208012C37]", 1},
      {"ReadEventLogMem drops the high part", [] { return ReadEventLogMem(2, 0x12345); }, "[0208234572]", 1},
      {"ReadBackupLogMem", [] { return ReadBackupLogMem(1, 65535); }, "[010CFFFF0B]", 1},
      {"SetRelayTime sends the low byte", [] { return SetRelayTime(1, 0x300); }, "[01240025]", 1},
      {"SetDateTime", [] { return SetDateTime(1, 0x23, 0x59, 0x10, 0x18, 0x12, 0x25); }, "[0123235910181225FF]", 1},
      {"SetDateTimeBroadcast", [] { return SetDateTimeBroadcast(0x23, 0x59, 0x10, 0x18, 0x12, 0x25); },
       "[FEF0235910181225C9]", 1},
      {"RequestMobileSchoolEvent", [] { return RequestMobileSchoolEvent(1); }, "[010001]", 1},
      {"ResetStatistic", [] { return ResetStatistic(1); }, "[011B1C]", 1},
      {"DeleteContingency shares its code", [] { return DeleteContingency(1, 1000); }, "[011B03E807]", 1},
      {"EquipmentReboot", [] { return EquipmentReboot(7); }, "[07F1F8]", 1},
      {"ChangeDataUser",
       [] { return ChangeDataUser(1, 1000, 1, 2, 3, 4, U("00000000000000012345"), U(john.c_str())); },
       "[018803E801020304000000000000000123454A4F484E20202020202020202020202096]", 1},
      {"DeleteUser", [] { return DeleteUser(1, 1, 1000); }, "[01860103E873]", 1},
      {"ChangeUserStatus", [] { return ChangeUserStatus(1, 1000, 3); }, "[011703E8000306]", 1},
      {"SetReaderParameter", [] { return SetReaderParameter(1, 4, 9); }, "[016004096E]", 1},
      {"RequestReaderParameter", [] { return RequestReaderParameter(1, 4); }, "[01610466]", 1},
      {"SetWiegandFormat", [] { return SetWiegandFormat(1, 1, 2, 3, 4, 5); }, "[011C01020304052C]", 1},
      {"SetDaylightsSavingsSchedule", [] { return SetDaylightsSavingsSchedule(1, 1, 2, 3, 4); }, "[0184010203048F]",
       1},
      {"SetMobileConfig returns the characters sent", [] { return SetMobileConfig(1, 1, 2, 3, 4, 5, 6, 7); },
       "[01240102030405060741]", 22},
      {"DeleteIndexMemData", [] { return DeleteIndexMemData(1, 2); }, "[018A028D]", 1},
      {"SendMessageToDisplay", [] { return SendMessageToDisplay(1, U(hello.c_str()), 1); },
       "[015448454C4C4F202020202020202020202020202020202020202020202020202020012A]", 1},
      {"AddCard", [] { return AddCard(1, 1000, 2); }, "[011A03E8000208]", 1},
      {"AddContingency sends the same frame", [] { return AddContingency(1, 1000, 2); }, "[011A03E8000208]", 1},
      {"AddContingencyBroadcast", [] { return AddContingencyBroadcast(1000, 2); }, "[FEF103E80002DC]", 1},
      {"DeleteContingencyBroadcast", [] { return DeleteContingencyBroadcast(1000); }, "[FEF203E8DB]", 1},
      {"VerifyBioRegStatus", [] { return VerifyBioRegStatus(); }, "[003131]", 1},
      {"DeleteMobileUser", [] { return DeleteMobileUser(1, 42, 3, block6); }, "[0110343233010203040506BF]", 26},
      {"RequestMobileImage", [] { return RequestMobileImage(1); }, "[010405]", 1},
      {"RequestLogStatus sends the same frame", [] { return RequestLogStatus(1); }, "[010405]", 1},
  };
}

TEST_F(Line, RequestsSendTheirExactFrames) {
  for (const auto& c : ExactFrames()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Sent(c.call, c.result), c.frame);
  }
}

TEST_F(Line, ChecksumResultsAreZeroExtendedBytes) {
  // 07+F1 gives F8, which has its top bit set. A checksum widened as a signed char would come back
  // as FFFFFFF8, so a smaller sum would not show the difference.
  Sent([] { return EquipmentReboot(7); }, 1);
  EXPECT_EQ(GetTransCheck(), 0xF8) << "upper 24 bits zero";
}

TEST_F(Line, BannerOfSixtyFourBytes) {
  const std::string banner = "WELCOME" + std::string(57, ' ');
  const std::string frame = Sent([&] { return SetBanner(1, U(banner.c_str())); }, 1);
  // 64 payload bytes make 2*64+8 = 136 characters, and the checksum starts at 1+2+2+128 = 133.
  EXPECT_EQ(frame.size(), 136u);
  EXPECT_EQ(frame.substr(133), "53]");
}

// The user record of AddUser, with and without its pattern record.
struct UserRecord {
  // The two patterns run in opposite directions, t1[i] + t2[i] being 255 at each index, so swapped
  // or shifted patterns show up in the comparisons. Both wrap after 256 entries.
  uint8_t t1[404], t2[404];
  const char* identifier = "0123456789ABCDEF0A1B";
  uint8_t block[16];
  UserRecord() {
    for (int i = 0; i < 404; ++i) t1[i] = static_cast<uint8_t>(i), t2[i] = static_cast<uint8_t>(255 - i % 256);
    for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(0x40 + i);
  }
};

TEST_F(Line, AddUserHeaderAndPatternRecord) {
  UserRecord u;
  // A writable copy of the 20 digits plus the terminator, compared with the original after the
  // call to show that AddUser left it alone.
  char identifier[21];
  std::strcpy(identifier, u.identifier);
  const std::string header =
      Sent([&] { return AddUser(3, 0, 12345, 0x11, 0x22, 0x33, 0x44, U(identifier), u.block, u.t1, u.t2); }, 1);
  // 33 payload bytes: a leading 00, the user code in two bytes (12345 is 3039), the four single
  // values, the 20 identifier digits packed into 10 bytes, and the 16-byte block. The payload
  // starts at character 5, so the 36 characters checked end with the block's first byte, 40.
  EXPECT_EQ(header.size(), 74u);
  EXPECT_EQ(header.substr(5, 36), "0030391122334401234567" "89ABCDEF0A1B40");
  EXPECT_EQ(header.substr(71), "F8]");
  EXPECT_STREQ(identifier, u.identifier) << "the identifier is only read";

  // Modes 1 and 2 append a pattern record to the 33-byte header: 00 and five ASCII digits, 22 zero
  // bytes, both 404-byte patterns and 8 closing bytes. That is 6+22+808+8 = 844, hence 877 in
  // total. RecordPattern sends a payload of the same 844 bytes.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    const Bytes p = PayloadOf(Sent([&] { return AddUser(3, mode, 12345, 0x11, 0x22, 0x33, 0x44, U(identifier), u.block, u.t1, u.t2); }, 1));
    ASSERT_EQ(p.size(), 877u);
    EXPECT_EQ(Bytes(p.begin() + 33, p.begin() + 39), (Bytes{0x00, 0x31, 0x32, 0x33, 0x34, 0x35}));
    EXPECT_EQ(Bytes(p.begin() + 39, p.begin() + 61), Bytes(22, 0));
    EXPECT_EQ(Bytes(p.begin() + 61, p.begin() + 465), Bytes(u.t1, u.t1 + 404));
    EXPECT_EQ(Bytes(p.begin() + 465, p.begin() + 869), Bytes(u.t2, u.t2 + 404));
    EXPECT_EQ(Bytes(p.begin() + 869, p.end()), (Bytes{0x20, 0x04, 0x01, 0x01, 0x02, 0x13, 0x48, 0x05}));
  }
  // Mode 3 falls back to the header alone, even though patterns are supplied.
  EXPECT_EQ(Sent([&] { return AddUser(3, 3, 12345, 0, 0, 0, 0, U(identifier), u.block, u.t1, u.t2); }, 1).size(), 74u);
}

TEST_F(Line, AddUser3040ReportsAWholeFrameOfEitherLengthAsSent) {
  UserRecord u;
  // Only mode 1 adds patterns here, unlike AddUser, where mode 2 does so as well. The frame
  // carries (1728-8)/2 = 860 payload bytes, 827 more than the header. The return value is 1 for
  // both lengths, not a character count.
  EXPECT_EQ(Sent([&] { return AddUser3040(3, 1, 7, 1, 2, 3, 4, U(u.identifier), u.block, u.t1, u.t2); }, 1).size(), 1728u);
  for (int mode : {0, 2})
    EXPECT_EQ(Sent([&] { return AddUser3040(3, mode, 7, 1, 2, 3, 4, U(u.identifier), u.block, u.t1, u.t2); }, 1).size(),
              74u);
}

TEST_F(Line, PatternRecordsCarryTheUserCodeAsFiveDigits) {
  UserRecord u;
  Bytes p = PayloadOf(Sent([&] { return RecordPattern(1, 54321, u.t1, u.t2); }, 1));
  ASSERT_EQ(p.size(), 844u);
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 6), (Bytes{0x00, 0x35, 0x34, 0x33, 0x32, 0x31}));
  // Short codes are padded with leading zeros, so 7 travels as the digits 00007 and the fields
  // behind it keep their place.
  p = PayloadOf(Sent([&] { return RecordPattern(1, 7, u.t1, u.t2); }, 1));
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 6), (Bytes{0x00, 0x30, 0x30, 0x30, 0x30, 0x37}));
}

TEST_F(Line, CapacitivePatternRecordFollowsItsLength) {
  UserRecord u;
  uint8_t block28[28] = {};
  std::vector<uint8_t> pattern(300, 0xAB);
  pattern[0] = 1, pattern[1] = 2, pattern[2] = 3;
  // The export returns the character count, which follows the length: 60 fixed payload bytes give
  // 128 characters, and each pattern byte adds two, so 3 bytes give 134 and 300 give 728.
  auto record = [&](int32_t length) {
    return RecordPatternCapacitive(1, 1000, u.block, 5, 1, 2, 3, 4, block28, 6, length, pattern.data());
  };
  EXPECT_EQ(Sent([&] { return record(0); }, 128).size(), 128u);
  const std::string three = Sent([&] { return record(3); }, 134);
  EXPECT_EQ(three.substr(125, 6), "010203");
  const Bytes p = PayloadOf(Sent([&] { return record(300); }, 728));
  // The last two fixed bytes hold the pattern length, high byte first: 300 is 012C. The pattern
  // itself starts at payload byte 60, which is character 125 of the frame.
  EXPECT_EQ(p[58], 0x01);
  EXPECT_EQ(p[59], 0x2C);
}

TEST_F(Line, SirenTableIsPackedBeforeSending) {
  // 100 entries of 11 bytes: two leading bytes, eight flags and one closing byte. Each is sent as
  // 4 bytes with the flags folded into one, which makes the 400-byte payload.
  uint8_t table[1100] = {};
  const uint8_t entry0[11] = {0x00, 0x64, 1, 0, 1, 0, 0, 0, 0, 1, 0xC8};
  std::memcpy(table, entry0, 11);
  for (int j = 0; j < 8; ++j) table[11 + 2 + j] = 1;  // entry 1: all flags
  table[22 + 2] = 2;                                  // entry 2: flag 0 set to 2
  const Bytes p = PayloadOf(Sent([&] { return SetSirenTable(1, table); }, 1));
  ASSERT_EQ(p.size(), 400u);
  // Flag j becomes bit j. Entry 0 has flags 0, 2 and 7 set, so 1+4+128 = 85 hex, between its
  // unchanged leading and closing bytes.
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0x00, 0x64, 0x85, 0xC8}));
  EXPECT_EQ(p[6], 0xFF);
  // A flag value is not reduced to 0 or 1 before packing: 2 in flag 0 lands on bit 1, the place of
  // flag 1. Callers have to pass only 0 or 1 to get the flag they mean.
  EXPECT_EQ(p[10], 0x02);
}

TEST_F(Line, SmartCardAndRegistrationRequestsGoToAddressZero) {
  const uint8_t key1[6] = {1, 2, 3, 4, 5, 6}, key2[6] = {7, 8, 9, 10, 11, 12}, block[16] = {};
  // The PIN and key frames reach the reader and are not kept afterwards.
  EXPECT_EQ(SetSmartCardReaderKey(key1, 0xA1, 0xA2, 0xA3, 0xA4, key2), 40);
  std::string frame = line.Read(40);
  EXPECT_EQ(frame.substr(0, 5), "[0039");
  EXPECT_EQ(PayloadOf(frame), (Bytes{1, 2, 3, 4, 5, 6, 0xA1, 0xA2, 0xA3, 0xA4, 7, 8, 9, 10, 11, 12}));
  EXPECT_STREQ(GetTransBf(), "") << "the keys are wiped from the transmit buffer";
  EXPECT_EQ(SetSmartCardPIN(0x1234, 1, 2, 3, 4, 5, 6), 24);
  EXPECT_EQ(line.Read(24).substr(0, 9), "[00381234");
  EXPECT_STREQ(GetTransBf(), "") << "the PIN is wiped from the transmit buffer";
  frame = Sent([&] { return StartBioRegCadUser(1000, block, 1, 2, 3, 4, 5, 6); }, 1);
  EXPECT_EQ(frame.size(), 60u);
  EXPECT_EQ(frame.substr(0, 5), "[0030");
  // With length 0 a null data pointer is accepted and the frame still goes out. Three data bytes
  // add six characters, 70 to 76, and follow their own two-byte length.
  EXPECT_EQ(Sent([&] { return RecordSmartCard(1, 2, block, 3, 4, 5, 6, 7, 0, nullptr); }, 70).size(), 70u);
  const uint8_t data[3] = {0xD1, 0xD2, 0xD3};
  const Bytes p = PayloadOf(Sent([&] { return RecordSmartCard(1, 2, block, 3, 4, 5, 6, 7, 3, data); }, 76));
  EXPECT_EQ(Bytes(p.end() - 5, p.end()), (Bytes{0x00, 0x03, 0xD1, 0xD2, 0xD3}));
}

TEST_F(Line, MobileUserKeyIsWrittenAsDecimalDigits) {
  UserRecord u;
  const uint8_t block6[6] = {1, 2, 3, 4, 5, 6};
  Bytes p = PayloadOf(Sent([&] { return RecordMobileUser(1, 7, 3, block6, u.t1, u.t2); }, 1662));
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0x00, 0x30, 0x37, 0x33}));
  // Only the last digits fit: two for the user and one for the next value, so 123 and 15 travel as
  // 23 and 5. Users 23 and 123 would thus be written with the same digits.
  p = PayloadOf(Sent([&] { return RecordMobileUser(1, 123, 15, block6, u.t1, u.t2); }, 1662));
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{0x00, 0x32, 0x33, 0x35}));
}

TEST_F(Line, LowerCaseIdentifierLettersTravelAsTheirLowNibble) {
  const uint8_t block[16] = {};
  const Bytes p = PayloadOf(Sent([&] { return ChangeDataUser(1, 0, 0, 0, 0, 0, U("af000000000000000000"), block); }, 1));
  // Payload byte 6 is the first identifier pair, after the two-byte code and four single values.
  // 'a' is 61 and 'f' is 66, so their low nibbles give 16, whereas upper-case letters are packed
  // as their hex value.
  EXPECT_EQ(p[6], 0x16);
}

TEST_F(Line, MissingBlocksSendNothing) {
  // Puts a known frame in the transmit buffer and reads it off the line. The refused calls must
  // leave that buffer as it was, and the short read at the end must find no character.
  Sent([] { return ReadDataUser(1, 1); }, 1);
  const std::string before = GetTransBf();
  EXPECT_EQ(SetBanner(1, nullptr), 0);
  EXPECT_EQ(AddUser(1, 1, 1, 0, 0, 0, 0, U("00000000000000000000"), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(RecordPattern(1, 1, nullptr, nullptr), 0);
  EXPECT_EQ(ChangeDataUser(1, 1, 0, 0, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(GetTransBf()), before);
  EXPECT_EQ(line.Read(1, std::chrono::milliseconds(50)), "");
}

TEST(NoTransport, RequestsReturnZeroAndKeepTheirFrame) {
  // This test does not use the fixture, so no port is opened. Closing first makes the result
  // independent of earlier port state. The frame is built before sending is tried, which is why it
  // can be read although the call returns 0.
  ClosePort();
  CommunicationSetType(0);
  EXPECT_EQ(RequestEvent(1), 0);
  EXPECT_STREQ(GetTransBf(), "[010001]");
  EXPECT_EQ(SetMobileConfig(1, 1, 2, 3, 4, 5, 6, 7), 0) << "a character count of 0";
  EXPECT_STREQ(GetTransBf(), "[01240102030405060741]");
  const uint8_t block[16] = {}, t[404] = {};
  EXPECT_EQ(AddUser(1, 1, 7, 0, 0, 0, 0, U("00000000000000000000"), block, t, t), 0) << "nothing went out: not a success";
  EXPECT_EQ(BlockAvail(), -3);
}

}  // namespace

namespace {

TEST_F(Line, OneExchangeThroughTheExports) {
  EXPECT_EQ(Sent([] { return RequestEvent(3); }, 1), "[030003]");
  // The reader's answer: type 05, user 03E8 (1000) high byte first, then four info bytes. It is
  // written only after the request has been sent and read.
  line.Write(tarvik::test::ReplyFrame(0x03, 0x00, {0x05, 0x03, 0xE8, 1, 2, 3, 4}));
  // BlockAvail returns -3 while there is no reply to take, so starting from that value makes the
  // loop poll at least once. The deadline keeps a lost reply from hanging the test, and the fatal
  // check then stops before any field is read.
  int32_t code = -3;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (code == -3 && std::chrono::steady_clock::now() < deadline) code = BlockAvail();
  ASSERT_EQ(code, 0);
  uint8_t address = 0, type = 0, info[4] = {}, extra = 0;
  uint32_t user = 0;
  EXPECT_EQ(GetEvent(&address, &type, &user, &info[0], &info[1], &info[2], &info[3], &extra), 1);
  EXPECT_EQ(address, 3);
  EXPECT_EQ(type, 5);
  EXPECT_EQ(user, 1000u);
  EXPECT_EQ(GetReadBackupLogMem(&address, &type, &user, &info[0], &info[1], &info[2], &info[3], &extra), 0)
      << "handed out once, whichever name takes it";
  EXPECT_EQ(GetRcvCheck(), GetCalcCheck());
  // Taking the event leaves nothing pending, so the state is back to what it was before the reply.
  EXPECT_EQ(BlockAvail(), -3);
}

}  // namespace
