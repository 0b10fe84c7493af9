// The recorder finds the window's auto-save folder without Qt: its data
// location must be the one Qt gives the installed window, whatever
// XDG_DATA_HOME holds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>

#include "files/app_data_location.h"

namespace trelvan {
namespace {

TEST(AppDataLocation, IsTheWindowsDataLocation) {
  const QString testName = QCoreApplication::applicationName();
  const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  const QByteArray xdg = qgetenv("XDG_DATA_HOME");
  QCoreApplication::setApplicationName("trelvan");  // as the program's main sets it
  QStandardPaths::setTestModeEnabled(false);
  for (const char* value : {static_cast<const char*>(nullptr), "/srv/lab data", "/srv/lab/", "relative/share", ""}) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) {
      qputenv("XDG_DATA_HOME", value);
    } else {
      qunsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(QString::fromStdString(AppDataLocation()),
              QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
  }
  if (hadXdg) {
    qputenv("XDG_DATA_HOME", xdg);
  } else {
    qunsetenv("XDG_DATA_HOME");
  }
  QCoreApplication::setApplicationName(testName);
}

}  // namespace
}  // namespace trelvan
