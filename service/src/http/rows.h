// The rows the API hands out, as JSON: each table's columns named once,
// for the SELECT and for the object built from its result.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/database.h"

namespace tarvikd::http {

struct Column {
  enum class Kind { kInt, kText, kBool };
  const char* sql;  // a column or an expression
  const char* json;
  Kind kind;
};

using Columns = std::vector<Column>;

// "a, b, (SELECT ...) " for a SELECT.
std::string ColumnList(const Columns& columns);
// Null columns are null in the object.
nlohmann::json RowJson(const Columns& columns, const db::Row& row);
nlohmann::json RowsJson(const Columns& columns, const std::vector<db::Row>& rows);

// The readers table with each reader's unacknowledged outbox rows and when
// its clock was last set (its set-clock command done), as "FROM readers r".
const Columns& ReaderColumns();
// The events table.
const Columns& EventColumns();
const Columns& UserColumns();

// The configured readers, by name.
nlohmann::json ReadersJson(db::Database& db);

// JSON text on one line; bytes that are not UTF-8 (a reader's text may be
// any code page) become U+FFFD rather than failing the reply.
std::string JsonText(const nlohmann::json& value);

}  // namespace tarvikd::http
