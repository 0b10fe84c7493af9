#pragma once
// The spectrum of a stretch of a recording: Welch's averaged periodogram.
// The stretch [first, last] is cut into segments of a power-of-two length
// that overlap by half, on a grid from `first`; each segment of a channel
// is converted to volts, its mean removed (unless kept), windowed and
// transformed (FFTW, single precision unless asked for double), and the
// squared magnitudes are averaged over the segments. A segment that would
// span a loss (a cycle in a hole) is skipped and counted. A stretch shorter
// than one segment gets a single transform of its first 2^k cycles, the
// largest power of two it holds (at least MinSegment).
//
// Scaling, one-sided (the bins between 0 and the Nyquist frequency doubled):
//   power[k]  = 2 * mean |X[k]|^2 / (sum w)^2       V^2 (V RMS of a tone on a bin)
//   rms[k]    = sqrt(power[k])                      V RMS, coherent gain corrected
//   dbv[k]    = 10 * log10(power[k])                dB re 1 V RMS
//   density[k]= sqrt(power[k] / enbwHz)             V/sqrt(Hz), the window's ENBW corrected
// with coherentGain = sum w / N and enbwBins = N * sum w^2 / (sum w)^2.
// These are scipy.signal.welch's "spectrum" and "density" scalings with a
// periodic window, noverlap = N/2 and detrend "constant" (or False).
//
// Runs on any thread; the recording is only read. Plans are made once per
// length and kept for the process. Channels are shared out between
// `threads` threads (each reads the rows itself, in batches of about half a
// million rows, straight from the files' mappings); with threads to spare
// (one channel on two) each share has a helper that reads the next batch
// while the transforms of this one run. The answer does not depend on how
// many threads there are.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "recording/recording.h"
#include "recording/recording_error.h"

namespace trelvan {

enum class SpectrumWindow { Hann, BlackmanHarris, FlatTop };

// "hann", "blackman-harris", "flat-top".
const char* WindowName(SpectrumWindow window);
std::optional<SpectrumWindow> ParseWindow(const std::string& name);

// The window's corrections at a length: coherent gain (sum w / N) and
// equivalent noise bandwidth in bins (N sum w^2 / (sum w)^2).
struct WindowFacts {
  double coherentGain = 0;
  double enbwBins = 0;
};
WindowFacts FactsOf(SpectrumWindow window, uint32_t length);
// The periodic window of `length` points (w[n] for n = 0 .. length - 1).
std::vector<double> WindowValues(SpectrumWindow window, uint32_t length);

struct SpectrumRequest {
  static constexpr uint32_t MinSegment = 256;
  static constexpr uint32_t MaxSegment = 1u << 20;

  uint64_t first = 0, last = 0;  // the stretch, cycles on the recording's axis
  std::vector<int> channels;     // 0 for AN1, in the order wanted
  uint32_t segment = 65536;      // a power of two, MinSegment .. MaxSegment
  SpectrumWindow window = SpectrumWindow::Hann;
  bool removeMean = true;        // each segment's own mean
  uint32_t peaks = 5;            // the largest peaks per channel
  bool doublePrecision = false;  // transforms in double (a reference)
  unsigned threads = 2;
  // Work done of the total (channel-segments); called on the threads doing
  // the work, one call at a time.
  std::function<void(uint64_t done, uint64_t total)> progress;
  const std::atomic<bool>* cancel = nullptr;
};

struct SpectrumPeak {
  double frequencyHz = 0;  // refined between bins
  double rmsVolts = 0;     // of the tone, refined with the window's shape
  uint32_t bin = 0;        // the bin it was found on
};

struct ChannelSpectrum {
  int channel = 0;
  std::vector<double> power;  // V^2 per bin, bins 0 .. N/2
  std::vector<SpectrumPeak> peaks;  // largest first
};

struct Spectrum {
  uint64_t first = 0, last = 0;
  uint64_t storedCycles = 0;    // of the stretch
  uint32_t segment = 0;         // the transforms' length
  bool single = false;          // a single transform of a short stretch
  SpectrumWindow window = SpectrumWindow::Hann;
  bool removeMean = true;
  bool doublePrecision = false;
  double sampleRateHz = 0, binHz = 0;
  WindowFacts facts;
  double enbwHz = 0;
  uint64_t segmentsUsed = 0, segmentsSkipped = 0;
  std::vector<ChannelSpectrum> channels;

  std::size_t bins() const { return segment / 2 + 1; }
  double Frequency(std::size_t bin) const { return static_cast<double>(bin) * binHz; }
  double Rms(std::size_t c, std::size_t bin) const;
  double Dbv(std::size_t c, std::size_t bin) const;      // -inf for nothing
  double Density(std::size_t c, std::size_t bin) const;  // V/sqrt(Hz)
};

// Thrown when the cancel flag was set; the message says so.
class SpectrumCancelled : public RecordingError {
 public:
  SpectrumCancelled() : RecordingError("the spectrum was cancelled") {}
};

// Throws RecordingError with a reason a user can act on: a recording not
// made in the Period mode, a stretch too short or with every segment across
// a loss, a segment length out of range.
Spectrum ComputeSpectrum(const Recording& recording, const SpectrumRequest& request);

// FFTW's planner may run on one thread at a time in the whole process:
// whoever makes or destroys an FFTW plan holds this mutex.
std::mutex& FftwPlannerMutex();

}  // namespace trelvan
