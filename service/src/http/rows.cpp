/*
 * Builds SELECT lists and JSON objects from the same column tables, so that a query and its reply
 * stay in step. ColumnList writes out the sql of the columns in order, and RowJson reads a row
 * back by position, so the row must come from a SELECT made with the same table. ReadersJson goes
 * that whole way for the readers, and JsonText makes the final text.
 */
#include "rows.h"

namespace tarvikd::http {

using K = Column::Kind;

std::string ColumnList(const Columns& columns) {
  std::string list;
  for (const Column& c : columns) list += (list.empty() ? "" : ", ") + std::string(c.sql);
  return list;
}

nlohmann::json RowJson(const Columns& columns, const db::Row& row) {
  nlohmann::json out = nlohmann::json::object();
  for (size_t i = 0; i < columns.size() && i < row.size(); ++i) {
    const db::Value& v = row[i];
    // Indexing adds the key with a null value, so a null column needs no more than the continue
    // below.
    nlohmann::json& field = out[columns[i].json];
    if (v.IsNull()) continue;
    switch (columns[i].kind) {
      case K::kInt: field = v.Int(); break;
      case K::kText: field = v.Text(); break;
      case K::kBool: field = v.Int() != 0; break;
    }
  }
  return out;
}

nlohmann::json RowsJson(const Columns& columns, const std::vector<db::Row>& rows) {
  nlohmann::json out = nlohmann::json::array();
  for (const db::Row& row : rows) out.push_back(RowJson(columns, row));
  return out;
}

// For a reader with no finished set_clock command clock_set_ms is null, as MAX over no rows is
// null; outbox_pending is 0 when nothing waits, as COUNT is.
const Columns& ReaderColumns() {
  static const Columns kColumns = {
      {"r.name", "name", K::kText},
      {"r.transport", "transport", K::kText},
      {"r.address", "address", K::kInt},
      {"r.worker", "worker", K::kText},
      {"r.state", "state", K::kText},
      {"r.last_contact_ms", "last_contact_ms", K::kInt},
      {"r.last_error", "last_error", K::kText},
      {"r.events_waiting", "events_waiting", K::kInt},
      {"(SELECT MAX(c.done_ms) FROM commands c WHERE c.target = r.name AND c.kind = 'set_clock' AND "
       "c.state = 'done')",
       "clock_set_ms", K::kInt},
      {"(SELECT COUNT(*) FROM outbox o WHERE o.reader = r.name AND o.acknowledged_ms IS NULL)", "outbox_pending",
       K::kInt},
  };
  return kColumns;
}

// id must stay first: LiveFeed takes row[0] as the event's id.
const Columns& EventColumns() {
  static const Columns kColumns = {
      {"id", "id", K::kInt},
      {"reader", "reader", K::kText},
      {"seq", "seq", K::kInt},
      {"received_ms", "received_ms", K::kInt},
      {"kind", "kind", K::kText},
      {"address", "address", K::kInt},
      {"type", "type", K::kInt},
      {"user_id", "user", K::kInt},
      {"info1", "info1", K::kInt},
      {"info2", "info2", K::kInt},
      {"info3", "info3", K::kInt},
      {"info4", "info4", K::kInt},
      {"extra", "extra", K::kInt},
      {"raw", "raw", K::kText},
      {"found", "found", K::kBool},
      {"finger", "finger", K::kInt},
      {"remote", "remote", K::kText},
      {"display_text", "display_text", K::kText},
      {"match_ms", "match_ms", K::kInt},
  };
  return kColumns;
}

// The expressions need "FROM users u" or another table under the alias u. Counting in a subquery
// keeps a user without templates in the result, with 0.
const Columns& UserColumns() {
  static const Columns kColumns = {
      {"u.id", "id", K::kInt},
      {"u.name", "name", K::kText},
      {"u.display_text", "display_text", K::kText},
      {"u.created_ms", "created_ms", K::kInt},
      {"u.updated_ms", "updated_ms", K::kInt},
      {"(SELECT COUNT(*) FROM templates t WHERE t.user_id = u.id)", "templates", K::kInt},
  };
  return kColumns;
}

nlohmann::json ReadersJson(db::Database& db) {
  return RowsJson(ReaderColumns(),
                  db.Query("SELECT " + ColumnList(ReaderColumns()) + " FROM readers r WHERE r.configured = 1 "
                           "ORDER BY r.name"));
}

std::string JsonText(const nlohmann::json& value) {
  // An indent of -1 puts no line breaks in the text, and those inside strings are escaped, so it
  // fits the single data line of a stream message.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tarvikd::http
