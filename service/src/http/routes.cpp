/*
 * Helpers shared by the route handlers: Reply writes a JSON body with its status, and CheckQuery
 * and QueryInt refuse a bad query string by throwing BadRequest.
 */
#include "routes.h"

#include <cerrno>
#include <cstdlib>

#include "api_error.h"
#include "rows.h"

namespace tarvikd::http {

void Reply(httplib::Response& response, const nlohmann::json& body, int status) {
  response.status = status;
  response.set_content(JsonText(body) + "\n", "application/json");
}

void CheckQuery(const httplib::Request& request, const std::vector<std::string>& known) {
  for (const auto& [name, value] : request.params) {
    bool ok = false;
    for (const std::string& k : known) ok = ok || k == name;
    if (!ok) throw BadRequest("unknown parameter '" + name + "'");
  }
}

int64_t QueryInt(const httplib::Request& request, const std::string& name, int64_t min, int64_t max,
                 int64_t fallback) {
  if (!request.has_param(name)) return fallback;
  const std::string text = request.get_param_value(name);
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // Empty text is tested by itself, as strtoll leaves *end at '\0' for it too. ERANGE catches a
  // number strtoll clamped, which would otherwise pass where max is INT64_MAX.
  if (text.empty() || *end != '\0' || errno == ERANGE || n < min || n > max)
    throw BadRequest("'" + name + "' must be an integer from " + std::to_string(min) + " to " + std::to_string(max));
  return n;
}

}  // namespace tarvikd::http
