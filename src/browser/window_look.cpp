#include "browser/window_look.h"

namespace trelvan {

// Turns the shown-channel flags into the settings text and back.
std::string ShownChannelsText(const std::array<bool, 8>& shown) {
  std::string text;
  for (bool on : shown) text += on ? '1' : '0';
  return text;
}

std::optional<std::array<bool, 8>> ParseShownChannels(const std::string& text) {
  // Only exactly eight characters, each '0' or '1', are taken; anything else gives none.
  if (text.size() != 8) return std::nullopt;
  std::array<bool, 8> shown{};
  for (std::size_t c = 0; c < 8; ++c) {
    if (text[c] != '0' && text[c] != '1') return std::nullopt;
    shown[c] = text[c] == '1';
  }
  return shown;
}

}  // namespace trelvan
