// A connection to one reader through the library's public exports, with
// the reply time-out that the library leaves to its host.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace cli {

// Exit codes: what failed.
enum Exit : int {
  kOk = 0,
  kUsage = 1,        // the command line was wrong (CLI11's own usage errors exit with 104 to 109)
  kTransport = 2,    // the port or connection could not be opened, or the frame did not go out
  kNoReply = 3,      // no reply within the time-out
  kChecksum = 4,     // the reply's checksum did not hold
  kErrorReply = 5,   // the reader answered with an error reply
  kBadFrame = 6,     // a reply that is no frame, or of an unknown code
  kReaderStatus = 7, // the reader reported a non-zero status
  kFile = 8,         // a file could not be read or written
};

// The characters of the longest reply to a request export, from the
// command table (64 for every status-sized reply).
int ReplyCharacters(const char* requestExport);

// What an exchange waits for.
struct Reply {
  int characters = 64;       // of the longest reply: a slow line's time-out grows with it
  bool repeatable = false;   // a read: sent again when its reply was lost (--retries)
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

struct Options {
  std::string serial;
  int baud = 19200;
  std::string tcp;  // host:port
  int address = 1;
  int timeoutMs = 3000;
  int retries = 0;
  bool trace = false;
  std::string format = "table";  // table, csv or json, for what the commands print
};

class Session {
 public:
  explicit Session(const Options& options) : options_(options) {}
  ~Session();

  // Opens the transport; kOk or kTransport (with a message on stderr).
  int Open();

  // Sends with `request` and waits for the decoded reply: kOk when a reply
  // was decoded, else the exit code of what failed. The wait is --timeout,
  // plus on a serial line the time the longest reply takes at the baud
  // rate; a repeatable request whose reply was lost or damaged goes out
  // again, up to --retries times.
  int Exchange(const char* what, const std::function<int32_t()>& request, const Reply& reply = {});
  // The wait for a reply of so many characters, in milliseconds.
  int ReplyTimeoutMs(int characters) const;

  uint8_t Address() const { return static_cast<uint8_t>(options_.address); }
  const std::string& Format() const { return options_.format; }

  // Called when a reply fails its checks (BlockAvail's result given);
  // returns an exit code to report the failure in the command's own words
  // (its message written), or kOk to leave it to the general message.
  std::function<int(int32_t)> explainFailure;

 private:
  void Trace(const char* direction, const char* frame) const;
  int ExchangeOnce(const char* what, const std::function<int32_t()>& request, const Reply& reply, bool last);
  Options options_;
  bool serialOpen_ = false;
  bool tcpOpen_ = false;
};

}  // namespace cli
