// The event memory: its status, the download (with or without deleting
// each event once it is written out) and clearing it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "command.h"
#include "console.h"
#include "tarvik.h"

namespace cli {

namespace {

constexpr uint8_t kNoEvent = 0xFF;
constexpr size_t kLogStatusReplyCharacters = 18;  // {AA04 held capacity CC}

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
  if (format == "csv") std::printf("reader,type,user,info1,info2,info3,info4,extra\n");
  if (format == "table") std::printf("%-7s %-4s %-6s %-5s %-5s %-5s %-5s %s\n", "reader", "type", "user", "info1",
                                     "info2", "info3", "info4", "extra");
  if (format == "json") std::printf("[");
}

void PrintEvent(const std::string& format, const Event& e, bool first) {
  if (format == "csv")
    std::printf("%u,%u,%u,%u,%u,%u,%u,%u\n", e.address, e.type, e.user, e.info[0], e.info[1], e.info[2], e.info[3],
                e.extra);
  else if (format == "json")
    std::printf("%s\n %s", first ? "" : ",",
                Value({{"reader", e.address}, {"type", e.type}, {"user", e.user},
                       {"info", {e.info[0], e.info[1], e.info[2], e.info[3]}}, {"extra", e.extra}})
                    .dump(-1, ' ', true)
                    .c_str());
  else
    std::printf("%-7u %-4u %-6u %-5u %-5u %-5u %-5u %u\n", e.address, e.type, e.user, e.info[0], e.info[1],
                e.info[2], e.info[3], e.extra);
}

void PrintFooter(const std::string& format) {
  if (format == "json") std::printf("\n]\n");
}

constexpr int kPage = 255;  // the most events one numerous-events request brings

// Up to `asked` of the reader's oldest events, in one request; the count
// read, or a negative exit code.
int ReadPage(Session& s, const Download& d, int asked, int already) {
  int rc = s.Exchange("events", [&] { return RequestNumerousEvents(s.Address(), asked); },
                      {ReplyCharacters("RequestNumerousEvents"), true, {}});
  if (rc != kOk) return -rc;
  uint8_t address = 0, block[2048] = {};
  const int32_t n = GetRequestNumerousEvents(&address, block);
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* b = block + 1 + 8 * i;
    Event e{address, b[0], {b[3], b[4], b[5], b[6]}, b[7], static_cast<uint32_t>(b[1] << 8 | b[2])};
    PrintEvent(d.format, e, already + i == 0);
  }
  std::fflush(stdout);
  return n;
}

// How many events the reader says it holds (the first value of its log
// status); -1 when it does not say.
int EventsHeld(Session& s) {
  if (s.Exchange("log-status", [&] { return RequestLogStatus(s.Address()); }, {64, true, {}}) != kOk) return -1;
  uint8_t address = 0;
  uint32_t held = 0, capacity = 0;
  return GetLogStatus(&address, &held, &capacity) == 1 ? static_cast<int>(held) : -1;
}

// Without deleting, the reader hands out only its oldest events, at most
// 255: say so when it holds more.
int Peek(Session& s, const Download& d) {
  const int asked = d.max > 0 && d.max < kPage ? d.max : kPage;
  const int n = ReadPage(s, d, asked, 0);
  if (n < 0) return -n;
  PrintFooter(d.format);
  const int held = EventsHeld(s);
  std::fprintf(stderr, "tarvik: events: %d read", n);
  if (held > n && (d.max <= 0 || d.max > n))
    std::fprintf(stderr, " of the %d the reader holds: without --delete a reader hands out only its oldest %d; "
                 "download them all with --delete", held, kPage);
  std::fprintf(stderr, "\n");
  return kOk;
}

// Page by page: each page is removed from the reader only after it has
// been written out and flushed, so a download cut off halfway loses nothing
// and repeats nothing.
int Drain(Session& s, const Download& d) {
  const bool terminal = ErrorsGoToTerminal();
  const int held = terminal ? EventsHeld(s) : -1;  // only the progress shows it
  int count = 0;
  while (d.max <= 0 || count < d.max) {
    const int asked = d.max > 0 ? std::min(kPage, d.max - count) : kPage;
    const int n = ReadPage(s, d, asked, count);
    if (n < 0) return -n;
    if (n == 0) break;
    int rc = s.Exchange("delete events", [&] { return DeleteNumerousEvents(s.Address(), n); });
    if (rc != kOk) return rc;
    uint8_t status = 0;
    GetDeleteNumerousEvents(nullptr, &status);
    if ((rc = StatusOf("delete events", status)) != kOk) return rc;
    count += n;
    if (terminal) {
      if (held > 0) std::fprintf(stderr, "\r%d of %d events", count, held);
      else std::fprintf(stderr, "\r%d events", count);
    }
    if (n < asked) break;  // the reader had no more
  }
  PrintFooter(d.format);
  if (terminal) std::fprintf(stderr, "\n");
  std::fprintf(stderr, "tarvik: events: %d downloaded and deleted\n", count);
  return kOk;
}

int LogStatus(Session& s) {
  // A mobile reader answers request 04 with its image, which in the
  // library's plain mode reads as a damaged log status.
  s.explainFailure = [&](int32_t) {
    if (std::strlen(GetRecvBf()) < kLogStatusReplyCharacters * 2) return static_cast<int>(kOk);
    std::fprintf(stderr, "tarvik: log-status: reader %u is a mobile reader: it answered with its image, not a log "
                 "status\n", s.Address());
    return static_cast<int>(kReaderStatus);
  };
  int rc = s.Exchange("log-status", [&] { return RequestLogStatus(s.Address()); }, {64, true, {}});
  if (rc != kOk) return rc;
  uint8_t address = 0;
  uint32_t valueA = 0, valueB = 0;
  GetLogStatus(&address, &valueA, &valueB);
  PrintRecord(s.Format(), {{"reader", address}, {"value_a", valueA}, {"value_b", valueB}});
  return kOk;
}

}  // namespace

void AddEventCommands(CLI::App& app, Commands& commands) {
  commands.push_back({app.add_subcommand("log-status", "event memory status"), LogStatus});

  auto d = std::make_shared<Download>();
  auto* events = app.add_subcommand("events", "download the event memory");
  events->add_flag("--delete", d->remove, "download every event, page by page, removing each page once it is written out");
  events->add_option("--max", d->max, "exactly this many events, when the reader holds them (0: all)")->check(CLI::NonNegativeNumber);
  commands.push_back({events, [d](Session& s) {
                        d->format = s.Format();
                        PrintHeader(d->format);
                        return d->remove ? Drain(s, *d) : Peek(s, *d);
                      }});

  auto yes = std::make_shared<bool>(false);
  auto* clear = app.add_subcommand("clear-events", "delete every event in the reader");
  clear->add_flag("--yes", *yes, "do not ask first (it is asked only on a terminal)");
  commands.push_back({clear, [yes](Session& s) {
                        if (!*yes && InputFromTerminal()) {
                          std::fprintf(stderr, "Delete every event in reader %u? [y/N] ", s.Address());
                          char answer[8] = {};
                          if (std::fgets(answer, sizeof answer, stdin) == nullptr || (answer[0] != 'y' && answer[0] != 'Y')) {
                            std::fprintf(stderr, "tarvik: clear-events: nothing deleted\n");
                            return static_cast<int>(kUsage);
                          }
                        }
                        return StatusRequest(s, "clear-events", [&] { return DeleteAllEvents(s.Address()); });
                      }});
}

}  // namespace cli
