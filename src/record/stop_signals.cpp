/*
 * Turns SIGINT, SIGTERM and SIGHUP into single bytes in a pipe. Install points all three at one
 * handler, which writes to the pipe's write end through a global. Take drains the read end. The
 * destructor restores the former handlers.
 */
#include "record/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace trelvan {

namespace {

// The write end of the installed instance, or -1 while none is installed, and then the handler
// writes nothing. It is global because a signal handler receives no object.
std::atomic<int> handlerFd{-1};
struct sigaction formerInt{}, formerTerm{}, formerHup{};

extern "C" void OnStopSignal(int signal) {
  // The write may change errno; restoring it keeps the interrupted code's errno as it was.
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  const int fd = handlerFd.load();
  // On a full pipe the nonblocking write fails, and the signal's byte is dropped rather than
  // blocking inside the handler.
  if (fd >= 0) [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  int fds[2];
  // Both ends are nonblocking, so the read loop in Take ends with -1 once the pipe is empty
  // instead of waiting.
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no pipe could be made");
  read_ = fds[0];
  write_ = fds[1];
}

StopSignals::~StopSignals() {
  if (installed_) {
    ::sigaction(SIGINT, &formerInt, nullptr);
    ::sigaction(SIGTERM, &formerTerm, nullptr);
    ::sigaction(SIGHUP, &formerHup, nullptr);
    handlerFd = -1;
  }
  ::close(read_);
  ::close(write_);
}

void StopSignals::Install() {
  handlerFd = write_;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &formerInt);
  ::sigaction(SIGTERM, &action, &formerTerm);
  ::sigaction(SIGHUP, &action, &formerHup);
  installed_ = true;
}

void StopSignals::Notify(int signal) {
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(write_, &byte, 1);
}

// Each byte is one signal number, so only numbers below 256 come back as sent.
std::vector<int> StopSignals::Take() {
  std::vector<int> signals;
  unsigned char bytes[64];
  ssize_t n = 0;
  while ((n = ::read(read_, bytes, sizeof bytes)) > 0) signals.insert(signals.end(), bytes, bytes + n);
  return signals;
}

}  // namespace trelvan
