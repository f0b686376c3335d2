#include "connection_pool.h"

namespace tarvikd::http {

std::unique_ptr<ConnectionPool::Lease> ConnectionPool::Borrow() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      auto db = std::move(idle_.back());
      idle_.pop_back();
      return std::make_unique<Lease>(*this, std::move(db));
    }
  }
  return std::make_unique<Lease>(*this, open_());
}

void ConnectionPool::GiveBack(std::unique_ptr<db::Database> db, bool healthy) {
  if (!db || !healthy) return;
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(db));
}

}  // namespace tarvikd::http
