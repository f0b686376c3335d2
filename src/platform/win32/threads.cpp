// Threads on Windows: CreateThread, so that a thread of ours never passes
// through a thread library's start or exit code, which lives in this DLL.
// A pinned thread holds a module reference and ends through
// FreeLibraryAndExitThread.
#include <windows.h>

#include <atomic>
#include <new>

#include "platform/threads.h"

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

DWORD WINAPI RunPinned(void* raw) {
  const Begin start = *static_cast<Begin*>(raw);
  delete static_cast<Begin*>(raw);
  start.body(start.argument);
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&RunPinned), &self);
  FreeLibraryAndExitThread(self, 0);  // the reference taken when the thread started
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

bool StartPinnedThread(ThreadBody body, void* argument) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RunPinned), &self))
    return false;
  auto* start = new (std::nothrow) Begin{body, argument};
  const HANDLE h = start != nullptr ? CreateThread(nullptr, 0, RunPinned, start, 0, nullptr) : nullptr;
  if (h == nullptr) {
    delete start;
    FreeLibrary(self);
    return false;
  }
  CloseHandle(h);
  return true;
}

bool ProcessExiting() { return gExiting.load(std::memory_order_acquire); }
void SetProcessExiting() { gExiting.store(true, std::memory_order_release); }

}  // namespace tarvik::platform
