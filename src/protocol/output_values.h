// Writing a caller's outputs, each of which the caller may leave null: the
// getters' and the match queue's one way of doing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvik {

template <typename T, typename V>
void Put(T* out, V value) {
  if (out != nullptr) *out = static_cast<T>(value);
}

inline void PutBlock(uint8_t* out, const uint8_t* from, size_t n) {
  if (out != nullptr && n > 0) std::memcpy(out, from, n);
}

inline void PutZeros(uint8_t* out, size_t n) {
  if (out != nullptr) std::memset(out, 0, n);
}

}  // namespace tarvik
