// The statements the service runs, each in one place: the workers' and
// the HTTP side's.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database.h"

namespace tarvikd::db {

// A reader's row as the configuration gives it (the rest is the workers').
struct ReaderRow {
  std::string name, transport, worker;
  int address = 0;
};

// Adds or updates the configured readers; those not named are marked
// unconfigured (their events stay).
void RegisterReaders(Database& db, const std::vector<ReaderRow>& readers);

// An event page as the reader sent it: 8 bytes an event.
struct StoredPage {
  std::string events;
  int count = 0;
  int64_t heldBefore = 0;
};

// The page's events with the reader's next sequence numbers, and its
// delete-pending mark, in one transaction. With `confirmedBefore` the mark of
// the reader's previous page, whose delete the reader confirmed, goes in the
// same transaction; any other mark left refuses the page.
void StorePage(Database& db, const std::string& reader, int address, const StoredPage& page,
               bool confirmedBefore = false);
std::optional<StoredPage> PendingDelete(Database& db, const std::string& reader);
void ClearPendingDelete(Database& db, const std::string& reader);

// An identification the server answered, as an event of its own.
struct Identification {
  std::string reader;  // the configured reader at that address, else "server:<address>"
  int address = 0;
  int64_t userId = 0;
  bool found = false;
  int finger = 0;
  std::string remote, requestText, displayText;
  int matchMs = 0;
};
void StoreIdentification(Database& db, const Identification& id);

// Reader health.
void MarkOnline(Database& db, const std::string& reader, int64_t eventsWaiting);
void MarkOffline(Database& db, const std::string& reader, const std::string& error);
// Online, but its last exchange failed.
void MarkStumble(Database& db, const std::string& reader, const std::string& error, int64_t eventsWaiting);

// A change of a user for every configured reader's outbox (put_user
// sends the user with its templates; delete_user removes it).
void QueueUserChange(Database& db, const std::string& action, int64_t userId);

struct OutboxEntry {
  int64_t id = 0;
  std::string action;
  int64_t userId = 0;
};
std::vector<OutboxEntry> Outbox(Database& db, const std::string& reader, int limit);
void AcknowledgeOutbox(Database& db, int64_t id);
void FailOutbox(Database& db, int64_t id, const std::string& error);

struct UserRow {
  int64_t id = 0;
  std::string name, displayText;
  std::vector<std::string> templates;  // by sample, 404 bytes each
};
std::optional<UserRow> User(Database& db, int64_t id);
// Every user with templates, for the server's identification database.
std::vector<UserRow> UsersWithTemplates(Database& db);
// Stores an enrolment's two templates, creating the user when needed, and
// queues the user for every reader: one transaction.
void StoreEnrolment(Database& db, int64_t userId, const std::string& template1, const std::string& template2);

struct Command {
  int64_t id = 0;
  std::string target, kind, argument;
};
// Commands of state new for these targets, oldest first.
std::vector<Command> WaitingCommands(Database& db, const std::vector<std::string>& targets);
void FinishCommand(Database& db, int64_t id, bool ok, const std::string& result);

}  // namespace tarvikd::db

namespace tarvikd::db {

// Adds to one of a reader's counters (exchanges, timeouts) for /metrics.
void AddToCounter(Database& db, const std::string& reader, const std::string& name, int64_t n);

}  // namespace tarvikd::db
