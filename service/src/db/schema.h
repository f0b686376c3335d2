// The service's tables, as numbered migrations; each runs once, recorded
// in schema_version.
#pragma once

#include "database.h"

namespace tarvikd::db {

// The version the service writes and expects.
int SchemaVersion();

// Applies every migration newer than the database's version, each in its
// own transaction; throws Error. The supervisor runs it before any worker
// starts.
void Migrate(Database& db);

// The database's version (0 for an empty one).
int CurrentVersion(Database& db);

}  // namespace tarvikd::db
