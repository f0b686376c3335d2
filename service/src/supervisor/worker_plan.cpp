/*
 * Turns a configuration into one comparable plan per worker: readers are grouped by worker name,
 * and the other values a worker depends on are joined into one string.
 */
#include "worker_plan.h"

namespace tarvikd {

std::map<std::string, WorkerPlan> PlanWorkers(const Config& c) {
  std::map<std::string, WorkerPlan> plan;
  const std::string common = c.databaseUrl;
  const std::string polling = common + " " + std::to_string(c.pollIntervalMs) + " " + std::to_string(c.pageEvents) +
                              " " + std::to_string(c.replyTimeoutMs);
  for (const ReaderConfig& r : c.readers) {
    // The first reader of a worker creates its plan and later ones append to it; their order
    // counts when plans are compared.
    WorkerPlan& w = plan[r.Worker()];
    w.kind = WorkerPlan::Kind::kReaders;
    w.settings = polling;
    ReaderConfig kept = r;
    kept.line = 0;  // where it stands in the file changes nothing
    w.readers.push_back(kept);
  }
  // The server names pushing readers after the configured ones.
  if (c.serverPort != 0) {
    WorkerPlan& w = plan["server"];
    w.kind = WorkerPlan::Kind::kServer;
    w.settings = common + " " + std::to_string(c.serverPort);
    // A TCP reader sits in two plans, so changing it alters its polling worker's and the server's.
    for (const ReaderConfig& r : c.readers)
      if (!r.tcp.empty()) {
        ReaderConfig kept = r;
        kept.line = 0;
        w.readers.push_back(kept);
      }
  }
  if (c.scanner) {
    WorkerPlan& w = plan["scanner"];
    w.kind = WorkerPlan::Kind::kScanner;
    w.settings = common;
  }
  return plan;
}

}  // namespace tarvikd
