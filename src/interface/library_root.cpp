// The root object of a loaded library: built by static initialisation when
// the library is loaded, destroyed by static termination when it is
// unloaded. A root that cannot be built leaves every export returning its
// failure result instead of taking the host process down.
//
// At process exit on Windows the other threads are gone already, and what
// they held with them; and a root whose threads still run (the server
// listening, a search left in the SDK) is being torn down at process exit
// anyway. The root is then left as it is, for the system to reclaim with
// the process, and nothing waits.
#include <new>

#include "interface/cInterface.h"
#include "platform/threads.h"

namespace tarvik {
namespace {

class LibraryRoot {
 public:
  LibraryRoot() {
    try {
      root_ = new cInterface();
    } catch (...) {
      root_ = nullptr;
    }
    cInterface::Install(root_);
  }
  ~LibraryRoot() {
    cInterface::Install(nullptr);
    if (root_ != nullptr && !platform::ProcessExiting() && root_->MayTearDown()) delete root_;
  }

 private:
  cInterface* root_ = nullptr;
};

LibraryRoot theRoot;

}  // namespace
}  // namespace tarvik
