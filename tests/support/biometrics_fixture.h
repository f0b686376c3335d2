// What the biometric tests share: scratch files, and the fixture of a
// biometric service on the substitute SDK that checks nothing is left held
// in the SDK afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "biometrics/cMatchServer.h"
#include "biometrics/cNBioBSP.h"
#include "support/substitute_sdk.h"

namespace tarvik::test {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kWidth = 260, kHeight = 300;

// The same name gives the same path on each call while the environment is unchanged, so tests that
// share a name share the file.
inline std::string TempPath(const std::string& name) {
#if defined(_WIN32)
  const char* dir = std::getenv("TEMP");
  return std::string(dir ? dir : ".") + "\\" + name;
#else
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/" + name;
#endif
}

// A file that cannot be opened reads as an empty vector, just like an empty file.
inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  // The temporary stream closes at the end of this statement, so the file can be read back at
  // once; existing contents are replaced.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

struct Biometrics : ::testing::Test {
  // Constructing this resets the substitute's state, before SetUp creates the service on it.
  test::SubstituteSdk substitute;
  std::shared_ptr<cNBioBSP> sdk;
  std::unique_ptr<cMatchServer> match;

  void SetUp() override {
    ASSERT_TRUE(substitute.Present()) << "the substitute SDK is not on the search path";
    sdk = std::make_shared<cNBioBSP>();
    match = std::make_unique<cMatchServer>(sdk);
  }
  void TearDown() override {
    // Both references go before the counts are read, so that whatever the destructors release is
    // already off them.
    match.reset();
    sdk.reset();
    EXPECT_EQ(substitute.Get("firs"), 0) << "every template handle released";
    EXPECT_EQ(substitute.Get("exports"), 0) << "every export record freed";
  }

  // A template of finger `finger`, press `press`, through the raw-image
  // conversion.
  Bytes Fim01Of(uint32_t finger, uint32_t press) {
    const Bytes image = substitute.FingerImage(finger, press, kWidth, kHeight);
    // Four leading bytes, then 400 for the conversion to write into from offset 4.
    Bytes out(404);
    EXPECT_EQ(match->ConvertRawBufferToFIM10(image.data(), kWidth, kHeight, out.data() + 4), 1);
    out[3] = 3;
    return out;
  }
  uint32_t Count() {
    // Starts nonzero so that a call that leaves it unwritten cannot pass for an empty database.
    uint32_t n = 99;
    EXPECT_EQ(match->GetDataCountFromIndexSearchDB(&n), 1);
    return n;
  }
};

}  // namespace tarvik::test
