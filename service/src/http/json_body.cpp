/*
 * Turns a request body into a JSON object that has passed a route's field table, and converts
 * between hexadecimal digits and raw bytes. ParseBody parses the text, hands each member that was
 * sent to Check with its Field, and last looks for required fields that were not sent. The first
 * mistake found is thrown as BadRequest, so a caller that gets an object back need only ask
 * whether an optional field is there.
 */
#include "json_body.h"

#include <cctype>

#include "api_error.h"

namespace tarvikd::http {

namespace {

const char* TypeName(Field::Type type) {
  switch (type) {
    case Field::Type::kInteger: return "an integer";
    case Field::Type::kString: return "a string";
    case Field::Type::kHex: return "a string of hexadecimal digits";
    case Field::Type::kBoolean: return "true or false";
  }
  return "";
}

// The empty string passes, so only a kHex field's min can refuse it. An odd count is refused
// because HexBytes takes the digits in pairs.
bool IsHex(const std::string& s) {
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return s.size() % 2 == 0;
}

void Check(const Field& f, const nlohmann::json& v) {
  const std::string name = std::string("'") + f.name + "'";
  const bool typed = (f.type == Field::Type::kInteger && v.is_number_integer()) ||
                     (f.type == Field::Type::kBoolean && v.is_boolean()) ||
                     (f.type == Field::Type::kString && v.is_string()) ||
                     (f.type == Field::Type::kHex && v.is_string() && IsHex(v.get<std::string>()));
  // JSON null matches none of the types, so it is refused even for an optional field.
  if (!typed) throw BadRequest(name + " must be " + TypeName(f.type));
  if (f.type == Field::Type::kInteger) {
    // The library keeps integers above INT64_MAX as unsigned, and reading them as int64_t would
    // turn 2^63 negative. Held at INT64_MAX instead, it still fails a smaller max.
    const int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > INT64_MAX ? INT64_MAX : v.get<int64_t>();
    if (n < f.min || n > f.max)
      throw BadRequest(name + " must be from " + std::to_string(f.min) + " to " + std::to_string(f.max));
  } else if (f.type != Field::Type::kBoolean) {
    const int64_t length = static_cast<int64_t>(v.get<std::string>().size()) / (f.type == Field::Type::kHex ? 2 : 1);
    if (length < f.min || length > f.max) {
      const std::string unit = f.type == Field::Type::kHex ? " bytes" : " characters";
      throw BadRequest(name + (f.min == f.max ? " must be " + std::to_string(f.min) + unit
                                              : " must be " + std::to_string(f.min) + " to " + std::to_string(f.max) +
                                                    unit));
    }
  }
}

}  // namespace

nlohmann::json ParseBody(const std::string& body, const std::vector<Field>& fields) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's text starts with a tag in brackets, "[json.exception.parse_error.101] "; the
    // client gets what follows it.
    const std::string what = e.what();
    const size_t colon = what.find("] ");
    throw BadRequest("bad JSON: " + (colon == std::string::npos ? what : what.substr(colon + 2)));
  }
  if (!doc.is_object()) throw BadRequest("the body must be a JSON object");
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const Field* known = nullptr;
    for (const Field& f : fields)
      if (it.key() == f.name) known = &f;
    if (!known) throw BadRequest("unknown field '" + it.key() + "'");
    Check(*known, it.value());
  }
  for (const Field& f : fields)
    if (f.required && !doc.contains(f.name)) throw BadRequest(std::string("missing field '") + f.name + "'");
  return doc;
}

std::string HexBytes(const std::string& hex) {
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string BytesHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, since a negative char would index before kDigits: 0xaf gives 10 and 15, "af".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace tarvikd::http
