/*
 * Turns values between null, integer, text and bytes, picks the SQLite or PostgreSQL backend from
 * the url's prefix, and rewrites placeholders for PostgreSQL, so that callers of Database can pass
 * and read values alike on either backend.
 */
#include "database.h"

#include <chrono>
#include <cstdlib>

#include "backends.h"

namespace tarvikd::db {

int64_t Value::Int() const {
  if (type_ == Type::kInt) return int_;
  if (type_ == Type::kNull) return 0;
  return std::strtoll(bytes_.c_str(), nullptr, 10);
}

std::string Value::Text() const {
  if (type_ == Type::kInt) return std::to_string(int_);
  return bytes_;
}

bool Value::operator==(const Value& o) const {
  if (type_ == Type::kNull || o.type_ == Type::kNull) return type_ == o.type_;
  // An integer against text compares as numbers, so 7 equals "7" and "07"; null equals only null.
  if (type_ == Type::kInt || o.type_ == Type::kInt) return Int() == o.Int();
  return bytes_ == o.bytes_;
}

Value Database::Scalar(const std::string& sql, const Params& params) {
  const std::vector<Row> rows = Query(sql, params);
  if (rows.empty() || rows[0].empty()) return Value();
  return rows[0][0];
}

std::unique_ptr<Database> Database::Open(const std::string& url) {
  for (const char* prefix : {"postgresql://", "postgres://"})
    if (url.rfind(prefix, 0) == 0) return OpenPostgresql(url);
  const std::string sqlite = "sqlite:";
  return OpenSqlite(url.rfind(sqlite, 0) == 0 ? url.substr(sqlite.size()) : url);
}

std::string NumberPlaceholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  char quote = 0;
  // A doubled quote ('') closes the quote and reopens it at once, so it needs no case of its own:
  // "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
  for (const char c : sql) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      out += '$' + std::to_string(++n);
      continue;
    }
    out += c;
  }
  return out;
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace tarvikd::db
