// A first look at Tarvik without hardware: one request/reply exchange on a
// serial line whose far end, a pty, is played by a scripted reader. The host
// side uses nothing but the library's public interface, as a host program
// does.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tarvik.h"

namespace {

std::string ReadRequest(int fd) {
  std::string got;
  while (got.empty() || got.back() != ']') {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    char c[256];
    const ssize_t n = read(fd, c, sizeof c);
    if (n > 0) got.append(c, static_cast<size_t>(n));
  }
  return got;
}

// The scripted reader: takes one request and answers "done, status 00" as
// {03010004}, in three pieces.
void Reader(int fd) {
  const std::string request = ReadRequest(fd);
  std::printf("  reader  received  %s\n", request.c_str());
  for (const char* chunk : {"{0301", "00", "04}"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::printf("  reader  sends     %s\n", chunk);
    if (write(fd, chunk, std::char_traits<char>::length(chunk)) < 0) return;
  }
}

}  // namespace

int main() {
  int master = -1, slave = -1;
  char port[256] = {};
  if (openpty(&master, &slave, port, nullptr, nullptr) != 0) {
    std::perror("openpty");
    return 1;
  }
  close(slave);

  std::printf("Tarvik demo: one exchange with a scripted reader on %s\n\n", port);
  CommunicationSetType(0);
  if (OpenPort(port, 115200) != 1) {
    std::fprintf(stderr, "could not open %s\n", port);
    return 1;
  }
  std::thread reader(Reader, master);

  // Reader 3: delete the last event.
  const int32_t sent = DeleteLastEvent(3);
  std::printf("  host    DeleteLastEvent(3) sends %s  (whole frame out: %d, checksum %02X)\n", GetTransBf(), sent,
              static_cast<unsigned>(GetTransCheck()));

  int32_t code = -3;
  int polls = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (code == -3 && std::chrono::steady_clock::now() < deadline) {
    code = BlockAvail();
    ++polls;
  }
  reader.join();
  if (code < 0) {
    std::printf("\nno reply (BlockAvail %d)\n", code);
    return 1;
  }
  uint8_t address = 0, status = 0;
  GetDeleteLastEvent(&address, &status);
  std::printf("\n  host    BlockAvail polled %d times, reply assembled: %s\n", polls, GetRecvBf());
  std::printf("  host    reply code %02X from reader %u, status %02X (checksum %02X, computed %02X)\n",
              static_cast<unsigned>(code), address, status, static_cast<unsigned>(GetRcvCheck()),
              static_cast<unsigned>(GetCalcCheck()));
  ClosePort();
  close(master);
  return 0;
}
