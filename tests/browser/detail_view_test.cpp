// The detail chart's view: zoom keeps the point under the pointer, pan and
// keys move it, and every change stays inside the axis.

#include <gtest/gtest.h>

#include "browser/detail_view.h"

namespace trelvan {
namespace {

TEST(DetailView, ZoomKeepsThePointUnderThePointer) {
  const double width = 1600;
  struct Case {
    double x;  // pointer, pixels
    double factor;
  } cases[] = {{800, 0.8}, {100, 0.5}, {1500, 0.1}, {400, 1.25}, {1200, 0.001}};
  DetailView view(0, 1'000'000);
  view.ZoomTo(200'000, 600'000);
  for (const Case& c : cases) {
    const double anchor = view.CycleAt(c.x, width);
    view.ZoomAbout(anchor, c.factor);
    EXPECT_NEAR(view.XOf(anchor, width), c.x, 1e-6) << c.x << " x" << c.factor;
  }
  // A drag of 160 pixels moves the axis by the cycles those pixels show.
  const double before = view.CycleAt(500, width);
  view.PanBy(-view.span() * 160 / width);
  EXPECT_NEAR(view.CycleAt(660, width), before, 1e-6);
}

TEST(DetailView, ZoomAndPanStayInsideTheAxis) {
  DetailView view(100, 10'100);
  view.ZoomAbout(5000, 1e-9);
  EXPECT_DOUBLE_EQ(view.span(), DetailView::MinSpan);
  view.ZoomAbout(5000, 1e9);
  EXPECT_DOUBLE_EQ(view.first(), 100);
  EXPECT_DOUBLE_EQ(view.span(), 10'000);
  view.ZoomTo(9000, 9500);
  view.PanBy(1e6);
  EXPECT_DOUBLE_EQ(view.last(), 10'100);
  EXPECT_EQ(view.LastCycle(), 10'099u);
  view.PanBy(-1e6);
  EXPECT_DOUBLE_EQ(view.first(), 100);
  EXPECT_EQ(view.FirstCycle(), 100u);
  view.ZoomTo(5000, 5000);  // a box without width: the narrowest view there
  EXPECT_DOUBLE_EQ(view.span(), DetailView::MinSpan);
  EXPECT_DOUBLE_EQ(view.first(), 5000 - DetailView::MinSpan / 2);

  DetailView tiny(0, 4);  // fewer cycles than the narrowest view
  tiny.ZoomAbout(2, 0.01);
  EXPECT_DOUBLE_EQ(tiny.span(), 4);
}

TEST(DetailView, KeysMoveAndZoomTheView) {
  struct Case {
    ViewKey key;
    double first, span;
  } cases[] = {
      {ViewKey::ZoomIn, 1000 + 200, 1600},  // about the centre (2000)
      {ViewKey::ZoomOut, 1000 - 250, 2500},
      {ViewKey::Left, 800, 2000},
      {ViewKey::Right, 1200, 2000},
      {ViewKey::Home, 0, 2000},
      {ViewKey::End, 8000, 2000},
      {ViewKey::Fit, 0, 10'000},
  };
  for (const Case& c : cases) {
    DetailView view(0, 10'000);
    view.ZoomTo(1000, 3000);
    EXPECT_TRUE(view.Key(c.key));
    EXPECT_DOUBLE_EQ(view.first(), c.first) << static_cast<int>(c.key);
    EXPECT_DOUBLE_EQ(view.span(), c.span) << static_cast<int>(c.key);
  }
}

TEST(DetailView, AGrowingAxisKeepsTheViewOrFollowsTheNewest) {
  DetailView view(0, 10'000);
  view.ZoomTo(1000, 2000);
  view.SetAxis(0, 20'000, false);
  EXPECT_DOUBLE_EQ(view.first(), 1000);
  EXPECT_DOUBLE_EQ(view.span(), 1000);
  view.SetAxis(0, 30'000, true);
  EXPECT_DOUBLE_EQ(view.last(), 30'000);
  EXPECT_DOUBLE_EQ(view.span(), 1000);
  DetailView empty(0, 0);  // a run without files yet
  empty.SetAxis(0, 500, true);
  EXPECT_DOUBLE_EQ(empty.span(), 500);
}

}  // namespace
}  // namespace trelvan
