// The exported interface as a host sees it: linked against the real
// library, called only through include/tarvik.h.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <string>

#include "support/frames.h"
#include "support/test_line.h"
#include "support/test_reader.h"
#include "tarvik.h"

namespace {

// The type is library-wide state that outlives the test, so the last call puts it back to 0, the
// type the real port test selects.
TEST(Exports, TransportTypeTakesAnyValueAndReturnsIt) {
  EXPECT_EQ(CommunicationSetType(7), 7);
  EXPECT_EQ(CommunicationSetType(-1), -1);
  EXPECT_EQ(CommunicationSetType(1), 1);
  EXPECT_EQ(CommunicationSetType(0), 0);
}

TEST(Exports, PingAnswersNothing) {
  for (int32_t value : {0, 1, -1, 0x7FFFFFFF}) {
    EXPECT_EQ(BioPing(value), 0);
    ASSERT_NE(BioPingReply(value), nullptr);
    EXPECT_STREQ(BioPingReply(value), "");
  }
}

TEST(Exports, DiagnosticBuffersAreLibraryOwnedText) {
  ASSERT_NE(GetTransBf(), nullptr);
  ASSERT_NE(GetRecvBf(), nullptr);
  EXPECT_EQ(GetTransBf(), GetTransBf()) << "the buffers do not move";
  EXPECT_EQ(GetRecvBf(), GetRecvBf());
}

// The failed opens must not leave the library believing that a port is open, which is why
// ClosePort still answers 0.
TEST(Exports, BadPortArgumentsFailQuietly) {
  EXPECT_EQ(OpenPort(nullptr, 9600), 0);
  EXPECT_EQ(OpenPort("", 9600), 0);
  EXPECT_EQ(OpenPort("TARVIK-NO-SUCH-PORT", 9600), 0);
  EXPECT_EQ(ClosePort(), 0);
}

TEST(Exports, OpenAndCloseARealPort) {
  tarvik::test::TestLine line;
  TARVIK_REQUIRE_LINE(line);
  CommunicationSetType(0);
  ASSERT_EQ(OpenPort(line.LibraryPort().c_str(), 20000), 1);
  // A second open is refused while a port is open, and it must not disturb the first one: the
  // ClosePort after it still finds a port to close and answers 1, and only the next one answers 0.
  EXPECT_EQ(OpenPort(line.LibraryPort().c_str(), 9600), 0);
  EXPECT_EQ(ClosePort(), 1);
  EXPECT_EQ(ClosePort(), 0);
}

TEST(Exports, PortListIsLibraryOwnedText) {
  const char* list = GetListPorts();
  ASSERT_NE(list, nullptr);
  // The text belongs to the library and a later call may write to the same buffer, so it is copied
  // before GetListPorts is called again.
  const std::string copy = list;
  EXPECT_EQ(std::string(GetListPorts()), copy);
  int32_t items = 0;
  // Each port in the list has one opening bracket, so counting the brackets gives the number
  // GetNumPorts must report.
  for (char c : copy) items += c == '[';
  EXPECT_EQ(GetNumPorts(), items);
}

}  // namespace

namespace {

// A request passes through the server in a fixed order: the reader's frame arrives, MatchReady
// turns 1, GetMatchData takes the request, and SendMatchReply answers the same reader. Before a
// request is waiting, GetMatchData answers 0 even with null outputs.
TEST(ServerExports, OneIdentificationRequestAnsweredByTheHost) {
  const uint16_t port = tarvik::test::TestReader::UnusedPort();
  EXPECT_EQ(StopServerListen(), 1) << "stopping a stopped server";
  ASSERT_EQ(StartServerListen(port), 1);
  EXPECT_EQ(MatchReady(), 0);
  uint8_t address = 0;
  EXPECT_EQ(GetMatchData(&address, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  tarvik::test::PushingReader reader(port);
  reader.Write(tarvik::test::ReplyFrame(0x04, 0x16, {0x01, 0x00, 0x00, 0x2A}));
  // The frame arrives while the test runs on, so it polls in steps of 1 ms, up to 3000 times, and
  // does not expect the request at once.
  for (int i = 0; i < 3000 && MatchReady() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(MatchReady(), 1);
  int32_t user = 0, finger = -1, sample = -1, ms = -1;
  char remote[16] = {}, text[16] = {};
  uint8_t templ[404];
  ASSERT_EQ(GetMatchData(&address, &user, &finger, &sample, &ms, remote, templ, text), 1);
  // Fetching the request uses it up, so the same one cannot be handed out twice.
  EXPECT_EQ(MatchReady(), 0);
  EXPECT_EQ(address, 4);
  EXPECT_EQ(user, 42);
  const std::string answer = "OK" + std::string(30, ' ');
  // Address 0x104 goes out as 04 and the final value 0x101 as 01. The 32 characters of text take
  // 64 digits, which with brackets, address, command, final byte and checksum makes the 74
  // characters read below.
  EXPECT_EQ(SendMatchReply(0x104, reinterpret_cast<const uint8_t*>(answer.data()), 0x101), 1) << "low 8 bits";
  const std::string frame = reader.Read(74);
  EXPECT_EQ(frame.substr(0, 9), "[04544F4B");
  // The sum is 04 + 54 + 4F + 4B + 30 * 20 + 01 in hexadecimal bytes, with 30 spaces; its low 8
  // bits are B3.
  EXPECT_EQ(frame.substr(69), "01B3]") << "final byte 01 and the checksum";
  EXPECT_EQ(SetTxQuality(-7), -7);
  EXPECT_EQ(StopServerListen(), 1);
  EXPECT_TRUE(reader.ClosedByServer());
}

// Without the vendor's SDK (none on this program's search path) every
// biometric export fails cleanly and the rest of the library works on.
TEST(Exports, WithoutTheSdkEveryBiometricExportFails) {
  uint8_t t1[404] = {}, t2[404] = {}, f = 0, q = 0, block[16] = {};
  char text[256] = {};
  // The 7 is a marker: the failing count call further down must leave the caller's variable as it
  // was.
  uint32_t count = 7;
  const auto* id = reinterpret_cast<const uint8_t*>("00000000000000000000");
  EXPECT_EQ(VerifyHamster(), 0);
  // This call reports failure as -1, unlike the others here, which answer 0.
  EXPECT_EQ(SetSkinResource("NBSP2BioEng.dll"), -1);
  EXPECT_EQ(RegisterUserInHamsterFingkey(1, text, t1, t2), 0);
  EXPECT_EQ(RegisterUserInHamsterFingkey3040(1, text, t1, t2), 0);
  EXPECT_EQ(GetTemplate2040ByHamster(t1, t2), 0);
  EXPECT_EQ(GetTemplate3040ByHamster_2(t1, &f, &q, t2, &f, &q), 0);
  EXPECT_EQ(HamsterAddUser(1, 1, 0, 0, 0, 0, id, block, text), 0);
  EXPECT_EQ(HamsterAddUser3040_2(1, 1, 0, 0, 0, 0, id, block), 0);
  EXPECT_EQ(HamsterRecordPattern(1, 1, text), 0);
  EXPECT_EQ(HamsterRecordMobileUser(1, 1, 0, block, t1, t2), 0);
  EXPECT_EQ(SaveHamsterFingKeyDataBase("db"), 0);
  EXPECT_EQ(LoadHamsterFingKeyDataBase("db"), 0);
  EXPECT_EQ(ClearLoadedFingKeyDataBase(), 0);
  EXPECT_EQ(GetDataCountFromIndexSearchDB(&count), 0);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(ExportTemplateToIndexSearchDB(t1, 1, text), 0);
  EXPECT_EQ(Export2TemplateToIndexSearchDB(t1, t2, 1, text), 0);
  EXPECT_EQ(Fim01_To_Fim10(t1, t2), 0);
  EXPECT_EQ(Identify_1To1(t1), 0);
  EXPECT_EQ(ConvertRawBufferToFIM10(t1, 20, 20, t2), 0);
  EXPECT_EQ(ConvertRawToWSQ("x", 1, 1, t2), 0);
  EXPECT_EQ(RecordMobileUserFrom2RawImage(1, 1, 0, block, "a.raw", 10, 10, "b.raw", 10, 10), 0)
      << "images that cannot be converted: nothing sent";
  EXPECT_EQ(BlockAvail(), -3) << "the rest of the library works on";
}

}  // namespace
