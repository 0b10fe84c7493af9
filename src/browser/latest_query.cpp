#include "browser/latest_query.h"


namespace trelvan {

LatestQuery::LatestQuery(Deliver deliver) : deliver_(std::move(deliver)), thread_([this] { Run(); }) {}

LatestQuery::~LatestQuery() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.reset();
  }
  wake_.notify_one();
  thread_.join();
}

void LatestQuery::Post(Query query) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(query);
  }
  wake_.notify_one();
}

void LatestQuery::Run() {
  for (;;) {
    Query query;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
      if (stopping_) return;
      query = std::move(*waiting_);
      waiting_.reset();
    }
    Task done;
    try {
      done = query();
    } catch (...) {
      // A query's failure (a file removed while open) is reported by the
      // query's own task; one that escapes is dropped rather than end the thread.
      continue;
    }
    if (done) deliver_(std::move(done));
  }
}

}  // namespace trelvan
