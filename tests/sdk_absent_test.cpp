// Without the vendor's libraries the binding stays empty and calls nothing.
#include <gtest/gtest.h>

#include <cstdint>

#include "biometrics/cNBioBSP.h"

namespace tarvik {
namespace {

// Without the vendor's libraries the binding stays empty and no wrapper
// calls anything.
TEST(SdkBinding, WithoutTheSdkNothingIsCalled) {
  cNBioBSP binding;
  EXPECT_FALSE(binding.Bind());
  EXPECT_EQ(binding.Instance(), 0u);
  uint32_t count = 3;
  EXPECT_EQ(binding.GetDataCountFromIndexSearchDB(1, &count), sdk::kNotCalled);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(binding.ApplyInitInfo(1), sdk::kNotCalled);
}

}  // namespace
}  // namespace tarvik
