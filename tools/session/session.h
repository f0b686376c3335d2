// A connection to one reader through the library's public exports, with
// the reply time-out that the library leaves to its host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace cli {

// Exit codes: what failed.
enum Exit : int {
  kOk = 0,
  kUsage = 1,        // the command line was wrong (CLI11's own usage errors exit with 104 to 109)
  kTransport = 2,    // the port or connection could not be opened, or the frame did not go out
  kNoReply = 3,      // no reply within the time-out
  kChecksum = 4,     // the reply's checksum did not hold
  kErrorReply = 5,   // the reader answered with an error reply
  kBadFrame = 6,     // a reply that is no frame, of an unknown code, or not the one asked for
  kReaderStatus = 7, // the reader reported a non-zero status
  kFile = 8,         // a file could not be read or written
};

// One request: the export that sends it, whose row in the request table
// gives the reply code that answers it, its longest reply and the reply
// codes its mode flag chooses; and how its reply is handed out.
struct Request {
  Request(const char* exportName, std::function<int32_t()> sendIt, std::function<bool()> takeIt)
      : name(exportName), send(std::move(sendIt)), take(std::move(takeIt)) {}
  // A read: sent again after a lost or damaged reply (--retries).
  Request& Read() {
    repeatable = true;
    return *this;
  }
  // Its reply leads to a delete, so it must not be a late one: asked on a
  // settled link, and refused when a late reply came while it was awaited.
  Request& OnTime() {
    onTime = true;
    return *this;
  }
  Request& Progress(std::function<void(size_t)> p) {
    progress = std::move(p);
    return *this;
  }

  const char* name;
  std::function<int32_t()> send;  // the request export's result: 1 when the frame went out
  // Calls the reply's getter: false when it handed out nothing (outputs are
  // pre-filled so that a write shows), a failure of the exchange.
  std::function<bool()> take;
  bool repeatable = false;
  bool onTime = false;
  std::function<void(size_t)> progress;  // called while a long reply arrives
};

// The last system error of the calling thread (errno, or GetLastError on
// Windows), as a number and in words: the reason a library call that
// opens something gave.
int32_t LastSystemError();

// The exit codes and what each means, for --help and the README.
std::string ExitCodeTable();

// The system's words for a socket or system error number (Winsock's on
// Windows, errno's elsewhere).
std::string ErrorText(int32_t error);

struct RequestRow;  // a request export's row of the request table

struct Options {
  std::string serial;
  int baud = 19200;
  std::string tcp;  // host:port
  int address = 1;
  int timeoutMs = 3000;
  int retries = 0;
  bool trace = false;
  std::string format = "table";  // table, csv or json, for what the commands print
  int connection = 0;             // the library's TCP connection slot: one per reader in one process
  std::string program = "tarvik";  // the prefix of its messages on stderr
  bool quiet = false;             // keep messages in LastError only
};

class Session {
 public:
  explicit Session(const Options& options) : options_(options) {}
  ~Session();

  // Opens the transport; kOk or kTransport (with a message on stderr).
  int Open();

  // Sends the request and waits for its own reply, passing over late
  // replies of earlier requests: kOk once its reply was decoded and handed
  // out, else the exit code of what failed (its message written). The wait
  // is --timeout, plus on a serial line the time the longest reply takes at
  // the baud rate. A broadcast is sent without waiting. An unsettled link
  // is settled first; a read whose reply was lost, damaged or not its own
  // goes out again, up to --retries times. A write never goes out twice.
  int Exchange(const char* what, const Request& request);
  // The wait for a reply of so many characters, in milliseconds.
  int ReplyTimeoutMs(int characters) const;

  uint8_t Address() const { return static_cast<uint8_t>(options_.address); }
  // Readers on one serial line share its session: each exchange names its own.
  void SetAddress(int address) { options_.address = address; }
  // The last failure's message, without the program's prefix.
  const std::string& LastError() const { return lastError_; }
  const std::string& Format() const { return options_.format; }

  // Called when a reply fails its checks (BlockAvail's result given);
  // returns an exit code to report the failure in the command's own words
  // (its message written), or kOk to leave it to the general message.
  std::function<int(int32_t)> explainFailure;
  // Called on every turn of a wait for a reply or for a quiet line: a
  // program that must show it is alive does so here.
  std::function<void()> waiting;

 private:
  // Whether a reply to an earlier request may still be on its way. A link
  // just opened may carry one of another process's, which matters only to
  // a reply that leads to a delete.
  enum class Link { kOpened, kSettled, kUnsettled };

#if defined(__GNUC__) && !defined(_WIN32)
  void Say(const char* format, ...) __attribute__((format(printf, 2, 3)));
#else
  void Say(const char* format, ...);
#endif
  void Trace(const char* direction, const char* frame, const char* note = nullptr) const;
  int ExchangeOnce(const char* what, const Request& request, const RequestRow& row, bool last);
  // Drops whatever arrives until the line has been quiet for --timeout.
  // With `own`, the request that just gave up waiting: its answer (or the
  // error reply), when it comes before a reply of any other code, ends the
  // settling at once and is left in `caught` to be taken.
  int Settle(const char* what, const RequestRow* own = nullptr, int32_t* caught = nullptr);
  Options options_;
  Link link_ = Link::kOpened;
  bool serialOpen_ = false;
  bool tcpOpen_ = false;
  std::string lastError_;
};

}  // namespace cli
