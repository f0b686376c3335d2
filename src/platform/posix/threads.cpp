// Threads on Linux: POSIX threads; a pinned thread holds a dlopen reference
// to the library and is started on a small stub, outside the library, that
// calls the body and then dlclose: when that dlclose is the last, the
// library's static destructors run on this thread and its code is unmapped
// while the thread is back in the stub, which returns into the thread
// library. The stub lives in a page of its own that is never freed (one
// page per load of the library that started a pinned thread).
//
// The same page holds the library's exit guard: at process exit the
// library's static destructors run on the exiting thread while pinned
// threads may still be ending, and the last dlclose of one of them (the host
// having closed its own handle) would unmap the code under those
// destructors. A handler registered for the process, not for the library,
// and so outside it, marks the library never to be unloaded before any of
// its destructors run.
#include "platform/threads.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace tarvik::platform {

namespace {

struct Begin {
  ThreadBody body;
  void* argument;
};

void* Run(void* raw) {
  const Begin start = *static_cast<Begin*>(raw);
  delete static_cast<Begin*>(raw);
  start.body(start.argument);
  return nullptr;
}

// What a pinned thread is started with: the first word is what the stub
// calls; it returns the reference for the stub to release.
struct PinnedStart {
  void* (*enter)(PinnedStart*);
  ThreadBody body;
  void* argument;
  void* reference;
};

void* EnterPinned(PinnedStart* start) {
  const PinnedStart copy = *start;
  delete start;
  copy.body(copy.argument);
  return copy.reference;
}

#if defined(__x86_64__)
// push rbx; mov rax,[rdi]; call rax; test rax,rax; jz done; mov rdi,rax;
// call [rip+4]; done: pop rbx; xor eax,eax; ret; then dlclose's address.
constexpr unsigned char kStub[] = {0x53, 0x48, 0x8b, 0x07, 0xff, 0xd0, 0x48, 0x85, 0xc0, 0x74, 0x09, 0x48,
                                   0x89, 0xc7, 0xff, 0x15, 0x04, 0x00, 0x00, 0x00, 0x5b, 0x31, 0xc0, 0xc3};
// The exit guard, called with the library's path:
// mov esi, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE; jmp [rip+0]; then
// dlopen's address.
constexpr unsigned char kExitGuard[] = {0xbe, 0x06, 0x10, 0x00, 0x00, 0xff, 0x25, 0x00, 0x00, 0x00, 0x00};
static_assert((RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == 0x1006);
constexpr size_t kPageBytes = 4096;
constexpr size_t kExitGuardAt = 64;
constexpr size_t kPathAt = 128;
using StubEntry = void* (*)(void*);
using ExitHandler = void (*)(void*);

}  // namespace
}  // namespace tarvik::platform

extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* dso);

namespace tarvik::platform {
namespace {

const char* OwnPath();

StubEntry MakeStub() {
  void* page = mmap(nullptr, kPageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return nullptr;
  auto* bytes = static_cast<unsigned char*>(page);
  std::memcpy(bytes, kStub, sizeof kStub);
  int (*release)(void*) = &dlclose;
  std::memcpy(bytes + sizeof kStub, &release, sizeof release);
  std::memcpy(bytes + kExitGuardAt, kExitGuard, sizeof kExitGuard);
  void* (*open)(const char*, int) = &dlopen;
  std::memcpy(bytes + kExitGuardAt + sizeof kExitGuard, &open, sizeof open);
  const char* path = OwnPath();
  const size_t length = path != nullptr ? std::strlen(path) : 0;
  const bool guarded = length > 0 && length < kPageBytes - kPathAt;
  if (guarded) std::memcpy(bytes + kPathAt, path, length + 1);
  if (mprotect(page, kPageBytes, PROT_READ | PROT_EXEC) != 0) {
    munmap(page, kPageBytes);
    return nullptr;
  }
  // Registered for the process (no owner object): it runs at exit only,
  // never at a dlclose, and its code is in this page, which outlives us.
  if (guarded) __cxa_atexit(reinterpret_cast<ExitHandler>(bytes + kExitGuardAt), bytes + kPathAt, nullptr);
  return reinterpret_cast<StubEntry>(page);
}
#else
using StubEntry = void* (*)(void*);
StubEntry MakeStub() { return nullptr; }
#endif

StubEntry Stub() {
  static std::once_flag once;
  static StubEntry stub = nullptr;
  std::call_once(once, [] { stub = MakeStub(); });
  return stub;
}

// The file of the object that holds this code; null when that is the
// program itself, which is never unloaded.
const char* OwnPath() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnPath), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
      map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0')
    return nullptr;
  return map->l_name;
}

// A new reference to the object that holds this code, or null.
void* ReferenceToSelf() {
  const char* path = OwnPath();
  return path != nullptr ? dlopen(path, RTLD_NOW | RTLD_NOLOAD) : nullptr;
}

std::atomic<bool> gExiting{false};

}  // namespace

bool Thread::Start(ThreadBody body, void* argument) {
  Detach();
  auto* start = new (std::nothrow) Begin{body, argument};
  if (start == nullptr) return false;
  pthread_t t{};
  if (pthread_create(&t, nullptr, Run, start) != 0) {
    delete start;
    return false;
  }
  handle_ = static_cast<uintptr_t>(t);
  held_ = true;
  return true;
}

void Thread::Join() {
  if (!held_) return;
  pthread_join(static_cast<pthread_t>(handle_), nullptr);
  held_ = false;
}

void Thread::Detach() {
  if (!held_) return;
  pthread_detach(static_cast<pthread_t>(handle_));
  held_ = false;
}

bool StartPinnedThread(ThreadBody body, void* argument) {
  void* reference = ReferenceToSelf();
  const StubEntry stub = Stub();
  // Without a stub the reference is never let go: the library then stays
  // loaded, which is safe, only not unloadable.
  auto* start = new (std::nothrow) PinnedStart{&EnterPinned, body, argument, stub != nullptr ? reference : nullptr};
  if (start == nullptr) {
    if (reference != nullptr) dlclose(reference);
    return false;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t t{};
  const int rc = stub != nullptr ? pthread_create(&t, &attributes, stub, start)
                                 : pthread_create(&t, &attributes, reinterpret_cast<StubEntry>(&EnterPinned), start);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    delete start;
    if (reference != nullptr) dlclose(reference);
    return false;
  }
  return true;
}

bool ProcessExiting() { return gExiting.load(std::memory_order_acquire); }
void SetProcessExiting() { gExiting.store(true, std::memory_order_release); }

}  // namespace tarvik::platform
