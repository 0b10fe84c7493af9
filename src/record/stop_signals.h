#pragma once
// SIGINT, SIGTERM and SIGHUP (the terminal closed) as bytes in a pipe: the handler only writes the
// signal's number there (async-signal-safe), and the recorder's loop reads
// them when it polls. Tests put a signal in the pipe as the handler does.

#include <vector>

namespace trelvan {

class StopSignals {
 public:
  StopSignals();
  // Puts the former handlers back when this one was installed.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // From now on SIGINT, SIGTERM and SIGHUP reach this pipe (one instance at
  // a time).
  void Install();
  // What the handler does.
  void Notify(int signal);
  int fd() const { return read_; }
  // The signals that arrived since the last call, oldest first.
  std::vector<int> Take();

 private:
  int read_ = -1;
  int write_ = -1;
  bool installed_ = false;
};

}  // namespace trelvan
