// The exports that enrol a finger on the host's scanner, or convert two raw
// images, and then send the templates to a reader with the request a host
// would send itself (AddUser, AddUser3040, RecordPattern, RecordMobileUser).
// A failed enrolment or conversion sends nothing and returns 0.
#include <cstdint>

#include "biometrics/cMatchServer.h"
#include "interface/cControlador.h"
#include "interface/cInterface.h"
#include "protocol/command_catalogue.h"

namespace tarvik {

namespace {

constexpr int32_t kRecordWithPattern = 1;

// The one preamble: the enrolment fills the two templates (1 when it
// worked), then the request goes out with its arguments and the templates
// last; a failed enrolment sends nothing.
template <typename Enrol, typename... Args>
int32_t EnrolThenSend(cControlador& controller, uint8_t* first, uint8_t* second, Enrol&& enrol, Command command,
                      Args... args) {
  if (enrol(first, second) != 1) return 0;
  return controller.Request(command, Slots(args..., first, second));
}

// The same into templates of the library's own (room for either form).
template <typename Enrol, typename... Args>
int32_t EnrolThenSend(cControlador& controller, Enrol&& enrol, Command command, Args... args) {
  uint8_t first[cMatchServer::kFim01Bytes] = {}, second[cMatchServer::kFim01Bytes] = {};
  return EnrolThenSend(controller, first, second, enrol, command, args...);
}

// AddUser or AddUser3040 as a user record with its pattern.
template <typename Enrol>
int32_t EnrolThenAddUser(cControlador& controller, Enrol&& enrol, Command command, int32_t address, int32_t userCode,
                         int32_t a1, int32_t a2, int32_t a3, int32_t a4, const uint8_t* identifier20,
                         const uint8_t* userBlock16) {
  if (identifier20 == nullptr || userBlock16 == nullptr) return 0;
  return EnrolThenSend(controller, enrol, command, address, kRecordWithPattern, userCode, a1, a2, a3, a4,
                       identifier20, userBlock16);
}

}  // namespace

int32_t cInterface::HamsterAddUser(int32_t address, int32_t userCode, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                                   const uint8_t* identifier20, const uint8_t* userBlock16, char* sampleText) {
  auto enrol = [&](uint8_t* t1, uint8_t* t2) {
    return match_->RegisterUserInHamsterFingkey(userCode, sampleText, t1, t2);
  };
  return EnrolThenAddUser(*controller_, enrol, Command::AddUser, address, userCode, a1, a2, a3, a4, identifier20,
                          userBlock16);
}

int32_t cInterface::HamsterAddUser3040(int32_t address, int32_t userCode, int32_t a1, int32_t a2, int32_t a3,
                                       int32_t a4, const uint8_t* identifier20, const uint8_t* userBlock16,
                                       char* sampleText) {
  auto enrol = [&](uint8_t* t1, uint8_t* t2) {
    return match_->RegisterUserInHamsterFingkey3040(userCode, sampleText, t1, t2);
  };
  return EnrolThenAddUser(*controller_, enrol, Command::AddUser3040, address, userCode, a1, a2, a3, a4, identifier20,
                          userBlock16);
}

int32_t cInterface::HamsterRecordPattern(int32_t address, int32_t userCode, char* sampleText) {
  auto enrol = [&](uint8_t* t1, uint8_t* t2) {
    return match_->RegisterUserInHamsterFingkey(userCode, sampleText, t1, t2);
  };
  return EnrolThenSend(*controller_, enrol, Command::RecordPattern, address, userCode);
}

int32_t cInterface::HamsterAddUser_2(int32_t address, int32_t userCode, int32_t a1, int32_t a2, int32_t a3,
                                     int32_t a4, const uint8_t* identifier20, const uint8_t* userBlock16) {
  auto enrol = [&](uint8_t* t1, uint8_t* t2) { return match_->GetTemplate2040ByHamster(t1, t2); };
  return EnrolThenAddUser(*controller_, enrol, Command::AddUser, address, userCode, a1, a2, a3, a4, identifier20,
                          userBlock16);
}

int32_t cInterface::HamsterAddUser3040_2(int32_t address, int32_t userCode, int32_t a1, int32_t a2, int32_t a3,
                                         int32_t a4, const uint8_t* identifier20, const uint8_t* userBlock16) {
  auto enrol = [&](uint8_t* t1, uint8_t* t2) { return match_->GetTemplate3040ByHamster(t1, t2); };
  return EnrolThenAddUser(*controller_, enrol, Command::AddUser3040, address, userCode, a1, a2, a3, a4, identifier20,
                          userBlock16);
}

int32_t cInterface::HamsterRecordPattern_2(int32_t address, int32_t userCode) {
  auto enrol = [&](uint8_t* t1, uint8_t* t2) { return match_->GetTemplate2040ByHamster(t1, t2); };
  return EnrolThenSend(*controller_, enrol, Command::RecordPattern, address, userCode);
}

// The templates are the caller's too.
int32_t cInterface::HamsterRecordMobileUser(int32_t address, int32_t userCode, int32_t secondByte,
                                            const uint8_t* block6, uint8_t* template400a, uint8_t* template400b) {
  if (block6 == nullptr) return 0;
  auto enrol = [&](uint8_t* t1, uint8_t* t2) { return match_->GetTemplate3040ByHamster(t1, t2); };
  return EnrolThenSend(*controller_, template400a, template400b, enrol, Command::RecordMobileUser, address, userCode,
                       secondByte, block6);
}

int32_t cInterface::RecordMobileUserFrom2RawImage(int32_t address, int32_t userCode, int32_t secondByte,
                                                  const uint8_t* block6, const char* path1, int32_t width1,
                                                  int32_t height1, const char* path2, int32_t width2,
                                                  int32_t height2) {
  if (block6 == nullptr) return 0;
  // Templates of zeros would erase the user's fingerprints on the reader:
  // both images must convert, or nothing is sent.
  uint8_t first[cMatchServer::kFim10Bytes] = {}, second[cMatchServer::kFim10Bytes] = {};
  if (match_->ConvertRawToFIM10(path1, width1, height1, first) != 1 ||
      match_->ConvertRawToFIM10(path2, width2, height2, second) != 1)
    return 0;
  return controller_->Request(Command::RecordMobileUser, Slots(address, userCode, secondByte, block6, first, second));
}

}  // namespace tarvik
