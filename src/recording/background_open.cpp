/*
 * Runs Recording::Open on the FileWorker's thread with a fresh cancel flag and its own progress
 * callback. Progress and the final result go back through the worker's Report, which delivers them
 * through `deliver`.
 */
#include "recording/background_open.h"

#include "recording/recording_error.h"

namespace trelvan {

void BackgroundOpen::Start(std::string path, RecordingOptions options,
                           std::function<void(uint64_t, uint64_t)> progress,
                           std::function<void(std::shared_ptr<const Recording>, const std::string&)> done) {
  // Each Start makes a new flag, and the posted task holds its own shared_ptr to it, so the flag
  // outlives a later Start replacing cancel_.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  FileWorker* worker = &worker_;
  worker_.Post([=, cancel = cancel_]() mutable {
    options.cancel = cancel.get();
    int shown = -1;
    options.progress = [&](uint64_t bytes, uint64_t total) {
      // A total of 0 is taken as 1. Only a change of whole percent is reported, so there are at
      // most 101 reports per open.
      const int percent = static_cast<int>(bytes * 100 / std::max<uint64_t>(total, 1));
      if (percent == shown) return;
      shown = percent;
      worker->Report([progress, bytes, total] {
        if (progress) progress(bytes, total);
      });
    };
    std::shared_ptr<const Recording> recording;
    std::string reason;
    try {
      recording = Recording::Open(path, options);
    } catch (const RecordingError& e) {
      reason = e.what();
    } catch (const std::exception& e) {
      // A RecordingError's text is passed on as it is; any other exception gets the path in front.
      reason = path + ": " + e.what();
    }
    worker->Report([done, recording, reason] {
      if (done) done(recording, reason);
    });
  });
}

}  // namespace trelvan
