// A first look at Tarvik without hardware: one request/reply exchange on a
// serial line whose far end, a pty, is played by a scripted reader.
//
// The host side opens the line and builds the request through the library;
// the reader answers in three chunks, and the host reads until the library
// has assembled the whole reply.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "interface/cControlador.h"
#include "protocol/cBioProtocol.h"
#include "transport/cMidiaController.h"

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

// The scripted reader: takes one request and answers "delete last event
// done, status 00" as {03010004}, in three pieces.
void Reader(int fd) {
  const std::string request = ReadRequest(fd);
  std::printf("  reader  received  %s\n", request.c_str());
  for (const char* chunk : {"{0301", "00", "04}"}) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::printf("  reader  sends     %s\n", chunk);
    write(fd, chunk, std::char_traits<char>::length(chunk));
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
  tarvik::cControlador host;
  host.CommunicationSetType(0);
  if (host.OpenPort(port, 115200) != 1) {
    std::fprintf(stderr, "could not open %s\n", port);
    return 1;
  }
  std::thread reader(Reader, master);

  // Reader 3, command 01: delete the last event.
  const int32_t sent = host.Protocol().SendCommand(0x03, 0x01);
  std::printf("  host    sends     %s  (%d characters; address 03, command 01, checksum %02X)\n",
              host.GetTransBf(), sent, static_cast<unsigned>(host.GetTransCheck()));

  int32_t length = 0;
  int reads = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (length == 0 && std::chrono::steady_clock::now() < deadline) {
    length = host.Protocol().ReceiveReply();
    const int32_t got = host.Media().LastTransferCount();
    if (got > 0) {
      ++reads;
      std::printf("  host    read %d    %d characters, assembled so far: %s\n", reads, got, host.GetRecvBf());
    }
  }
  reader.join();
  if (length <= 0) {
    std::printf("\nno reply\n");
    return 1;
  }
  std::printf("\nreply assembled from %d reads: %s (%d characters)\n", reads, host.GetRecvBf(), length);
  host.ClosePort();
  close(master);
  return 0;
}
