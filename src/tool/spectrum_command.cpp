// spectrum: Welch's averaged spectrum of a stretch per channel, as CSV (the
// bins, or the largest peaks with --peaks) or one JSON object (the facts,
// the peaks and the bins), on standard output or into a file written under
// a temporary name and renamed. Keys and columns: docs/recordings.md.
#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "recording/recording_error.h"
#include "recording/spectrum.h"
#include "tool/stretch.h"
#include "tool/tool_commands.h"

namespace trelvan {

namespace {

constexpr int SpectrumFormatVersion = 1;

// The column or key suffix of a scale, and the value of bin b.
const char* Unit(const std::string& scale) {
  if (scale == "dbv") return "dbv";
  if (scale == "density") return "v_per_sqrt_hz";
  return "v_rms";
}

// Any scale other than dbv and density gives RMS volts.
double Value(const Spectrum& s, const std::string& scale, std::size_t c, std::size_t b) {
  if (scale == "dbv") return s.Dbv(c, b);
  if (scale == "density") return s.Density(c, b);
  return s.Rms(c, b);
}

// "%.9g" ("-inf": dBV of nothing); frequencies with 12 digits (a
// microhertz at the highest rates).
void Number(std::string& out, double v, bool frequency = false) {
  char text[32];
  std::snprintf(text, sizeof text, frequency ? "%.12g" : "%.9g", v);
  out += text;
}

// JSON has no infinity or NaN, so such values, like the -inf of a zero bin in dBV, are written as
// null.
nlohmann::json JsonNumber(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

// Peaks mode writes one row per peak, ranked from 1 in the order the spectrum lists them, with dBV
// as 20 log10 of the RMS volts (0.1 V gives -20). Otherwise it writes one row per bin, with one
// column per channel in the scale asked.
std::string Csv(const Spectrum& s, const std::string& scale, bool peaks) {
  std::string out;
  if (peaks) {
    out += "channel,rank,frequency_hz,v_rms,dbv,bin\n";
    for (const ChannelSpectrum& c : s.channels) {
      for (std::size_t i = 0; i < c.peaks.size(); ++i) {
        const SpectrumPeak& p = c.peaks[i];
        out += "AN" + std::to_string(c.channel + 1) + "," + std::to_string(i + 1) + ",";
        Number(out, p.frequencyHz, true);
        out += ",";
        Number(out, p.rmsVolts);
        out += ",";
        Number(out, 20.0 * std::log10(p.rmsVolts));
        out += "," + std::to_string(p.bin) + "\n";
      }
    }
    return out;
  }
  out += "frequency_hz";
  for (const ChannelSpectrum& c : s.channels) out += ",AN" + std::to_string(c.channel + 1) + "_" + Unit(scale);
  out += "\n";
  for (std::size_t b = 0; b < s.bins(); ++b) {
    Number(out, s.Frequency(b), true);
    for (std::size_t c = 0; c < s.channels.size(); ++c) {
      out += ",";
      Number(out, Value(s, scale, c, b));
    }
    out += "\n";
  }
  return out;
}

std::string Json(const Spectrum& s, const Recording& r, const std::string& scale) {
  nlohmann::json j;
  j["format"] = "trelvan-spectrum";
  j["version"] = SpectrumFormatVersion;
  j["first_cycle"] = s.first;
  j["last_cycle"] = s.last;
  if (const auto a = r.Seconds(s.first)) j["first_seconds"] = *a;
  if (const auto b = r.Seconds(s.last)) j["last_seconds"] = *b;
  j["cycles"] = s.storedCycles;
  // Cycles lost inside the stretch: first 0, last 9999 and 9500 stored give 500.
  j["lost"] = s.last - s.first + 1 - s.storedCycles;
  j["sample_rate_hz"] = s.sampleRateHz;
  j["segment"] = s.segment;
  j["single_transform"] = s.single;
  // The overlap is not part of the request; it is written as a fixed half.
  j["overlap"] = 0.5;
  j["window"] = WindowName(s.window);
  j["mean_removed"] = s.removeMean;
  j["coherent_gain"] = s.facts.coherentGain;
  j["enbw_bins"] = s.facts.enbwBins;
  j["enbw_hz"] = s.enbwHz;
  j["bin_hz"] = s.binHz;
  j["segments_used"] = s.segmentsUsed;
  j["segments_skipped"] = s.segmentsSkipped;
  j["scale"] = scale;
  j["unit"] = scale == "dbv" ? "dBV" : scale == "density" ? "V/sqrt(Hz)" : "V RMS";
  nlohmann::json frequencies = nlohmann::json::array();
  for (std::size_t b = 0; b < s.bins(); ++b) frequencies.push_back(s.Frequency(b));
  j["frequencies_hz"] = std::move(frequencies);
  j["channels"] = nlohmann::json::array();
  for (std::size_t c = 0; c < s.channels.size(); ++c) {
    nlohmann::json one;
    one["channel"] = "AN" + std::to_string(s.channels[c].channel + 1);
    nlohmann::json peaks = nlohmann::json::array();
    for (const SpectrumPeak& p : s.channels[c].peaks) {
      peaks.push_back({{"frequency_hz", p.frequencyHz},
                       {"v_rms", p.rmsVolts},
                       {"dbv", JsonNumber(20.0 * std::log10(p.rmsVolts))},
                       {"bin", p.bin}});
    }
    one["peaks"] = std::move(peaks);
    nlohmann::json values = nlohmann::json::array();
    for (std::size_t b = 0; b < s.bins(); ++b) values.push_back(JsonNumber(Value(s, scale, c, b)));
    one["values"] = std::move(values);
    j["channels"].push_back(std::move(one));
  }
  return j.dump() + "\n";
}

// The text into FILE under a temporary name, then renamed.
void WriteFile(const std::string& path, const std::string& text) {
  // The text goes into FILE.part, is flushed and closed, and only then renamed over FILE, so FILE
  // never holds part of the text. On any failure the .part file is removed and the error names
  // FILE.
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (f == nullptr) throw RecordingError(path + " could not be written");
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
  if (std::fclose(f) != 0 || !ok || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    throw RecordingError(path + " could not be written");
  }
}

}  // namespace

// Checks the output path before any work, so a refused -o costs no computing. It then resolves the
// stretch, builds the request, computes, notes a short or gapped stretch on err, and writes CSV or
// JSON.
int RunSpectrum(const ToolCommand& c, const Recording& r, std::FILE* out, std::FILE* err,
                const std::atomic<bool>* cancel) {
  if (!c.output.empty()) {
    std::error_code error;
    if (std::filesystem::is_directory(c.output, error)) throw StretchError{c.output + " is a folder"};
    // symlink_status looks at a link itself, so even a link to nothing counts as existing and
    // needs --force.
    if (!c.force && std::filesystem::symlink_status(c.output, error).type() != std::filesystem::file_type::not_found) {
      throw StretchError{c.output + " exists: give --force to replace it"};
    }
  }
  const Stretch stretch = ResolveStretch(r, c.from, c.to);
  SpectrumRequest request;
  request.first = stretch.first;
  request.last = stretch.last;
  request.channels = c.channels;
  // No --channels means every channel from 0 to Channels - 1.
  if (request.channels.empty()) {
    for (int ch = 0; ch < Channels; ++ch) request.channels.push_back(ch);
  }
  request.segment = c.segment;
  request.window = *ParseWindow(c.window);
  request.removeMean = !c.keepMean;
  // Without --peaks, five peaks per channel are found. CSV still gives the bins, because peaks
  // mode follows whether --peaks was given, even as 0.
  request.peaks = c.peaks.value_or(5);
  request.cancel = cancel;
  Spectrum s;
  try {
    s = ComputeSpectrum(r, request);
  } catch (const SpectrumCancelled&) {
    // An interruption by SIGINT or SIGTERM arrives as SpectrumCancelled and leaves as a
    // RecordingError, which main reports in one line on standard error.
    throw RecordingError("the spectrum was interrupted");
  }
  // A stretch shorter than the segment length is taken as one transform; the message names both
  // the length asked and the length used.
  if (s.single) {
    std::fprintf(err, "trelvan-recording: the stretch is shorter than one segment of %" PRIu32
                      " cycles: one transform of its first %" PRIu32 "\n", c.segment, s.segment);
  }
  if (s.segmentsSkipped > 0) {
    std::fprintf(err, "trelvan-recording: %" PRIu64 " of %" PRIu64 " segments skipped: they span a loss\n",
                 s.segmentsSkipped, s.segmentsSkipped + s.segmentsUsed);
  }
  // JSON always carries both the peaks and the bins, whatever --peaks says.
  const std::string text = c.format == "json" ? Json(s, r, c.scale) : Csv(s, c.scale, c.peaks.has_value());
  if (c.output.empty()) {
    std::fputs(text.c_str(), out);
  } else {
    WriteFile(c.output, text);
  }
  return ToolAnswered;
}

}  // namespace trelvan
