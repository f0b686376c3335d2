// The root object of a loaded library: built by static initialisation when
// the library is loaded, destroyed by static termination when it is
// unloaded. A root that cannot be built leaves every export returning its
// failure result instead of taking the host process down.
#include <new>

#include "interface/cInterface.h"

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
    delete root_;
  }

 private:
  cInterface* root_ = nullptr;
};

LibraryRoot theRoot;

}  // namespace
}  // namespace tarvik
