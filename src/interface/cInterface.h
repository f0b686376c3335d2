// The root object: one per process, created when the library is loaded and
// destroyed when it is unloaded. It owns the listening server, the
// controller, the biometric service and the two locks that server
// connection threads share.
#pragma once

#include <atomic>
#include <cstdint>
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

  // The server exports.
  int32_t StartServerListen(int32_t port);
  int32_t StopServerListen();
  // Whether the root may be destroyed: false while the server listens (it
  // holds the library, so this is the process's exit) or a thread of ours
  // is left in the SDK (the library is resident): their threads still use it.
  bool MayTearDown() const;

  // Enrolment on the local scanner followed by a request to a reader
  // (hamster_exports.cpp): nothing is sent when the enrolment failed.
  int32_t HamsterAddUser(int32_t address, int32_t userCode, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                         const uint8_t* identifier20, const uint8_t* userBlock16, char* sampleText);
  int32_t HamsterAddUser3040(int32_t address, int32_t userCode, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                             const uint8_t* identifier20, const uint8_t* userBlock16, char* sampleText);
  int32_t HamsterRecordPattern(int32_t address, int32_t userCode, char* sampleText);
  int32_t HamsterAddUser_2(int32_t address, int32_t userCode, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                           const uint8_t* identifier20, const uint8_t* userBlock16);
  int32_t HamsterAddUser3040_2(int32_t address, int32_t userCode, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                               const uint8_t* identifier20, const uint8_t* userBlock16);
  int32_t HamsterRecordPattern_2(int32_t address, int32_t userCode);
  int32_t HamsterRecordMobileUser(int32_t address, int32_t userCode, int32_t secondByte, const uint8_t* block6,
                                  uint8_t* template400a, uint8_t* template400b);
  int32_t RecordMobileUserFrom2RawImage(int32_t address, int32_t userCode, int32_t secondByte, const uint8_t* block6,
                                        const char* path1, int32_t width1, int32_t height1, const char* path2,
                                        int32_t width2, int32_t height2);

 private:
  static std::atomic<cInterface*> instance_;

  std::unique_ptr<cServerSocketThread> server_;
  std::unique_ptr<cControlador> controller_;
  std::shared_ptr<cMatchServer> match_;  // shared with the searches under way
  // Serialises the decoding of frames into the shared protocol object.
  std::unique_ptr<std::mutex> frameLock_;
  // Serialises the hand-over of identification requests and answers.
  std::unique_ptr<std::mutex> matchLock_;
};

}  // namespace tarvik
