// tarvik-reader-emulator: plays one or more fingerprint readers on a serial
// pty (or a given tty) and on TCP, for tests, demos and host programs
// written before the hardware arrives.
//
//   tarvik-reader-emulator --pty --tcp 0 --address 1 --address 2 --mobile 2
//
// It prints where it listens ("serial /dev/pts/N", "tcp 127.0.0.1:PORT"),
// then answers every request frame addressed to one of its readers.
// Faults for tests: --delay-ms, --late-every with --late-ms, --chunk,
// --corrupt-every, --drop-every, --pace-baud, --unknown. With --push ADDRESS:PORT --template FILE it plays
// instead a reader that connects to the host's server and pushes a template
// to be identified.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulated_reader.h"
#include "push_template.h"
#include "protocol/hex_codec.h"

namespace {

// Zero switches a fault off. The "every" counts are all taken from one running number of replies,
// so they can coincide on the same reply.
struct Faults {
  int delayMs = 0;
  int lateEvery = 0;  // every Nth reply waits lateMs instead of delayMs
  int lateMs = 0;
  size_t chunk = 0;
  // Used only when chunk is set and paceBaud is not, because pacing brings its own pauses.
  int chunkGapMs = 5;
  int corruptEvery = 0;
  int dropEvery = 0;
  int paceBaud = 0;
};

// Each line keeps its own unfinished characters, so a frame that arrives in halves on one
// connection never mixes with another's. Copying an Endpoint copies the descriptor number only,
// and main closes it when a host hangs up.
struct Endpoint {
  int fd = -1;
  std::string pending;  // request characters not yet framed
  bool serial = false;
};

// Owns the readers and plays them on all lines at once: a user added over TCP is also there for
// the serial host. Feed cuts frames out of the stream, Answer checks one and offers it to the
// readers, and Send applies the faults and writes the reply to the line the request came from.
class Emulator {
 public:
  Emulator(std::vector<std::unique_ptr<emulator::EmulatedReader>> readers, Faults faults, bool verbose)
      : readers_(std::move(readers)), faults_(faults), verbose_(verbose) {}

  // Takes bytes from a line and answers every complete request in them.
  void Feed(Endpoint& from, const char* data, size_t n) {
    from.pending.append(data, n);
    for (;;) {
      // Characters outside brackets are skipped. With "x[0112" waiting, the x goes and "[0112"
      // stays until its closing bracket arrives in a later call.
      const size_t open = from.pending.find('[');
      if (open == std::string::npos) {
        from.pending.clear();
        return;
      }
      const size_t close = from.pending.find(']', open);
      if (close == std::string::npos) {
        from.pending.erase(0, open);
        return;
      }
      Answer(from.fd, from.pending.substr(open, close - open + 1));
      from.pending.erase(0, close + 1);
    }
  }

 private:
  void Answer(int fd, const std::string& frame) {
    // The shortest frame is two brackets around three hex pairs: address, code and checksum. The
    // test also guarantees that bytes[0] and bytes[1] exist below. A frame that fails it gets no
    // reply at all.
    if (frame.size() < 8 || frame.size() % 2 != 0) return;
    std::vector<uint8_t> bytes;
    uint32_t sum = 0;
    for (size_t i = 1; i + 1 < frame.size() - 1; i += 2)
      bytes.push_back(tarvik::hex::DecodePair(static_cast<uint8_t>(frame[i]), static_cast<uint8_t>(frame[i + 1])));
    // The checksum is the low byte of the sum of the bytes before it: in "[011213]" 0x01 + 0x12
    // gives 0x13.
    const uint8_t checksum = bytes.back();
    bytes.pop_back();
    for (uint8_t b : bytes) sum += b;
    const uint8_t address = bytes[0], code = bytes[1];
    const std::vector<uint8_t> payload(bytes.begin() + 2, bytes.end());
    if (verbose_) std::fprintf(stderr, "<- %s\n", frame.c_str());

    // Each reader sees the frame and decides by address whether to answer, so two readers given
    // the same address both reply.
    for (auto& reader : readers_) {
      std::optional<std::string> reply;
      if (static_cast<uint8_t>(sum) != checksum) {
        // Only the reader addressed reports a bad checksum. For address 1 the sum 0x01 + 0xFF +
        // 0x02 is 0x102, which makes the reply "{01FF0202}".
        if (address == reader->Address()) reply = "{" + frame.substr(1, 2) + "FF02" + Checksum(address, 0xFF + 2) + "}";
      } else {
        reply = reader->Handle(address, code, payload);
      }
      if (reply) Send(fd, *reply);
    }
  }

  static std::string Checksum(uint8_t address, uint32_t rest) {
    const uint8_t c = static_cast<uint8_t>(address + rest);
    return {static_cast<char>(tarvik::hex::EncodeNibble(c >> 4)), static_cast<char>(tarvik::hex::EncodeNibble(c))};
  }

  void Send(int fd, std::string reply) {
    // Dropped replies count too, so the numbering does not shift. If both faults are set to 3, the
    // third reply is dropped and never reaches the corruption step.
    ++replies_;
    if (faults_.dropEvery > 0 && replies_ % faults_.dropEvery == 0) {
      if (verbose_) std::fprintf(stderr, "   (dropped)\n");
      return;
    }
    if (faults_.corruptEvery > 0 && replies_ % faults_.corruptEvery == 0) {
      char& digit = reply[reply.size() - 2];  // the checksum's low digit
      // The new digit differs from the old one in every case, so the checksum is sure to change.
      digit = digit == '0' ? '1' : '0';
    }
    // A reader busy answering holds up the requests behind it too, as one
    // on a real line does: the wait is spent before anything else is read.
    const bool late = faults_.lateEvery > 0 && replies_ % faults_.lateEvery == 0;
    const int waitMs = late ? faults_.lateMs : faults_.delayMs;
    if (waitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    if (verbose_) std::fprintf(stderr, "-> %s\n", reply.size() > 120 ? (reply.substr(0, 117) + "...").c_str() : reply.c_str());

    // Chunks of the requested size, or paced at a baud rate (10 bits a
    // character), or all at once.
    size_t step = faults_.chunk > 0 ? faults_.chunk : reply.size();
    // Small pieces spread the pauses over the whole reply instead of sending it in one burst
    // followed by a long wait.
    if (faults_.paceBaud > 0) step = std::min<size_t>(step, 64);
    for (size_t at = 0; at < reply.size(); at += step) {
      const size_t n = std::min(step, reply.size() - at);
      WriteAll(fd, reply.data() + at, n);
      // At 19200 baud, 64 characters are 640 bits, so the pause is 33333 microseconds. The plain
      // chunk gap in the other branch is left out after the last piece.
      if (faults_.paceBaud > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(10'000'000LL * static_cast<long long>(n) / faults_.paceBaud));
      else if (faults_.chunk > 0 && at + n < reply.size())
        std::this_thread::sleep_for(std::chrono::milliseconds(faults_.chunkGapMs));
    }
  }

  // The serial descriptors are non-blocking, so a full line reports EAGAIN. The poll then waits up
  // to 100 ms for room before the next try. Any other error abandons the rest of the reply, and
  // main notices a closed connection when it next reads.
  static void WriteAll(int fd, const char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
      const ssize_t w = write(fd, data + done, n - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
      } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 100);
      } else {
        return;
      }
    }
  }

  std::vector<std::unique_ptr<emulator::EmulatedReader>> readers_;
  Faults faults_;
  bool verbose_;
  int replies_ = 0;
};

// Returns the master side and puts the path that hosts open into name, or returns -1. The
// descriptor of the far end is neither returned nor closed, so it lasts as long as the process.
int OpenPty(std::string& name) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  name = ptsname(master);
  // Hold the far end open, raw, so that the line stays up between hosts.
  const int slave = open(name.c_str(), O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    // In its default mode the terminal would echo replies back to the master, where they would be
    // read as input, and would hold characters until a line end. Raw mode turns both off.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return master;
}

int OpenTty(const std::string& path, int baud) {
  // O_NONBLOCK keeps the open from waiting for a carrier signal, and O_NOCTTY keeps the device
  // from becoming the controlling terminal.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  // Any rate other than the four tested here gives 19200.
  const speed_t speed = baud == 9600 ? B9600 : baud == 38400 ? B38400 : baud == 57600 ? B57600 : baud == 115200 ? B115200 : B19200;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  // CLOCAL ignores the modem control lines, which a plain three-wire cable does not drive, and
  // CREAD enables receiving.
  t.c_cflag |= CLOCAL | CREAD;
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// The address must be a numeric IPv4 one, because inet_pton does not look up names.
int Listen(const std::string& address, int port, int& bound) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  // Allows a restart on the same port while old connections are still in TIME_WAIT.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) return -1;
  socklen_t length = sizeof a;
  // Port 0 lets the system choose, and getsockname then reads back the port it chose for the
  // caller to print.
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 64) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    close(s);
    return -1;
  }
  bound = ntohs(a.sin_port);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plays fingerprint readers on a serial pty or tty and on TCP."};
  bool pty = false, verbose = false;
  std::string tty, listenAddress = "127.0.0.1";
  // The port starts at -1 for "no TCP", because 0 is a valid request for any free port.
  int tcpPort = -1, baud = 19200, events = 25;
  std::vector<int> addresses, mobile;
  Faults faults;
  app.add_flag("--pty", pty, "open a pty pair and play the readers on it (the default without --tty/--tcp)");
  app.add_option("--tty", tty, "play the readers on this serial device");
  app.add_option("--baud", baud, "baud rate for --tty");
  app.add_option("--tcp", tcpPort, "listen for hosts on this TCP port (0: any free port)");
  app.add_option("--listen", listenAddress, "address to listen on");
  app.add_option("--address", addresses, "reader address to play (repeat for several; default 1)")->check(CLI::Range(0, 253));
  app.add_option("--mobile", mobile, "addresses that are mobile readers (image, mobile events)");
  app.add_option("--events", events, "events in each reader's memory at start")->check(CLI::Range(0, 100000));
  app.add_option("--delay-ms", faults.delayMs, "answer this late");
  app.add_option("--late-every", faults.lateEvery, "answer every Nth reply --late-ms late instead");
  app.add_option("--late-ms", faults.lateMs, "how late the --late-every replies come");
  app.add_option("--chunk", faults.chunk, "write replies in pieces of this many characters");
  app.add_option("--chunk-gap-ms", faults.chunkGapMs, "pause between pieces");
  app.add_option("--corrupt-every", faults.corruptEvery, "corrupt the checksum of every Nth reply");
  app.add_option("--drop-every", faults.dropEvery, "drop every Nth reply");
  app.add_option("--pace-baud", faults.paceBaud, "pace replies as a line at this baud rate would");
  std::vector<int> unknown;
  app.add_option("--unknown", unknown, "answer requests of this code with the error reply")->check(CLI::Range(0, 255));
  app.add_flag("-v,--verbose", verbose, "log every frame on stderr");
  bool listEvents = false;
  app.add_flag("--list-events", listEvents,
               "print the readers' events as CSV (reader,type,user,info1..4,extra), oldest first, and exit");
  std::string push, templateFile;
  app.add_option("--push", push, "instead: connect to the host's server at ADDRESS:PORT and push an identification request");
  app.add_option("--template", templateFile, "with --push: the 404-byte template file to push");
  CLI11_PARSE(app, argc, argv);
  // Without this, writing to a connection the host has closed would end the process. Ignored, the
  // write fails with EPIPE and WriteAll returns.
  signal(SIGPIPE, SIG_IGN);
  // Push mode returns before any reader is built or line opened, and uses only the first address
  // given.
  if (!push.empty()) return emulator::PushTemplate(push, templateFile, addresses.empty() ? 1 : addresses.front());

  if (addresses.empty()) addresses.push_back(1);
  std::vector<std::unique_ptr<emulator::EmulatedReader>> readers;
  for (int a : addresses) {
    // An address given to --mobile but not to --address adds no reader.
    const bool isMobile = std::find(mobile.begin(), mobile.end(), a) != mobile.end();
    readers.push_back(std::make_unique<emulator::EmulatedReader>(static_cast<uint8_t>(a), isMobile, events));
    for (int code : unknown) readers.back()->TreatAsUnknown(static_cast<uint8_t>(code));
  }
  // The starting events depend only on the options, so this list matches what a separate run with
  // the same --events holds at its start.
  if (listEvents) {
    for (const auto& reader : readers) std::fputs(reader->EventList().c_str(), stdout);
    return 0;
  }
  // Only the first reader gets this. If all had it, each would reply to the same request. It must
  // come before the move below, which empties the vector.
  readers.front()->AnswerAddressZero(true);
  Emulator emulator(std::move(readers), faults, verbose);

  std::vector<Endpoint> lines;
  if (!tty.empty()) {
    Endpoint e{OpenTty(tty, baud), {}, true};
    if (e.fd < 0) return std::fprintf(stderr, "cannot open %s\n", tty.c_str()), 1;
    std::printf("serial %s\n", tty.c_str());
    lines.push_back(e);
  }
  if (pty || (tty.empty() && tcpPort < 0)) {
    std::string name;
    Endpoint e{OpenPty(name), {}, true};
    if (e.fd < 0) return std::fprintf(stderr, "cannot open a pty\n"), 1;
    std::printf("serial %s\n", name.c_str());
    lines.push_back(e);
  }
  int listener = -1;
  if (tcpPort >= 0) {
    int bound = 0;
    listener = Listen(listenAddress, tcpPort, bound);
    if (listener < 0) return std::fprintf(stderr, "cannot listen on %s:%d\n", listenAddress.c_str(), tcpPort), 1;
    std::printf("tcp %s:%d\n", listenAddress.c_str(), bound);
  }
  // Output to a pipe is buffered, and the loop below does not end by itself, so a program waiting
  // to read the port would otherwise see nothing.
  std::fflush(stdout);

  for (;;) {
    // Rebuilt each round in the order of lines, with the listener last. The read loop depends on
    // this, as it pairs lines[i] with watch[i].
    std::vector<pollfd> watch;
    for (const auto& l : lines) watch.push_back({l.fd, POLLIN, 0});
    if (listener >= 0) watch.push_back({listener, POLLIN, 0});
    if (poll(watch.data(), watch.size(), 1000) < 0 && errno != EINTR) return 1;
    if (listener >= 0 && (watch.back().revents & POLLIN)) {
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        const int on = 1;
        // Turns off the merging of small writes, so that the pieces from --chunk leave separately.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        lines.push_back({client, {}, false});
      }
    }
    // A client accepted in this round has no entry in watch yet. With two lines, a listener and
    // one new client, lines and watch both hold three, so the bound is 2 and the newcomer waits
    // for the next round.
    for (size_t i = 0; i < lines.size() && i < watch.size() - (listener >= 0 ? 1 : 0); ++i) {
      if (!(watch[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(lines[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        emulator.Feed(lines[i], buffer, static_cast<size_t>(n));
      } else if (!lines[i].serial && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
        close(lines[i].fd);  // the host hung up
        lines[i].fd = -1;
      } else if (lines[i].serial && n <= 0) {
        // A serial line stays in the list after a failed read. A hang-up makes poll return at
        // once, so without the pause this loop would take up a whole processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // no host on the line yet
      }
    }
    // Closed lines are removed only after the loop, since erasing inside it would shift the
    // pairing with watch.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const Endpoint& l) { return l.fd < 0; }), lines.end());
  }
}
