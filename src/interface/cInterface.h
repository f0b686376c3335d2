// The root object: one per process, created when the library is loaded and
// destroyed when it is unloaded. It owns the listening server, the
// controller, the biometric service and the two locks that server
// connection threads share.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace tarvik {

class cControlador;
class cMatchServer;
class cServerSocketThread;

class cInterface {
 public:
  cInterface();
  ~cInterface();
  cInterface(const cInterface&) = delete;
  cInterface& operator=(const cInterface&) = delete;

  // The process-wide root, set before any thread of the library exists;
  // null before load, after unload, or when construction failed.
  static cInterface* Instance() { return instance_.load(std::memory_order_acquire); }
  static void Install(cInterface* root) { instance_.store(root, std::memory_order_release); }

  cControlador& controller() { return *controller_; }
  cServerSocketThread& server() { return *server_; }

  // The server exports.
  int32_t StartServerListen(int32_t port);
  int32_t StopServerListen();

 private:
  static std::atomic<cInterface*> instance_;

  std::unique_ptr<cServerSocketThread> server_;
  std::unique_ptr<cControlador> controller_;
  std::unique_ptr<cMatchServer> match_;
  // Serialises the decoding of frames into the shared protocol object.
  std::unique_ptr<std::mutex> frameLock_;
  // Serialises the hand-over of identification requests and answers.
  std::unique_ptr<std::mutex> matchLock_;
};

}  // namespace tarvik
