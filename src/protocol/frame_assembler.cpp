#include "protocol/frame_assembler.h"

#include <cstring>

namespace tarvik {

FrameAssembler::Step FrameAssembler::Feed(ByteArea& area, const uint8_t* piece, size_t n) {
  if (piece == nullptr || n == 0) return Step::kIncomplete;
  const bool opens = piece[0] == '{';
  const bool closes = piece[n - 1] == '}';

  size_t at = length_;
  if (opens) {
    // The area holds exactly the new piece, followed by zeros: nothing of
    // an earlier frame survives behind it.
    area.Clear();
    at = 0;
  } else if (!collecting_) {
    return Step::kIncomplete;  // not the start of a frame: dropped
  }

  if (!area.Write(at, piece, n)) {
    // Too long for the area: dropped. Its remaining pieces arrive while
    // idle and are dropped with it.
    Reset();
    return rule_ == Overflow::kReport ? Step::kOverflowed : Step::kIncomplete;
  }
  length_ = at + n;
  collecting_ = !closes;
  return closes ? Step::kComplete : Step::kIncomplete;
}

uint8_t* FrameAssembler::Space(ByteArea& area, size_t limit, size_t& room) {
  // Behind a frame begun only while nothing else was written behind it
  // (the area then holds exactly the frame and zeros).
  const size_t at = collecting_ ? length_ : 0;
  if (area.WrittenExtent() != at || area.FreeRoom() == 0) return nullptr;
  room = area.FreeRoom() < limit ? area.FreeRoom() : limit;
  return area.FreeSpace();
}

FrameAssembler::Step FrameAssembler::Placed(ByteArea& area, size_t n, size_t read) {
  const size_t at = collecting_ ? length_ : 0;
  uint8_t* const piece = area.Reserve(at, read);
  if (piece == nullptr) return Step::kIncomplete;
  const bool opens = n > 0 && piece[0] == '{';
  if (n == 0 || (!opens && !collecting_)) {
    area.Truncate(at);  // not the start of a frame: dropped
    return Step::kIncomplete;
  }
  const bool closes = piece[n - 1] == '}';
  size_t start = at;
  if (opens && at > 0) {
    // It replaces the partial frame: it moves to the start, and nothing
    // of the earlier frame survives behind it.
    std::memmove(area.Reserve(0, n), piece, n);
    start = 0;
  }
  area.Truncate(start + n);
  length_ = start + n;
  collecting_ = !closes;
  return closes ? Step::kComplete : Step::kIncomplete;
}

}  // namespace tarvik
