#include "access.h"

#include <arpa/inet.h>

namespace tarvikd::http {

bool IsLoopbackAddress(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool IsLoopbackHost(const std::string& host) {
  if (!host.empty() && host[0] == '[') {
    const size_t close = host.find(']');
    return close != std::string::npos && IsLoopbackAddress(host.substr(1, close - 1));
  }
  return IsLoopbackAddress(host.substr(0, host.find(':')));
}

bool TokensEqual(const std::string& given, const std::string& expected) {
  const size_t n = expected.size();
  unsigned char diff = given.size() == n ? 0 : 1;
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
  return diff == 0 && n > 0;
}

std::string AccessRule::Refusal(Access access, const std::string& authorization, const std::string& host) const {
  if (access == Access::kRead && open_reads_ && IsLoopbackHost(host)) return "";
  if (token_.empty()) return "the service has no token configured, so it takes no changes";
  static const std::string kScheme = "Bearer ";
  if (authorization.empty()) return "a token is needed: send Authorization: Bearer TOKEN";
  if (authorization.compare(0, kScheme.size(), kScheme) != 0) return "the Authorization header is not a Bearer token";
  if (!TokensEqual(authorization.substr(kScheme.size()), token_)) return "wrong token";
  return "";
}

}  // namespace tarvikd::http
