// SQLite in WAL mode with synchronous=FULL: a committed page survives a
// crash of the process and of the machine.
#include <sqlite3.h>

#include "backends.h"

namespace tarvikd::db {

namespace {

// How long a statement waits for another connection's lock before it fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 10000;

// One prepared statement, finalized by the destructor also when Bind or Step throws. The order is
// Bind, then Step until it returns false, with Current after each true.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    // Compiles the first statement in `sql` and no more, as no tail pointer is taken; several at
    // once go through ExecScript. A failed prepare leaves stmt_ null, so throwing from here leaks
    // nothing.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
      Fail(sqlite3_errcode(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }

  void Bind(const Params& params) {
    for (size_t i = 0; i < params.size(); ++i) {
      // SQLite numbers parameters from 1, the vector from 0.
      const int at = static_cast<int>(i + 1);
      const Value& v = params[i];
      int rc = SQLITE_OK;
      switch (v.type()) {
        case Value::Type::kNull: rc = sqlite3_bind_null(stmt_, at); break;
        case Value::Type::kInt: rc = sqlite3_bind_int64(stmt_, at, v.Int()); break;
        case Value::Type::kText:
          // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, so `params` need
          // not outlive Bind.
          rc = sqlite3_bind_text(stmt_, at, v.Bytes().data(), static_cast<int>(v.Bytes().size()), SQLITE_TRANSIENT);
          break;
        case Value::Type::kBlob:
          rc = sqlite3_bind_blob(stmt_, at, v.Bytes().data(), static_cast<int>(v.Bytes().size()), SQLITE_TRANSIENT);
          break;
      }
      if (rc != SQLITE_OK) Fail(rc);
    }
  }

  // False when done.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(rc);
    return false;
  }

  // Reads the row Step has just reached. The values are copies, since SQLite's own pointers go
  // stale at the next step.
  Row Current() const {
    Row row;
    const int n = sqlite3_column_count(stmt_);
    for (int i = 0; i < n; ++i) {
      switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_NULL: row.emplace_back(); break;
        case SQLITE_INTEGER: row.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt_, i))); break;
        case SQLITE_BLOB: {
          const void* p = sqlite3_column_blob(stmt_, i);
          const int size = sqlite3_column_bytes(stmt_, i);
          row.push_back(Value::Blob(std::string(static_cast<const char*>(p), static_cast<size_t>(size))));
          break;
        }
        // Text, and floating-point numbers too, which SQLite converts to text here. The size has
        // to be asked for after sqlite3_column_text, as the conversion can change it.
        default: {
          const unsigned char* p = sqlite3_column_text(stmt_, i);
          const int size = sqlite3_column_bytes(stmt_, i);
          row.emplace_back(std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(size)));
        }
      }
    }
    return row;
  }

  [[noreturn]] void Fail(int rc) const {
    // The low byte is the primary code, and extended codes add detail above it:
    // SQLITE_BUSY_SNAPSHOT, 517, becomes 5, SQLITE_BUSY.
    const int primary = rc & 0xFF;
    const bool unavailable = primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_FULL ||
                             primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY ||
                             primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_PROTOCOL;
    Error e(std::string("sqlite: ") + sqlite3_errmsg(db_), unavailable);
    e.conflict = primary == SQLITE_CONSTRAINT;
    throw e;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class SqliteDatabase : public Database {
 public:
  explicit SqliteDatabase(const std::string& path) {
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock, so two threads must not use one
    // SqliteDatabase at the same time.
    const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
      const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      // A failed open usually still hands back a handle, which must be closed, after its message
      // has been copied out.
      sqlite3_close(db_);
      db_ = nullptr;
      throw Error("sqlite: cannot open " + path + ": " + reason, true);
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // WAL mode is kept in the database file, but synchronous and foreign_keys belong to the
    // connection, so each opening sets them again.
    ExecScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON");
  }
  ~SqliteDatabase() override { sqlite3_close(db_); }

  Kind kind() const override { return Kind::kSqlite; }

  int64_t Exec(const std::string& sql, const Params& params) override {
    Statement s(db_, sql);
    s.Bind(params);
    // A statement that returns rows must be stepped to its end to finish its work; Exec drops the
    // rows.
    while (s.Step()) {
    }
    return sqlite3_changes(db_);
  }

  std::vector<Row> Query(const std::string& sql, const Params& params) override {
    Statement s(db_, sql);
    s.Bind(params);
    // All rows are read before the statement is finalized, so a caller can run other statements
    // while it walks through the result.
    std::vector<Row> rows;
    while (s.Step()) rows.push_back(s.Current());
    return rows;
  }

  void ExecScript(const std::string& sql) override {
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return;
    // SQLite allocated the message, so it is copied and then given back with sqlite3_free, which
    // accepts null.
    const std::string reason = message != nullptr ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    const int primary = rc & 0xFF;
    throw Error("sqlite: " + reason, primary == SQLITE_BUSY || primary == SQLITE_FULL || primary == SQLITE_IOERR ||
                                         primary == SQLITE_READONLY || primary == SQLITE_LOCKED);
  }

  void Begin() override { ExecScript("BEGIN IMMEDIATE"); }
  void Commit() override { ExecScript("COMMIT"); }
  void Rollback() override {
    // Autocommit is off while a transaction is open. SQLite may already have rolled back by itself
    // after an error such as a full disk, and a second ROLLBACK would then fail.
    if (!sqlite3_get_autocommit(db_)) ExecScript("ROLLBACK");
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path) { return std::make_unique<SqliteDatabase>(path); }

}  // namespace tarvikd::db
