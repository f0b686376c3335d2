// One non-blocking TCP client connection, seen through the operating
// system's sockets (BSD sockets on Linux, Winsock on Windows). Nothing here
// waits for the network except Send, which waits a bounded time for room.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarvik::platform {

class TcpStream {
 public:
  TcpStream();
  ~TcpStream();
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  enum class Start { kStarted, kFailed, kRefused };
  // Starts connecting to host:port. kStarted: under way (or done);
  // kFailed: the name could not be looked up or the connection failed at
  // once, error says why; kRefused: no socket could be made.
  Start Connect(const std::string& host, uint16_t port, int32_t& error);

  enum class Progress { kPending, kConnected, kFailed };
  // How a started connection is doing, without waiting.
  Progress PollConnect(int32_t& error);

  // Bytes read (at most capacity), 0 when nothing waits, kPeerClosed when
  // the reader closed the connection, kError (error set) on a failure.
  static constexpr int32_t kPeerClosed = -1;
  static constexpr int32_t kError = -2;
  int32_t Receive(uint8_t* buffer, int32_t capacity, int32_t& error);

  // Bytes written; waits at most about 5 ms a byte plus 5 ms for room.
  // kError (error set) on a failure.
  int32_t Send(const uint8_t* data, int32_t count, int32_t& error);

  void Close();
  bool IsOpen() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarvik::platform
