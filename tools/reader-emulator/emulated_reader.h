// One emulated fingerprint reader: its event memory, users and templates,
// cards, configuration, parameters, clock, display and relays, and the
// reply it gives to each request.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "request_payload.h"

namespace emulator {

struct Event {
  uint8_t type = 1;
  uint16_t user = 0;
  std::array<uint8_t, 4> info{};  // day, hour, minute, second
  uint8_t extra = 0;
};

struct User {
  uint8_t mode = 0;
  std::array<uint8_t, 4> attributes{};
  std::array<uint8_t, 10> identifier{};
  std::array<uint8_t, 16> block{};
  std::vector<uint8_t> template1, template2;  // 404 or 400 bytes, or none
};

class EmulatedReader {
 public:
  // A mobile reader answers the image request and the mobile event layout.
  EmulatedReader(uint8_t address, bool mobile, int events);

  // This reader also answers the requests that go to address 0 (the
  // smart-card and biometric-registration commands).
  void AnswerAddressZero(bool on) { answersZero_ = on; }
  // Requests of this code get the error reply, as from a reader that does
  // not know them.
  void TreatAsUnknown(uint8_t code) { unknown_.insert(code); }

  uint8_t Address() const { return address_; }

  // The reply frame to a request, or nothing (broadcasts are not answered).
  std::optional<std::string> Handle(uint8_t address, uint8_t code, const Payload& payload);

  size_t EventCount() const { return events_.size(); }
  // The event memory, oldest first, one "address,type,user,info1,info2,
  // info3,info4,extra" line each: what a download of it should hand out.
  std::string EventList() const;

 private:
  std::string Status(uint8_t code, uint8_t status = 0) const;
  std::string EventReply(uint8_t code, const Event* e) const;
  std::string PatternReply(uint16_t userCode) const;
  std::string UserDataReply(uint16_t userCode) const;
  std::string ImageReply() const;
  void AddUser(const Payload& p, bool model3040);

  // One handler a request code (emulated_requests.inc): the reply.
  using Handler = std::string (EmulatedReader::*)(uint8_t code, const Payload& p);
  friend struct HandlerTable;
  std::string OnEvent(uint8_t code, const Payload& p);
  std::string OnDeleteLastEvent(uint8_t code, const Payload& p);
  std::string OnDeleteAllEvents(uint8_t code, const Payload& p);
  std::string OnLogStatusOrImage(uint8_t code, const Payload& p);
  std::string OnNumerousEvents(uint8_t code, const Payload& p);
  std::string OnDeleteNumerousEvents(uint8_t code, const Payload& p);
  std::string OnLogMemoryEvent(uint8_t code, const Payload& p);
  std::string OnLastLogEvent(uint8_t code, const Payload& p);
  std::string OnDeleteMobileUser(uint8_t code, const Payload& p);
  std::string OnDeleteAllUsers(uint8_t code, const Payload& p);
  std::string OnRequestPattern(uint8_t code, const Payload& p);
  std::string OnRecordPattern(uint8_t code, const Payload& p);
  std::string OnSpecificData(uint8_t code, const Payload& p);
  std::string OnUserSuperior(uint8_t code, const Payload& p);
  std::string OnTemplateCapture(uint8_t code, const Payload& p);
  std::string OnDeleteCard(uint8_t code, const Payload& p);
  std::string OnAddCard(uint8_t code, const Payload& p);
  std::string OnAddUser(uint8_t code, const Payload& p);
  std::string OnDeleteUser(uint8_t code, const Payload& p);
  std::string OnReadUser(uint8_t code, const Payload& p);
  std::string OnChangeUser(uint8_t code, const Payload& p);
  std::string OnAddUser3040(uint8_t code, const Payload& p);
  std::string OnReaderStatus(uint8_t code, const Payload& p);
  std::string OnReaderParameters(uint8_t code, const Payload& p);
  std::string OnSetConfig(uint8_t code, const Payload& p);
  std::string OnReaderConfig(uint8_t code, const Payload& p);
  std::string OnLock(uint8_t code, const Payload& p);
  std::string OnUnlock(uint8_t code, const Payload& p);
  std::string OnSetClock(uint8_t code, const Payload& p);
  std::string OnMobileConfig(uint8_t code, const Payload& p);
  std::string OnFirmware(uint8_t code, const Payload& p);
  std::string OnSmartCardData(uint8_t code, const Payload& p);
  std::string OnSmartCardNumber(uint8_t code, const Payload& p);
  std::string OnDisplay(uint8_t code, const Payload& p);
  std::string OnSetParameter(uint8_t code, const Payload& p);
  std::string OnParameter(uint8_t code, const Payload& p);
  std::string OnAccepted(uint8_t code, const Payload& p);

  uint8_t address_;
  bool mobile_;
  bool answersZero_ = false;
  std::set<uint8_t> unknown_;
  std::deque<Event> events_;
  std::vector<Event> log_;
  std::map<uint16_t, User> users_;
  std::set<uint16_t> cards_;
  std::array<uint8_t, 26> config_{};
  std::array<uint16_t, 7> parameters_{};
  std::map<uint8_t, uint8_t> parameter_;
  std::array<uint8_t, 6> clock_{};
  std::string display_;
  bool locked_ = false;
  std::vector<uint8_t> image_;
};

}  // namespace emulator
