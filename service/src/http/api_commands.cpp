// Requests that a worker carries out: setting a reader's clock from the
// host's, enrolling a user on the host's scanner. Each is a row of the
// commands table; the reply (202) names it, and GET /api/commands/ID tells
// how it went.
#include "api_error.h"
#include "json_body.h"
#include "routes.h"
#include "rows.h"

namespace tarvikd::http {

namespace {

using T = Field::Type;
using K = Column::Kind;

const Columns kCommandColumns = {
    {"id", "id", K::kInt},
    {"target", "target", K::kText},
    {"kind", "kind", K::kText},
    {"argument", "argument", K::kText},
    {"state", "state", K::kText},
    {"result", "result", K::kText},
    {"created_ms", "created_ms", K::kInt},
    {"done_ms", "done_ms", K::kInt},
};

void Queue(Call& call, const std::string& target, const char* kind, const std::string& argument) {
  const int64_t id = call.db.Scalar("INSERT INTO commands (target, kind, argument, created_ms) VALUES (?, ?, ?, ?) "
                                    "RETURNING id",
                                    {target, kind, argument, db::NowMs()})
                         .Int();
  Reply(call.response, {{"command", id}, {"target", target}, {"kind", kind}, {"state", "new"}}, 202);
}

void SetClock(Call& call) {
  // No fields: an empty body or {}.
  if (!call.request.body.empty()) ParseBody(call.request.body, {});
  const std::string name = call.request.matches[1];
  if (call.db.Scalar("SELECT COUNT(*) FROM readers WHERE configured = 1 AND name = ?", {name}).Int() == 0)
    throw NotFound("no reader '" + name + "'");
  Queue(call, name, "set_clock", "");
}

void Enrol(Call& call) {
  const nlohmann::json body = ParseBody(call.request.body, {{"user", T::kInteger, true, 1, 65535}});
  const int64_t user = body["user"].get<int64_t>();
  if (call.db.Scalar("SELECT COUNT(*) FROM users WHERE id = ?", {user}).Int() == 0)
    throw NotFound("no user " + std::to_string(user));
  // Nothing would ever take it up.
  if (!call.site.enrolment) throw Conflict("no scanner is enabled: set [scanner] enabled = true");
  Queue(call, "scanner", "enrol", std::to_string(user));
}

void ShowCommand(Call& call) {
  const std::string id = call.request.matches[1];
  const auto rows = call.db.Query("SELECT " + ColumnList(kCommandColumns) + " FROM commands WHERE id = ?",
                                  {db::Value(id).Int()});
  if (rows.empty()) throw NotFound("no command " + id);
  Reply(call.response, RowJson(kCommandColumns, rows[0]));
}

}  // namespace

void AddCommandRoutes(std::vector<Route>& routes) {
  routes.push_back({Route::Method::kPost, "/api/readers/([^/]+)/clock", Access::kChange, SetClock});
  routes.push_back({Route::Method::kPost, "/api/enrol", Access::kChange, Enrol});
  routes.push_back({Route::Method::kGet, "/api/commands/([0-9]{1,18})", Access::kRead, ShowCommand});
}

}  // namespace tarvikd::http
