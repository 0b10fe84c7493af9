/*
 * Shows the message log in a plain text box and keeps it bounded. Each line stores the colour it
 * was logged in as a character property beside the foreground shown. PaletteFollower uses that
 * property to recolour every line for a new base, and Lines uses it to return the logged colours,
 * which SaveAs writes as RTF. Once more than linesKept_ lines are held, LogMessage calls
 * DropOldest. DropOldest removes a block of the oldest lines and rewrites the grey count line at
 * the top, which dropped_ tracks and which line counts leave out.
 */
#include "app/parts/message_log.h"

#include <QDateTime>
#include <QFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <stdexcept>

#include "app/parts/locale_texts.h"
#include "app/parts/readable_colour.h"

namespace trelvan {

// Index 0 is the Rich text filter; SaveAs applies the ".rtf" rule for that index only.
QStringList LogSaveFilters() { return {"Rich text (*.rtf)", "txt file (*.txt)", "all file (*)"}; }

// The low byte is red, as in 0x00BBGGRR.
QColor ColourFromBgr(uint32_t colour) {
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

namespace {

QString Prefix() {
  const DateTimeTexts now = LocaleDateTimeTexts(QDateTime::currentDateTime());
  return "[" + now.date + " " + now.time + "] ";
}

// The colour a line was logged in, whatever colour shows it.
constexpr int LoggedColour = QTextFormat::UserProperty + 1;

// Inverse of ColourFromBgr; alpha is dropped.
uint32_t Bgr(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
         (static_cast<uint32_t>(c.blue()) << 16);
}

uint32_t BaseOf(const QWidget* box) { return Bgr(box->palette().color(QPalette::Base)); }

QTextCharFormat Coloured(uint32_t colour, uint32_t base) {
  QTextCharFormat format;
  // The foreground may be lightened for a dark base, while the property keeps the colour asked
  // for.
  format.setForeground(ColourFromBgr(ReadableOn(colour, base)));
  format.setProperty(LoggedColour, colour);
  return format;
}

// Shows every line again in the colour that reads on the box's new base.
class PaletteFollower : public QObject {
 public:
  // Parented to the box, so it lives as long as the box and needs no owner of its own.
  explicit PaletteFollower(QPlainTextEdit* box) : QObject(box), box_(box) { box->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::PaletteChange) Recolour();
    // Returning false lets the box handle the palette change itself as well.
    return false;
  }

 private:
  void Recolour() {
    const uint32_t base = BaseOf(box_);
    QTextDocument* doc = box_->document();
    QTextCursor cursor(doc);
    // One edit block for the whole pass; a fragment without the property keeps its format.
    cursor.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QVariant logged = fragment.charFormat().property(LoggedColour);
        if (!logged.isValid()) continue;
        cursor.setPosition(fragment.position());
        cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(Coloured(logged.toUInt(), base));
      }
    }
    cursor.endEditBlock();
  }

  QPlainTextEdit* box_;
};

}  // namespace

// linesKept_ is at least 1 and linesDroppedAtOnce_ lies between 1 and linesKept_, so a drop always
// leaves at least one logged line.
MessageLog::MessageLog(QPlainTextEdit* richEdit1, int linesKept, int linesDroppedAtOnce)
    : box_(richEdit1),
      linesKept_(std::max(1, linesKept)),
      linesDroppedAtOnce_(std::clamp(linesDroppedAtOnce, 1, std::max(1, linesKept))) {
  box_->setReadOnly(true);
  box_->setLineWrapMode(QPlainTextEdit::WidgetWidth);  // a vertical scroll bar only
  box_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // In Qt, 0 leaves the block count unlimited, so only DropOldest trims the log and the count line
  // is kept.
  box_->setMaximumBlockCount(0);
  // With undo off, the document keeps no history of the lines appended and removed.
  box_->setUndoRedoEnabled(false);
  new PaletteFollower(box_);
}

void MessageLog::LogMessage(const QString& text, uint32_t colour) {
  QTextCursor cursor(box_->document());
  cursor.movePosition(QTextCursor::End);
  // A new document already has one empty block, so the first line goes into it instead of after
  // it.
  if (!box_->document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(Prefix() + text, Coloured(colour, BaseOf(box_)));
  // Once lines were dropped, the first block is the count line, not a logged line.
  const int lines = box_->document()->blockCount() - (dropped_ > 0 ? 1 : 0);
  if (lines > linesKept_) DropOldest();
  QScrollBar* bar = box_->verticalScrollBar();
  // Scrolls to the newest line after every message.
  bar->setValue(bar->maximum());
}

void MessageLog::DropOldest() {
  QTextDocument* doc = box_->document();
  const int lines = doc->blockCount() - (dropped_ > 0 ? 1 : 0);
  // With 100000 kept and 1000 at once, the 100001st line drops 1000 and leaves 99001, so the next
  // drop comes 1000 messages later.
  const int drop = std::max(lines - linesKept_, linesDroppedAtOnce_);
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.movePosition(QTextCursor::Start);
  // Skips an existing count line so that it is not removed.
  if (dropped_ > 0) cursor.movePosition(QTextCursor::NextBlock);
  // Moving the anchor to the start of the block `drop` places ahead selects exactly `drop` whole
  // lines with their line breaks.
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, drop);
  cursor.removeSelectedText();
  dropped_ += static_cast<uint64_t>(drop);
  const QString note =
      Prefix() + QString::number(dropped_) + " older lines of the log were dropped";
  cursor.movePosition(QTextCursor::Start);
  // A dropped_ above this drop means a count line was written before, and its text is replaced;
  // otherwise a new count line is inserted and split from the first remaining line.
  if (dropped_ > static_cast<uint64_t>(drop)) {
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(note, Coloured(LogGrey, BaseOf(box_)));
  } else {
    cursor.insertText(note, Coloured(LogGrey, BaseOf(box_)));
    cursor.insertBlock();
  }
  cursor.endEditBlock();
}

void MessageLog::Clear() {
  box_->clear();
  // With the count back at zero, the next drop inserts a fresh count line.
  dropped_ = 0;
}

std::vector<LogLine> MessageLog::Lines() const {
  std::vector<LogLine> lines;
  const QTextDocument* doc = box_->document();
  // An empty document still holds one block; this keeps it from coming out as an empty line.
  if (doc->isEmpty()) return lines;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    // Kept only for a block with no fragments, an empty line; 0xFF0000 is blue in this byte order.
    uint32_t colour = 0xFF0000;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      const QVariant logged = format.property(LoggedColour);
      // Text without the property gives its shown foreground; only the first fragment is looked
      // at.
      colour = logged.isValid() ? logged.toUInt() : Bgr(format.foreground().color());
      break;
    }
    lines.push_back({block.text().toStdString(), colour});
  }
  return lines;
}

void MessageLog::SaveAs(Dialogs& dialogs) {
  const FileChoice choice = dialogs.SaveFile("Save as", LogSaveFilters(), 0, false);
  // An empty path means the dialog was cancelled, and nothing is written.
  if (choice.path.isEmpty()) return;
  const std::string chosen = choice.path.toStdString();
  const QString name =
      QString::fromStdString(choice.filterIndex == 0 ? RtfLogFileName(chosen) : LogFileName(chosen));
  // Every filter gets RTF content; only the name rule differs.
  const std::string rtf = LogToRtf(Lines());
  QFile file(name);
  // A short write or a failed flush counts as failure too; QFile closes the file when it goes out
  // of scope.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(rtf.data(), static_cast<qint64>(rtf.size())) != static_cast<qint64>(rtf.size()) ||
      !file.flush()) {
    throw std::runtime_error(
        QString("Cannot create file \"%1\". %2").arg(name, file.errorString()).toStdString());
  }
}

}  // namespace trelvan
