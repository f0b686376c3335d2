// The exports built on the biometric service, against the substitute SDK:
// the combined enrol-then-send exports send only after an enrolment,
// outputs that cannot be written are failures, and a faulty SDK's reports
// stay within the library's bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "biometrics/cMatchServer.h"
#include "biometrics/cNBioBSP.h"
#include "biometrics/template_files.h"
#include "interface/cControlador.h"
#include "interface/cInterface.h"
#include "support/biometrics_fixture.h"
#include "support/substitute_sdk.h"
#include "support/test_line.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvik {
namespace {

using namespace test;

// The combined exports send their request only after a successful
// enrolment, as a host would have sent it; a failed one sends nothing.
TEST(HamsterExports, SendTheRequestOnlyAfterTheEnrolment) {
  test::SubstituteSdk substitute;
  ASSERT_TRUE(substitute.Present());
  test::TestLine line;
  TARVIK_REQUIRE_LINE(line);
  cInterface root;
  root.controller().CommunicationSetType(0);
  ASSERT_EQ(root.controller().OpenPort(line.LibraryPort().c_str(), 115200), 1);
  const auto* id = reinterpret_cast<const uint8_t*>("00000000000000012345");
  const uint8_t block[16] = {'A', 'D', 'A'};
  const uint8_t key[6] = {1, 2, 3, 4, 5, 6};
  char text[256] = {};
  uint8_t t1[400], t2[400];

  // Each export as a host calls it; once enrolled, its result and the frame
  // it sends: length and start (address, command, first payload byte).
  struct Combined {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    size_t frameLength;
    const char* frameStart;
  };
  const Combined exports[] = {
      {"HamsterAddUser", [&] { return root.HamsterAddUser(1, 1000, 1, 0, 0, 0, id, block, text); }, 1, 1762, "[018501"},
      {"HamsterAddUser3040", [&] { return root.HamsterAddUser3040(1, 1001, 1, 0, 0, 0, id, block, text); }, 1, 1728,
       "[018D01"},
      {"HamsterRecordPattern", [&] { return root.HamsterRecordPattern(1, 1002, text); }, 1, 1696, "[011300"},
      {"HamsterAddUser_2", [&] { return root.HamsterAddUser_2(1, 1003, 1, 0, 0, 0, id, block); }, 1, 1762, "[018501"},
      {"HamsterAddUser3040_2", [&] { return root.HamsterAddUser3040_2(1, 1004, 1, 0, 0, 0, id, block); }, 1, 1728,
       "[018D01"},
      {"HamsterRecordPattern_2", [&] { return root.HamsterRecordPattern_2(1, 1005); }, 1, 1696, "[011300"},
      {"HamsterRecordMobileUser", [&] { return root.HamsterRecordMobileUser(2, 77, 3, key, t1, t2); }, 1662, 1662,
       "[021300"},
  };
  for (const Combined& e : exports) {
    substitute.Set("enroll_result", 0x201);  // cancelled
    EXPECT_EQ(e.call(), 0) << e.name;
    EXPECT_EQ(line.Read(1, std::chrono::milliseconds(200)), "") << e.name << ": nothing sent";
    substitute.Set("enroll_result", 0);
    EXPECT_EQ(e.call(), e.result) << e.name;
    const std::string frame = line.Read(e.frameLength);
    EXPECT_EQ(frame.size(), e.frameLength) << e.name;
    EXPECT_EQ(frame.substr(0, 7), e.frameStart) << e.name;
    if (&e == &exports[0]) {
      EXPECT_STREQ(text, "ID:[1000]FPID:[1]SampleNumber:[0]ID:[1000]FPID:[1]SampleNumber:[1]");
    }
  }
  // A record without its blocks is not sent, enrolled or not.
  EXPECT_EQ(root.HamsterAddUser(1, 1006, 1, 0, 0, 0, nullptr, block, text), 0);
  EXPECT_EQ(root.HamsterAddUser3040_2(1, 1007, 1, 0, 0, 0, id, nullptr), 0);
  EXPECT_EQ(root.HamsterRecordMobileUser(2, 78, 3, nullptr, t1, t2), 0);
  EXPECT_EQ(line.Read(1, std::chrono::milliseconds(200)), "") << "nothing sent";
}

// Outputs that cannot be written are failures.
TEST_F(Biometrics, UnwritableOutputsFail) {
  const std::string folder = TempPath("tarvik-unwritable");
  const std::string hexPath = folder + "-template.txt";
  const std::string blocker = TempPath("user_5_1.min");
#if defined(_WIN32)
  CreateDirectoryA(blocker.c_str(), nullptr);
#else
  mkdir(blocker.c_str(), 0700);  // a folder where the file should go
#endif
  WriteFile(hexPath, Bytes(808, '0'));
  EXPECT_EQ(match->ConvertHexFileToMinFile(hexPath.c_str(), 5, 1), 0);
  const std::string list = TempPath("tarvik-blocked.bin"), fid = TempPath("tarvik-blocked.FID");
  WriteFile(list, Bytes(8, 0));
#if defined(_WIN32)
  CreateDirectoryA(fid.c_str(), nullptr);
#else
  mkdir(fid.c_str(), 0700);
#endif
  EXPECT_EQ(match->CreateFIDFile(list.c_str()), 0);
#if defined(_WIN32)
  RemoveDirectoryA(blocker.c_str());
  RemoveDirectoryA(fid.c_str());
#else
  rmdir(blocker.c_str());
  rmdir(fid.c_str());
#endif
  std::remove(hexPath.c_str());
  std::remove(list.c_str());
}

// What a faulty SDK reports is held to the library's bounds: the sample
// text fits TARVIK_SAMPLE_TEXT_BYTES and ends at an entry, the device list
// is read no further than 64 entries, qualities stay within 0..5.
TEST_F(Biometrics, AFaultySdksReportsStayWithinTheirBounds) {
  substitute.Set("sample_count", 255);
  std::vector<char> text(cMatchServer::kSampleTextBytes + 64, '#');
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(81, 0).data(), 8081, text.data()), 1);
  const std::string written(text.data());
  EXPECT_LT(written.size(), cMatchServer::kSampleTextBytes);
  EXPECT_EQ(text[cMatchServer::kSampleTextBytes + 1], '#') << "nothing written past the bound";
  EXPECT_EQ(written.compare(written.size() - 1, 1, "]"), 0) << "cut at an entry: " << written.substr(written.size() - 30);
  EXPECT_EQ(written.rfind(" ID:[8081]", 0), 0u);
  substitute.Set("sample_count", 0);

  substitute.Set("devices_reported", 100000);
  EXPECT_EQ(match->VerifyHamster(), 1);
  EXPECT_EQ(match->Devices().size(), 1u + cMatchServer::kMaxDevices);
  substitute.Set("devices_reported", 0);

  substitute.Set("quality_raw", 200);
  uint8_t t1[404], t2[404], f1 = 0, f2 = 0, q1 = 99, q2 = 99;
  ASSERT_EQ(match->GetTemplate2040ByHamster_2(t1, &f1, &q1, t2, &f2, &q2), 1);
  EXPECT_LE(q1, 5);
  EXPECT_LE(q2, 5);
}

#if !defined(_WIN32)
// On Linux only "/" separates folders: "\" and ":" belong to names.
TEST(TemplateFiles, OnLinuxOnlySlashSeparatesFolders) {
  EXPECT_EQ(files::Folder("/tmp/a:b/c\\d.hex"), "/tmp/a:b/");
  EXPECT_EQ(files::WithExtension("/tmp/x.y/list", ".FID"), "/tmp/x.y/list.FID");
  const auto name = files::ParseMinName("/tmp/a_1_2/user_42_3.min");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->userCode, 42);
  EXPECT_EQ(name->fingerId, 3);
}
#endif

}  // namespace
}  // namespace tarvik
