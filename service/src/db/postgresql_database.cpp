// PostgreSQL through libpq: parameters go out in binary for bytes and as
// text otherwise; results come back as text, bytes in their hex form.
#include <libpq-fe.h>

#include <cstring>

#include "backends.h"

namespace tarvikd::db {

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// BYTEA's text output: "\x" and two digits a byte.
std::string FromByteaText(const char* text, size_t n) {
  std::string out;
  // Text without the "\x" prefix is handed back as it came.
  if (n < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text, n);
  out.reserve((n - 2) / 2);
  // Each pair of digits makes one byte: "\x41ff" has n = 6, so i takes 2 and 4 and gives the bytes
  // 0x41 and 0xFF. The test on i + 1 keeps the second digit inside the text.
  for (size_t i = 2; i + 1 < n; i += 2) out += static_cast<char>(Hex(text[i]) << 4 | Hex(text[i + 1]));
  return out;
}

// The numbers PostgreSQL's catalog gives its built-in types; PQftype reports them for each result
// column.
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20, kInt2Oid = 21, kInt4Oid = 23;

class PostgresqlDatabase : public Database {
 public:
  explicit PostgresqlDatabase(const std::string& conninfo) {
    // A server that went away must not hold a worker past its heartbeat:
    // short connect and keep-alive limits, which the url may still override
    // (it is expanded after them).
    const char* keys[] = {"connect_timeout", "keepalives_idle", "keepalives_interval", "keepalives_count",
                          "tcp_user_timeout", "dbname", nullptr};
    // Seconds, except tcp_user_timeout, which is in milliseconds. An idle connection is probed
    // after 5 s, then twice 2 s apart, so a silent server is noticed after about 9 s.
    const char* values[] = {"5", "5", "2", "2", "8000", conninfo.c_str(), nullptr};
    // The 1 is expand_dbname: libpq then reads a connection string in dbname as such, not as a
    // database's name.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
      // The message belongs to the connection, so it is copied before PQfinish. The destructor
      // does not run when a constructor throws, so the connection has to be closed here.
      const std::string reason = PQerrorMessage(conn_);
      PQfinish(conn_);
      conn_ = nullptr;
      throw Error("postgresql: cannot connect: " + Trim(reason), true);
    }
    // Drops the server's notices, which libpq would otherwise print to stderr.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }
  ~PostgresqlDatabase() override { PQfinish(conn_); }

  Kind kind() const override { return Kind::kPostgresql; }

  int64_t Exec(const std::string& sql, const Params& params) override {
    PGresult* r = Run(sql, params);
    const char* changed = PQcmdTuples(r);
    // PQcmdTuples gives an empty string for a command that has no row count, such as CREATE TABLE;
    // that counts as 0.
    const int64_t n = changed != nullptr && *changed != '\0' ? std::strtoll(changed, nullptr, 10) : 0;
    PQclear(r);
    return n;
  }

  std::vector<Row> Query(const std::string& sql, const Params& params) override {
    PGresult* r = Run(sql, params);
    std::vector<Row> rows;
    const int n = PQntuples(r), columns = PQnfields(r);
    for (int i = 0; i < n; ++i) {
      Row row;
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(r, i, c)) {
          row.emplace_back();
          continue;
        }
        const char* text = PQgetvalue(r, i, c);
        const size_t size = static_cast<size_t>(PQgetlength(r, i, c));
        const Oid type = PQftype(r, c);
        // Results arrive as text, so the column's type decides what Value to build. Types not
        // named here stay text: a numeric, such as a SUM over BIGINT, becomes a number only when
        // the caller asks for Int().
        if (type == kByteaOid)
          row.push_back(Value::Blob(FromByteaText(text, size)));
        else if (type == kInt8Oid || type == kInt4Oid || type == kInt2Oid)
          row.emplace_back(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
        else
          row.emplace_back(std::string(text, size));
      }
      rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
  }

  void ExecScript(const std::string& sql) override {
    PGresult* r = PQexec(conn_, sql.c_str());
    Check(r);
    PQclear(r);
  }

  void Begin() override { ExecScript("BEGIN"); }
  void Commit() override { ExecScript("COMMIT"); }
  void Rollback() override {
    // With no transaction open there is nothing to undo. On a lost connection the status is
    // unknown, not idle, so ROLLBACK is tried and throws; Transaction's destructor swallows that
    // Error.
    if (PQtransactionStatus(conn_) != PQTRANS_IDLE) ExecScript("ROLLBACK");
  }

 private:
  // libpq ends its messages with a newline, which has no place inside an Error's text.
  static std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  // Sends one statement with its parameters. The result belongs to the caller, who must PQclear it
  // after reading.
  PGresult* Run(const std::string& sql, const Params& params) {
    // Holds the parameters' bytes while `values` points into them. It gets its full size here and
    // does not grow, so those pointers stay good until PQexecParams returns.
    std::vector<std::string> text(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      if (v.IsNull()) {
        values[i] = nullptr;
        continue;
      }
      text[i] = v.type() == Value::Type::kInt ? v.Text() : v.Bytes();
      values[i] = text[i].data();
      lengths[i] = static_cast<int>(text[i].size());
      // Format 1 is binary, 0 is text. libpq looks at the length for binary parameters alone; a
      // text one ends at its terminating zero, which std::string's data() supplies.
      formats[i] = v.type() == Value::Type::kBlob ? 1 : 0;
    }
    // No parameter types are given, so the server infers each from where its $n stands. The last 0
    // asks for results as text, which Query and FromByteaText rely on.
    PGresult* r = PQexecParams(conn_, NumberPlaceholders(sql).c_str(), static_cast<int>(params.size()), nullptr,
                               values.data(), lengths.data(), formats.data(), 0);
    Check(r);
    return r;
  }

  void Check(PGresult* r) {
    const ExecStatusType status = r != nullptr ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const char* state = r != nullptr ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const std::string reason = Trim(r != nullptr ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    PQclear(r);
    // Class 08 is a lost connection, 53 insufficient resources, 57 an
    // operator's shutdown; a broken connection has no state at all.
    const bool unavailable = PQstatus(conn_) != CONNECTION_OK || state == nullptr ||
                             std::strncmp(state, "08", 2) == 0 || std::strncmp(state, "53", 2) == 0 ||
                             std::strncmp(state, "57", 2) == 0;
    Error e("postgresql: " + reason, unavailable);
    e.conflict = state != nullptr && std::strcmp(state, "23505") == 0;
    throw e;
  }

  PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<Database> OpenPostgresql(const std::string& conninfo) {
  return std::make_unique<PostgresqlDatabase>(conninfo);
}

}  // namespace tarvikd::db
