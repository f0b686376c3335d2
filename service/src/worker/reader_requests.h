// The requests the service sends a polled reader, through the tool's
// session: each returns the session's exit code (cli::kOk when done).
#pragma once

#include <cstdint>
#include <string>

#include "session.h"

namespace tarvikd {

// The reader's event count (its log status's first value).
int EventsHeld(cli::Session& s, int64_t& held);
// Up to `asked` of its oldest events, 8 bytes each; on a settled link with no
// late reply passed over, as a page that is to be deleted must be.
int ReadPage(cli::Session& s, int asked, std::string& events);
// Deletes the oldest `count` events; kReaderStatus when the reader refused.
int DeletePage(cli::Session& s, int count);
// The host's local time, in BCD.
int SetClock(cli::Session& s);
// A user with its two templates (404 bytes each) or alone; the name block
// is `name`, cut or padded to 16.
int PutUser(cli::Session& s, int64_t user, const std::string& name, const std::string* template1,
            const std::string* template2);
int RemoveUser(cli::Session& s, int64_t user);

}  // namespace tarvikd
