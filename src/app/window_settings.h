#pragma once
// The window's kept settings: read from its controls when it has closed, and
// put back into them after start-up. Nothing goes to the module: the ADC
// settings panel shows the kept texts until Set Config sends them. The
// first connection of a run shows the module's record, as always, and then
// the kept texts again (unless the module is sampling), so that they are not
// lost before Set Config; the status panels that show adcConfig keep the
// module's values.

#include "app/parts/kept_settings.h"

class QWidget;

namespace trelvan {

class DialogFolders;
class TMainForm;

KeptValues CaptureWindowSettings(const TMainForm& form, const DialogFolders& folders);

// Puts each kept value into its control (values already checked with
// ValidKeptValues); a folder that is no existing folder is left out.
void ApplyWindowSettings(TMainForm& form, DialogFolders& folders, const KeptValues& values);

// The window's top left corner from the kept values when a screen shows the
// corner's neighbourhood; otherwise the window stays where it is.
void PlaceWindow(QWidget& window, const KeptValues& values);

}  // namespace trelvan
