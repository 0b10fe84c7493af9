#pragma once
// What a recording query throws when its files cannot answer truly: a file
// gone, cut short or changed since the recording was opened, a summary that
// cannot be true. The text names the file and what is wrong with it.

#include <stdexcept>
#include <string>

namespace trelvan {

class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace trelvan
