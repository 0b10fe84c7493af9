#pragma once
// The main window's way into the Recording window: Ctrl+R and the
// "Recording..." button under the chart's navigation (in space the design
// leaves free, moving nothing) open the running run's recording, or with
// nothing running the newest run in the auto-save folder. A recording that
// cannot be opened is said in an error box titled "Trelvan".

#include <QString>

namespace trelvan {

class TMainForm;

// The path Ctrl+R opens: the run's index while sampling, else the folder.
QString CurrentRecordingPath(const TMainForm& form);

void InstallRecordingAccess(TMainForm& form);

}  // namespace trelvan
