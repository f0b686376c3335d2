// One small interface over SQLite and PostgreSQL: open by url, statements
// with bound parameters only, typed values, transactions.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvikd::db {

// A column or parameter value: null, a 64-bit integer, text or bytes.
class Value {
 public:
  enum class Type { kNull, kInt, kText, kBlob };

  Value() = default;
  Value(int64_t v) : type_(Type::kInt), int_(v) {}  // NOLINT: values are written as literals
  Value(int v) : Value(static_cast<int64_t>(v)) {}  // NOLINT
  Value(uint32_t v) : Value(static_cast<int64_t>(v)) {}  // NOLINT
  Value(std::string v) : type_(Type::kText), bytes_(std::move(v)) {}  // NOLINT
  Value(const char* v) : Value(std::string(v)) {}  // NOLINT
  static Value Blob(std::string bytes) {
    Value v(std::move(bytes));
    v.type_ = Type::kBlob;
    return v;
  }
  static Value Blob(const uint8_t* bytes, size_t n) {
    return Blob(std::string(reinterpret_cast<const char*>(bytes), n));
  }

  Type type() const { return type_; }
  bool IsNull() const { return type_ == Type::kNull; }
  // The integer (0 for null; text is parsed, as PostgreSQL hands numbers out as text).
  int64_t Int() const;
  // The text or bytes ("" for null; an integer in decimal).
  std::string Text() const;
  const std::string& Bytes() const { return bytes_; }

  bool operator==(const Value& o) const;

 private:
  Type type_ = Type::kNull;
  int64_t int_ = 0;
  std::string bytes_;
};

using Row = std::vector<Value>;
using Params = std::vector<Value>;

// A failed statement or connection. `unavailable` when the database itself
// cannot be reached or written (connection lost, disk full, locked too long):
// the caller pauses and reopens; otherwise the statement was wrong.
class Error : public std::runtime_error {
 public:
  Error(const std::string& what, bool unavailable) : std::runtime_error(what), unavailable_(unavailable) {}
  bool unavailable() const { return unavailable_; }
  // A UNIQUE or PRIMARY KEY constraint refused the row.
  bool conflict = false;

 private:
  bool unavailable_;
};

class Database {
 public:
  enum class Kind { kSqlite, kPostgresql };

  virtual ~Database() = default;

  // "sqlite:/path/file.db" (or a plain path) or "postgresql://..." / "postgres://..."
  // (a libpq connection string). Throws Error.
  static std::unique_ptr<Database> Open(const std::string& url);

  virtual Kind kind() const = 0;

  // `sql` with `?` placeholders, one per parameter (PostgreSQL's $n are
  // written from them). Exec returns the rows changed; Query the result rows.
  // Both throw Error.
  virtual int64_t Exec(const std::string& sql, const Params& params = {}) = 0;
  virtual std::vector<Row> Query(const std::string& sql, const Params& params = {}) = 0;
  // Several statements without parameters (schema migrations).
  virtual void ExecScript(const std::string& sql) = 0;

  // Transactions do not nest. Begin takes the write lock at once on SQLite
  // (BEGIN IMMEDIATE), so that a reader and a writer never deadlock.
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;

  // The first column of the first row, or null when there is none.
  Value Scalar(const std::string& sql, const Params& params = {});
};

// Begin on construction, Rollback on destruction unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db) { db_.Begin(); }
  ~Transaction() {
    if (!done_) {
      try {
        db_.Rollback();
      } catch (const Error&) {
      }
    }
  }
  void Commit() {
    db_.Commit();
    done_ = true;
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

 private:
  Database& db_;
  bool done_ = false;
};

// Rewrites `?` placeholders outside quotes as $1, $2, ...
std::string NumberPlaceholders(const std::string& sql);

// Milliseconds since the epoch on the host's clock: the times the tables hold.
int64_t NowMs();

}  // namespace tarvikd::db
