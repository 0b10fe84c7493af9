/*
 * Reads back the JSON a recording writes beside each sample file and for its whole run, into
 * SidecarInfo and RunIndexInfo. Both public parsers go through Parse, which rejects text that is
 * not a JSON object or whose "format" string differs, then runs a reader lambda. The reader's
 * helpers throw Bad for a required key that is missing or mistyped, and Parse turns that, or a
 * library exception, into nullopt with its message in *reason. Optional keys fall back to empty
 * values or defaults instead.
 */
#include "recording/recording_meta.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

namespace trelvan {

namespace {

using nlohmann::json;

// Thrown inside the parsers for a key that is missing or of the wrong type.
struct Bad {
  // The message Parse hands back through *reason.
  std::string what;
};

// Returns a reference into j, so it lives only as long as j.
const json& Key(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end()) throw Bad{std::string("no \"") + key + "\""};
  return *it;
}

uint64_t Count(const json& j, const char* key) {
  const json& v = Key(j, key);
  // Accepts an unsigned or non-negative signed integer; a float such as 3.0 or a negative such as
  // -1 throws.
  if (!v.is_number_unsigned() && !(v.is_number_integer() && v.get<int64_t>() >= 0)) {
    throw Bad{std::string("\"") + key + "\" is no count"};
  }
  return v.get<uint64_t>();
}

std::optional<uint64_t> CountOrNull(const json& j, const char* key) {
  const auto it = j.find(key);
  // Only a missing key or null gives nullopt; any other non-count still throws through Count.
  if (it == j.end() || it->is_null()) return std::nullopt;
  return Count(j, key);
}

std::optional<int64_t> UtcOrNull(const json& j, const char* key) {
  const auto it = j.find(key);
  // A missing key or any non-string gives nullopt rather than failing the file.
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return ParseUtcText(it->get<std::string>());
}

std::vector<LossAt> Losses(const json& j, const char* key) {
  std::vector<LossAt> losses;
  const auto it = j.find(key);
  // Missing or null means no losses; a non-list throws.
  if (it == j.end() || it->is_null()) return losses;
  if (!it->is_array()) throw Bad{std::string("\"") + key + "\" is no list"};
  for (const json& l : *it) {
    if (!l.is_object()) throw Bad{std::string("\"") + key + "\" holds no loss"};
    losses.push_back({Count(l, "row"), Count(l, "cycles")});
  }
  return losses;
}

float Finite(const json& v, const char* key) {
  if (!v.is_number()) throw Bad{std::string("\"") + key + "\" is no number"};
  const double d = v.get<double>();
  // The 1e30 bound keeps the cast to float below float's largest value.
  if (!std::isfinite(d) || std::fabs(d) > 1e30) throw Bad{std::string("\"") + key + "\" is out of range"};
  return static_cast<float>(d);
}

RecordedConversion Conversion(const json& j) {
  RecordedConversion c;
  c.fullScaleVolts = Finite(Key(j, "full_scale_volts"), "full_scale_volts");
  const json& factors = Key(j, "factors");
  // The list's length must equal Channels exactly.
  if (!factors.is_array() || factors.size() != Channels) throw Bad{"\"factors\" is not eight numbers"};
  for (std::size_t i = 0; i < Channels; ++i) c.factors[i] = Finite(factors[i], "factors");
  if (const auto p = j.find("period_us"); p != j.end() && p->is_number()) {
    const double period = p->get<double>();
    // A non-finite or non-positive period leaves periodUs empty rather than failing the file.
    if (std::isfinite(period) && period > 0) c.periodUs = period;
  }
  if (const auto s = j.find("settings"); s != j.end() && s->is_object()) {
    // Only a 40-character string is decoded; any other length leaves config empty.
    if (const auto r = s->find("record"); r != s->end() && r->is_string() && r->get<std::string>().size() == 40) {
      const std::string hex = r->get<std::string>();
      uint8_t bytes[sizeof(AdcConfig)];
      bool ok = true;
      for (std::size_t i = 0; i < sizeof bytes && ok; ++i) {
        unsigned value = 0;
        for (int k = 0; k < 2; ++k) {
          const char ch = hex[2 * i + static_cast<std::size_t>(k)];
          // Only lowercase hex digits count; any other character makes d -1.
          const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1;
          ok = ok && d >= 0;
          // A bad digit adds 0 only so the loop can finish; ok is already false, so the bytes are
          // discarded.
          value = value * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
        }
        bytes[i] = static_cast<uint8_t>(value);
      }
      if (ok) {
        AdcConfig config;
        std::memcpy(&config, bytes, sizeof config);
        c.config = config;
      }
    }
  }
  return c;
}

template <class F>
auto Parse(const std::string& text, const char* format, std::string* reason, F read) -> std::optional<decltype(read(json()))> {
  // With exceptions off, a syntax error gives a discarded value instead of throwing.
  const json j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (reason) *reason = "not JSON";
    return std::nullopt;
  }
  const auto f = j.find("format");
  if (f == j.end() || !f->is_string() || f->get<std::string>() != format) {
    if (reason) *reason = std::string("not a \"") + format + "\" file";
    return std::nullopt;
  }
  try {
    return read(j);
  } catch (const Bad& bad) {
    if (reason) *reason = bad.what;
  } catch (const json::exception& e) {
    if (reason) *reason = e.what();
  }
  return std::nullopt;
}

std::string Text(const json& j, const char* key) {
  const auto it = j.find(key);
  // A missing or non-string key reads as an empty string.
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<SidecarInfo> ParseSidecar(const std::string& text, std::string* reason) {
  return Parse(text, "trelvan-sample-file", reason, [](const json& j) {
    SidecarInfo info;
    // Only content exactly "volts_text" marks a text file's sidecar; a missing key counts as
    // codes.
    info.codes = Text(j, "content") != "volts_text";
    info.cycles = Count(j, "cycles");
    info.bytes = CountOrNull(j, "bytes");
    info.conversion = Conversion(j);
    info.firstCycleIndex = CountOrNull(j, "first_cycle_index");
    info.firstCycleUtcUs = UtcOrNull(j, "first_cycle_utc");
    info.timeSource = Text(j, "first_cycle_time_source");
    info.losses = Losses(j, "losses");
    info.runId = Text(j, "run_id");
    // A sequence above UINT32_MAX is dropped, not clamped.
    if (const auto s = CountOrNull(j, "sequence"); s && *s <= UINT32_MAX) info.sequence = static_cast<uint32_t>(*s);
    const auto recovered = j.find("recovered");
    // Only a JSON true sets it; a string "true" or 1 does not.
    info.recovered = recovered != j.end() && recovered->is_boolean() && recovered->get<bool>();
    return info;
  });
}

std::optional<RunIndexInfo> ParseRunIndex(const std::string& text, std::string* reason) {
  return Parse(text, "trelvan-recording", reason, [](const json& j) {
    RunIndexInfo info;
    info.runId = Text(j, "run_id");
    info.state = Text(j, "state");
    info.startedUtcUs = UtcOrNull(j, "started_utc");
    info.conversion = Conversion(j);
    const json& files = Key(j, "files");
    if (!files.is_array()) throw Bad{"\"files\" is no list"};
    for (const json& f : files) {
      if (!f.is_object()) throw Bad{"\"files\" holds no file"};
      IndexedFile file;
      file.name = Text(f, "name");
      // Rejecting '/' keeps each name a bare file name.
      if (file.name.empty() || file.name.find('/') != std::string::npos) throw Bad{"a file without a plain name"};
      // Unlike the sidecar, an oversized sequence is clamped to UINT32_MAX rather than dropped.
      file.sequence = static_cast<uint32_t>(std::min<uint64_t>(Count(f, "sequence"), UINT32_MAX));
      file.firstCycleIndex = CountOrNull(f, "first_cycle_index");
      file.cycles = Count(f, "cycles");
      file.firstCycleUtcUs = UtcOrNull(f, "first_cycle_utc");
      file.losses = Losses(f, "losses");
      const auto recovered = f.find("recovered");
      file.recovered = recovered != f.end() && recovered->is_boolean() && recovered->get<bool>();
      info.files.push_back(std::move(file));
    }
    info.lossesAfterLastFile = Losses(j, "losses_after_last_file");
    // Missing or null leaves lostCycles at 0.
    if (const auto lost = CountOrNull(j, "estimated_lost_cycles")) info.lostCycles = *lost;
    return info;
  });
}

}  // namespace trelvan
