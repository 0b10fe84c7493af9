#pragma once
// Opening a recording on a thread of its own: summaries that must be built
// first (files without one) take as long as reading their files, so the
// window asks for the recording and learns of the progress and the end
// through `deliver`, on its own thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "files/file_worker.h"
#include "recording/recording.h"

namespace trelvan {

class BackgroundOpen {
 public:
  explicit BackgroundOpen(Deliver deliver) : worker_(std::move(deliver)) {}

  // `progress` gets the bytes read of the files whose summaries are built;
  // `done` the recording, or null and the reason.
  void Start(std::string path, RecordingOptions options, std::function<void(uint64_t, uint64_t)> progress,
             std::function<void(std::shared_ptr<const Recording>, const std::string&)> done);
  void Cancel() {
    if (cancel_) cancel_->store(true);
  }

 private:
  std::shared_ptr<std::atomic<bool>> cancel_;
  FileWorker worker_;  // last: joined before the rest goes
};

}  // namespace trelvan
