// The Recording window as a user sees it, 1,600 x 900, zoomed in around the
// hole before the third file with both cursors placed: kept as
// artifacts/recording_window.png beside the test program (run in a real X
// server by the RecordingWindowXvfb test, offscreen otherwise).

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include "window_fixture.h"

namespace trelvan {
namespace {

using testing::Await;
using testing::RecordingWindowFixture;

TEST_F(RecordingWindowFixture, ScreenshotKept) {
  OpenWindow(data->made.indexPath(), {1600, 900});
  const double at = static_cast<double>(data->made.Position(2, 0));
  AndWait([&] { window->ZoomTo(at - 900, at + 500); });
  AndWait([&] {
    window->PlaceCursor(false, static_cast<uint64_t>(at - 600));
    window->PlaceCursor(true, static_cast<uint64_t>(at + 300));
  });
  const QImage shot = window->grab().toImage();
  EXPECT_EQ(shot.width(), 1600 * shot.devicePixelRatio());
  // Something of each trace colour is drawn: the chart is not empty.
  int coloured = 0;
  for (int y = 0; y < shot.height(); y += 2) {
    for (int x = 0; x < shot.width(); x += 2) {
      const QColor c = shot.pixelColor(x, y);
      coloured += c.saturation() > 120;
    }
  }
  EXPECT_GT(coloured, 2000);
  const QString dir = QDir(QCoreApplication::applicationDirPath()).filePath("artifacts");
  QDir().mkpath(dir);
  ASSERT_TRUE(shot.save(dir + "/recording_window.png"));
}

}  // namespace
}  // namespace trelvan
