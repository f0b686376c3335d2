#include "interface/cInterface.h"

#include "biometrics/cMatchServer.h"
#include "interface/cControlador.h"
#include "server/cServerSocketThread.h"

namespace tarvik {

std::atomic<cInterface*> cInterface::instance_{nullptr};

cInterface::cInterface() {
  listening_ = false;
  frameLock_ = std::make_unique<std::mutex>();
  matchLock_ = std::make_unique<std::mutex>();
  controller_ = std::make_unique<cControlador>(frameLock_.get());
  // The service binds the vendor SDK on first use, not here: this runs
  // while the library is being loaded.
  match_ = std::make_unique<cMatchServer>(controller_.get());
  server_ = std::make_unique<cServerSocketThread>();
}

cInterface::~cInterface() {
  if (listening_) server_->Stop();
  server_.reset();
  match_.reset();
  controller_.reset();
  frameLock_.reset();
  matchLock_.reset();
}

}  // namespace tarvik
