// The API's routes as one table: the method, the path pattern, who may
// call it, and the handler. HttpService wraps each handler with the token
// check, a borrowed database connection and the mapping of errors to
// statuses.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "access.h"
#include "db/database.h"

namespace tarvikd::http {

class StreamHub;

// What a handler may use beyond its request.
struct Site {
  StreamHub& hub;
  bool enrolment;  // a scanner worker takes the enrolments asked for
};

struct Call {
  const httplib::Request& request;
  httplib::Response& response;
  db::Database& db;
  Site& site;
};

struct Route {
  enum class Method { kGet, kPost, kPut, kDelete };
  Method method;
  const char* pattern;
  Access access;
  std::function<void(Call&)> handler;
};

// Each file of routes adds its own.
void AddReaderRoutes(std::vector<Route>& routes);
void AddEventRoutes(std::vector<Route>& routes);
void AddUserRoutes(std::vector<Route>& routes);
void AddCommandRoutes(std::vector<Route>& routes);
void AddMetricsRoutes(std::vector<Route>& routes);

// A JSON reply.
void Reply(httplib::Response& response, const nlohmann::json& body, int status = 200);

// The request's query parameters, refusing (400) any not in `known`.
void CheckQuery(const httplib::Request& request, const std::vector<std::string>& known);
// A query parameter as an integer in [min, max], or `fallback` when absent.
int64_t QueryInt(const httplib::Request& request, const std::string& name, int64_t min, int64_t max,
                 int64_t fallback);

}  // namespace tarvikd::http
