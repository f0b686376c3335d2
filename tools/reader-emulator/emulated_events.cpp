// The emulated reader's event memory, its log memory and (mobile readers)
// its image.
#include <algorithm>
#include <cstdio>
#include <string>

#include "emulated_reader.h"
#include "reply_frame.h"

namespace emulator {

namespace {

// Sent in the place of the event type, and it ends the data: an empty memory answers with this
// single byte and no event fields.
constexpr uint8_t kNoEvent = 0xFF;
constexpr uint16_t kLogCapacity = 10000;
constexpr char kImageNumber[] = "000000001";

}  // namespace

std::string EmulatedReader::EventReply(uint8_t code, const Event* e) const {
  if (e == nullptr) return Reply(address_, code).Byte(kNoEvent).Frame();
  Reply r(address_, code);
  r.Byte(e->type);
  // Only code 0x00 gets the longer layout. Other codes that come through here, such as the one for
  // the last log event, use the short layout on mobile readers too.
  if (mobile_ && code == 0x00) {
    // The 40-character mobile layout.
    r.Byte(e->info[0]).Byte(e->info[1]).Byte(0).Byte(0).Byte(e->info[2]).Byte(e->info[3]);
    // The payload is 16 bytes, or 32 hex digits; braces, address, code and checksum add 8, which
    // makes the 40 characters.
    r.Word(e->user).Word(0).Byte(0).Byte(0).Byte(0).Byte(0).Byte(0);
  } else {
    r.Word(e->user).Byte(e->info[0]).Byte(e->info[1]).Byte(e->info[2]).Byte(e->info[3]).Byte(e->extra);
  }
  return r.Frame();
}

std::string EmulatedReader::ImageReply() const {
  Reply r(address_, 0x04);
  r.Byte(0).Block(image_);
  // Going through std::string leaves out the terminating null that a loop over the array itself
  // would send.
  for (char c : std::string(kImageNumber)) r.Byte(static_cast<uint8_t>(c));
  r.Byte(0x01).Byte(0x02);
  return r.Frame();
}

std::string EmulatedReader::EventList() const {
  std::string out;
  for (const Event& e : events_) {
    char line[64];
    std::snprintf(line, sizeof line, "%u,%u,%u,%u,%u,%u,%u,%u\n", address_, e.type, e.user, e.info[0], e.info[1],
                  e.info[2], e.info[3], e.extra);
    out += line;
  }
  return out;
}

std::string EmulatedReader::OnEvent(uint8_t code, const Payload&) {
  // Reading does not remove the event, so the same one comes back until it is deleted.
  return EventReply(code, events_.empty() ? nullptr : &events_.front());
}

std::string EmulatedReader::OnDeleteLastEvent(uint8_t code, const Payload&) {
  // Removes the front event, the one OnEvent reports, so a host that alternates the two requests
  // walks through the memory in order.
  if (!events_.empty()) events_.pop_front();
  return Status(code);
}

std::string EmulatedReader::OnDeleteAllEvents(uint8_t code, const Payload&) {
  events_.clear();
  return Status(code);
}

std::string EmulatedReader::OnLogStatusOrImage(uint8_t code, const Payload&) {
  // The same code means the image on a mobile reader and the log status on the others.
  if (mobile_) return ImageReply();
  return Reply(address_, code).Word(static_cast<uint32_t>(events_.size())).Word(kLogCapacity).Frame();
}

std::string EmulatedReader::OnNumerousEvents(uint8_t code, const Payload& p) {
  if (mobile_) return Status(code);
  // Limited by the request, by what is stored, and by 255 because the count is sent as one byte.
  // Asking for 10 with 3 stored gives 3.
  const size_t k = std::min<size_t>({ByteAt(p, 0), events_.size(), 255});
  Reply r(address_, code);
  r.Byte(static_cast<uint8_t>(k));
  for (size_t i = 0; i < k; ++i) {
    const Event& e = events_[i];
    r.Byte(e.type).Word(e.user).Byte(e.info[0]).Byte(e.info[1]).Byte(e.info[2]).Byte(e.info[3]).Byte(e.extra);
  }
  return r.Frame();
}

std::string EmulatedReader::OnDeleteNumerousEvents(uint8_t code, const Payload& p) {
  // Stops early when the memory runs empty, so asking for too many is harmless and still
  // acknowledged.
  for (int i = 0; i < ByteAt(p, 0) && !events_.empty(); ++i) events_.pop_front();
  return Status(code);
}

std::string EmulatedReader::OnLogMemoryEvent(uint8_t code, const Payload& p) {
  const uint16_t at = WordAt(p, 0);
  Event none;
  none.type = 0;
  // An index past the end, including one equal to the size, is answered with a full-length event
  // of type 0 and not with kNoEvent.
  const Event& e = at < log_.size() ? log_[at] : none;
  return Reply(address_, code)
      .Byte(e.type)
      .Word(e.user)
      .Byte(e.info[0])
      .Byte(e.info[1])
      .Byte(e.info[2])
      .Byte(e.info[3])
      .Byte(e.extra)
      .Frame();
}

std::string EmulatedReader::OnLastLogEvent(uint8_t code, const Payload&) {
  // Takes the back of the log, whereas OnEvent takes the front of the event memory.
  return EventReply(code, log_.empty() ? nullptr : &log_.back());
}

}  // namespace emulator
