/*
 * Tests MessageLog, which shows prefixed, coloured lines in a QPlainTextEdit, keeps them as
 * LogLine values and saves them as Rich Text through scripted dialogs. The file also tests the
 * locale time-format trimming. ReadRtfLog parses a saved file back so that its text and colours
 * can be compared with Lines(). ScriptedDialogs supplies queued save answers and records the
 * filters and overwrite flag it was given. The bounded-log test uses a bound of ten to show how
 * old lines are dropped and counted.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>

#include "app/parts/locale_texts.h"
#include "app/parts/message_log.h"
#include "device/log_colours.h"
#include "support/scripted_dialogs.h"

namespace trelvan {
namespace {

// Reads an RTF log back: the colour table and each "\cfN text\par" line,
// with the escapes undone.
std::vector<LogLine> ReadRtfLog(const QString& rtf) {
  // Table entries are packed as 0x00BBGGRR: \red0\green0\blue255; becomes 0xFF0000.
  std::vector<uint32_t> table;
  const QRegularExpression colour("\\\\red(\\d+)\\\\green(\\d+)\\\\blue(\\d+);");
  auto it = colour.globalMatch(rtf);
  while (it.hasNext()) {
    const auto m = it.next();
    table.push_back(m.captured(1).toUInt() | (m.captured(2).toUInt() << 8) |
                    (m.captured(3).toUInt() << 16));
  }
  std::vector<LogLine> lines;
  QRegularExpression line("\\\\cf(\\d+) (.*)\\\\par\\n");
  // Inverted greediness makes each match stop at its own first "\par" and newline instead of the
  // last one in the file.
  line.setPatternOptions(QRegularExpression::InvertedGreedinessOption);
  auto li = line.globalMatch(rtf);
  while (li.hasNext()) {
    const auto m = li.next();
    QString body = m.captured(2);
    QString text;
    for (qsizetype i = 0; i < body.size(); ++i) {
      // A backslash before a backslash or a brace is an escape, so "\{" gives "{".
      if (body[i] == u'\\' && i + 1 < body.size() && QString("\\{}").contains(body[i + 1])) {
        text += body[++i];
      } else if (body.mid(i, 2) == "\\u") {
        const qsizetype end = body.indexOf(u'?', i);
        text += QChar(static_cast<char16_t>(body.mid(i + 2, end - i - 2).toShort()));
        i = end;
      } else {
        text += body[i];
      }
    }
    // \cfN counts table entries from 1, so N-1 indexes the vector; at() throws on a number outside
    // the table.
    lines.push_back({text.toStdString(), table.at(m.captured(1).toUInt() - 1)});
  }
  return lines;
}

struct MessageLogFixture : ::testing::Test {
  QPlainTextEdit box;
  MessageLog log{&box};
  testing::ScriptedDialogs dialogs;
  QTemporaryDir dir;
};

// Even an empty message gets the bracketed prefix and its trailing space.
TEST_F(MessageLogFixture, LinesCarryThePrefixAndTheirColours) {
  log.LogMessage("progress", LogBlue);
  log.LogMessage("", LogRed);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(QString::fromStdString(lines[0].text).contains(QRegularExpression("^\\[.+ .+\\] progress$")));
  EXPECT_TRUE(lines[1].text.ends_with("] "));
  EXPECT_EQ(lines[0].colour, LogBlue);
  EXPECT_EQ(lines[1].colour, LogRed);
  // Blue is 0xFF0000 as 0x00BBGGRR: shown blue, not red.
  QTextCursor c(box.document()->firstBlock());
  // charFormat reports the character before the cursor, so the cursor steps past the first
  // character.
  c.movePosition(QTextCursor::NextCharacter);
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::blue));

  // After Clear, one message must give exactly one block, so no empty block is left at the top.
  log.Clear();
  EXPECT_TRUE(log.Lines().empty());
  log.LogMessage("again", LogBlue);
  EXPECT_EQ(box.document()->blockCount(), 1);
}

TEST_F(MessageLogFixture, SavedLogKeepsEveryCharacterAndColour) {
  log.LogMessage("Welcome to use Trelvan software", LogBlue);
  // The text holds characters RTF must escape: a backslash, braces, umlauts, the euro sign and a
  // character outside the 16-bit range.
  log.LogMessage("C:\\path {braces} \u00e4\u00f6\u00fc \u20ac \U0001F600", LogRed);
  // The name "log" is chosen with filter 1; the file lands as log.txt but still holds RTF.
  dialogs.saveAnswers.push_back({dir.filePath("log"), 1});
  log.SaveAs(dialogs);
  EXPECT_EQ(dialogs.lastFilters, (QStringList{"Rich text (*.rtf)", "txt file (*.txt)", "all file (*)"}));
  EXPECT_FALSE(dialogs.lastConfirmOverwrite);
  QFile file(dir.filePath("log.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString rtf = QString::fromLatin1(file.readAll());
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  const auto read = ReadRtfLog(rtf);
  const auto shown = log.Lines();
  ASSERT_EQ(read.size(), 2u);
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].text, shown[i].text);
    EXPECT_EQ(read[i].colour, shown[i].colour);
  }
}

TEST_F(MessageLogFixture, SaveNamesAndFailures) {
  struct Case {
    const char* chosen;
    int filter;  // 0 Rich text, 1 txt file, 2 all file
    const char* written;
  } cases[] = {{"log", 1, "log.txt"},          {"log.txt", 1, "log.txt"},   {"old.txt.bak", 2, "old.txt.bak"},
               {"LOG.TXT", 1, "LOG.TXT.txt"},  {"log", 0, "log.rtf"},       {"log.rtf", 0, "log.rtf"},
               {"Log.RTF", 0, "Log.RTF"},      {"a.rtf.txt", 0, "a.rtf.txt.rtf"}, {"a.txt", 0, "a.txt.rtf"},
               {"log.rtf", 1, "log.rtf.txt"}};
  log.LogMessage("x", LogBlue);
  for (const Case& c : cases) {
    dialogs.saveAnswers.push_back({dir.filePath(c.chosen), c.filter});
    log.SaveAs(dialogs);
    EXPECT_TRUE(QFile::exists(dir.filePath(c.written))) << c.chosen << " " << c.filter;
  }
  // Every filter writes the same Rich Text bytes, as the text filter always did.
  const auto bytes = [&](const char* name) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  EXPECT_TRUE(bytes("log.rtf").startsWith("{\\rtf1\\ansi"));
  EXPECT_EQ(bytes("log.rtf"), QByteArray::fromStdString(LogToRtf(log.Lines())));
  EXPECT_EQ(bytes("log.txt"), bytes("log.rtf"));
  // Replaced without a question; a cancelled dialog writes nothing.
  dialogs.saveAnswers.push_back({});
  log.SaveAs(dialogs);
  // Ten saves made eight distinct names, because log.txt and log.rtf were each written more than
  // once; the cancel added none.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 8);

  // The folders don't exist, so SaveAs throws, and the message names the file with its extension
  // already added.
  dialogs.saveAnswers.push_back({dir.filePath("missing/sub/log"), 0});
  try {
    log.SaveAs(dialogs);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(QString(e.what()).startsWith("Cannot create file \"" + dir.filePath("missing/sub/log.rtf") + "\". "))
        << e.what();
  }
}

TEST(LocaleTexts, DropTheTimeZoneField) {
  // The "t" field goes together with the space next to it, on either side; text in quotes is left
  // alone.
  EXPECT_EQ(WithoutTimeZone("HH:mm:ss t"), "HH:mm:ss");
  EXPECT_EQ(WithoutTimeZone("h:mm:ss AP t"), "h:mm:ss AP");
  EXPECT_EQ(WithoutTimeZone("t HH:mm"), "HH:mm");
  EXPECT_EQ(WithoutTimeZone("HH 'at' mm"), "HH 'at' mm");
  const QDateTime when(QDate(2024, 3, 5), QTime(9, 7, 2));
  // The German short formats give a two-digit year and zero-padded hours, minutes and seconds.
  const DateTimeTexts texts = LocaleDateTimeTexts(when, QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(texts.date, "05.03.24");
  EXPECT_EQ(texts.time, "09:07:02");
}

// A small bound shows the rule of the 100,000-line one: the newest lines are
// kept, the oldest go in blocks, and one grey line at the top counts them;
// "&Save as" writes what is kept.
TEST(BoundedLog, KeepsTheNewestLinesAndCountsTheDroppedOnes) {
  QPlainTextEdit box;
  // A bound of ten lines; the 4 is the size of each dropped block, as traced below.
  MessageLog log(&box, 10, 4);
  testing::ScriptedDialogs dialogs;
  QTemporaryDir dir;
  // Strips the bracketed prefix, up to and including "] ".
  const auto texts = [&] {
    std::vector<std::string> out;
    for (const LogLine& l : log.Lines()) out.push_back(l.text.substr(l.text.find("] ") + 2));
    return out;
  };
  // Odd numbers are blue and even ones red, so the colours after the drop show which lines
  // survived.
  for (int i = 1; i <= 10; ++i) log.LogMessage(QString::number(i), i % 2 ? LogBlue : LogRed);
  EXPECT_EQ(log.Lines().size(), 10u) << "at the bound nothing is dropped";
  // The eleventh line drops the four oldest (1 to 4) in one block, and the grey line takes their
  // place: 8 lines.
  log.LogMessage("11", LogBlue);
  EXPECT_EQ(texts(), (std::vector<std::string>{"4 older lines of the log were dropped", "5", "6", "7",
                                               "8", "9", "10", "11"}));
  EXPECT_EQ(log.Lines()[0].colour, LogGrey);
  EXPECT_EQ(log.Lines()[1].colour, LogBlue);
  EXPECT_EQ(log.Lines()[2].colour, LogRed);
  for (int i = 12; i <= 15; ++i) log.LogMessage(QString::number(i), LogRed);
  const auto kept = texts();
  ASSERT_EQ(kept.size(), 8u);
  EXPECT_EQ(kept[0], "8 older lines of the log were dropped") << "one grey line, its count updated";
  EXPECT_EQ(kept[1], "9");
  EXPECT_EQ(kept.back(), "15");
  EXPECT_EQ(log.DroppedLines(), 8u);

  // The saved file holds the grey line and the kept lines, not the dropped ones.
  dialogs.saveAnswers.push_back({dir.filePath("kept.txt"), 1});
  log.SaveAs(dialogs);
  QFile file(dir.filePath("kept.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto saved = ReadRtfLog(QString::fromLatin1(file.readAll()));
  const auto shown = log.Lines();
  ASSERT_EQ(saved.size(), shown.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    EXPECT_EQ(saved[i].text, shown[i].text);
    EXPECT_EQ(saved[i].colour, shown[i].colour);
  }

  // Clear also removes the grey line and sets the dropped count back to zero.
  log.Clear();
  log.LogMessage("fresh", LogBlue);
  EXPECT_EQ(texts(), std::vector<std::string>{"fresh"});
  EXPECT_EQ(log.DroppedLines(), 0u);
}

}  // namespace
}  // namespace trelvan
