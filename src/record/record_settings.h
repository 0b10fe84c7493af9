#pragma once
// The record and the factors a recording starts with: the module's record
// (or the one a recording was made with) changed by the options, packed and
// checked as the window packs its settings boxes.

#include <array>
#include <string>

#include "acquisition/channel_factors.h"
#include "device/adc_config.h"
#include "record/record_options.h"

namespace trelvan {

struct StartSettings {
  AdcConfig config{};
  FactorTexts factorTexts;
};

// The factors as texts that read back as the same floats.
FactorTexts FactorTextsOf(const std::array<float, Channels>& factors);
// The Factor boxes' start texts, "1.00".
FactorTexts DefaultFactorTexts();

// `base` shown in the settings boxes, the options' texts put in their
// boxes, then packed. An option names an item by its text in any case, or
// by a short form ("10" for the range, "5" for AN5, "1" for no
// oversampling). Throws InputError with the window's messages (and the
// window's "wPeriod can't set to 0!" for a period of 0, a factor that is no
// number as the Factor boxes say it).
StartSettings ResolveStartSettings(const AdcConfig& base, const FactorTexts& baseFactors,
                                   const AdcSettingTexts& texts);

}  // namespace trelvan
