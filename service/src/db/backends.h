// The two databases behind Database::Open.
#pragma once

#include <memory>
#include <string>

#include "database.h"

namespace tarvikd::db {

std::unique_ptr<Database> OpenSqlite(const std::string& path);
std::unique_ptr<Database> OpenPostgresql(const std::string& conninfo);

}  // namespace tarvikd::db
