// The load program's readers: connections to a server, each pushing a
// request, waiting for its 74-character answer and pushing the next.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Reader {
  int fd = -1;
  size_t pending = 0;  // answer characters seen
  std::chrono::steady_clock::time_point sent;
  int sequence = 0;
};

// The request a reader at `address` pushes as its `sequence`th.
using RequestFor = std::function<std::string(uint8_t address, int sequence)>;

struct Phase {
  double perSecond = 0, p50 = 0, p99 = 0;  // answers a second, microseconds from request to answer
  long answers = 0;                        // those taken afterwards too
};

// Lets this process hold as many connections as it may.
void RaiseDescriptorLimit();
// The readers that could connect, of `count`.
std::vector<Reader> ConnectReaders(uint16_t port, int count);
void CloseReaders(std::vector<Reader>& readers);
// Every reader pushes a request, waits for its answer and pushes the next,
// for `seconds`; the answers still on their way are taken afterwards and
// count in the latencies, not in the rate (0 seconds: one request each).
Phase Load(std::vector<Reader>& readers, const RequestFor& request, double seconds);
// Every reader pushes one request and does not wait.
void PushAll(std::vector<Reader>& readers, const RequestFor& request);

}  // namespace bench
