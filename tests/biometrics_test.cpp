// The biometric service against the substitute SDK: device selection,
// registration and capture in both forms, the sample texts, the
// identification database and its files, conversions, and what fails
// cleanly (nothing left held in the SDK afterwards).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "biometrics/cMatchServer.h"
#include "biometrics/cNBioBSP.h"
#include "biometrics/template_files.h"
#include "support/biometrics_fixture.h"
#include "support/substitute_sdk.h"

namespace tarvik {
namespace {

using namespace test;

// The substitute's settings persist from one step to the next, so each step builds on the devices
// set before it. VerifyHamster answers 1 when a scanner could be opened and 0 when there is none,
// and the list it leaves behind is what Devices returns, with "Auto_Detect" ahead of the scanners
// found.
TEST_F(Biometrics, DeviceSelection) {
  EXPECT_EQ(match->VerifyHamster(), 1);
  EXPECT_EQ(match->Devices(), (std::vector<std::string>{"Auto_Detect", "FDP02 (ID:00)"}));
  // The search text ends in a newline so that device ID 1 must be the whole last field; without it
  // an ID that merely begins with 1 would match too.
  EXPECT_NE(substitute.Log().find("OpenDevice " + std::to_string(sdk->Instance()) + " 1\n"), std::string::npos);
  // IDs in the list are numbered per device name: the second FDP02 becomes "ID:01", while the
  // first device of each other name stays at "ID:00".
  substitute.Set("devices", 4);
  EXPECT_EQ(match->VerifyHamster(), 1);
  EXPECT_EQ(match->Devices(), (std::vector<std::string>{"Auto_Detect", "FDP02 (ID:00)", "FDU01 (ID:00)",
                                                        "Device80 (ID:00)", "FDP02 (ID:01)"}))
      << "the first of several is opened; a name outside the table keeps its ID";
  substitute.Set("first_device", 2);
  EXPECT_EQ(match->VerifyHamster(), 1);
  EXPECT_NE(substitute.Log().find(" 50\n"), std::string::npos) << "opened by its own device ID";
  substitute.Set("devices", 0);
  EXPECT_EQ(match->VerifyHamster(), 0) << "no scanner";
}

// Each successful enrolment stores two samples, so the count goes from 0 to 2 to 4. The failures
// that follow, in the enrolment itself or in the add after it, must leave it at 4.
TEST_F(Biometrics, RegistrationAddsToTheDatabaseWithItsSampleText) {
  char text[512] = {};
  Bytes t1(404), t2(404);
  substitute.Set("finger", 7);
  ASSERT_EQ(match->RegisterUserInHamsterFingkey(7, text, t1.data(), t2.data()), 1);
  EXPECT_STREQ(text, "ID:[7]FPID:[1]SampleNumber:[0]ID:[7]FPID:[1]SampleNumber:[1]");
  // The 404-byte form is a 4-byte header, 0 0 0 3, followed by the 400 bytes that make up the
  // shorter form.
  EXPECT_EQ(Bytes(t1.begin(), t1.begin() + 4), (Bytes{0, 0, 0, 3})) << "the 404-byte form";
  EXPECT_NE(t1, t2) << "two presses";
  EXPECT_EQ(Count(), 2u);
  EXPECT_NE(substitute.Log().find("CloseDevice"), std::string::npos) << "the device is closed after enrolment";

  Bytes f1(400), f2(400);
  ASSERT_EQ(match->RegisterUserInHamsterFingkey3040(8, text, f1.data(), f2.data()), 1);
  EXPECT_EQ(Bytes(f1.begin(), f1.end()).size(), 400u);
  EXPECT_EQ(Count(), 4u);

  // Failed enrolments: 0 for the 2040 form, the SDK's code for 3040.
  substitute.Set("enroll_result", 0x201);
  EXPECT_EQ(match->RegisterUserInHamsterFingkey(9, text, t1.data(), t2.data()), 0);
  EXPECT_EQ(match->RegisterUserInHamsterFingkey3040(9, text, f1.data(), f2.data()), 0x201);
  EXPECT_EQ(match->GetTemplate3040ByHamster(f1.data(), f2.data()), 0x201);
  // The 3040 calls hand the SDK's error code to the caller, as with 0x201 above. Their own success
  // value is 1, so an SDK error numbered 1 has to come back as 0 or the host would take it for a
  // success.
  substitute.Set("enroll_result", 1);
  EXPECT_EQ(match->GetTemplate3040ByHamster(f1.data(), f2.data()), 0) << "never 1 for a failure";
  // Enrolment has to work again here, otherwise the call would fail before it ever reached the add
  // that this step makes fail.
  substitute.Set("enroll_result", 0);
  substitute.Set("add_fails", 1);
  EXPECT_EQ(match->RegisterUserInHamsterFingkey(9, text, t1.data(), t2.data()), 0);
  EXPECT_EQ(Count(), 4u);
}

// Presses can come from raw images: the capture is the image's template.
TEST_F(Biometrics, PressesFromRawImages) {
  // Two different fingers are used so that templates returned in the wrong order would show: the
  // first queued image must end up in t1 and the second in t2.
  const Bytes first = substitute.FingerImage(40, 0, kWidth, kHeight), second = substitute.FingerImage(41, 0, kWidth, kHeight);
  substitute.QueuePress(first, kWidth, kHeight);
  substitute.QueuePress(second, kWidth, kHeight);
  Bytes t1(400), t2(400), e1(400), e2(400);
  ASSERT_EQ(match->GetTemplate3040ByHamster(t1.data(), t2.data()), 1);
  ASSERT_EQ(match->ConvertRawBufferToFIM10(first.data(), kWidth, kHeight, e1.data()), 1);
  ASSERT_EQ(match->ConvertRawBufferToFIM10(second.data(), kWidth, kHeight, e2.data()), 1);
  EXPECT_EQ(t1, e1);
  EXPECT_EQ(t2, e2);
}

// An unchanged count alone would not prove much, since adding a temporary user and removing it
// again also ends at 0. The log is therefore searched for RemoveUser as well.
TEST_F(Biometrics, CapturesLeaveTheDatabaseAlone) {
  ASSERT_EQ(Count(), 0u);
  Bytes t1(404), t2(404);
  EXPECT_EQ(match->GetTemplate2040ByHamster(t1.data(), t2.data()), 1);
  uint8_t finger1 = 0, quality1 = 0, finger2 = 0, quality2 = 0;
  // With two fingers enrolled, each output gets its own finger number, 1 and 2. The quality is not
  // reported separately: the scores 40 and 100 both come back as 5.
  substitute.Set("enroll_fingers", 2);
  substitute.Set("quality1", 40);
  substitute.Set("quality2", 100);
  Bytes q1(404), q2(404);
  ASSERT_EQ(match->GetTemplate2040ByHamster_2(q1.data(), &finger1, &quality1, q2.data(), &finger2, &quality2), 1);
  EXPECT_EQ(finger1, 1);
  EXPECT_EQ(finger2, 2);
  EXPECT_EQ(quality1, 5) << "the second sample scored higher";
  EXPECT_EQ(quality2, 5);
  EXPECT_EQ(Count(), 0u) << "no user 0 added or removed";
  EXPECT_EQ(substitute.Log().find("RemoveUser"), std::string::npos);

  substitute.Set("export_empty", 1);
  EXPECT_EQ(match->GetTemplate2040ByHamster(t1.data(), t2.data()), 0) << "an export of length 0 gives no templates";
}

TEST_F(Biometrics, DatabaseFilesAndTemplates) {
  const Bytes a = Fim01Of(3, 0), b = Fim01Of(3, 1);
  char text[512] = {};
  ASSERT_EQ(match->Export2TemplateToIndexSearchDB(a.data(), b.data(), 7, text), 1);
  // This text differs from the one registration writes: each entry starts with a space, the fields
  // are separated by spaces, and "Sample Number" is two words. Here the finger number is 0, where
  // registration gives 1. Both forms are compared exactly because the host receives them as they
  // stand.
  EXPECT_STREQ(text, " ID:[7] FPID:[0] Sample Number:[0] ID:[7] FPID:[0] Sample Number:[1]");
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(4, 0).data(), 8, text), 1);
  EXPECT_EQ(Count(), 3u);

  const std::string db = TempPath("tarvik-test.db");
  ASSERT_EQ(match->SaveHamsterFingKeyDataBase(db.c_str()), 1);
  // Emptying the database first proves that the three records counted after the load came from the
  // file.
  EXPECT_EQ(match->ClearLoadedFingKeyDataBase(), 1);
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(match->LoadHamsterFingKeyDataBase(""), 0);
  ASSERT_EQ(match->LoadHamsterFingKeyDataBase(db.c_str()), 1);
  EXPECT_EQ(Count(), 3u);
  Bytes damaged = ReadFile(db);
  // A single flipped bit must be enough for the load to be refused.
  damaged[20] ^= 1;
  WriteFile(db, damaged);
  EXPECT_EQ(match->LoadHamsterFingKeyDataBase(db.c_str()), 0) << "the checksum";
  // The removals also show that the refused load left the records in use alone. Of the three,
  // sample 1 of user 7 goes first, a second try finds nothing, and removing user 7 takes the other
  // sample, which leaves only user 8.
  EXPECT_EQ(match->RemoveDataFromIndexSearchDB(7, 0, 1), 1);
  EXPECT_EQ(match->RemoveDataFromIndexSearchDB(7, 0, 1), 0);
  EXPECT_EQ(match->RemoveUserFromIndexSearchDB(7), 1);
  EXPECT_EQ(Count(), 1u);
  std::remove(db.c_str());

  // A hexadecimal template text becomes user_42_3.min beside it, which
  // imports as user 42, finger 3.
  std::string hex;
  // Each byte becomes two upper-case digits, high half first, so 0x3F gives "3F" and the 404 bytes
  // give 808 digits.
  for (uint8_t v : a) {
    const char digits[] = "0123456789ABCDEF";
    hex += digits[v >> 4];
    hex += digits[v & 15];
  }
  const std::string hexPath = TempPath("tarvik-template.txt");
  WriteFile(hexPath, Bytes(hex.begin(), hex.end()));
  ASSERT_EQ(match->ConvertHexFileToMinFile(hexPath.c_str(), 42, 3), 1);
  const std::string minPath = TempPath("user_42_3.min");
  EXPECT_EQ(ReadFile(minPath), a);
  ASSERT_EQ(match->ImportMinFilesToIndexSearchDB(minPath.c_str(), text), 1);
  EXPECT_STREQ(text, " ID:[42] FPID:[3] Sample Number:[0]");
  // Dropping 8 digits removes the 4-byte header and leaves 800 digits, the 400-byte form that
  // InsertQuorlaHexToISDB accepts.
  WriteFile(hexPath, Bytes(hex.begin() + 8, hex.end()));
  EXPECT_EQ(match->InsertQuorlaHexToISDB(43, 2, hexPath.c_str()), 1);
  WriteFile(hexPath, Bytes(hex.begin(), hex.begin() + 700));
  EXPECT_EQ(match->ConvertHexFileToMinFile(hexPath.c_str(), 42, 3), 0) << "fewer than 808 digits";
  EXPECT_EQ(match->InsertQuorlaHexToISDB(43, 2, hexPath.c_str()), 0) << "fewer than 800 digits";
  WriteFile(minPath, Bytes(100, 1));
  EXPECT_EQ(match->ImportMinFilesToIndexSearchDB(minPath.c_str(), text), 0) << "a short .min file";
  const std::string badName = TempPath("template.min");
  WriteFile(badName, a);
  EXPECT_EQ(match->ImportMinFilesToIndexSearchDB(badName.c_str(), text), 0) << "a name that does not parse";
  // 2^64 + 1 would wrap round to user 1.
  const std::string hugeName = TempPath("user_18446744073709551617_3.min");
  WriteFile(hugeName, a);
  EXPECT_EQ(match->ImportMinFilesToIndexSearchDB(hugeName.c_str(), text), 0) << "a user code beyond 32 bits";
  for (const std::string& p : {hexPath, minPath, badName, hugeName}) std::remove(p.c_str());
  // Only what a format needs is read, and only from a regular file: a
  // folder, or a device that never ends, is refused without a hang.
#if !defined(_WIN32)
  EXPECT_EQ(match->ConvertHexFileToMinFile("/dev/zero", 42, 3), 0) << "no hexadecimal digits, and no end";
  EXPECT_EQ(match->CreateFIDFile("/dev/zero"), 0);
#endif
  EXPECT_EQ(match->ConvertHexFileToMinFile(TempPath("").c_str(), 42, 3), 0) << "a folder";

  substitute.Set("import_fails", 1);
  EXPECT_EQ(match->ExportTemplateToIndexSearchDB(a.data(), 9, text), 0) << "a failed import adds nothing";
  // One record was left after the removals, and the imports for users 42 and 43 added one each, so
  // 3 means that none of the refused files and texts got in.
  EXPECT_EQ(Count(), 3u);
}

// The list file has an 8-byte header with the record count at offset 4, then records of 408 bytes.
// A record starts with the user code in four bytes, low byte first, then the finger and the
// sample. Each record becomes one line with tabs between the fields and CR LF at the end.
TEST_F(Biometrics, FidListing) {
  Bytes list(8 + 2 * 408, 0);
  list[4] = 2;
  list[8] = 0x2A;          // user 42
  list[8 + 4] = 3;         // finger 3
  list[8 + 5] = 1;         // sample 1
  // 0x03E8 is 1000, stored low byte first. The finger byte 0xFF is read as signed and is listed as
  // -1.
  list[8 + 408] = 0xE8, list[8 + 409] = 0x03;  // user 1000
  list[8 + 408 + 4] = 0xFF;                    // finger -1
  const std::string path = TempPath("tarvik-list.bin"), fid = TempPath("tarvik-list.FID");
  WriteFile(path, list);
  ASSERT_EQ(match->CreateFIDFile(path.c_str()), 1);
  const Bytes text = ReadFile(fid);
  EXPECT_EQ(std::string(text.begin(), text.end()), "42\t3\t1\r\n1000\t-1\t0\r\n");
  // Three records would need 8 + 3 * 408 = 1232 bytes, but the file has only 824.
  list[4] = 3;  // announces one record more than it holds
  WriteFile(path, list);
  EXPECT_EQ(match->CreateFIDFile(path.c_str()), 0);
  // A header alone with count 0 is valid. The listing from the first call is still on disk, so a
  // size of 0 also shows that the old text was replaced.
  WriteFile(path, Bytes{0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(match->CreateFIDFile(path.c_str()), 1);
  EXPECT_EQ(ReadFile(fid).size(), 0u) << "no records, an empty listing";
  std::remove(path.c_str());
  std::remove(fid.c_str());
}

TEST_F(Biometrics, Conversions) {
  const Bytes a = Fim01Of(5, 0);
  // The 0xEE filling makes a byte that the conversion fails to write stand out in the comparison.
  Bytes fim10(400, 0xEE), back(404, 0xEE);
  ASSERT_EQ(match->Fim01_To_Fim10(a.data(), fim10.data()), 1);
  EXPECT_EQ(fim10, Bytes(a.begin() + 4, a.end()));
  // The 400-byte form carries no header, so the conversion back has to supply the same four bytes
  // that the first conversion dropped.
  ASSERT_EQ(match->Fim10_To_Fim01(fim10.data(), back.data()), 1);
  EXPECT_EQ(back, a) << "byte-exact both ways";

  const std::string raw = TempPath("tarvik-finger.raw");
  WriteFile(raw, substitute.FingerImage(5, 0, kWidth, kHeight));
  Bytes fromFile(404, 0);
  EXPECT_EQ(match->ConvertRawToFIM01(raw.c_str(), kWidth, kHeight, fromFile.data()), 1);
  EXPECT_EQ(fromFile, a);
  Bytes untouched(400, 0xEE);
  EXPECT_EQ(match->ConvertRawToFIM10(raw.c_str(), kWidth, kHeight + 1, untouched.data()), 0) << "larger than the file";
  EXPECT_EQ(match->ConvertRawToFIM10(raw.c_str(), 0, kHeight, untouched.data()), 0);
  // Multiplied together, -1 and -1 give 1, which would pass a check of the product alone, so each
  // side must be checked by itself.
  EXPECT_EQ(match->ConvertRawToFIM10(raw.c_str(), -1, -1, untouched.data()), 0);
  // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits and would then seem to fit in the file.
  EXPECT_EQ(match->ConvertRawToFIM10(raw.c_str(), 0x10000, 0x10000, untouched.data()), 0) << "overflows";
  EXPECT_EQ(match->ConvertRawToFIM10("/no/such/file.raw", kWidth, kHeight, untouched.data()), 0);
  EXPECT_EQ(untouched, Bytes(400, 0xEE));
  EXPECT_EQ(match->ConvertRawToWSQ(raw.c_str(), kWidth, kHeight, untouched.data()), 0);
  std::remove(raw.c_str());

  // Identify_1To1 compares the given template with a fresh press, so the substitute's finger
  // setting decides the outcome.
  substitute.Set("finger", 5);
  EXPECT_EQ(match->Identify_1To1(a.data()), 1) << "the same finger on the scanner";
  substitute.Set("finger", 6);
  EXPECT_EQ(match->Identify_1To1(a.data()), 0) << "another finger";
}

// The stored templates are sample 0 of fingers 11 and 12, and the search uses sample 3 of finger
// 12, so a match has to recognise the finger and not merely equal bytes.
TEST_F(Biometrics, IdentificationAgainstTheDatabaseInUse) {
  char text[256];
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(11, 0).data(), 1011, text), 1);
  ASSERT_EQ(match->ExportTemplateToIndexSearchDB(Fim01Of(12, 0).data(), 1012, text), 1);
  int asked = 0;
  // The callback's answer decides whether the search goes on: true continues and false ends it
  // with 0x508. This one counts its calls and always lets the search continue.
  Match m = match->Identify(Fim01Of(12, 3).data(), 5, [&] { return ++asked > 0; });
  EXPECT_EQ(m.result, 0) << "filled by adds alone, no load";
  EXPECT_EQ(m.userCode, 1012);
  EXPECT_GT(asked, 0) << "the progress callback was asked";
  EXPECT_EQ(match->Identify(Fim01Of(13, 0).data(), 5, [] { return true; }).result, 0x506) << "an unknown finger";
  EXPECT_EQ(match->Identify(Fim01Of(12, 3).data(), 5, [] { return false; }).result, 0x508) << "stopped";
}

// Each call has one null among its arguments, not always the first, so every pointer has to be
// checked before any work begins.
TEST_F(Biometrics, NullArgumentsFailCleanly) {
  char text[64];
  uint8_t t[404], f = 0, q = 0;
  EXPECT_EQ(match->RegisterUserInHamsterFingkey(1, nullptr, t, t), 0);
  EXPECT_EQ(match->GetTemplate2040ByHamster(nullptr, t), 0);
  EXPECT_EQ(match->GetTemplate3040ByHamster_2(t, &f, &q, t, nullptr, &q), 0);
  EXPECT_EQ(match->ExportTemplateToIndexSearchDB(nullptr, 1, text), 0);
  EXPECT_EQ(match->ImportMinFilesToIndexSearchDB(nullptr, text), 0);
  EXPECT_EQ(match->SaveHamsterFingKeyDataBase(nullptr), 0);
  EXPECT_EQ(match->GetDataCountFromIndexSearchDB(nullptr), 0);
  EXPECT_EQ(match->Fim01_To_Fim10(nullptr, t), 0);
  EXPECT_EQ(match->ConvertRawBufferToFIM10(nullptr, 10, 10, t), 0);
  EXPECT_EQ(match->CreateFIDFile(nullptr), 0);
  EXPECT_EQ(match->Identify_1To1(nullptr), 0);
}

}  // namespace
}  // namespace tarvik
