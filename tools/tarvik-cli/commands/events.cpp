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

struct Page {
  uint8_t address = kUnwritten;
  uint8_t block[TARVIK_REPLY_BLOCK_BYTES] = {};
  int count = 0;
};

// Up to `asked` of the reader's oldest events, in one request: kOk with the
// page, or the exit code of what failed. A page that is to be deleted must
// not be a late reply of an earlier request.
int ReadPage(Session& s, int asked, bool toDelete, Page& page) {
  Request request("RequestNumerousEvents", [&] { return RequestNumerousEvents(s.Address(), asked); }, [&] {
    page.address = kUnwritten;
    page.count = GetRequestNumerousEvents(&page.address, page.block);
    if (page.address == kUnwritten) return false;
    // A count byte that does not say what the page holds: two frames read
    // as one, say.
    if (page.count != page.block[0]) return false;
    if (page.count <= asked) return true;
    std::fprintf(stderr, "tarvik: events: a page of %d events when %d were asked: the reply of another request\n",
                 page.count, asked);
    return false;
  });
  request.Read();
  if (toDelete) request.OnTime();
  return s.Exchange("events", request);
}

void PrintPage(const std::string& format, const Page& page, int already) {
  for (int i = 0; i < page.count; ++i) {
    const uint8_t* b = page.block + 1 + 8 * i;
    Event e{page.address, b[0], {b[3], b[4], b[5], b[6]}, b[7], static_cast<uint32_t>(b[1] << 8 | b[2])};
    PrintEvent(format, e, already + i == 0);
  }
}

// How many events the reader says it holds (the first value of its log
// status); -1 when it does not say.
int EventsHeld(Session& s) {
  uint8_t address = 0;
  uint32_t held = 0, capacity = 0;
  const int rc = s.Exchange("log-status", Request("RequestLogStatus", [&] { return RequestLogStatus(s.Address()); },
                                                  [&] { return GetLogStatus(&address, &held, &capacity) == 1; })
                                              .Read());
  return rc == kOk ? static_cast<int>(held) : -1;
}

// Without deleting, the reader hands out only its oldest events, at most
// 255: say so when it holds more.
int Peek(Session& s, const Download& d) {
  const int asked = d.max > 0 && d.max < kPage ? d.max : kPage;
  Page page;
  if (const int rc = ReadPage(s, asked, false, page); rc != kOk) return rc;
  PrintPage(d.format, page, 0);
  PrintFooter(d.format);
  std::fflush(stdout);
  const int held = EventsHeld(s);
  std::fprintf(stderr, "tarvik: events: %d read", page.count);
  if (held > page.count && (d.max <= 0 || d.max > page.count))
    std::fprintf(stderr, " of the %d the reader holds: without --delete a reader hands out only its oldest %d; "
                 "download them all with --delete", held, kPage);
  std::fprintf(stderr, "\n");
  return kOk;
}

// Page by page: a page is asked for only on a settled link, written out and
// flushed, and only then deleted, exactly its count. So no event is deleted
// that was not written; a page is written twice only when the reply to its
// delete was lost, and the download then ends saying so.
int Drain(Session& s, const Download& d) {
  const bool terminal = ErrorsGoToTerminal();
  const int held = terminal ? EventsHeld(s) : -1;  // only the progress shows it
  int written = 0, deleted = 0, rc = kOk;
  Page page;
  while (d.max <= 0 || deleted < d.max) {
    const int asked = d.max > 0 ? std::min(kPage, d.max - deleted) : kPage;
    if ((rc = ReadPage(s, asked, true, page)) != kOk) break;
    if (page.count == 0) break;
    PrintPage(d.format, page, written);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "tarvik: events: the events could not be written out: none of them deleted\n");
      rc = kFile;
      break;
    }
    written += page.count;
    uint8_t status = 0;
    rc = s.Exchange("delete events", Request("DeleteNumerousEvents",
                                             [&] { return DeleteNumerousEvents(s.Address(), page.count); },
                                             [&] { return GetDeleteNumerousEvents(nullptr, &status) == 1; }));
    if (rc == kErrorReply || (rc == kOk && status != 0)) {
      if (rc == kOk) rc = StatusOf("delete events", status);
      std::fprintf(stderr, "tarvik: events: the reader refused to delete the %d events written last: they stay in "
                   "it, and the next download writes them again\n", page.count);
      break;
    }
    if (rc != kOk) {
      // Never sent again: the reader may have deleted them already, and a
      // second delete would take events nobody has seen.
      std::fprintf(stderr, "tarvik: events: delete unconfirmed: the reply to deleting the %d events written last "
                   "was lost: if the reader did not delete them, the next download writes them again\n", page.count);
      if (rc != kTransport) rc = kNoReply;
      break;
    }
    deleted += page.count;
    if (terminal) {
      if (held > 0) std::fprintf(stderr, "\r%d of %d events", deleted, held);
      else std::fprintf(stderr, "\r%d events", deleted);
    }
    if (page.count < asked) break;  // the reader had no more
  }
  PrintFooter(d.format);
  std::fflush(stdout);
  if (terminal) std::fprintf(stderr, "\n");
  if (rc == kOk)
    std::fprintf(stderr, "tarvik: events: %d downloaded and deleted\n", deleted);
  else
    std::fprintf(stderr, "tarvik: events: %d downloaded and deleted; %d written before the failure\n", deleted,
                 written);
  return rc;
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
  uint8_t address = 0;
  uint32_t valueA = 0, valueB = 0;
  const int rc = s.Exchange("log-status", Request("RequestLogStatus", [&] { return RequestLogStatus(s.Address()); },
                                                  [&] { return GetLogStatus(&address, &valueA, &valueB) == 1; })
                                              .Read());
  if (rc != kOk) return rc;
  PrintRecord(s.Format(), {{"reader", address}, {"value_a", valueA}, {"value_b", valueB}});
  return kOk;
}

}  // namespace

void AddEventCommands(CLI::App& app, Commands& commands) {
  commands.push_back({app.add_subcommand("log-status", "event memory status"), LogStatus});

  auto d = std::make_shared<Download>();
  auto* events = app.add_subcommand("events", "download the event memory");
  events->add_flag("--delete", d->remove, "download every event, page by page, removing each page once it is written out");
  events->add_option("--max", d->max, "exactly this many events, when the reader holds them (0: all)")->check(CLI::Range(0, 1000000));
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
                        return StatusRequest(s, "clear-events", "DeleteAllEvents", [&] { return DeleteAllEvents(s.Address()); });
                      }});
}

}  // namespace cli
