// The run-time binding of the fingerprint SDK, against the substitute SDK
// of the build tree (put on the loader's search path by the test's
// environment): binding once and thread-safely, one instance of its own
// per binding, the init info, unbinding, and what a failed NBioAPI_Init
// leaves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "biometrics/cNBioBSP.h"
#include "support/substitute_sdk.h"

namespace tarvik {
namespace {

struct SdkBinding : ::testing::Test {
  test::SubstituteSdk substitute;
  void SetUp() override { ASSERT_TRUE(substitute.Present()) << "the substitute SDK is not on the search path"; }
};

#if defined(_WIN32)
const std::string kSkin = "SetSkinResource NBSP2BioEng.dll\n";
#else
const std::string kSkin;  // Windows only
#endif

TEST_F(SdkBinding, BindsOnceAndOpensAnInstanceOfItsOwn) {
  auto a = std::make_unique<cNBioBSP>();
  EXPECT_EQ(a->Instance(), 0u) << "nothing is bound before the first need";
  EXPECT_EQ(substitute.Log(), "");
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { EXPECT_TRUE(a->Bind()); });
  for (auto& t : threads) t.join();
  const sdk::Handle first = a->Instance();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(substitute.Log(), "Init\n" + kSkin) << "bound once";

  EXPECT_EQ(a->ApplyInitInfo(first), sdk::kOk);
  EXPECT_NE(substitute.Log().find("SetInitInfo " + std::to_string(first) + " 0 0 10 2 10000 90 80 80 8\n"),
            std::string::npos);

  cNBioBSP b;
  ASSERT_TRUE(b.Bind());
  EXPECT_NE(b.Instance(), first) << "a binding of its own has an instance of its own";
  a.reset();
  EXPECT_NE(substitute.Log().find("Terminate " + std::to_string(first) + "\n"), std::string::npos);
  uint32_t count = 0;
  uint16_t* ids = nullptr;
  EXPECT_EQ(b.EnumerateDevice(b.Instance(), &count, &ids), sdk::kOk) << "the other instance works on";
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(b.EnumerateDevice(0, &count, &ids), sdk::kNotCalled) << "no instance: the SDK is not called";
}

TEST_F(SdkBinding, AnyInitFailureLeavesTheSdkUnbound) {
  for (int32_t result : {2, 0x18, 0x0B}) {
    SCOPED_TRACE(result);
    substitute.Set("init_result", result);
    cNBioBSP binding;
    EXPECT_FALSE(binding.Bind());
    EXPECT_FALSE(binding.Bind()) << "tried once";
    EXPECT_EQ(binding.Instance(), 0u);
    uint32_t count = 7;
    uint16_t* ids = nullptr;
    EXPECT_EQ(binding.EnumerateDevice(1, &count, &ids), sdk::kNotCalled);
    EXPECT_EQ(count, 7u);
  }
}

}  // namespace
}  // namespace tarvik
