#pragma once
// The main window's way into the Recording window: Ctrl+R and the
// "Recording..." button under the chart's navigation (in space the design
// leaves free, moving nothing) open the running run's recording, or with
// nothing running the newest run in the auto-save folder. A recording that
// cannot be opened is said in an error box titled "Trelvan". A Recording
// window's "Open in the main window" loads its stretch into the store as
// Load From loads a file.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace trelvan {

class TMainForm;
class Recording;

// The path Ctrl+R opens: the run's index while sampling, else the folder.
QString CurrentRecordingPath(const TMainForm& form);

void InstallRecordingAccess(TMainForm& form);

// Cycles [first, last] of `recording` (opened from `source`) into the store.
void OpenStretchInMain(TMainForm& form, std::shared_ptr<const Recording> recording, const std::string& source,
                       uint64_t first, uint64_t last);

}  // namespace trelvan
