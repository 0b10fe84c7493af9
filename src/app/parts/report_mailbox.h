#pragma once
// Reports of the file workers, run later on the thread of a context object,
// one at a time and strictly in the order they were posted. They wait in a
// queue of this program's own: its lock orders each report after the
// worker's work for every checker, also one that cannot see inside the
// toolkit's event queue.
//
// A report that opens a modal question runs a nested event loop; the reports
// posted meanwhile wait until it has returned, so a later report never runs
// before an earlier one has ended, and no report runs inside another.

#include <QObject>
#include <deque>
#include <mutex>

#include "files/file_worker.h"

namespace trelvan {

class ReportMailbox {
 public:
  explicit ReportMailbox(QObject* context) : context_(context) {}
  Deliver deliver() {
    return [this](Task task) { Post(std::move(task)); };
  }
  // Runs the reports waiting (on the context's thread); nothing when called
  // from inside one of them.
  void Run();

 private:
  void Post(Task task);

  QObject* context_;
  std::mutex mutex_;
  std::deque<Task> tasks_;
  bool running_ = false;  // only touched on the context's thread
};

}  // namespace trelvan
