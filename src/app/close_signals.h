#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, Ctrl+C in the terminal
// that started the program) as requests to close. The handler only writes the
// signal's number into a pipe; the event loop reads it and hands it on, on
// this object's thread, where closing can run as the close button's does.

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>

namespace trelvan {

class CloseSignals {
 public:
  // From now on the three signals come to `onSignal`; one object at a time.
  explicit CloseSignals(std::function<void(int)> onSignal);
  // The signals' default actions are back.
  ~CloseSignals();
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

  bool installed() const { return notifier_ != nullptr; }

 private:
  void Drain();

  std::function<void(int)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// "SIGTERM", "SIGINT", "SIGHUP", else "signal N".
std::string SignalName(int signal);

}  // namespace trelvan
