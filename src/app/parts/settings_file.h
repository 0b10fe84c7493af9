#pragma once
// The file the kept settings live in: a plain INI file of its own name in
// the user's configuration folder, read at start-up and written once when
// the window has closed (Qt flushes it to the disk, so never while
// sampling). It is no file of Qt's own settings, which are kept for the run
// only.

#include <QString>

#include "app/parts/kept_settings.h"

namespace trelvan {

// "trelvan.ini" in the user's configuration folder
// ($XDG_CONFIG_HOME/trelvan/, by default ~/.config/trelvan/); nothing is made.
QString KeptSettingsPath();

struct KeptSettingsRead {
  KeptValues values;  // those their keys may hold (ValidKeptValues)
  QString problem;    // why the file was ignored; empty when read or absent
};

// A missing file gives no values and no problem. A file that cannot be
// read, is no INI file or lacks this program's format mark gives no values
// and the line that says so.
KeptSettingsRead ReadKeptSettings(const QString& path);

// Replaces the file's content with `values` and the format mark, making its
// folder when missing. Empty when written, else why not.
QString WriteKeptSettings(const QString& path, const KeptValues& values);

}  // namespace trelvan
