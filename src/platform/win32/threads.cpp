// Threads on Windows: CreateThread, so that a thread of ours never passes
// through a thread library's start or exit code, which lives in this DLL.
#include <windows.h>

#include <atomic>
#include <new>

#include "platform/threads.h"
#include "platform/win32/process_exit.h"

namespace tarvik::platform {

namespace {

struct Begin {
  ThreadBody body;
  void* argument;
};

DWORD WINAPI Run(void* raw) {
  const Begin start = *static_cast<Begin*>(raw);
  delete static_cast<Begin*>(raw);
  start.body(start.argument);
  return 0;
}

std::atomic<bool> gExiting{false};

}  // namespace

bool Thread::Start(ThreadBody body, void* argument) {
  Detach();
  auto* start = new (std::nothrow) Begin{body, argument};
  if (start == nullptr) return false;
  const HANDLE h = CreateThread(nullptr, 0, Run, start, 0, nullptr);
  if (h == nullptr) {
    delete start;
    return false;
  }
  handle_ = reinterpret_cast<uintptr_t>(h);
  held_ = true;
  return true;
}

void Thread::Join() {
  if (!held_) return;
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  WaitForSingleObject(h, INFINITE);
  CloseHandle(h);
  held_ = false;
}

void Thread::Detach() {
  if (!held_) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  held_ = false;
}

bool ProcessExiting() { return gExiting.load(std::memory_order_acquire); }
void SetProcessExiting() { gExiting.store(true, std::memory_order_release); }

}  // namespace tarvik::platform
