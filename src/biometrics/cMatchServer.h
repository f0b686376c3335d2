// The biometric service: enrolment and template capture on the local
// scanner, template conversions, the identification database and its
// template files, and the identification of templates that readers push
// to the server, all through the one SDK binding and the one SDK instance
// it opened.
//
// The SDK is bound and the index-search engine started on the first call
// that needs them. Two locks keep the SDK's work apart:
// - the database lock: searches, counts and saves share it, so that the
//   readers' identifications run side by side; changes to the database
//   (add, remove, clear, load) take it alone and wait only for the
//   searches under way;
// - the scanner lock: device selection and everything that waits for a
//   finger, one at a time; it is never held together with a wait for the
//   database lock's exclusive side beyond the change an enrolment makes.
// Conversions touch no database and take neither. The SDK is assumed to
// take concurrent calls on one instance that do not change the database
// (searches, conversions); changes are never concurrent with anything.
//
// The service shares the SDK binding with whoever else holds it: a search
// still inside the SDK when the library goes keeps both alive, so the SDK
// is neither terminated nor unloaded under it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "biometrics/database_lock.h"
#include "biometrics/sdk_abi.h"
#include "protocol/record_sizes.h"

namespace tarvik {

class cNBioBSP;

// What an identification found.
struct Match {
  int32_t result = -2;  // 0 found, -2 no database or no SDK record, else the SDK's
  int32_t userCode = 0, fingerId = 0, sampleNumber = 0;
};

class cMatchServer {
 public:
  static constexpr size_t kFim01Bytes = kTemplateBytes;
  static constexpr size_t kFim10Bytes = kTemplate3040Bytes;
  // The sample text written for the host holds at most this many bytes,
  // its terminating zero included (TARVIK_SAMPLE_TEXT_BYTES).
  static constexpr size_t kSampleTextBytes = 4096;
  // At most this many scanners are read from the SDK's device list.
  static constexpr uint32_t kMaxDevices = 64;

  explicit cMatchServer(std::shared_ptr<cNBioBSP> sdk);
  ~cMatchServer();
  cMatchServer(const cMatchServer&) = delete;
  cMatchServer& operator=(const cMatchServer&) = delete;
  // How long a database change waits for the searches under way (for
  // tests that shorten the server's times).
  void SetChangeBound(std::chrono::milliseconds bound) { databaseLock_.SetChangeBound(bound); }

  // ---- enrolment on the local scanner -----------------------------------------
  int32_t VerifyHamster();
  int32_t SetSkinResource(const char* path);
  int32_t RegisterUserInHamsterFingkey(int32_t userCode, char* sampleText, uint8_t* template1, uint8_t* template2);
  int32_t RegisterUserInHamsterFingkey3040(int32_t userCode, char* sampleText, uint8_t* template1,
                                           uint8_t* template2);
  int32_t GetTemplate2040ByHamster(uint8_t* template1, uint8_t* template2);
  int32_t GetTemplate3040ByHamster(uint8_t* template1, uint8_t* template2);
  int32_t GetTemplate2040ByHamster_2(uint8_t* template1, uint8_t* finger1, uint8_t* quality1, uint8_t* template2,
                                     uint8_t* finger2, uint8_t* quality2);
  int32_t GetTemplate3040ByHamster_2(uint8_t* template1, uint8_t* finger1, uint8_t* quality1, uint8_t* template2,
                                     uint8_t* finger2, uint8_t* quality2);
  // The names of the scanners found by the last device selection.
  std::vector<std::string> Devices() const;

  // ---- conversions --------------------------------------------------------------
  int32_t Fim01_To_Fim10(const uint8_t* fim01, uint8_t* fim10);
  int32_t Fim10_To_Fim01(const uint8_t* fim10, uint8_t* fim01);
  int32_t Identify_1To1(const uint8_t* fim01);
  int32_t ConvertRawToFIM10(const char* path, int32_t width, int32_t height, uint8_t* fim10);
  int32_t ConvertRawToFIM01(const char* path, int32_t width, int32_t height, uint8_t* fim01);
  int32_t ConvertRawToWSQ(const char* path, int32_t width, int32_t height, uint8_t* out);
  int32_t ConvertRawBufferToFIM10(const uint8_t* image, int32_t width, int32_t height, uint8_t* fim10);

  // ---- the identification database and template files ------------------------
  int32_t SaveHamsterFingKeyDataBase(const char* path);
  int32_t LoadHamsterFingKeyDataBase(const char* path);
  int32_t ClearLoadedFingKeyDataBase();
  int32_t RemoveUserFromIndexSearchDB(int32_t userCode);
  int32_t RemoveDataFromIndexSearchDB(int32_t userCode, int32_t fingerId, int32_t sampleNumber);
  int32_t GetDataCountFromIndexSearchDB(uint32_t* count);
  int32_t ExportTemplateToIndexSearchDB(const uint8_t* fim01, int32_t userCode, char* sampleText);
  int32_t Export2TemplateToIndexSearchDB(const uint8_t* fim01a, const uint8_t* fim01b, int32_t userCode,
                                         char* sampleText);
  int32_t ImportMinFilesToIndexSearchDB(const char* path, char* sampleText);
  int32_t InsertQuorlaHexToISDB(int32_t userCode, int32_t fingerId, const char* path);
  int32_t ConvertHexFileToMinFile(const char* path, int32_t userCode, int32_t fingerId);
  int32_t CreateFIDFile(const char* path);

  // ---- identification of a pushed template (server mode) ---------------------
  // Identifies a 404-byte template against the database in use, at the
  // security level; `progress` is asked before each comparison and stops the
  // search when it returns false.
  template <typename Progress>
  Match Identify(const uint8_t* fim01, uint32_t securityLevel, Progress&& progress);

 private:
  enum class Form { k2040, k3040 };
  struct Enrolled;

  // Binds the SDK and starts the engine, once; false without them.
  bool Ready();
  sdk::Handle Instance() const;
  // The handle of the database in use: the engine's own, which a load
  // fills.
  sdk::Handle DatabaseHandle() const;
  bool SelectDevice();
  sdk::Result Enroll(Form form, Enrolled& out);
  // The scanner's turn: an enrolment under the scanner lock, then `use` of
  // it. 0 when the SDK or the scanner is missing or the enrolment failed
  // (the 3040 form gives the SDK's code instead).
  template <typename Use>
  int32_t WithEnrolment(Form form, Use&& use);
  // CaptureWithQuality's choice: the finger IDs from the exported
  // template, the better sample of each finger by the audit's qualities.
  int32_t CopyBestSamples(Form form, Enrolled& e, uint8_t* template1, uint8_t* finger1, uint8_t* quality1,
                          uint8_t* template2, uint8_t* finger2, uint8_t* quality2);
  int32_t Register(Form form, int32_t userCode, char* sampleText, uint8_t* template1, uint8_t* template2);
  int32_t Capture(Form form, uint8_t* template1, uint8_t* template2);
  int32_t CaptureWithQuality(Form form, uint8_t* template1, uint8_t* finger1, uint8_t* quality1, uint8_t* template2,
                             uint8_t* finger2, uint8_t* quality2);
  int32_t ConvertForm(const uint8_t* in, size_t inBytes, uint32_t inType, uint8_t* out, size_t outBytes,
                      uint32_t outType);
  int32_t ConvertImage(const uint8_t* image, uint32_t width, uint32_t height, uint8_t* out, Form form);
  int32_t ConvertRawFile(const char* path, int32_t width, int32_t height, uint8_t* out, Form form);
  // The samples an add stored, one entry each, with the labels of the
  // export's own format, cut at an entry so that it fits
  // kSampleTextBytes with its zero.
  static std::string SampleText(const sdk::SampleInfo& info, const char* id, const char* finger, const char* sample);
  static void WriteSampleText(char* out, const std::string& text);
  int32_t AddTemplates(const uint8_t* const* templates, size_t count, uint8_t fingerId, int32_t userCode,
                       char* sampleText);
  Match IdentifyWith(const uint8_t* fim01, uint32_t securityLevel, sdk::IndexSearchCallback callback, void* user);

  std::shared_ptr<cNBioBSP> keep_;
  cNBioBSP& sdk_;
  mutable DatabaseLock databaseLock_;
  std::mutex scannerLock_;  // device selection and the waits for a finger
  std::mutex engineLock_;   // the engine's start, once
  bool engineTried_ = false;
  std::atomic<sdk::Result> engineResult_{sdk::kNotCalled};
  uint16_t deviceCode_ = sdk::kDeviceAuto;      // under scannerLock_
  mutable std::mutex devicesLock_;
  std::vector<std::string> devices_;
};

template <typename Progress>
Match cMatchServer::Identify(const uint8_t* fim01, uint32_t securityLevel, Progress&& progress) {
  using P = std::remove_reference_t<Progress>;
  struct Call {
    static uint32_t TARVIK_SDK_CALL Back(sdk::CallbackParam*, void* user) {
      return (*static_cast<P*>(user))() ? sdk::kCallbackGoOn : sdk::kCallbackStop;
    }
  };
  return IdentifyWith(fim01, securityLevel, &Call::Back, &progress);
}

}  // namespace tarvik
