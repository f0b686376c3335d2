// Who may do what: changes need the token, reads need it only off loopback.
#pragma once

#include <string>
#include <utility>

namespace tarvikd::http {

enum class Access { kRead, kChange };

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackAddress(const std::string& address);
// The same for a Host header: a name or address with an optional port, an
// IPv6 address in brackets.
bool IsLoopbackHost(const std::string& host);

// Compares in time that depends on the lengths only, never on where the
// first differing byte is.
bool TokensEqual(const std::string& given, const std::string& expected);

class AccessRule {
 public:
  AccessRule(std::string token, bool reads_open) : token_(std::move(token)), open_reads_(reads_open) {}

  // Empty when allowed; otherwise why not (for a 401). `authorization` and
  // `host` are the request's headers: a read without the token must also
  // name a loopback host, so that a page whose name was made to point at
  // 127.0.0.1 (DNS rebinding) cannot read through the visitor's browser.
  std::string Refusal(Access access, const std::string& authorization, const std::string& host) const;

 private:
  std::string token_;
  bool open_reads_;
};

}  // namespace tarvikd::http
