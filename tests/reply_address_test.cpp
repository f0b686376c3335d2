// Which reader's frame is a request's reply: on a shared line every reader
// hears every frame, and a frame from another address than the one asked
// is passed over while the reply is awaited.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "protocol/command_catalogue.h"
#include "support/frames.h"
#include "support/serial_fixture.h"

namespace tarvik {
namespace {

using ReplyAddress = test::SerialFixture;
using test::ReplyFrame;

struct AddressCase {
  const char* what;
  std::function<void(cBioProtocol&)> request;
  uint8_t asked;
  uint8_t replyFrom;
  bool taken;
};

TEST_F(ReplyAddress, OnlyTheReaderAskedAnswersUnlessAnyMay) {
  const AddressCase cases[] = {
      {"the reader asked", [](cBioProtocol& p) { p.SendCommand(0x01, 0x2B); }, 0x01, 0x01, true},
      {"another reader", [](cBioProtocol& p) { p.SendCommand(0x01, 0x2B); }, 0x01, 0x02, false},
      {"another reader, for a reader above 127", [](cBioProtocol& p) { p.SendCommand(0xC8, 0x2B); }, 0xC8, 0x48, false},
      {"address 0 is answered from any", [](cBioProtocol& p) { p.SendCommand(0x00, 0x36); }, 0x00, 0x05, true},
      {"the broadcast address is answered from any", [](cBioProtocol& p) { p.SendCommand(0xFE, 0xF0); }, 0xFE, 0x01, true},
      {"a new mobile address answers from itself",
       [](cBioProtocol& p) { SendRequest(p, Command::SetNewMobileAddress, Slots(1, 7)); }, 0x01, 0x07, true},
      {"a new broadcast address too",
       [](cBioProtocol& p) { SendRequest(p, Command::SetBroadcastAddress, Slots(1, 9)); }, 0x01, 0x09, true},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.request(*protocol);
    line.Read(std::string(protocol->TransmitBuffer().Text()).size());
    const std::string frame = ReplyFrame(c.replyFrom, 0x2B, {0x00});
    EXPECT_EQ(FeedLast(frame), c.taken ? static_cast<int32_t>(frame.size()) : 0);
    if (c.taken) continue;
    // Passed over, and the wait goes on: the reader asked still answers.
    const std::string own = ReplyFrame(c.asked, 0x2B, {0x00});
    EXPECT_EQ(FeedLast(own), static_cast<int32_t>(own.size()));
    EXPECT_EQ(Received(), own);
  }
}

}  // namespace
}  // namespace tarvik
