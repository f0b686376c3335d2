// /metrics in the Prometheus text format. Everything comes from the
// database, so that a restarted supervisor reports what the workers did
// before: events stored per reader, the workers' counters (exchanges,
// time-outs), identifications found or not and their search time.
#include <sstream>

#include "routes.h"
#include "stream_hub.h"

namespace tarvikd::http {

namespace {

// Upper bounds of the identification histogram, in milliseconds.
constexpr int64_t kLatencyBucketsMs[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000};

// One counter family per counters-table name the workers keep.
struct CounterFamily {
  const char* name;  // in the counters table
  const char* metric;
  const char* help;
};
constexpr CounterFamily kCounterFamilies[] = {
    {"exchanges", "tarvik_exchanges_total", "Requests answered by a reader."},
    {"timeouts", "tarvik_timeouts_total", "Requests a reader did not answer in time."},
};

std::string Label(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

void Family(std::ostream& out, const char* metric, const char* type, const char* help) {
  out << "# HELP " << metric << ' ' << help << "\n# TYPE " << metric << ' ' << type << '\n';
}

void Metrics(Call& call) {
  CheckQuery(call.request, {});
  db::Database& db = call.db;
  std::ostringstream out;

  Family(out, "tarvik_events_stored_total", "counter", "Events stored, per reader.");
  for (const db::Row& r :
       db.Query("SELECT reader, COUNT(*) FROM events WHERE kind = 'event' GROUP BY reader ORDER BY reader"))
    out << "tarvik_events_stored_total{reader=\"" << Label(r[0].Text()) << "\"} " << r[1].Int() << '\n';

  for (const CounterFamily& f : kCounterFamilies) {
    Family(out, f.metric, "counter", f.help);
    for (const db::Row& r : db.Query("SELECT reader, value FROM counters WHERE name = ? ORDER BY reader", {f.name}))
      out << f.metric << "{reader=\"" << Label(r[0].Text()) << "\"} " << r[1].Int() << '\n';
  }

  Family(out, "tarvik_identifications_total", "counter", "Identifications answered, found or not.");
  int64_t found = 0, missed = 0;
  for (const db::Row& r :
       db.Query("SELECT COALESCE(found, 0), COUNT(*) FROM events WHERE kind = 'identification' GROUP BY 1"))
    (r[0].Int() != 0 ? found : missed) += r[1].Int();
  out << "tarvik_identifications_total{found=\"true\"} " << found << "\ntarvik_identifications_total{found=\"false\"} "
      << missed << '\n';

  // The histogram in one pass: a cumulative count per bound.
  std::string sql = "SELECT COUNT(match_ms), COALESCE(SUM(match_ms), 0)";
  for (int64_t bound : kLatencyBucketsMs)
    sql += ", COALESCE(SUM(CASE WHEN match_ms <= " + std::to_string(bound) + " THEN 1 ELSE 0 END), 0)";
  const db::Row h = db.Query(sql + " FROM events WHERE kind = 'identification'").at(0);
  Family(out, "tarvik_identification_seconds", "histogram", "The identification search's time.");
  size_t column = 2;
  for (int64_t bound : kLatencyBucketsMs)
    out << "tarvik_identification_seconds_bucket{le=\"" << bound / 1000.0 << "\"} " << h[column++].Int() << '\n';
  out << "tarvik_identification_seconds_bucket{le=\"+Inf\"} " << h[0].Int() << '\n'
      << "tarvik_identification_seconds_sum " << h[1].Int() / 1000.0 << '\n'
      << "tarvik_identification_seconds_count " << h[0].Int() << '\n';

  std::ostringstream online, pending;
  for (const db::Row& r : db.Query("SELECT r.name, r.state, (SELECT COUNT(*) FROM outbox o WHERE o.reader = r.name "
                                   "AND o.acknowledged_ms IS NULL) FROM readers r WHERE r.configured = 1 ORDER BY 1")) {
    online << "tarvik_reader_online{reader=\"" << Label(r[0].Text()) << "\"} " << (r[1].Text() == "online") << '\n';
    pending << "tarvik_outbox_pending{reader=\"" << Label(r[0].Text()) << "\"} " << r[2].Int() << '\n';
  }
  Family(out, "tarvik_reader_online", "gauge", "1 while the reader answers.");
  out << online.str();
  Family(out, "tarvik_outbox_pending", "gauge", "Changes the reader has not acknowledged.");
  out << pending.str();

  Family(out, "tarvik_stream_clients", "gauge", "Live-page clients connected.");
  out << "tarvik_stream_clients " << call.site.hub.clients() << '\n';

  call.response.set_content(out.str(), "text/plain; version=0.0.4");
}

}  // namespace

void AddMetricsRoutes(std::vector<Route>& routes) {
  routes.push_back({Route::Method::kGet, "/metrics", Access::kRead, Metrics});
}

}  // namespace tarvikd::http
