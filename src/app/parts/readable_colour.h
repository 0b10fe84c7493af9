#pragma once
// Colours that keep their meaning on a dark background: the log's blue and
// red, and the chart's grid, are lightened on a dark base until they read
// well; on a light base every colour stays as it is. Colours are 0x00BBGGRR
// values, as the log's.

#include <cstdint>

namespace trelvan {

// The relative luminance (0 black .. 1 white) of an sRGB colour, and the
// contrast ratio of two colours (1 .. 21), as accessibility guides define them.
double RelativeLuminance(uint32_t bgr);
double ContrastRatio(uint32_t a, uint32_t b);

// A base darker than mid grey.
bool IsDarkBase(uint32_t base);

// The contrast a lightened colour reaches at least: above the 4.5 of
// ordinary text, so that thin anti-aliased strokes keep it too.
constexpr double ReadableContrast = 7.0;

// `wanted` itself on a light base; on a dark one, `wanted` mixed with white
// just enough to reach ReadableContrast against `base` (its hue kept).
uint32_t ReadableOn(uint32_t wanted, uint32_t base);

}  // namespace trelvan
