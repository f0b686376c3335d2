// Threads on Linux: POSIX threads.
#include "platform/threads.h"

#include <pthread.h>

#include <new>

namespace tarvik::platform {

namespace {

struct Begin {
  ThreadBody body;
  void* argument;
};

// Copies the pair and frees the heap block before calling body, so the block is gone however long
// body runs.
void* Run(void* raw) {
  const Begin start = *static_cast<Begin*>(raw);
  delete static_cast<Begin*>(raw);
  start.body(start.argument);
  return nullptr;
}

}  // namespace

// A thread still held is detached first, even if the new start then fails.
bool Thread::Start(ThreadBody body, void* argument) {
  Detach();
  auto* start = new (std::nothrow) Begin{body, argument};
  if (start == nullptr) return false;
  pthread_t t{};
  if (pthread_create(&t, nullptr, Run, start) != 0) {
    // Run never received the block, so it is freed here; after a successful create it belongs to
    // Run.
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

bool ProcessExiting() { return false; }

}  // namespace tarvik::platform
