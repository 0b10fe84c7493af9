/*
 * Holds the view as a fractional first cycle and span over the axis [begin_, end_). Changes
 * through ZoomAbout, PanBy, ZoomTo, CentreOn, SetAxis and the Home and End keys end in Clamp,
 * which bounds the span to [MinimumSpan, length] first and then first to [begin, end - span]; Fit
 * sets the whole axis directly.
 */
#include "browser/detail_view.h"

#include <algorithm>
#include <cmath>

namespace trelvan {

// An end below begin is raised to begin, which gives an empty axis.
DetailView::DetailView(uint64_t begin, uint64_t end) : begin_(begin), end_(std::max(begin, end)) { Fit(); }

uint64_t DetailView::FirstCycle() const { return static_cast<uint64_t>(std::floor(first_)); }

uint64_t DetailView::LastCycle() const {
  if (end_ == begin_) return begin_;
  // With first 10.5 and span 10, ceil(20.5) - 1 = 20, so the view touches cycles 10 to 20, clamped
  // to end_ - 1.
  const double last = std::ceil(first_ + span_) - 1;
  return std::clamp(static_cast<uint64_t>(std::max(last, first_)), FirstCycle(), end_ - 1);
}

double DetailView::MinimumSpan() const {
  // An axis of 4 cycles gives a least span of 4, so Clamp's lower bound never exceeds the axis
  // length.
  return std::min(MinSpan, static_cast<double>(end_ - begin_));
}

void DetailView::Clamp() {
  const double length = static_cast<double>(end_ - begin_);
  span_ = std::clamp(span_, MinimumSpan(), length);
  first_ = std::clamp(first_, static_cast<double>(begin_), static_cast<double>(end_) - span_);
}

void DetailView::SetAxis(uint64_t begin, uint64_t end, bool follow) {
  const double span = span_;
  begin_ = begin;
  end_ = std::max(begin, end);
  // A view with no span yet, as a default-constructed one, takes the whole new axis.
  span_ = span > 0 ? span : static_cast<double>(end_ - begin_);
  if (follow) first_ = static_cast<double>(end_) - span_;
  Clamp();
}

void DetailView::Fit() {
  first_ = static_cast<double>(begin_);
  span_ = static_cast<double>(end_ - begin_);
}

void DetailView::ZoomAbout(double anchor, double factor) {
  // This test also turns away NaN, not only zero and negative factors.
  if (!(factor > 0)) return;
  const double length = static_cast<double>(end_ - begin_);
  const double span = std::clamp(span_ * factor, MinimumSpan(), length);
  // Keeps the anchor at the same share of the view: first 0, span 100, anchor 50 and factor 0.5
  // give span 50 and first 25, so 50 stays in the middle.
  first_ = anchor - (anchor - first_) * (span / span_);
  span_ = span;
  Clamp();
}

void DetailView::PanBy(double cycles) {
  first_ += cycles;
  Clamp();
}

void DetailView::ZoomTo(double a, double b) {
  if (a > b) std::swap(a, b);
  const double span = std::max(b - a, MinimumSpan());
  first_ = (a + b) / 2 - span / 2;
  span_ = span;
  Clamp();
}

void DetailView::CentreOn(double cycle) {
  first_ = cycle - span_ / 2;
  Clamp();
}

bool DetailView::Key(ViewKey key) {
  // The centre is taken before any change, so both zoom keys zoom about the view's current middle.
  const double centre = first_ + span_ / 2;
  switch (key) {
    case ViewKey::ZoomIn: ZoomAbout(centre, 1 / ZoomStep); break;
    case ViewKey::ZoomOut: ZoomAbout(centre, ZoomStep); break;
    case ViewKey::Left: PanBy(-span_ * PanShare); break;
    case ViewKey::Right: PanBy(span_ * PanShare); break;
    case ViewKey::Home: first_ = static_cast<double>(begin_); Clamp(); break;
    case ViewKey::End: first_ = static_cast<double>(end_) - span_; Clamp(); break;
    case ViewKey::Fit: Fit(); break;
    default: return false;
  }
  return true;
}

}  // namespace trelvan
