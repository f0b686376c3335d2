// One non-blocking TCP client connection, seen through the operating
// system's sockets (BSD sockets on Linux, Winsock on Windows). Nothing here
// waits for the network but a Receive asked to wait and Send, which waits a
// bounded time for room.
//
// A dotted IPv4 address is connected to at once. A host name is looked up
// in the background, never on the caller's thread; its failure arrives
// through PollConnect like any other connection failure, with the error
// number kHostNotFound (or kTryAgain for a temporary failure of the name
// server), the numbers Winsock gives these failures, on both platforms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/io_result.h"

namespace tarvik::platform {

constexpr int32_t kHostNotFound = 11001;
constexpr int32_t kTryAgain = 11002;

class TcpStream {
 public:
  TcpStream();
  ~TcpStream();
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  enum class Start { kStarted, kFailed, kRefused };
  // Starts connecting to host:port. kStarted: under way (the lookup of a
  // name included); kFailed: the connection failed at once, error says why;
  // kRefused: no socket or lookup could be started.
  Start Connect(const std::string& host, uint16_t port, int32_t& error);

  // How a started connection is doing, without waiting: kOk once
  // connected, kNothingYet while the lookup or the connect is under way,
  // kError (with its number) when it failed.
  IoResult PollConnect();

  // Bytes read (kOk, at most capacity), kNothingYet when nothing came
  // within waitMs (0: nothing waits now), kPeerClosed when the reader
  // closed the connection, kError. Waiting is a real wait on the socket.
  IoResult Receive(uint8_t* buffer, int32_t capacity, int waitMs = 0);

  // Bytes written (kOk; fewer than count when the room did not come within
  // about 5 ms a byte plus 5 ms), or kError.
  IoResult Send(const uint8_t* data, int32_t count);

  void Close();
  // Looking the name up, connecting or connected.
  bool IsOpen() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarvik::platform
