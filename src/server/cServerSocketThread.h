// The listening server that readers connect to. Created inactive; the
// listening socket and the connection threads come with server mode.
#pragma once

namespace tarvik {

class cServerSocketThread {
 public:
  bool Active() const { return false; }
  void Stop() {}
};

}  // namespace tarvik
