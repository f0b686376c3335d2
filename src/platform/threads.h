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

// Starts body(argument) on a detached thread that holds a reference to
// this library from its start to its end and lets go of it as its very
// last act, outside the library's code (Windows: FreeLibraryAndExitThread;
// Linux: a stub outside the library releases it after the body returned).
// A host that unloads the library meanwhile only delays the unload until
// the thread ends, and no thread ever runs in unmapped code. False when no
// thread can be had.
bool StartPinnedThread(ThreadBody body, void* argument);

// True once the process has begun to end (Windows: the library's detach
// at process exit, when every other thread is gone already). Nothing may
// then wait for a thread or take a lock another thread may hold.
bool ProcessExiting();
void SetProcessExiting();

}  // namespace tarvik::platform
