/*
 * Builds the locks, the controller, the match service and the listening server, and takes them
 * down in reverse dependency order. The controller keeps references to both locks, and the server
 * works on the controller's objects, so the server goes first and the locks last.
 */
#include "interface/cInterface.h"

#include "biometrics/cMatchServer.h"
#include "interface/cControlador.h"
#include "platform/dynamic_library.h"
#include "server/cServerSocketThread.h"
#include "server/server_context.h"

namespace tarvik {

std::atomic<cInterface*> cInterface::instance_{nullptr};

cInterface::cInterface() {
  frameLock_ = std::make_unique<std::mutex>();
  matchLock_ = std::make_unique<std::mutex>();
  controller_ = std::make_unique<cControlador>(*frameLock_, *matchLock_);
  // The service binds the vendor SDK on first use, not here: this runs
  // while the library is being loaded.
  match_ = std::make_shared<cMatchServer>(controller_->SDK());
  ServerContext context = controller_->ServerSide();
  // ServerSide leaves this pointer null, so it is set before the server is built from the context.
  context.match = match_;
  server_ = std::make_unique<cServerSocketThread>(context);
}

cInterface::~cInterface() {
  server_.reset();
  match_.reset();
  controller_.reset();
  frameLock_.reset();
  matchLock_.reset();
}

int32_t cInterface::StartServerListen(int32_t port) { return server_->Start(port) ? 1 : 0; }

int32_t cInterface::StopServerListen() { return server_->Stop() ? 1 : 0; }

bool cInterface::MayTearDown() const { return !server_->Listening() && !platform::Resident(); }

}  // namespace tarvik
