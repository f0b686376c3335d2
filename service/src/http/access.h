// Who may do what: changes need the token, reads need it only off loopback.
#pragma once

#include <string>
#include <utility>

namespace tarvikd::http {

enum class Access { kRead, kChange };

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackAddress(const std::string& address);

// Compares in time that depends on the lengths only, never on where the
// first differing byte is.
bool TokensEqual(const std::string& given, const std::string& expected);

class AccessRule {
 public:
  AccessRule(std::string token, bool reads_open) : token_(std::move(token)), open_reads_(reads_open) {}

  // Empty when allowed; otherwise why not (for a 401). `authorization` is the
  // request's Authorization header.
  std::string Refusal(Access access, const std::string& authorization) const;

 private:
  std::string token_;
  bool open_reads_;
};

}  // namespace tarvikd::http
