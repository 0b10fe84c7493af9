/*
 * Turns option texts into the record and factors a recording starts with. The base record is first
 * shown as settings-box values, each option that is given replaces its box, and the boxes are
 * packed back into a record. Item texts are matched after blanks are dropped and ASCII capitals
 * lowered, so "Rising " and "rising" pick the same item. Unknown text keeps index -1 and its own
 * words. The cycle count is cleared and a zero period is refused before the factor texts are
 * merged and checked.
 */
#include "record/record_settings.h"

#include <cstdio>
#include <span>

#include "device/adc_settings.h"
#include "device/input_error.h"

namespace trelvan {

namespace {

// Only ASCII A to Z are lowered, one char at a time, and other bytes pass unchanged, so "I O"
// folds to "io".
std::string Folded(std::string_view text) {
  std::string folded;
  for (char c : text) {
    if (c == ' ') continue;
    folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return folded;
}

// The item `text` names: its own text, in any case and without blanks, or a
// short form; else no item (the box refuses it by its text).
ComboChoice Choice(std::span<const std::string_view> items, const std::string& text,
                   std::span<const std::string_view> shortForms = {}) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A short form counts only for indexes below shortForms.size(). With OversamplingShort, "16"
    // picks item 4, and the returned text is the item's own, not the typed one.
    if (Folded(items[i]) == Folded(text) || (i < shortForms.size() && Folded(shortForms[i]) == Folded(text))) {
      return {static_cast<int>(i), std::string(items[i])};
    }
  }
  return {-1, text};
}

// Each short-form list lines up by index with the item list it is passed with: "5" here is index
// 4, the fifth MainChanItems entry.
constexpr std::array<std::string_view, 8> ChannelNumbers{"1", "2", "3", "4", "5", "6", "7", "8"};
constexpr std::array<std::string_view, 2> RangeVolts{"5", "10"};
constexpr std::array<std::string_view, 7> OversamplingShort{"1", "2", "4", "8", "16", "32", "64"};
constexpr std::array<std::string_view, 2> DirectionWords{"above", "below"};
constexpr std::array<std::string_view, 3> IoWords{"falling", "rising", "both"};
constexpr std::array<std::string_view, 4> ModeWords{"io", "period", "io-period", "vol-period"};

}  // namespace

FactorTexts FactorTextsOf(const std::array<float, Channels>& factors) {
  FactorTexts texts;
  for (int c = 0; c < Channels; ++c) {
    char text[32];
    // Nine significant digits are enough for a float to read back unchanged; 0.1f prints as
    // 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(factors[c]));
    texts[c] = text;
  }
  return texts;
}

FactorTexts DefaultFactorTexts() {
  FactorTexts texts;
  texts.fill("1.00");
  return texts;
}

StartSettings ResolveStartSettings(const AdcConfig& base, const FactorTexts& baseFactors,
                                   const AdcSettingTexts& texts) {
  // Every box starts from base, so an option left unset keeps the base record's value.
  AdcSettings boxes = ShowAdcConfig(base);
  if (texts.mainChan) boxes.mainChan = Choice(MainChanItems, *texts.mainChan, ChannelNumbers);
  if (texts.maxCycles) boxes.maxCycles = *texts.maxCycles;
  if (texts.period) boxes.period = *texts.period;
  if (texts.periodUnit) boxes.periodUnit = Choice(PeriodUnitItems, *texts.periodUnit);
  if (texts.trigMode) boxes.trigMode = Choice(TrigModeItems, *texts.trigMode, ModeWords);
  if (texts.ioType) boxes.ioType = Choice(IoTypeItems, *texts.ioType, IoWords);
  if (texts.trigVol) boxes.trigVol = *texts.trigVol;
  if (texts.trigDirection) boxes.trigDirection = Choice(TrigDirectionItems, *texts.trigDirection, DirectionWords);
  if (texts.range) boxes.range = Choice(RangeItems, *texts.range, RangeVolts);
  if (texts.oversampling) boxes.oversampling = Choice(OversamplingItems, *texts.oversampling, OversamplingShort);
  StartSettings start;
  start.config = PackAdcSettings(base, boxes);
  // The new run's cycle count starts at zero, whatever count base carried.
  start.config.trigCnt = 0;
  // The period is checked after packing, so a zero is refused whichever text produced it, and the
  // Period box is named.
  if (start.config.wPeriod == 0) throw InputError("wPeriod can't set to 0!", InputBox::Period);
  start.factorTexts = baseFactors;
  for (int c = 0; c < Channels; ++c) {
    // Only the channels an option names replace baseFactors. The rest keep their base texts, and
    // then all of them are checked together.
    if (texts.factors[c]) start.factorTexts[c] = *texts.factors[c];
  }
  CheckChannelFactors(start.factorTexts);
  return start;
}

}  // namespace trelvan
