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
  cMatchServer& match() { return *match_; }
  cServerSocketThread& server() { return *server_; }
  bool Listening() const { return listening_; }

  // The server exports: they keep the listening flag.
  int32_t StartServerListen(int32_t port);
  int32_t StopServerListen();

  // Serialises the decoding of frames into the shared protocol object.
  std::mutex& FrameLock() { return *frameLock_; }
  // Serialises the hand-over of identification requests and answers.
  std::mutex& MatchLock() { return *matchLock_; }

 private:
  static std::atomic<cInterface*> instance_;

  std::unique_ptr<cServerSocketThread> server_;
  bool listening_ = false;
  std::unique_ptr<cControlador> controller_;
  std::unique_ptr<cMatchServer> match_;
  std::unique_ptr<std::mutex> frameLock_;
  std::unique_ptr<std::mutex> matchLock_;
};

}  // namespace tarvik
