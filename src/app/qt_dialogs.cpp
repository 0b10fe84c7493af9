/*
 * Implements the Dialogs interface with Qt's file dialogs and message boxes, all parented to
 * parent_. Each file dialog is switched to Qt's own dialog and given the member icon provider
 * before it runs. Save and Open then go through RunFrom, which starts in the folder DialogFolders
 * keeps for the dialog's title and records the result back under that title. Choose records the
 * box it is showing in question_ so that DismissQuestion can reject it from elsewhere, restoring
 * the previous pointer afterwards so that nested questions unwind. Progress returns a non-modal
 * QProgressDialog wrapped as a ProgressView.
 */
#include "app/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <utility>

namespace trelvan {

namespace {
// The dialog of Qt's own, never the platform's: only it asks `provider` for
// types and icons, so that no file is read to guess them.
void UseNameOnlyIcons(QFileDialog& dialog, QAbstractFileIconProvider& provider) {
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setIconProvider(&provider);
}

// A cancelled dialog, or one accepted with no file, gives a default-constructed FileChoice. The
// filter index is the position of the selected name filter in `filters`; indexOf gives -1 when it
// is not there, and max turns that into 0.
FileChoice Run(QFileDialog& dialog, const QStringList& filters) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return {dialog.selectedFiles().first(),
          static_cast<int>(std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter())))};
}

// Opens the dialog in its remembered folder and remembers the chosen one.
FileChoice RunFrom(DialogFolders& folders, QFileDialog& dialog, const QStringList& filters) {
  // Not the folder of another dialog, which Qt would offer.
  const QString start = folders.StartFolder(dialog.windowTitle());
  // With no folder kept for this title, the dialog starts in the process's current directory.
  dialog.setDirectory(start.isEmpty() ? QDir::currentPath() : start);
  FileChoice choice = Run(dialog, filters);
  // Remember is called on cancel too, and then gets the default choice's path.
  folders.Remember(dialog.windowTitle(), choice.path);
  return choice;
}
// Owns its QProgressDialog as a member, so destroying the ProgressView that Progress returns also
// destroys the dialog.
class ProgressWindow : public ProgressView {
 public:
  ProgressWindow(QWidget* parent, const QString& title, const QString& text, int showAfterMs,
                 bool percent, std::function<void()> cancel)
      : dialog_(text, "Cancel", 0, percent ? 100 : 0, parent) {
    dialog_.setWindowTitle(title);
    dialog_.setWindowModality(Qt::NonModal);
    // Without auto-close and auto-reset, reaching 100 neither hides nor resets the dialog; it
    // stays until its owner destroys it.
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    dialog_.setMinimumDuration(showAfterMs);
    dialog_.setValue(0);
    // The emptiness check lets callers pass no cancel action; the Cancel button then triggers
    // nothing here.
    QObject::connect(&dialog_, &QProgressDialog::canceled, &dialog_, [cancel = std::move(cancel)] {
      if (cancel) cancel();
    });
  }
  void SetPercent(int percent) override { dialog_.setValue(percent); }

 private:
  QProgressDialog dialog_;
};

}  // namespace

FileChoice QtDialogs::SaveFile(const QString& title, const QStringList& filters,
                               int selectedFilter, bool confirmOverwrite) {
  QFileDialog dialog(parent_, title);
  UseNameOnlyIcons(dialog, iconProvider_);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  // An out-of-range selectedFilter, such as -1, leaves the dialog's default filter selected.
  if (selectedFilter >= 0 && selectedFilter < filters.size()) {
    dialog.selectNameFilter(filters[selectedFilter]);
  }
  // The option is the inverse of the argument: with confirmOverwrite true, Qt asks before
  // replacing an existing file.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
  return RunFrom(folders_, dialog, filters);
}

FileChoice QtDialogs::OpenFile(const QString& title, const QStringList& filters) {
  QFileDialog dialog(parent_, title);
  UseNameOnlyIcons(dialog, iconProvider_);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  return RunFrom(folders_, dialog, filters);
}

QString QtDialogs::PickFolder(const QString& startFolder) {
  // Unlike Save and Open, the start folder comes from the caller, and nothing is remembered
  // afterwards.
  QFileDialog dialog(parent_, QString(), startFolder);
  UseNameOnlyIcons(dialog, iconProvider_);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

bool QtDialogs::Confirm(const QString& text) {
  QMessageBox box(QMessageBox::Question, "Trelvan", text, QMessageBox::Ok | QMessageBox::Cancel,
                  parent_);
  // Cancel is the default button, so pressing Enter does not confirm.
  box.setDefaultButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

int QtDialogs::Choose(const QString& text, const QStringList& buttons, int defaultButton) {
  QMessageBox box(QMessageBox::Question, "Trelvan", text, QMessageBox::NoButton, parent_);
  std::vector<QPushButton*> pushed;
  // Every button has the same role; the answer is found later by which button object was clicked,
  // not by role.
  for (const QString& caption : buttons) pushed.push_back(box.addButton(caption, QMessageBox::AcceptRole));
  if (defaultButton >= 0 && defaultButton < static_cast<int>(pushed.size())) box.setDefaultButton(pushed[defaultButton]);
  // The outer box is saved so that a Choose nested inside another restores it on return;
  // DismissQuestion always reaches the innermost box.
  QDialog* outer = std::exchange(question_, &box);
  box.exec();
  question_ = outer;
  const auto it = std::find(pushed.begin(), pushed.end(), box.clickedButton());
  // Gives -1 when clickedButton is none of the added buttons.
  return it == pushed.end() ? -1 : static_cast<int>(it - pushed.begin());
}

void QtDialogs::DismissQuestion() {
  if (question_) question_->reject();
}

std::unique_ptr<ProgressView> QtDialogs::Progress(const QString& title, const QString& text, int showAfterMs,
                                                  bool percent, std::function<void()> cancel) {
  return std::make_unique<ProgressWindow>(parent_, title, text, showAfterMs, percent, std::move(cancel));
}

void QtDialogs::Information(const QString& text) {
  QMessageBox::information(parent_, "Trelvan", text);
}

void QtDialogs::Error(const QString& title, const QString& text) {
  QMessageBox::critical(parent_, title, text);
}

}  // namespace trelvan
