/*
 * A mutex-guarded deque of tasks paired with an eventfd: Post appends a task and bumps the
 * counter, and RunAll drains the deque.
 */
#include "record/event_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace trelvan {

EventQueue::EventQueue() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("no event descriptor could be made");
}

EventQueue::~EventQueue() { ::close(fd_); }

void EventQueue::Post(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void EventQueue::RunAll() {
  uint64_t count = 0;
  // The counter is reset before the tasks are taken, so a Post arriving in between leaves the
  // descriptor readable and no task waits without a wake.
  [[maybe_unused]] const ssize_t read = ::read(fd_, &count, sizeof count);
  std::deque<Task> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
  }
  for (Task& task : tasks) task();
}

}  // namespace trelvan
