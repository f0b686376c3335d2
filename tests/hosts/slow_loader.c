/* Preloaded beside a host: every call into the dynamic loader that the
 * library could make from a thread of its own (dlopen, dladdr1, dlclose)
 * takes 300 ms more. An unload that waited for a thread which waits for
 * the loader would hang behind it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>

static void Slowly(void) {
  const struct timespec t = {0, 300 * 1000 * 1000};
  nanosleep(&t, NULL);
}

void* dlopen(const char* file, int mode) {
  static void* (*next)(const char*, int);
  if (!next) next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
  Slowly();
  return next(file, mode);
}

int dladdr1(const void* address, Dl_info* info, void** extra, int flags) {
  static int (*next)(const void*, Dl_info*, void**, int);
  if (!next) next = (int (*)(const void*, Dl_info*, void**, int))dlsym(RTLD_NEXT, "dladdr1");
  Slowly();
  return next(address, info, extra, flags);
}
