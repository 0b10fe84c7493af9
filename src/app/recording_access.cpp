/*
 * Connects the main form to the Recording window. A button and a window-wide Ctrl+R both open the
 * path from CurrentRecordingPath, and the recordings object is given a callback that loads a
 * chosen stretch into the form. OpenStretchInMain wraps the stretch in a StretchReader and passes
 * it, with its conversion and opening message, to the form's file loading inside GuardWork.
 */
#include "app/recording_access.h"

#include <QGroupBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "app/main_form.h"
#include "app/parts/file_operations.h"
#include "browser/stretch_reader.h"
#include "browser/qt/recording_opener.h"
#include "device/adc_config.h"

namespace trelvan {

QString CurrentRecordingPath(const TMainForm& form) {
  QString folder = form.Edit45->text();
  if (IsRunning(form.acq.adcConfig) && !form.acq.run.indexName.empty()) {
    // A slash is added only when missing, so "runs" and "runs/" both give "runs/name".
    if (!folder.endsWith('/')) folder += '/';
    return folder + QString::fromStdString(form.acq.run.indexName);
  }
  return folder;
}

void InstallRecordingAccess(TMainForm& form) {
  auto* button = new QPushButton("Recording...", form.GroupBox5);
  button->setObjectName("RecordingButton");
  button->setGeometry(6, 432, 142, 25);
  button->setToolTip("Ctrl+R: the whole recording of the run in a window of its own");
  // The lambda holds the form by reference; both connections use the form as context, so they end
  // when the form is destroyed.
  const auto open = [&form] { form.recordings().Open(CurrentRecordingPath(form)); };
  QObject::connect(button, &QPushButton::clicked, &form, open);
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), &form);
  shortcut->setContext(Qt::WindowShortcut);
  QObject::connect(shortcut, &QShortcut::activated, &form, open);
  form.recordings().SetOpenInMain([&form](std::shared_ptr<const Recording> recording, const QString& source,
                                          uint64_t first, uint64_t last) {
    OpenStretchInMain(form, std::move(recording), source.toStdString(), first, last);
  });
}

void OpenStretchInMain(TMainForm& form, std::shared_ptr<const Recording> recording, const std::string& source,
                       uint64_t first, uint64_t last) {
  auto reader = std::make_unique<StretchReader>(recording, first, last);
  std::optional<FileConversion> recorded;
  // The recording's conversion is carried over only when the reader has one; otherwise `recorded`
  // stays empty.
  if (const auto conversion = reader->conversion()) {
    recorded = FileConversion{conversion->fullScaleVolts, conversion->factors};
  }
  // The message is built before the reader is moved away, because it reads presentCycles and
  // missingCycles from it.
  const std::string opening =
      StretchOpeningMessage(source, first, last, reader->presentCycles(), reader->missingCycles());
  form.GuardWork([&] { form.files().LoadFromReader(std::move(reader), StretchName(source, first, last), recorded, opening); });
}

}  // namespace trelvan
