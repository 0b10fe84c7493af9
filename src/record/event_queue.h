#pragma once
// The recorder's own thread runs everything that touches the run's state;
// other threads (the acquisition engine, the file writer, the hot-plug
// notices) hand it work here. The queue's descriptor becomes readable when
// work waits, so that one poll() waits for it and for the stop signals.

#include <deque>
#include <mutex>

#include "files/file_worker.h"

namespace trelvan {

class EventQueue {
 public:
  EventQueue();
  ~EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  // From any thread.
  void Post(Task task);
  Deliver deliver() {
    return [this](Task task) { Post(std::move(task)); };
  }
  // On the owner's thread: runs the work that waits, oldest first.
  void RunAll();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;  // an eventfd
  std::mutex mutex_;
  std::deque<Task> tasks_;
};

}  // namespace trelvan
