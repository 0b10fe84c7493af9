#pragma once
// The window's settings kept between runs, as key and text pairs: which keys
// there are and which texts each may hold. A text a key may not hold is
// dropped, so that its control keeps its start-up default. Plain functions,
// no widget (the settings file and the window are elsewhere).

#include <map>
#include <optional>
#include <string>

namespace trelvan {

using KeptValues = std::map<std::string, std::string>;

// The value of the key "format", which marks a settings file as this
// program's; a file without it is some other program's, or damaged.
inline constexpr const char* KeptFormatKey = "format";
inline constexpr const char* KeptFormat = "trelvan-settings-1";

// The keys, documented one by one in the README.
namespace kept {
inline constexpr const char* MainChan = "adc/MainChan";            // an item of ComboBox8
inline constexpr const char* MaxCycles = "adc/MaxCycles";          // digits, at most 4294967295
inline constexpr const char* Period = "adc/Period";                // digits, at most 65535
inline constexpr const char* PeriodUnit = "adc/PeriodUnit";        // an item of ComboBox6
inline constexpr const char* TrigMode = "adc/TrigMode";            // an item of ComboBox5
inline constexpr const char* IoType = "adc/IoType";                // an item of ComboBox4
inline constexpr const char* TrigVol = "adc/TrigVol";              // digits, at most 65535
inline constexpr const char* TrigDirection = "adc/TrigDirection";  // an item of ComboBox3
inline constexpr const char* Range = "adc/Range";                  // an item of ComboBox1
inline constexpr const char* Oversampling = "adc/Oversampling";    // an item of ComboBox2
// "factors/AN1" .. "factors/AN8": a decimal number a Factor box takes.
std::string Factor(int channel);
inline constexpr const char* AutoSaveFolder = "folders/AutoSave";  // an absolute folder ending in "/"
inline constexpr const char* SaveAsFolder = "folders/SaveAs";      // absolute folders
inline constexpr const char* LoadFromFolder = "folders/LoadFrom";
inline constexpr const char* LogSaveFolder = "folders/LogSaveAs";
inline constexpr const char* ImageFolder = "folders/SaveImage";
inline constexpr const char* XDivision = "chart/XDivision";    // a rung of the zoom ladder
inline constexpr const char* YIncrement = "chart/YIncrement";  // 2 times a power of two, 1/1024 .. 16
inline constexpr const char* YShift = "chart/YShift";          // increments moved, -10000 .. 10000
inline constexpr const char* Page = "window/Page";             // 0 (Data) or 1 (WaveForm)
inline constexpr const char* TableMode = "window/TableMode";   // "volts" or "hex"
inline constexpr const char* X = "window/X";                   // the frame's top left corner
inline constexpr const char* Y = "window/Y";
inline constexpr const char* RecordingWidth = "recording/Width";    // the Recording window's size
inline constexpr const char* RecordingHeight = "recording/Height";
inline constexpr const char* RecordingChannels = "recording/Channels";  // "11111111": AN1..AN8 shown
inline constexpr const char* RecordingYAxis = "recording/YAxis";        // "fit" or "fixed"
inline constexpr const char* RecordingYMin = "recording/YMin";          // the fixed range typed, in volts
inline constexpr const char* RecordingYMax = "recording/YMax";
}  // namespace kept

// The values of `read` that their keys may hold; unknown keys and the
// format mark are left out. The Y axis's two keys go together: one alone,
// or one refused, drops both; so do the Recording window's fixed range's
// two bounds.
KeptValues ValidKeptValues(const KeptValues& read);

// A whole decimal number in [min, max], digits only (an optional leading
// "-" where min < 0), at most 11 characters.
std::optional<long long> KeptInteger(const std::string& text, long long min, long long max);

}  // namespace trelvan
