/*
 * Reads and writes the kept settings as an INI file through QSettings. ReadKeptSettings refuses a
 * file that is not a readable regular file or lacks the format mark. It passes the file's string
 * values through ValidKeptValues. WriteKeptSettings rewrites the whole file and turns the status
 * after syncing into the reason it returns.
 */
#include "app/parts/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace trelvan {

namespace {

QString Ignored(const QString& path, const QString& why) {
  return "The settings file " + path + " " + why + ": it was ignored, and the window starts with its defaults.";
}

}  // namespace

QString KeptSettingsPath() {
  return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/trelvan.ini";
}

KeptSettingsRead ReadKeptSettings(const QString& path) {
  const QFileInfo info(path);
  // A dangling symbolic link does not exist but is a link, so it falls through to the regular file
  // test and is reported.
  if (!info.exists() && !info.isSymLink()) return {};
  if (!info.isFile()) return {{}, Ignored(path, "is no regular file")};
  if (!info.isReadable()) return {{}, Ignored(path, "cannot be read")};
  QSettings file(path, QSettings::IniFormat);
  if (file.status() != QSettings::NoError ||
      file.value(KeptFormatKey).toString() != QLatin1String(KeptFormat)) {
    return {{}, Ignored(path, "is not Trelvan's or is damaged")};
  }
  KeptValues read;
  for (const QString& key : file.allKeys()) {
    const QVariant value = file.value(key);
    // A list (a text with commas) is no value of ours.
    if (value.typeId() != QMetaType::QString) continue;
    read.emplace(key.toStdString(), value.toString().toStdString());
  }
  // An empty problem tells the caller the file was read.
  return {ValidKeptValues(read), {}};
}

QString WriteKeptSettings(const QString& path, const KeptValues& values) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return "its folder cannot be made";
  QSettings file(path, QSettings::IniFormat);
  // Clearing first removes keys left from earlier runs that are no longer written.
  file.clear();
  file.setValue(KeptFormatKey, QLatin1String(KeptFormat));
  for (const auto& [key, value] : values) file.setValue(QString::fromStdString(key), QString::fromStdString(value));
  // sync writes the file now, so the status below reports this write's result.
  file.sync();
  switch (file.status()) {
    case QSettings::NoError:
      return {};
    case QSettings::AccessError:
      return "it cannot be written";
    default:
      return "it is damaged";
  }
}

}  // namespace trelvan
