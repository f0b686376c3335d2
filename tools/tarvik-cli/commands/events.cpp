// The event memory: its status, the download (with or without deleting
// each event once it is written out) and clearing it.
#include <cstdio>
#include <memory>
#include <string>

#include "command.h"
#include "console.h"
#include "tarvik.h"

namespace cli {

namespace {

constexpr uint8_t kNoEvent = 0xFF;

struct Event {
  uint8_t address = 0, type = 0, info[4] = {}, extra = 0;
  uint32_t user = 0;
};

struct Download {
  std::string format = "table";
  bool remove = false;
  int max = 0;
};

void PrintHeader(const std::string& format) {
  if (format == "csv") std::printf("address,type,user,info1,info2,info3,info4,extra\n");
  if (format == "table") std::printf("%-7s %-4s %-6s %-5s %-5s %-5s %-5s %s\n", "reader", "type", "user", "info1",
                                     "info2", "info3", "info4", "extra");
  if (format == "json") std::printf("[");
}

void PrintEvent(const std::string& format, const Event& e, bool first) {
  if (format == "csv")
    std::printf("%u,%u,%u,%u,%u,%u,%u,%u\n", e.address, e.type, e.user, e.info[0], e.info[1], e.info[2], e.info[3],
                e.extra);
  else if (format == "json")
    std::printf("%s\n {\"address\": %u, \"type\": %u, \"user\": %u, \"info\": [%u, %u, %u, %u], \"extra\": %u}",
                first ? "" : ",", e.address, e.type, e.user, e.info[0], e.info[1], e.info[2], e.info[3], e.extra);
  else
    std::printf("%-7u %-4u %-6u %-5u %-5u %-5u %-5u %u\n", e.address, e.type, e.user, e.info[0], e.info[1],
                e.info[2], e.info[3], e.extra);
}

void PrintFooter(const std::string& format) {
  if (format == "json") std::printf("\n]\n");
}

// Without deleting, the reader hands out its oldest events at once.
int Peek(Session& s, const Download& d) {
  const int asked = d.max > 0 && d.max < 255 ? d.max : 255;
  int rc = s.Exchange("events", [&] { return RequestNumerousEvents(s.Address(), asked); });
  if (rc != kOk) return rc;
  uint8_t address = 0, block[2048] = {};
  const int32_t n = GetRequestNumerousEvents(&address, block);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* b = block + 1 + 8 * i;
    Event e{address, b[0], {b[3], b[4], b[5], b[6]}, b[7], static_cast<uint32_t>(b[1] << 8 | b[2])};
    PrintEvent(d.format, e, i == 0);
  }
  return kOk;
}

// Each event is removed from the reader only after it has been written out
// and flushed: a download cut off halfway loses nothing and repeats nothing.
int Drain(Session& s, const Download& d) {
  const bool terminal = ErrorsGoToTerminal();
  int count = 0;
  for (; d.max <= 0 || count < d.max; ++count) {
    int rc = s.Exchange("events", [&] { return RequestEvent(s.Address()); });
    if (rc != kOk) return rc;
    Event e;
    GetEvent(&e.address, &e.type, &e.user, &e.info[0], &e.info[1], &e.info[2], &e.info[3], &e.extra);
    if (e.type == kNoEvent) break;
    PrintEvent(d.format, e, count == 0);
    std::fflush(stdout);
    rc = s.Exchange("delete event", [&] { return DeleteLastEvent(s.Address()); });
    if (rc != kOk) return rc;
    uint8_t status = 0;
    GetDeleteLastEvent(nullptr, &status);
    if ((rc = StatusOf("delete event", status)) != kOk) return rc;
    if (terminal) std::fprintf(stderr, "\r%d events", count + 1);
  }
  if (terminal) std::fprintf(stderr, "\r%d events downloaded\n", count);
  return kOk;
}

int LogStatus(Session& s) {
  int rc = s.Exchange("log-status", [&] { return RequestLogStatus(s.Address()); });
  if (rc != kOk) return rc;
  uint8_t address = 0;
  uint32_t valueA = 0, valueB = 0;
  GetLogStatus(&address, &valueA, &valueB);
  std::printf("reader %u: log status %u %u\n", address, valueA, valueB);
  return kOk;
}

}  // namespace

void AddEventCommands(CLI::App& app, Commands& commands) {
  commands.push_back({app.add_subcommand("log-status", "event memory status"), LogStatus});

  auto d = std::make_shared<Download>();
  auto* events = app.add_subcommand("events", "download the event memory");
  events->add_option("--format", d->format, "table, csv or json")->check(CLI::IsMember({"table", "csv", "json"}));
  events->add_flag("--delete", d->remove, "remove each event from the reader once it is written out");
  events->add_option("--max", d->max, "at most this many events");
  commands.push_back({events, [d](Session& s) {
                        PrintHeader(d->format);
                        const int rc = d->remove ? Drain(s, *d) : Peek(s, *d);
                        if (rc == kOk) PrintFooter(d->format);
                        return rc;
                      }});

  commands.push_back({app.add_subcommand("clear-events", "delete every event in the reader"), [](Session& s) {
                        return StatusRequest(s, "clear-events", [&] { return DeleteAllEvents(s.Address()); });
                      }});
}

}  // namespace cli
