// The exported interface as a host sees it: linked against the real
// library, called only through include/tarvik.h.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_line.h"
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
