/*
 * Turns the three close signals into calls on the event loop's thread through a self-pipe. A
 * socket notifier on the pipe's read end wakes Drain. The pipe ends are file-static, so while one
 * object holds them a second finds them open and installs nothing.
 */
#include "app/close_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace trelvan {

namespace {

constexpr int Taken[] = {SIGTERM, SIGINT, SIGHUP};
int pipeEnds[2] = {-1, -1};

extern "C" void OnCloseSignal(int signal) {
  // errno is restored because write may change it while the interrupted code sits between a call
  // and its own errno check.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // A full pipe already holds a request: this one may go.
  [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &number, 1);
  errno = saved;
}

}  // namespace

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal " + std::to_string(signal);
  }
}

CloseSignals::CloseSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  // Non-blocking, so a full pipe makes the handler's write fail instead of hanging inside the
  // signal.
  if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : Taken) ::sigaction(signal, &action, nullptr);
}

CloseSignals::~CloseSignals() {
  if (!notifier_) return;
  for (const int signal : Taken) std::signal(signal, SIG_DFL);
  notifier_.reset();
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  pipeEnds[0] = pipeEnds[1] = -1;
}

void CloseSignals::Drain() {
  unsigned char numbers[16];
  ssize_t n;
  // The read end is non-blocking, so this loop ends once the pipe is empty rather than stalling
  // the event loop.
  while ((n = ::read(pipeEnds[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < n; ++i) onSignal_(numbers[i]);
  }
}

}  // namespace trelvan
