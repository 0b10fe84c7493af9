#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTextCursor>
#include <QTextBlock>
#include <memory>

#include "app/parts/message_log.h"
#include "app/parts/readable_colour.h"
#include "device/log_colours.h"

namespace trelvan {
namespace {

// A dark palette as desktops and Fusion's dark schemes give it.
QPalette DarkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(53, 53, 53));
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Base, QColor(42, 42, 42));
  p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
  p.setColor(QPalette::Text, Qt::white);
  p.setColor(QPalette::Button, QColor(53, 53, 53));
  p.setColor(QPalette::ButtonText, Qt::white);
  return p;
}

uint32_t Bgr(QRgb rgb) { return qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16); }

TEST(ReadableColour, LightBasesKeepEveryColourDarkOnesReachTheContrast) {
  for (uint32_t base : {0xFFFFFFu, 0xF0F0F0u, 0xC0C0C0u}) {
    for (uint32_t colour : {LogBlue, LogRed, LogGrey, 0x000000u}) EXPECT_EQ(ReadableOn(colour, base), colour);
  }
  for (uint32_t base : {0x000000u, 0x191919u, 0x2A2A2Au, 0x353535u, 0x202040u}) {
    for (uint32_t colour : {LogBlue, LogRed, LogGrey}) {
      const uint32_t shown = ReadableOn(colour, base);
      EXPECT_GE(ContrastRatio(shown, base), ReadableContrast) << std::hex << colour << " on " << base;
    }
    // Blue stays bluest, red reddest.
    const uint32_t blue = ReadableOn(LogBlue, base), red = ReadableOn(LogRed, base);
    EXPECT_GT((blue >> 16) & 0xFF, blue & 0xFF);
    EXPECT_GT(red & 0xFF, (red >> 16) & 0xFF);
  }
  EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(0x767676, 0xFFFFFF), 4.54, 0.01);
}

// The log painted under Fusion with a dark palette: the colour most of each
// line's text pixels have stands out from the base by more than 4.5, and the
// colours logged are kept for Lines() (and so for a saved log).
TEST(DarkPalette, LogLinesReadOnADarkBase) {
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  ASSERT_TRUE(fusion);
  QPlainTextEdit box;
  box.setStyle(fusion.get());
  box.resize(700, 85);
  MessageLog log(&box);
  log.LogMessage("Welcome to use Trelvan software", LogBlue);  // logged before the palette changes
  box.setPalette(DarkPalette());
  log.LogMessage("Can't find Kavrel device! Fail to call Kavrel_ADCStart!", LogRed);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].colour, LogBlue);
  EXPECT_EQ(lines[1].colour, LogRed);

  box.verticalScrollBar()->setValue(0);  // both lines in view
  const QImage shot = box.viewport()->grab().toImage();
  if (const QByteArray folder = qgetenv("TRELVAN_SCREENSHOT_DIR"); !folder.isEmpty()) {
    shot.save(QString::fromLocal8Bit(folder) + "/dark_log.png");
  }
  const uint32_t base = Bgr(box.palette().color(QPalette::Base).rgb());
  QTextBlock block = box.document()->firstBlock();
  for (int line = 0; line < 2; ++line, block = block.next()) {
    const QRect rect = box.cursorRect(QTextCursor(block));
    QHash<QRgb, int> counts;
    for (int y = std::max(0, int(rect.top())); y < std::min(shot.height(), int(rect.bottom())); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, y) & 0xFFFFFF;
        if (Bgr(p) != base) ++counts[p];
      }
    }
    ASSERT_FALSE(counts.isEmpty()) << "line " << line << " drew nothing";
    QRgb most = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      if (it.value() > counts.value(most)) most = it.key();
    }
    const double contrast = ContrastRatio(Bgr(most), base);
    EXPECT_GT(contrast, 4.5) << "line " << line << ": text " << std::hex << most;
    // Blue stays blue, red stays red.
    if (line == 0) {
      EXPECT_GT(qBlue(most), qRed(most));
    }
    if (line == 1) {
      EXPECT_GT(qRed(most), qBlue(most));
    }
  }
}

}  // namespace
}  // namespace trelvan
