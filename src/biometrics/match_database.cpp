// The identification database: save, load, clear, remove, count; templates
// added from the host, from .min files and from hexadecimal template text;
// the template files; and the identification of a pushed template.
#include <cstring>
#include <string>

#include "biometrics/cMatchServer.h"
#include "biometrics/cNBioBSP.h"
#include "biometrics/sdk_records.h"
#include "biometrics/template_files.h"

namespace tarvik {

namespace {

// InsertQuorlaHexToISDB puts these in front of a bare 400-byte template, which gives the 4 + 400 =
// 404 bytes that AddTemplates announces for a sample.
constexpr uint8_t kFim01Header[4] = {0x00, 0x00, 0x00, 0x03};

bool Empty(const char* path) { return path == nullptr || path[0] == '\0'; }

}  // namespace

// The && chain stops at the first failure, so the SDK is called only once the hold is taken and
// the service is ready. Saving only reads the database, hence the shared hold; loading, clearing,
// adding and removing take a DatabaseChange.
int32_t cMatchServer::SaveHamsterFingKeyDataBase(const char* path) {
  if (Empty(path)) return 0;
  SharedDatabase hold(databaseLock_);
  return hold.Held() && Ready() && sdk_.SaveIndexSearchDBToFile(DatabaseHandle(), path) == sdk::kOk ? 1 : 0;
}

int32_t cMatchServer::LoadHamsterFingKeyDataBase(const char* path) {
  if (Empty(path)) return 0;
  DatabaseChange hold(databaseLock_);
  if (!hold.Held() || !Ready()) return 0;
  // The load is given the SDK instance, where save, clear, remove and count get the database
  // handle.
  return sdk_.LoadIndexSearchDBFromFile(Instance(), path) == sdk::kOk ? 1 : 0;
}

int32_t cMatchServer::ClearLoadedFingKeyDataBase() {
  DatabaseChange hold(databaseLock_);
  return hold.Held() && Ready() && sdk_.ClearIndexSearchDB(DatabaseHandle()) == sdk::kOk ? 1 : 0;
}

int32_t cMatchServer::RemoveUserFromIndexSearchDB(int32_t userCode) {
  DatabaseChange hold(databaseLock_);
  return hold.Held() && Ready() && sdk_.RemoveUserFromIndexSearchDB(DatabaseHandle(), static_cast<uint32_t>(userCode)) == sdk::kOk
             ? 1
             : 0;
}

int32_t cMatchServer::RemoveDataFromIndexSearchDB(int32_t userCode, int32_t fingerId, int32_t sampleNumber) {
  DatabaseChange hold(databaseLock_);
  const sdk::FpInfo sample{static_cast<uint32_t>(userCode), static_cast<uint8_t>(fingerId),
                           static_cast<uint8_t>(sampleNumber)};
  return hold.Held() && Ready() && sdk_.RemoveDataFromIndexSearchDB(DatabaseHandle(), &sample) == sdk::kOk ? 1 : 0;
}

int32_t cMatchServer::GetDataCountFromIndexSearchDB(uint32_t* count) {
  if (count == nullptr) return 0;
  SharedDatabase hold(databaseLock_);
  // The count goes to a local first, so the caller's variable keeps its value when a step fails.
  uint32_t n = 0;
  if (!hold.Held() || !Ready() || sdk_.GetDataCountFromIndexSearchDB(DatabaseHandle(), &n) != sdk::kOk) return 0;
  *count = n;
  return 1;
}

// Raw 404-byte templates as one finger's samples, into the database under
// the user code. The sample text, when asked for, lists what was stored.
int32_t cMatchServer::AddTemplates(const uint8_t* const* templates, size_t count, uint8_t fingerId, int32_t userCode,
                                   char* sampleText) {
  // No lock is taken here, so the caller must already hold its DatabaseChange. It must also pass a
  // count of 1 or 2, as samples has two places while the record announces count of them. The raw
  // bytes are first imported into an SDK template handle, and that handle is then added to the
  // database.
  if (!Ready()) return 0;
  sdk::SampleEntry samples[2] = {};
  for (size_t i = 0; i < count && i < 2; ++i) samples[i] = {static_cast<uint32_t>(kFim01Bytes), const_cast<uint8_t*>(templates[i])};
  sdk::FingerEntry finger{sizeof(sdk::FingerEntry), fingerId, samples};
  sdk::ExportData record{};
  record.length = sizeof record;
  record.formatType = sdk::kFormat404;
  record.fingerCount = 1;
  record.defaultFingerId = 0;
  record.samplesPerFinger = static_cast<uint8_t>(count);
  record.fingers = &finger;
  HeldFir fir(sdk_, Instance());
  // A template the SDK does not take is not added.
  if (sdk_.ImportDataToNBioBSP(Instance(), &record, sdk::kPurposeVerify, fir.Place()) != sdk::kOk || !fir.Held())
    return 0;
  sdk::SampleInfo info{};
  // The input record holds the address of fir's handle variable, not a copy, so fir must outlive
  // the call below. Its destructor releases the handle on each return.
  const sdk::InputRecord in = fir.Input();
  if (sdk_.AddFIRToIndexSearchDB(DatabaseHandle(), &in, static_cast<uint32_t>(userCode), &info) != sdk::kOk) return 0;
  if (sampleText != nullptr) {
    // This text has its own labels, unlike the registration's.
    WriteSampleText(sampleText, SampleText(info, " ID:", " FPID:", " Sample Number:"));
  }
  return 1;
}

// fim01 must point to 404 readable bytes, as no length comes with it. Nothing in the arguments
// names a finger, so 0, the unknown finger, is passed on.
int32_t cMatchServer::ExportTemplateToIndexSearchDB(const uint8_t* fim01, int32_t userCode, char* sampleText) {
  if (fim01 == nullptr || sampleText == nullptr) return 0;
  DatabaseChange hold(databaseLock_);
  if (!hold.Held()) return 0;
  const uint8_t* templates[1] = {fim01};
  return AddTemplates(templates, 1, 0, userCode, sampleText);
}

int32_t cMatchServer::Export2TemplateToIndexSearchDB(const uint8_t* fim01a, const uint8_t* fim01b, int32_t userCode,
                                                     char* sampleText) {
  if (fim01a == nullptr || fim01b == nullptr || sampleText == nullptr) return 0;
  DatabaseChange hold(databaseLock_);
  if (!hold.Held()) return 0;
  const uint8_t* templates[2] = {fim01a, fim01b};
  return AddTemplates(templates, 2, 0, userCode, sampleText);
}

int32_t cMatchServer::ImportMinFilesToIndexSearchDB(const char* path, char* sampleText) {
  if (Empty(path) || sampleText == nullptr) return 0;
  // User code and finger come from the file's name alone, so a file whose name does not parse is
  // refused before it is opened.
  const auto name = files::ParseMinName(path);
  if (!name) return 0;
  const auto bytes = files::ReadAll(path, kFim01Bytes);
  // ReadAll returns fewer bytes for a short file, while AddTemplates announces 404 whatever the
  // buffer holds.
  if (!bytes || bytes->size() < kFim01Bytes) return 0;
  DatabaseChange hold(databaseLock_);
  if (!hold.Held()) return 0;
  const uint8_t* templates[1] = {bytes->data()};
  return AddTemplates(templates, 1, name->fingerId, name->userCode, sampleText);
}

// The file holds 800 hexadecimal characters: a 400-byte template without its header. Reading and
// decoding finish before the hold is taken, so a slow disk does not block the database.
int32_t cMatchServer::InsertQuorlaHexToISDB(int32_t userCode, int32_t fingerId, const char* path) {
  if (Empty(path)) return 0;
  const auto text = files::ReadAll(path, 2 * kFim10Bytes);
  if (!text) return 0;
  const auto body = files::DecodeHex(*text, kFim10Bytes);
  if (!body) return 0;
  std::vector<uint8_t> fim01(kFim01Header, kFim01Header + 4);
  fim01.insert(fim01.end(), body->begin(), body->end());
  DatabaseChange hold(databaseLock_);
  if (!hold.Held()) return 0;
  const uint8_t* templates[1] = {fim01.data()};
  return AddTemplates(templates, 1, static_cast<uint8_t>(fingerId), userCode, nullptr);
}

int32_t cMatchServer::ConvertHexFileToMinFile(const char* path, int32_t userCode, int32_t fingerId) {
  if (Empty(path)) return 0;
  // Here the text includes the header, so 808 characters give 404 bytes. User 12 and finger 3
  // become user_12_3.min beside the source, a name that ImportMinFilesToIndexSearchDB can parse.
  const auto text = files::ReadAll(path, 2 * kFim01Bytes);
  if (!text) return 0;
  const auto fim01 = files::DecodeHex(*text, kFim01Bytes);
  if (!fim01) return 0;
  const std::string out = files::Folder(path) + files::MinFileName(userCode, static_cast<uint8_t>(fingerId));
  return files::WriteAll(out, *fim01) ? 1 : 0;
}

int32_t cMatchServer::CreateFIDFile(const char* path) {
  if (Empty(path)) return 0;
  // The first 8 bytes give the record count, which limits the second read: a count of 2 allows 8 +
  // 2 x 408 = 824 bytes. A file shorter than 8 bytes passes both reads and is turned down by
  // FidListing.
  const auto header = files::ReadAll(path, 8);
  if (!header) return 0;
  const auto list = files::ReadAll(path, files::FidListBytes(*header));
  if (!list) return 0;
  const auto listing = files::FidListing(*list);
  if (!listing) return 0;
  return files::WriteAll(files::WithExtension(path, ".FID"), *listing) ? 1 : 0;
}

Match cMatchServer::IdentifyWith(const uint8_t* fim01, uint32_t securityLevel, sdk::IndexSearchCallback callback,
                                 void* user) {
  Match m;
  if (fim01 == nullptr) return m;
  // The hold lasts for the whole search, so the callback runs under it.
  SharedDatabase hold(databaseLock_);
  if (!hold.Held() || !Ready()) return m;
  HeldFir fir(sdk_, Instance());
  if (!fir.Import(fim01, kFim01Bytes, sdk::kFormat404)) return m;
  const sdk::InputRecord in = fir.Input();
  sdk::FpInfo found{};
  const sdk::CallbackInfo progress{0, callback, user};
  const sdk::Result r = sdk_.IdentifyDataFromIndexSearchDB(DatabaseHandle(), &in, securityLevel, &found, &progress);
  // The SDK's code is passed on as a signed number: not found, 0x506, arrives as 1286 and
  // kNotCalled as -1. The fields below are filled only on success, so a caller must look at result
  // first.
  m.result = static_cast<int32_t>(r);
  if (r == sdk::kOk) {
    m.userCode = static_cast<int32_t>(found.userId);
    m.fingerId = found.fingerId;
    m.sampleNumber = found.sampleNumber;
  }
  return m;
}

}  // namespace tarvik
