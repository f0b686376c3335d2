// Database connections for the request threads: each request borrows one
// and hands it back, so that no two threads share a connection and none is
// opened per request. A connection that failed is dropped, not handed back.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "db/database.h"

namespace tarvikd::http {

using DatabaseFactory = std::function<std::unique_ptr<db::Database>()>;

class ConnectionPool {
 public:
  explicit ConnectionPool(DatabaseFactory open) : open_(std::move(open)) {}

  class Lease {
   public:
    Lease(ConnectionPool& pool, std::unique_ptr<db::Database> db) : pool_(pool), db_(std::move(db)) {}
    ~Lease() { pool_.GiveBack(std::move(db_), healthy_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    db::Database& operator*() { return *db_; }
    db::Database* operator->() { return db_.get(); }
    // The connection is not to be used again (its database went away).
    void Discard() { healthy_ = false; }

   private:
    ConnectionPool& pool_;
    std::unique_ptr<db::Database> db_;
    bool healthy_ = true;
  };

  // Throws db::Error when no connection can be opened.
  std::unique_ptr<Lease> Borrow();

 private:
  void GiveBack(std::unique_ptr<db::Database> db, bool healthy);

  DatabaseFactory open_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<db::Database>> idle_;
};

}  // namespace tarvikd::http
