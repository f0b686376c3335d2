#include "http_service.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <httplib.h>

#include "api_error.h"
#include "live_feed.h"
#include "routes.h"
#include "stream_hub.h"
#include "web_assets.h"

namespace tarvikd::http {

namespace {

// Threads for ordinary requests; stream clients get as many again as their
// cap, so that they can never hold all of them.
constexpr int kRequestThreads = 8;
constexpr auto kFeedInterval = std::chrono::milliseconds(200);
// A stream client hears at least this often, so that one gone is noticed.
constexpr auto kStreamHeartbeat = std::chrono::seconds(5);
constexpr size_t kMaxBody = 1 << 20;

void ErrorReply(httplib::Response& response, int status, const std::string& reason) {
  Reply(response, {{"error", reason}}, status);
}

}  // namespace

struct HttpService::State {
  std::unique_ptr<httplib::Server> server;
  std::unique_ptr<ConnectionPool> pool;
  std::unique_ptr<StreamHub> hub;
  std::unique_ptr<LiveFeed> feed;
  std::unique_ptr<AccessRule> access;
  std::unique_ptr<Site> site;
  std::thread listener;
  int port = 0;

  // True, with the 401 written, when the request may not go on.
  bool Refused(Access needed, const httplib::Request& req, httplib::Response& res) const {
    const std::string refusal =
        access->Refusal(needed, req.get_header_value("Authorization"), req.get_header_value("Host"));
    if (refusal.empty()) return false;
    res.set_header("WWW-Authenticate", "Bearer");
    ErrorReply(res, 401, refusal);
    return true;
  }

  // A route's handler with the token check, a connection, and errors as statuses.
  httplib::Server::Handler Wrap(const Route& route) {
    return [this, route](const httplib::Request& req, httplib::Response& res) {
      if (Refused(route.access, req, res)) return;
      try {
        auto lease = pool->Borrow();
        try {
          Call call{req, res, **lease, *site};
          route.handler(call);
        } catch (const db::Error& e) {
          if (e.unavailable()) lease->Discard();
          throw;
        }
      } catch (const ApiError& e) {
        ErrorReply(res, e.status(), e.what());
      } catch (const db::Error& e) {
        ErrorReply(res, e.unavailable() ? 503 : 500,
                   std::string(e.unavailable() ? "the database is unavailable: " : "database: ") + e.what());
      } catch (const std::exception& e) {
        ErrorReply(res, 500, e.what());
      }
    };
  }

  // GET /api/stream: the live page's events until the client goes or the
  // service stops; 503 once stream_clients are connected.
  void Stream(const httplib::Request& req, httplib::Response& res) {
    if (Refused(Access::kRead, req, res)) return;
    if (!hub->Join()) return ErrorReply(res, 503, "too many live clients; try again later");
    auto seen = std::make_shared<uint64_t>(hub->Latest());
    auto greeted = std::make_shared<bool>(false);
    StreamHub* h = hub.get();
    res.set_chunked_content_provider(
        "text/event-stream",
        [h, seen, greeted](size_t, httplib::DataSink& sink) {
          std::string out;
          if (!*greeted) out = "retry: 2000\n: connected\n\n";
          *greeted = true;
          if (out.empty() && !h->Next(seen.get(), &out, kStreamHeartbeat)) return false;
          if (out.empty()) out = ": still here\n\n";
          return sink.write(out.data(), out.size());
        },
        [h](bool) { h->Leave(); });
  }

  void AddRoutes() {
    std::vector<Route> routes;
    AddReaderRoutes(routes);
    AddEventRoutes(routes);
    AddUserRoutes(routes);
    AddCommandRoutes(routes);
    AddMetricsRoutes(routes);
    for (const Route& r : routes) {
      switch (r.method) {
        case Route::Method::kGet: server->Get(r.pattern, Wrap(r)); break;
        case Route::Method::kPost: server->Post(r.pattern, Wrap(r)); break;
        case Route::Method::kPut: server->Put(r.pattern, Wrap(r)); break;
        case Route::Method::kDelete: server->Delete(r.pattern, Wrap(r)); break;
      }
    }
    server->Get("/api/stream", [this](const httplib::Request& req, httplib::Response& res) { Stream(req, res); });
    // The page itself holds no data: it is open; what it fetches is not.
    for (const WebAsset& asset : WebAssets()) {
      const auto serve = [asset](const httplib::Request&, httplib::Response& res) {
        res.set_content(reinterpret_cast<const char*>(asset.data), asset.size, asset.type);
      };
      server->Get(asset.path, serve);
      if (std::string(asset.path) == "/index.html") server->Get("/", serve);
    }
  }
};

HttpService::HttpService() = default;
HttpService::~HttpService() { Stop(); }

int HttpService::port() const { return state_ ? state_->port : 0; }

bool HttpService::Start(const HttpConfig& config, DatabaseFactory open, std::string* error) {
  Stop();
  auto s = std::make_unique<State>();
  const bool loopback = IsLoopbackAddress(config.host);
  if (!loopback && config.token.empty()) {
    *error = "http: a token is needed to listen on " + config.host + " (attendance is personal data)";
    return false;
  }
  if (config.tlsCert.empty() != config.tlsKey.empty()) {
    *error = "http: give both tls_cert and tls_key, or neither";
    return false;
  }
  if (!config.tlsCert.empty()) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    auto tls = std::make_unique<httplib::SSLServer>(config.tlsCert.c_str(), config.tlsKey.c_str());
    if (!tls->is_valid()) {
      *error = "http: the TLS certificate " + config.tlsCert + " or its key " + config.tlsKey + " does not load";
      return false;
    }
    s->server = std::move(tls);
#else
    *error = "http: this tarvikd was built with a cpp-httplib without OpenSSL: it cannot serve HTTPS";
    return false;
#endif
  } else {
    s->server = std::make_unique<httplib::Server>();
  }
  const int streams = std::max(1, config.streamClients);
  s->pool = std::make_unique<ConnectionPool>(open);
  s->hub = std::make_unique<StreamHub>(streams);
  s->feed = std::make_unique<LiveFeed>(open, *s->hub, kFeedInterval);
  s->access = std::make_unique<AccessRule>(config.token, loopback);
  s->site = std::make_unique<Site>(Site{*s->hub, config.enrolment});

  httplib::Server& server = *s->server;
  server.new_task_queue = [streams] { return new httplib::ThreadPool(kRequestThreads + streams); };
  server.set_payload_max_length(kMaxBody);
  // The page loads nothing from elsewhere, and nothing may frame it.
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Cache-Control", "no-store"}});
  server.set_keep_alive_timeout(2);
  // A reply goes out as its head and its body: without this the body waits
  // for the client's delayed acknowledgement of the head.
  server.set_tcp_nodelay(true);
  // Only the method, the path and the status: never a header, so never a token.
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    if (res.status >= 500)
      std::fprintf(stderr, "tarvikd: http: %s %s: %d\n", req.method.c_str(), req.path.c_str(), res.status);
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) ErrorReply(res, res.status, res.status == 404 ? "no such path" : "refused");
  });
  s->AddRoutes();

  s->port = config.port == 0 ? server.bind_to_any_port(config.host) : config.port;
  if (s->port <= 0 || (config.port != 0 && !server.bind_to_port(config.host, config.port))) {
    *error = "http: cannot listen on " + config.host + ":" + std::to_string(config.port);
    return false;
  }
  s->listener = std::thread([&server] { server.listen_after_bind(); });
  s->feed->Start();
  state_ = std::move(s);
  return true;
}

void HttpService::Stop() {
  if (!state_) return;
  state_->hub->Stop();
  state_->server->stop();
  if (state_->listener.joinable()) state_->listener.join();
  state_->feed->Stop();
  state_.reset();
}

}  // namespace tarvikd::http
