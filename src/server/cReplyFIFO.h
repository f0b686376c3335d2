// The queue of identification requests that connected readers push for the
// host. Empty until server mode is built.
#pragma once

namespace tarvik {

class cReplyFIFO {
 public:
  bool Empty() const { return true; }
};

}  // namespace tarvik
