#include "protocol/frame_assembler.h"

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

}  // namespace tarvik
