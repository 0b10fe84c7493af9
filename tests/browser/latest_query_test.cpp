// The query thread: what a query makes reaches the owner through deliver,
// and queries posted while one runs are replaced by the newest.

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

#include "browser/latest_query.h"

namespace trelvan {
namespace {

TEST(LatestQuery, TheNewestWaitingQueryReplacesTheOthers) {
  std::mutex mutex;
  std::condition_variable delivered;
  std::vector<int> results;
  std::promise<void> started, release;
  LatestQuery queries([&](Task task) {
    std::lock_guard lock(mutex);
    task();
    delivered.notify_all();
  });
  auto released = release.get_future().share();
  queries.Post([&, released]() -> Task {
    started.set_value();
    released.wait();
    return [&] { results.push_back(1); };
  });
  started.get_future().wait();
  for (int n = 2; n <= 4; ++n) {
    queries.Post([&, n]() -> Task { return [&, n] { results.push_back(n); }; });
  }
  release.set_value();
  std::unique_lock lock(mutex);
  delivered.wait(lock, [&] { return results.size() == 2; });
  EXPECT_EQ(results, (std::vector<int>{1, 4}));
}

}  // namespace
}  // namespace trelvan
