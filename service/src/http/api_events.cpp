// Events and identifications, a page at a time. The cursor is the last
// event's id: `after` pages forward (oldest first, the default), `before`
// backward (newest first; `order=newest` starts there from the newest); the
// reply's "next" continues in the same direction and is null on the last
// page.
#include <ctime>

#include "api_error.h"
#include "routes.h"
#include "rows.h"

namespace tarvikd::http {

namespace {

constexpr int64_t kMaxLimit = 1000, kDefaultLimit = 100;
constexpr int64_t kMaxCursor = INT64_MAX / 2;

// [start, end) of a local calendar day in milliseconds: "today" or YYYY-MM-DD.
std::pair<int64_t, int64_t> DayRange(const std::string& day) {
  std::tm tm{};
  if (day == "today") {
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &tm);
  } else {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
      throw BadRequest("'day' must be YYYY-MM-DD or today");
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
  }
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  std::tm next = tm;
  next.tm_mday += 1;
  const int month = tm.tm_mon;
  const int64_t start = static_cast<int64_t>(std::mktime(&tm)) * 1000;
  // mktime moves 2026-02-30 to March: such a day does not exist.
  if (tm.tm_mon != month) throw BadRequest("'day' " + day + " is no day of the calendar");
  return {start, static_cast<int64_t>(std::mktime(&next)) * 1000};
}

// One page of events; `kind` fixed by the route when not empty.
void EventPage(Call& call, const std::string& fixedKind) {
  const httplib::Request& req = call.request;
  std::vector<std::string> known = {"after", "before", "order", "limit", "reader", "day"};
  if (fixedKind.empty()) known.push_back("kind");
  CheckQuery(req, known);
  if (req.has_param("after") && req.has_param("before")) throw BadRequest("give 'after' or 'before', not both");
  const std::string order = req.has_param("order") ? req.get_param_value("order") : "";
  if (!order.empty() && order != "oldest" && order != "newest") throw BadRequest("'order' must be oldest or newest");
  if ((order == "oldest" && req.has_param("before")) || (order == "newest" && req.has_param("after")))
    throw BadRequest("'order' " + order + " pages with '" + (order == "oldest" ? "after" : "before") + "'");
  const bool backward = req.has_param("before") || order == "newest";
  const int64_t cursor = QueryInt(req, backward ? "before" : "after", 0, kMaxCursor, backward ? kMaxCursor : 0);
  const int64_t limit = QueryInt(req, "limit", 1, kMaxLimit, kDefaultLimit);

  std::string where = backward ? "id < ?" : "id > ?";
  db::Params params = {cursor};
  if (req.has_param("reader")) {
    where += " AND reader = ?";
    params.emplace_back(req.get_param_value("reader"));
  }
  const std::string kind = fixedKind.empty() ? req.get_param_value("kind") : fixedKind;
  if (!kind.empty()) {
    if (kind != "event" && kind != "identification") throw BadRequest("'kind' must be event or identification");
    where += " AND kind = ?";
    params.emplace_back(kind);
  }
  if (req.has_param("day")) {
    const auto [start, end] = DayRange(req.get_param_value("day"));
    where += " AND received_ms >= ? AND received_ms < ?";
    params.emplace_back(start);
    params.emplace_back(end);
  }
  // One row more than asked tells whether a next page exists.
  params.emplace_back(limit + 1);
  auto rows = call.db.Query("SELECT " + ColumnList(EventColumns()) + " FROM events WHERE " + where + " ORDER BY id " +
                                (backward ? "DESC" : "ASC") + " LIMIT ?",
                            params);
  const bool more = static_cast<int64_t>(rows.size()) > limit;
  if (more) rows.pop_back();
  nlohmann::json body = {{"events", RowsJson(EventColumns(), rows)}, {"next", nullptr}};
  if (more) body["next"] = std::to_string(rows.back()[0].Int());
  Reply(call.response, body);
}

}  // namespace

void AddEventRoutes(std::vector<Route>& routes) {
  routes.push_back({Route::Method::kGet, "/api/events", Access::kRead, [](Call& call) { EventPage(call, ""); }});
  routes.push_back({Route::Method::kGet, "/api/identifications", Access::kRead,
                    [](Call& call) { EventPage(call, "identification"); }});
}

}  // namespace tarvikd::http
