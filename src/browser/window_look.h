#pragma once
// What a Recording window keeps between runs: its size, the channels it
// shows and how its Y axis is scaled (fitted to the view, or the fixed
// range typed), with the texts the settings file holds them as.

#include <array>
#include <optional>
#include <string>

#include "browser/y_range.h"

namespace trelvan {

struct WindowLook {
  int width = 1200, height = 800;
  std::array<bool, 8> shown{true, true, true, true, true, true, true, true};
  bool fitY = true;  // else the fixed range
  // The fixed range typed; none: each recording's full scale.
  std::optional<YRange> fixedY;
  bool operator==(const WindowLook&) const = default;
};

// "10111111": a digit per channel, AN1 first, 1 for shown.
std::string ShownChannelsText(const std::array<bool, 8>& shown);
std::optional<std::array<bool, 8>> ParseShownChannels(const std::string& text);

}  // namespace trelvan
