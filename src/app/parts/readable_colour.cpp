/*
 * Lightens colours by contrast for dark bases. RelativeLuminance linearises each sRGB channel and
 * weights it, and ContrastRatio compares two luminances. ReadableOn mixes the wanted colour with
 * white in 1% steps until it reaches ReadableContrast.
 */
#include "app/parts/readable_colour.h"

#include <algorithm>
#include <cmath>

namespace trelvan {

namespace {

double Linear(uint32_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint32_t Mixed(uint32_t colour, double towardsWhite) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const double c = (colour >> shift) & 0xFF;
    // Each of the three bytes moves towards 255 by the fraction and is rounded; a fraction of 0
    // leaves the colour unchanged.
    out |= static_cast<uint32_t>(std::lround(c + (255.0 - c) * towardsWhite)) << shift;
  }
  return out;
}

}  // namespace

double RelativeLuminance(uint32_t bgr) {
  return 0.2126 * Linear(bgr & 0xFF) + 0.7152 * Linear((bgr >> 8) & 0xFF) + 0.0722 * Linear((bgr >> 16) & 0xFF);
}

double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Mid grey 0x808080 has a luminance of about 0.22, so it counts as light.
bool IsDarkBase(uint32_t base) { return RelativeLuminance(base) < 0.2; }

uint32_t ReadableOn(uint32_t wanted, uint32_t base) {
  if (!IsDarkBase(base)) return wanted;
  constexpr int Steps = 100;
  // Step 0 tries the wanted colour itself; each later step adds 1% more white.
  for (int step = 0; step < Steps; ++step) {
    const uint32_t mixed = Mixed(wanted, static_cast<double>(step) / Steps);
    if (ContrastRatio(mixed, base) >= ReadableContrast) return mixed;
  }
  // White when no mix up to 99% reaches the contrast; white against black gives 21.
  return 0xFFFFFF;
}

}  // namespace trelvan
