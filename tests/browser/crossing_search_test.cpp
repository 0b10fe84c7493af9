// Find: every crossing forward and back across file boundaries and holes,
// upwards on AN1 and downwards on AN5 (its factor is negative), the view
// and cursor A moved to what is found, and nothing moved when nothing is.

#include <gtest/gtest.h>

#include "browser/crossing_search.h"
#include "browser_fixture.h"

namespace trelvan {
namespace {

using testing::SpikyRecording;

struct Search {
  int channel;
  double volts;
  Crossing crossing;
};

const Search Searches[] = {{0, 9.5, Crossing::Above}, {4, -9.5, Crossing::Below}};

TEST(Find, EveryCrossingForwardAndBack) {
  SpikyRecording r;
  for (const Search& s : Searches) {
    FindRequest request{s.channel, s.volts, s.crossing, Direction::Forward};
    std::vector<uint64_t> forward;
    for (auto at = FindCrossing(*r.recording, request, 0, true); at;
         at = FindCrossing(*r.recording, request, *at, false)) {
      forward.push_back(*at);
    }
    EXPECT_EQ(forward, r.crossings) << "AN" << s.channel + 1;
    request.direction = Direction::Backward;
    std::vector<uint64_t> backward;
    for (auto at = FindCrossing(*r.recording, request, r.made.axisCycles() - 1, true); at;
         at = FindCrossing(*r.recording, request, *at, false)) {
      backward.insert(backward.begin(), *at);
    }
    EXPECT_EQ(backward, r.crossings) << "AN" << s.channel + 1;
    // From inside a spike of two cycles: the next one, and its own start back.
    request.direction = Direction::Forward;
    EXPECT_EQ(FindCrossing(*r.recording, request, r.spikes[2], true), r.crossings[2]);
    request.direction = Direction::Backward;
    EXPECT_EQ(FindCrossing(*r.recording, request, r.spikes[2], true), r.crossings[1]);
  }
}

TEST(Find, MovesCursorAAndTheViewOrSaysNotFound) {
  SpikyRecording r;
  DetailView view(r.recording->begin(), r.recording->end());
  view.ZoomTo(0, 100);
  Cursors cursors;
  FindRequest request{0, 9.5, Crossing::Above, Direction::Forward};
  ASSERT_TRUE(FindAndShow(*r.recording, request, cursors, view));
  EXPECT_EQ(cursors.a, r.crossings[0]);
  EXPECT_DOUBLE_EQ(view.first() + view.span() / 2, r.crossings[0] + 0.5);
  EXPECT_DOUBLE_EQ(view.span(), 100);
  ASSERT_TRUE(FindAndShow(*r.recording, request, cursors, view));
  EXPECT_EQ(cursors.a, r.crossings[1]);
  request.direction = Direction::Backward;
  ASSERT_TRUE(FindAndShow(*r.recording, request, cursors, view));
  EXPECT_EQ(cursors.a, r.crossings[0]);
  EXPECT_FALSE(FindAndShow(*r.recording, request, cursors, view));
  EXPECT_EQ(cursors.a, r.crossings[0]);

  request.thresholdVolts = 9.9;  // above every code
  const double first = view.first();
  Cursors none;
  EXPECT_FALSE(FindAndShow(*r.recording, request, none, view));
  EXPECT_FALSE(none.a);
  EXPECT_EQ(view.first(), first);
  EXPECT_STREQ(NotFoundText, "not found");
}

}  // namespace
}  // namespace trelvan
