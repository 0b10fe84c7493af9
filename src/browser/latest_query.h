#pragma once
// A thread of its own for the window's queries of a recording: a query
// posted while another runs replaces any that still waits, so the window
// is shown the newest view and never a backlog. What a query makes goes
// back through `deliver` (a queued call onto the window's thread); the
// window never waits for a query.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "files/file_worker.h"

namespace trelvan {

class LatestQuery {
 public:
  // A query runs on the worker and returns what the owner's thread runs.
  using Query = std::function<Task()>;

  explicit LatestQuery(Deliver deliver);
  // Lets the running query end; the waiting one is dropped.
  ~LatestQuery();
  LatestQuery(const LatestQuery&) = delete;
  LatestQuery& operator=(const LatestQuery&) = delete;

  void Post(Query query);

 private:
  void Run();

  Deliver deliver_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Query> waiting_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace trelvan
