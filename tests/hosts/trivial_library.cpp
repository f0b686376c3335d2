// The plainest library built the way Tarvik is (the C++ runtime inside,
// a once-only initialisation): what loading and unloading costs in handles
// when the library itself keeps none.
#include <mutex>

#if defined(_WIN32)
#define TRIVIAL_EXPORT extern "C" __declspec(dllexport)
#else
#define TRIVIAL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
std::once_flag once;
int value = 0;
}  // namespace

TRIVIAL_EXPORT int Trivial() {
  std::call_once(once, [] { value = 1; });
  return value;
}
