#pragma once
// The detail chart's view of a recording's axis: the span of cycles shown,
// as a stretch [first, first + span) of the axis [begin, end) in fractional
// cycles. Zooming about a point keeps that point where it is on the screen;
// every change is clamped so that the view stays inside the axis and never
// shows fewer than a few cycles.

#include <cstdint>

namespace trelvan {

enum class ViewKey { ZoomIn, ZoomOut, Left, Right, Home, End, Fit };

class DetailView {
 public:
  // The fewest cycles a view shows (fewer when the axis holds fewer).
  static constexpr double MinSpan = 10;
  // One wheel step or key press zooms by this factor.
  static constexpr double ZoomStep = 1.25;
  // An arrow key moves the view by this share of its span.
  static constexpr double PanShare = 0.1;

  DetailView() = default;
  DetailView(uint64_t begin, uint64_t end);

  double first() const { return first_; }
  double span() const { return span_; }
  double last() const { return first_ + span_; }
  uint64_t begin() const { return begin_; }
  uint64_t end() const { return end_; }
  // The whole cycles the view touches: [FirstCycle, LastCycle].
  uint64_t FirstCycle() const;
  uint64_t LastCycle() const;

  // The axis grew or shrank (a followed run): the view keeps its place, or
  // with `follow` shows the newest cycles at the same span.
  void SetAxis(uint64_t begin, uint64_t end, bool follow);

  void Fit();
  // factor < 1 zooms in; `anchor` (an axis position) stays where it is.
  void ZoomAbout(double anchor, double factor);
  void PanBy(double cycles);
  void ZoomTo(double a, double b);
  void CentreOn(double cycle);
  // False for a key the view does not take.
  bool Key(ViewKey key);

  // Axis position at pixel x of a chart `width` pixels wide, and back.
  double CycleAt(double x, double width) const { return first_ + x / width * span_; }
  double XOf(double cycle, double width) const { return (cycle - first_) / span_ * width; }

 private:
  double MinimumSpan() const;
  void Clamp();

  uint64_t begin_ = 0, end_ = 0;
  double first_ = 0, span_ = 0;
};

}  // namespace trelvan
