// A request's JSON body checked against the fields a route takes: bad JSON,
// an unknown field, a missing one, a wrong type or a value out of range are
// refused with 400 and the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvikd::http {

struct Field {
  enum class Type { kInteger, kString, kHex, kBoolean };
  const char* name;
  Type type;
  bool required;
  // kInteger: the value's range; kString and kHex: the length's (for kHex,
  // in bytes: two digits each).
  int64_t min = 0;
  int64_t max = INT64_MAX;
};

// The parsed object; throws ApiError(400).
nlohmann::json ParseBody(const std::string& body, const std::vector<Field>& fields);

// Bytes from hexadecimal digits already checked by ParseBody.
std::string HexBytes(const std::string& hex);
std::string BytesHex(const std::string& bytes);

}  // namespace tarvikd::http
