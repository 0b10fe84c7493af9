/*
 * Reads the recorded configuration and channel factors back from the JSON of a sidecar or a run
 * index, accepting either format name. The "record" hex string must hold exactly two digits per
 * byte of AdcConfig and is copied byte for byte into the struct. The trigger count and the running
 * bit are then cleared, so the result never describes a running configuration.
 */
#include "files/recorded_settings.h"

#include <nlohmann/json.hpp>

#include <cstring>

namespace trelvan {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<RecordedSettings> ParseRecordedSettings(const std::string& text) {
  using nlohmann::json;
  // With exceptions off, malformed text gives a discarded value instead of throwing.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  const std::string format = j.value("format", "");
  if (format != "trelvan-sample-file" && format != "trelvan-recording") return std::nullopt;
  const auto settings = j.find("settings");
  const auto factors = j.find("factors");
  if (settings == j.end() || !settings->is_object() || factors == j.end() || !factors->is_array() ||
      factors->size() != Channels) {
    return std::nullopt;
  }
  const auto record = settings->find("record");
  if (record == settings->end() || !record->is_string()) return std::nullopt;
  const std::string hex = record->get<std::string>();
  if (hex.size() != 2 * sizeof(AdcConfig)) return std::nullopt;
  uint8_t bytes[sizeof(AdcConfig)];
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    // Either letter case is accepted: "3F" and "3f" both give 63.
    const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  RecordedSettings result;
  std::memcpy(&result.config, bytes, sizeof bytes);
  result.config.trigCnt = 0;
  SetRunning(result.config, false);
  for (std::size_t c = 0; c < Channels; ++c) {
    if (!(*factors)[c].is_number()) return std::nullopt;
    result.factors[c] = (*factors)[c].get<float>();
  }
  return result;
}

}  // namespace trelvan
