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
  EXPECT_EQ(OpenPort(line.LibraryPort().c_str(), 9600), 0);
  EXPECT_EQ(ClosePort(), 1);
  EXPECT_EQ(ClosePort(), 0);
}

TEST(Exports, PortListIsLibraryOwnedText) {
  const char* list = GetListPorts();
  ASSERT_NE(list, nullptr);
  const std::string copy = list;
  EXPECT_EQ(std::string(GetListPorts()), copy);
  int32_t items = 0;
  for (char c : copy) items += c == '[';
  EXPECT_EQ(GetNumPorts(), items);
}

}  // namespace

namespace {

TEST(ServerExports, OneIdentificationRequestAnsweredByTheHost) {
  const uint16_t port = tarvik::test::TestReader::UnusedPort();
  EXPECT_EQ(StopServerListen(), 1) << "stopping a stopped server";
  ASSERT_EQ(StartServerListen(port), 1);
  EXPECT_EQ(MatchReady(), 0);
  uint8_t address = 0;
  EXPECT_EQ(GetMatchData(&address, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

  tarvik::test::PushingReader reader(port);
  reader.Write(tarvik::test::ReplyFrame(0x04, 0x16, {0x01, 0x00, 0x00, 0x2A}));
  for (int i = 0; i < 3000 && MatchReady() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(MatchReady(), 1);
  int32_t user = 0, finger = -1, sample = -1, ms = -1;
  char remote[16] = {}, text[16] = {};
  uint8_t templ[404];
  ASSERT_EQ(GetMatchData(&address, &user, &finger, &sample, &ms, remote, templ, text), 1);
  EXPECT_EQ(MatchReady(), 0);
  EXPECT_EQ(address, 4);
  EXPECT_EQ(user, 42);
  const std::string answer = "OK" + std::string(30, ' ');
  EXPECT_EQ(SendMatchReply(0x104, reinterpret_cast<const uint8_t*>(answer.data()), 0x101), 1) << "low 8 bits";
  const std::string frame = reader.Read(74);
  EXPECT_EQ(frame.substr(0, 9), "[04544F4B");
  EXPECT_EQ(frame.substr(69), "01B3]") << "final byte 01 and the checksum";
  EXPECT_EQ(SetTxQuality(-7), -7);
  EXPECT_EQ(StopServerListen(), 1);
  EXPECT_TRUE(reader.ClosedByServer());
}

}  // namespace
