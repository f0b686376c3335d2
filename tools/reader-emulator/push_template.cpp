/*
 * Plays a reader that starts the exchange itself: it sends a template to a host in one
 * identification request and prints the display text the host answers with. The template and the
 * address are checked before a connection is opened. The result serves as the exit code of the
 * process, 0 once an answer was shown and 1 otherwise.
 */
#include "push_template.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "protocol/hex_codec.h"
#include "reply_frame.h"

namespace emulator {

namespace {

constexpr uint8_t kIdentificationRequest = 0x16;
constexpr size_t kTemplateBytes = 404;
constexpr size_t kDisplayFrame = 74, kDisplayText = 32;

}  // namespace

int PushTemplate(const std::string& hostPort, const std::string& templateFile, int address) {
  std::ifstream in(templateFile, std::ios::binary);
  const std::vector<uint8_t> fim01((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (fim01.size() != kTemplateBytes)
    return std::fprintf(stderr, "%s: not a 404-byte template\n", templateFile.c_str()), 1;
  const size_t colon = hostPort.rfind(':');
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // Without a colon, npos + 1 wraps to 0 and this reads the start of the string. The test below
  // rejects that case before the port is used.
  to.sin_port = htons(static_cast<uint16_t>(std::atoi(hostPort.c_str() + colon + 1)));
  if (colon == std::string::npos || inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &to.sin_addr) != 1)
    return std::fprintf(stderr, "give --push as ADDRESS:PORT\n"), 1;
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    return std::fprintf(stderr, "cannot connect to %s\n", hostPort.c_str()), 1;

  // The status byte 0, the template, one byte more: 406 payload bytes.
  Reply request(static_cast<uint8_t>(address), kIdentificationRequest);
  request.Byte(0).Block(fim01).Byte(0);
  const std::string frame = request.Frame();
  if (send(s, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) return close(s), 1;
  std::printf("reader %d pushed its template (%zu characters)\n", address, frame.size());

  std::string answer;
  // The ten seconds apply to each recv, so an answer arriving in pieces may take longer in total.
  timeval wait{10, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char chunk[256];
  // TCP may split the frame, so pieces are collected until its full length is there.
  while (answer.size() < kDisplayFrame) {
    const ssize_t n = recv(s, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    answer.append(chunk, static_cast<size_t>(n));
  }
  close(s);
  if (answer.size() < kDisplayFrame || answer[0] != '[') return std::fprintf(stderr, "no answer from the host\n"), 1;
  std::string text;
  // The text begins after the bracket and two hex pairs: character 0 comes from positions 5 and 6,
  // character 31 from 67 and 68.
  for (size_t i = 0; i < kDisplayText; ++i)
    text += static_cast<char>(tarvik::hex::DecodePair(static_cast<uint8_t>(answer[5 + 2 * i]),
                                                      static_cast<uint8_t>(answer[6 + 2 * i])));
  std::printf("display: \"%s\"\n", text.c_str());
  return 0;
}

}  // namespace emulator
