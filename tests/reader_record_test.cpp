// The state record starts empty, and its one heap block cannot leak.
#include <gtest/gtest.h>

#include <memory>

#include "protocol/cBioProtocol.h"

namespace tarvik {
namespace {

TEST(ReaderRecord, EveryFieldAndFlagStartsAtZero) {
  auto protocol = std::make_unique<cBioProtocol>(nullptr);
  const cReader& r = *protocol;
#define READER_ARRAY(type, field, count, Accessor) \
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(r.Get##Accessor()[i], 0) << #field "[" << i << "]";
#define READER_VALUE(type, field, Accessor) EXPECT_EQ(r.Get##Accessor(), 0u) << #field;
#include "protocol/reader_fields.inc"
#undef READER_ARRAY
#undef READER_VALUE
#define READY_FLAG(flag, Accessor) EXPECT_EQ(r.Get##Accessor(), 0) << #flag;
#define MODE_FLAG READY_FLAG
#include "protocol/reader_flags.inc"
#undef READY_FLAG
#undef MODE_FLAG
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

TEST(ReaderRecord, FlagsHoldZeroOrOne) {
  cReader r;
  r.SetStatusReady(0x80);
  EXPECT_EQ(r.GetStatusReady(), 1);
  r.SetSchoolMode(1);
  r.SetSchoolMode(0);
  EXPECT_EQ(r.GetSchoolMode(), 0);
}

}  // namespace
}  // namespace tarvik

#include "biometrics/cNBioBSP.h"

namespace tarvik {
namespace {

// Without the vendor's libraries the binding stays empty and no wrapper
// calls anything.
TEST(SdkBinding, WithoutTheSdkNothingIsCalled) {
  cNBioBSP binding;
  EXPECT_FALSE(binding.Bind());
  EXPECT_EQ(binding.Instance(), 0u);
  EXPECT_FALSE(binding.Has("Enroll"));
  uint32_t count = 3;
  EXPECT_EQ(binding.GetDataCountFromIndexSearchDB(1, &count), sdk::kNotCalled);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(binding.ApplyInitInfo(1), sdk::kNotCalled);
}

}  // namespace
}  // namespace tarvik
