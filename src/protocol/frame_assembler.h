// The one assembler of incoming "{...}" frames, fed the pieces that one read
// at a time brings. The client's reply pump and every server connection
// each have one, with an area of their own and a rule of their own for a
// frame that outgrows it.
//
// Only a piece's first and last bytes decide: "{" starts a frame (and
// replaces a partial one), a final "}" completes it; a "}" inside a piece
// does not, and a piece that does not start with "{" while idle is dropped.
// After every step the area holds the assembled text followed by zeros.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/frame_buffer.h"

namespace tarvik {

class FrameAssembler {
 public:
  // What a frame that outgrows the area does, besides being dropped.
  enum class Overflow {
    kReport,  // the piece that overflows reports it, once
    kSilent,  // nothing is reported
  };
  enum class Step { kIncomplete, kComplete, kOverflowed };

  explicit FrameAssembler(Overflow rule) : rule_(rule) {}

  // Adds one piece of n bytes to the frame assembled in area.
  Step Feed(ByteArea& area, const uint8_t* piece, size_t n);

  // A piece that is a whole frame by itself, "{" first and "}" last, and
  // fits the area, needs no assembling: it decodes where it lies just as
  // it would from the area, which would hold it followed by zeros. True
  // for such a piece, and the assembler is back to idle as Feed would
  // leave it; the area is not touched (a short frame costs no page of it).
  bool TakeWhole(const ByteArea& area, const uint8_t* piece, size_t n) {
    if (piece == nullptr || n == 0 || n > area.Size() || piece[0] != '{' || piece[n - 1] != '}') return false;
    Reset();
    return true;
  }

  // A piece read in place instead of fed: where the next read may put its
  // bytes straight into the area, saving their copy, and how many it may
  // take (room, at most limit). That is behind the frame being assembled,
  // or the start of an area that holds nothing; null when the area holds
  // a finished frame, or is full, and the piece is to be read elsewhere and
  // fed.
  uint8_t* Space(ByteArea& area, size_t limit, size_t& room);
  // The read put `read` bytes into Space; the first n of them are a piece,
  // taken as Feed takes one, and the rest, which the caller has taken
  // elsewhere, leave the area.
  Step Placed(ByteArea& area, size_t n, size_t read);

  // Back to idle; what the area holds stays.
  void Reset() {
    collecting_ = false;
    length_ = 0;
  }

  // Within a frame: its start was seen and its end is still to come.
  bool Collecting() const { return collecting_; }

  // Bytes assembled in the area (the whole frame after kComplete).
  size_t Length() const { return length_; }

 private:
  Overflow rule_;
  bool collecting_ = false;
  size_t length_ = 0;
};

}  // namespace tarvik
