// Fuzzes the frame assembler, under the client's rule and the server's, on
// arbitrary sequences of pieces with new requests in between, against a
// small model of the rules: after every step the area must hold exactly the
// model's text followed by zeros, and the step must be the model's; a
// piece that TakeWhole takes must be one that Feed completes as itself; a
// piece read in place (Space, Placed) must do what Feed does with it.
//
// Input: records of [op][length][length bytes]. An op divisible by 5 is a
// new request (the client clears its receive buffer and starts over); an
// op of 1 more reads the bytes in place where the assembler offers room
// (up to 2 of them, as op / 5 tells, going elsewhere); any other op feeds
// the bytes as one piece.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "protocol/frame_assembler.h"

namespace {

using tarvik::ByteArea;
using tarvik::FrameAssembler;

struct Model {
  size_t capacity;
  FrameAssembler::Overflow rule;
  bool collecting = false;
  std::string content;  // what the area holds, zeros behind it

  FrameAssembler::Step Feed(const std::string& piece) {
    const bool opens = piece.front() == '{', closes = piece.back() == '}';
    if (!opens && !collecting) return FrameAssembler::Step::kIncomplete;
    const std::string next = opens ? piece : content + piece;
    if (opens) content.clear();
    if (next.size() > capacity) {
      collecting = false;
      return rule == FrameAssembler::Overflow::kReport ? FrameAssembler::Step::kOverflowed
                                                       : FrameAssembler::Step::kIncomplete;
    }
    content = next;
    collecting = !closes;
    return closes ? FrameAssembler::Step::kComplete : FrameAssembler::Step::kIncomplete;
  }
};

template <size_t N>
void Run(const uint8_t* data, size_t size, FrameAssembler::Overflow rule) {
  static tarvik::FixedByteArea<N> area;
  area.Clear();
  FrameAssembler assembler(rule);
  Model model{N, rule};
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at], length = data[at + 1];
    at += 2;
    if (op % 5 == 0) {
      area.Clear();
      assembler.Reset();
      model.collecting = false;
      model.content.clear();
      continue;
    }
    const size_t n = length < size - at ? length : size - at;
    if (n == 0) continue;
    const uint8_t* const bytes = data + at;
    at += n;
    size_t room = 0;
    uint8_t* const into = op % 5 == 1 ? assembler.Space(area, n, room) : nullptr;
    FrameAssembler::Step step;
    if (into != nullptr) {
      // Read in place: as much as there is room for, of which the first
      // `kept` are the piece (the rest went elsewhere, as after a "}{").
      const size_t read = n < room ? n : room;
      const size_t kept = read - (op / 5) % (read + 1) % 3;
      std::memcpy(into, bytes, read);
      const std::string piece(reinterpret_cast<const char*>(bytes), kept);
      step = assembler.Placed(area, kept, read);
      if (step != (kept == 0 ? FrameAssembler::Step::kIncomplete : model.Feed(piece))) std::abort();
    } else {
      const std::string piece(reinterpret_cast<const char*>(bytes), n);
      // A piece taken whole is one that Feed completes as exactly itself.
      const bool whole = FrameAssembler(assembler).TakeWhole(area, bytes, n);
      step = assembler.Feed(area, bytes, n);
      if (step != model.Feed(piece)) std::abort();
      if (whole && (step != FrameAssembler::Step::kComplete || model.content != piece)) std::abort();
    }
    if (step == FrameAssembler::Step::kComplete && assembler.Length() != model.content.size()) std::abort();
    if (std::string(reinterpret_cast<const char*>(area.Data()), model.content.size()) != model.content) std::abort();
    for (size_t i = model.content.size(); i < area.WrittenExtent(); ++i)
      if (area.Data()[i] != 0) std::abort();  // an old tail behind the text
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // A small area under each rule reaches its overflow rule quickly.
  if (data[0] & 1) Run<600>(data + 1, size - 1, FrameAssembler::Overflow::kReport);
  else Run<4096>(data + 1, size - 1, FrameAssembler::Overflow::kSilent);
  return 0;
}
