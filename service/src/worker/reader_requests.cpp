/*
 * Wraps the reader library's request and reply calls in session exchanges. Each function hands the
 * session a request made of a name, a lambda that sends and a lambda that accepts or rejects what
 * came back; the reply's values land in locals captured by reference. Where a reader answers with
 * a status byte, a delivered reply still counts as a failure unless that byte is 0.
 */
#include "reader_requests.h"

#include <algorithm>
#include <ctime>

#include "tarvik.h"

namespace tarvikd {

using cli::kOk;
using cli::Request;

namespace {

constexpr uint8_t kUnwritten = 0xEE;  // an address no reply carries

// The exchange's own failure wins; only after a good exchange does the reader's byte decide.
// Callers start that byte at 0xFF, so one never written cannot pass for success.
int Status(int rc, uint8_t status) { return rc != kOk ? rc : status == 0 ? kOk : cli::kReaderStatus; }

// Packs two decimal digits into one byte: 59 gives 5 * 16 + 9 = 89, which is 0x59. Holds for 0 to
// 99.
int Bcd(int v) { return v / 10 * 16 + v % 10; }

}  // namespace

int EventsHeld(cli::Session& s, int64_t& held) {
  uint8_t address = 0;
  uint32_t count = 0, capacity = 0;
  const int rc = s.Exchange("log-status", Request("RequestLogStatus", [&] { return RequestLogStatus(s.Address()); },
                                                  [&] { return GetLogStatus(&address, &count, &capacity) == 1; })
                                              .Read());
  // Set even when the exchange failed, so the caller must look at the code first.
  held = count;
  return rc;
}

int ReadPage(cli::Session& s, int asked, std::string& events) {
  uint8_t address = kUnwritten;
  uint8_t block[TARVIK_REPLY_BLOCK_BYTES] = {};
  int count = 0;
  Request request("RequestNumerousEvents", [&] { return RequestNumerousEvents(s.Address(), asked); }, [&] {
    // Reset on each call, so an address left by an earlier attempt cannot make this one look
    // answered.
    address = kUnwritten;
    count = GetRequestNumerousEvents(&address, block);
    // A count byte that does not say what the page holds, or more than was
    // asked: another request's reply.
    return address != kUnwritten && count == block[0] && count <= asked;
  });
  const int rc = s.Exchange("events", request.Read().OnTime());
  // The first byte is the count and the events follow it: 3 events are bytes 1 to 24. On failure
  // the caller's string is left as it was.
  if (rc == kOk) events.assign(reinterpret_cast<const char*>(block) + 1, static_cast<size_t>(8 * count));
  return rc;
}

int DeletePage(cli::Session& s, int count) {
  uint8_t status = 0xFF;
  const int rc = s.Exchange("delete events", Request("DeleteNumerousEvents",
                                                     [&] { return DeleteNumerousEvents(s.Address(), count); },
                                                     [&] { return GetDeleteNumerousEvents(nullptr, &status) == 1; }));
  return Status(rc, status);
}

int SetClock(cli::Session& s) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  uint8_t status = 0xFF;
  const int rc = s.Exchange(
      "set clock", Request("SetDateTime",
                           [&] {
                             // tm_mon counts from 0 and tm_year from 1900: December, held as 11,
                             // goes out as 12, and 2031, held as 131, as 31.
                             return SetDateTime(s.Address(), Bcd(t.tm_hour), Bcd(t.tm_min), Bcd(t.tm_sec),
                                                Bcd(t.tm_mday), Bcd(t.tm_mon + 1), Bcd(t.tm_year % 100));
                           },
                           [&] { return GetSetDateTime(nullptr, &status) == 1; }));
  return Status(rc, status);
}

int PutUser(cli::Session& s, int64_t user, const std::string& name, const std::string* template1,
            const std::string* template2) {
  uint8_t block[TARVIK_USER_BLOCK_BYTES];
  std::fill(block, block + sizeof block, ' ');
  std::copy_n(name.begin(), std::min(name.size(), sizeof block), block);
  const char identifier[] = "00000000000000000000";
  uint8_t first[TARVIK_TEMPLATE_BYTES] = {}, second[TARVIK_TEMPLATE_BYTES] = {};
  // Both templates or neither: with one missing, the flag goes out as 0 and both buffers stay
  // zeroed.
  const bool withTemplates = template1 != nullptr && template2 != nullptr;
  if (withTemplates) {
    std::copy_n(template1->begin(), std::min(template1->size(), sizeof first), first);
    std::copy_n(template2->begin(), std::min(template2->size(), sizeof second), second);
  }
  uint8_t status = 0xFF;
  const int rc = s.Exchange(
      "add user", Request("AddUser",
                          [&] {
                            return AddUser(s.Address(), withTemplates ? 1 : 0, static_cast<int32_t>(user), 0, 0, 0, 0,
                                           reinterpret_cast<const uint8_t*>(identifier), block, first, second);
                          },
                          [&] { return GetAddUser(nullptr, &status) == 1; }));
  return Status(rc, status);
}

int RemoveUser(cli::Session& s, int64_t user) {
  uint8_t status = 0xFF;
  const int rc = s.Exchange(
      "delete user", Request("DeleteUser", [&] { return DeleteUser(s.Address(), 0, static_cast<int32_t>(user)); },
                             [&] { return GetDeleteUser(nullptr, &status) == 1; }));
  return Status(rc, status);
}

}  // namespace tarvikd
