// Runs the HTTP side alone over a database, for the API and page tests:
//   tarvikd-http-host DATABASE_URL [--token T] [--host H] [--streams N] [--tls-cert F --tls-key F]
//                     [--scanner on|off]
// migrates the database, listens on a free port, prints "http PORT" and
// serves until its standard input closes.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "db/schema.h"
#include "http/http_service.h"

int main(int argc, char** argv) {
  if (argc < 2 || (argc % 2) != 0)
    return std::fprintf(stderr, "usage: %s DATABASE_URL [--token T] [--host H] [--streams N] [--tls-cert F "
                                "--tls-key F] [--scanner on|off]\n", argv[0]), 2;
  const std::string url = argv[1];
  tarvikd::HttpConfig config;
  config.port = 0;
  config.enrolment = true;  // as if a scanner worker ran beside it
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--token") config.token = value;
    else if (option == "--host") config.host = value;
    else if (option == "--streams") config.streamClients = std::atoi(value.c_str());
    else if (option == "--tls-cert") config.tlsCert = value;
    else if (option == "--tls-key") config.tlsKey = value;
    else if (option == "--scanner") config.enrolment = value == "on";
    else return std::fprintf(stderr, "unknown option %s\n", option.c_str()), 2;
  }
  try {
    tarvikd::db::Migrate(*tarvikd::db::Database::Open(url));
  } catch (const tarvikd::db::Error& e) {
    return std::fprintf(stderr, "%s\n", e.what()), 1;
  }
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
