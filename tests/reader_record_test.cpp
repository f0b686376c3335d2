// A fresh protocol holds no reply and no frame, and the state record's one
// heap block cannot leak.
#include <gtest/gtest.h>

#include <memory>

#include "protocol/cBioProtocol.h"

namespace tarvik {
namespace {

TEST(ReaderRecord, AFreshProtocolHoldsNoReplyAndNoFrame) {
  auto protocol = std::make_unique<cBioProtocol>(nullptr);
  const cReader& r = *protocol;
  EXPECT_EQ(r.GetCaptureData(), nullptr);
  EXPECT_FALSE(protocol->GetRequestSent());
  EXPECT_EQ(protocol->GetReceivedChecksum(), 0);
  EXPECT_EQ(protocol->GetTransmitChecksum(), 0);
  EXPECT_EQ(protocol->GetCalculatedChecksum(), 0);
  EXPECT_STREQ(protocol->TransmitBuffer().Text(), "");
  EXPECT_STREQ(protocol->ReceiveBuffer().Text(), "");
}

TEST(ReaderRecord, CaptureBlockIsReplacedNotLeaked) {
  cReader r;
  uint8_t* first = r.AllocateCaptureData(404);
  ASSERT_NE(first, nullptr);
  first[403] = 0x5A;
  uint8_t* second = r.AllocateCaptureData(65535);  // a second reply before the first was taken
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second[65534], 0) << "a fresh block starts zeroed";
  r.ReleaseCaptureData();
  EXPECT_EQ(r.GetCaptureData(), nullptr);
  r.ReleaseCaptureData();  // releasing nothing is harmless
}

}  // namespace
}  // namespace tarvik
