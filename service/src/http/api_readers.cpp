// The readers and their health: state, last contact, last error, events
// waiting on the reader, changes waiting in its outbox.
#include "api_error.h"
#include "routes.h"
#include "rows.h"

namespace tarvikd::http {

void AddReaderRoutes(std::vector<Route>& routes) {
  routes.push_back({Route::Method::kGet, "/api/readers", Access::kRead, [](Call& call) {
                      CheckQuery(call.request, {});
                      Reply(call.response, ReadersJson(call.db));
                    }});
  routes.push_back({Route::Method::kGet, "/api/readers/([^/]+)", Access::kRead, [](Call& call) {
                      CheckQuery(call.request, {});
                      const std::string name = call.request.matches[1];
                      const auto rows = call.db.Query("SELECT " + ColumnList(ReaderColumns()) +
                                                          " FROM readers r WHERE r.configured = 1 AND r.name = ?",
                                                      {name});
                      if (rows.empty()) throw NotFound("no reader '" + name + "'");
                      Reply(call.response, RowJson(ReaderColumns(), rows[0]));
                    }});
}

}  // namespace tarvikd::http
