/*
 * Queues worker reports under a mutex and runs them on the context object's thread. Post schedules
 * a queued Run only when the queue was empty. That Run drains every report posted meanwhile.
 */
#include "app/parts/report_mailbox.h"

#include <utility>

namespace trelvan {

void ReportMailbox::Post(Task task) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  if (first) QMetaObject::invokeMethod(context_, [this] { Run(); }, Qt::QueuedConnection);
}

void ReportMailbox::Run() {
  if (running_) return;  // the report under way takes the rest in turn
  running_ = true;
  struct Ended {
    bool& running;
    ~Ended() { running = false; }
  } ended{running_};
  for (;;) {
    Task task;
    {
      // The lock is released before the report runs, so workers can post while it runs.
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace trelvan
