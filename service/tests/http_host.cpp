// Runs the HTTP side alone over a database, for the API and page tests:
//   tarvikd-http-host DATABASE_URL [TOKEN [HOST [STREAM_CLIENTS]]]
// migrates the database, listens on a free port, prints "http PORT" and
// serves until its standard input closes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "db/schema.h"
#include "http/http_service.h"

int main(int argc, char** argv) {
  if (argc < 2) return std::fprintf(stderr, "usage: %s DATABASE_URL [TOKEN [HOST [STREAM_CLIENTS]]]\n", argv[0]), 2;
  const std::string url = argv[1];
  try {
    tarvikd::db::Migrate(*tarvikd::db::Database::Open(url));
  } catch (const tarvikd::db::Error& e) {
    return std::fprintf(stderr, "%s\n", e.what()), 1;
  }
  tarvikd::HttpConfig config;
  config.port = 0;
  if (argc > 2) config.token = argv[2];
  if (argc > 3) config.host = argv[3];
  if (argc > 4) config.streamClients = std::atoi(argv[4]);
  tarvikd::http::HttpService service;
  std::string error;
  if (!service.Start(config, [url] { return tarvikd::db::Database::Open(url); }, &error))
    return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  std::printf("http %d\n", service.port());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  service.Stop();
  return 0;
}
