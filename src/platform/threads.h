// The library's own threads. On Windows they are plain system threads, so
// that no thread library's exit path runs in the library after it has been
// unloaded (a thread that ends under an unload waits for the loader lock
// in the system's own code, never in ours); elsewhere POSIX threads.
#pragma once

#include <cstdint>

namespace tarvik::platform {

using ThreadBody = void (*)(void* argument);

class Thread {
 public:
  Thread() = default;
  ~Thread() { Detach(); }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts body(argument); false when the system gives no thread.
  bool Start(ThreadBody body, void* argument);
  bool Held() const { return held_; }
  // Waits for the thread to end.
  void Join();
  // Lets the thread go; it ends on its own.
  void Detach();

 private:
  uintptr_t handle_ = 0;
  bool held_ = false;
};

// True once the process has begun to end with the library loaded
// (Windows: the library's detach at process exit, when every other thread
// is gone already). Nothing may then wait for a thread or take a lock
// another thread may hold. Elsewhere the library's teardown at exit is
// told apart by what is still running (see LibraryRoot).
bool ProcessExiting();

}  // namespace tarvik::platform
