#include "recording/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <numbers>
#include <thread>

#include "device/adc_config.h"

namespace trelvan {

namespace {

// The loops over every sample, built for AVX2 too where the processor has
// it (chosen once when the program loads, by a resolver that runs before
// a sanitizer's runtime is ready: the sanitizer builds keep one version).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TRELVAN_SAMPLE_LOOP
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TRELVAN_SAMPLE_LOOP
#endif
#endif
#ifndef TRELVAN_SAMPLE_LOOP
#define TRELVAN_SAMPLE_LOOP __attribute__((target_clones("avx2", "default")))
#endif

// The cosine terms a_k of w[n] = sum_k (-1)^k a_k cos(2 pi k n / N).
std::vector<double> Terms(SpectrumWindow window) {
  switch (window) {
    case SpectrumWindow::Hann: return {0.5, 0.5};
    case SpectrumWindow::BlackmanHarris: return {0.35875, 0.48829, 0.14128, 0.01168};
    case SpectrumWindow::FlatTop:
      return {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
  }
  return {1.0};
}

// Bins either side of a peak that its main lobe covers (the first zero of
// the window's transform).
int HalfLobe(SpectrumWindow window) { return static_cast<int>(Terms(window).size()); }

// The window's transform at `x` bins from its centre (N points, periodic),
// in magnitude.
double Shape(const std::vector<double>& terms, uint32_t length, double x) {
  const double n = static_cast<double>(length);
  auto dirichlet = [&](double y) -> std::complex<double> {
    const double s = std::sin(std::numbers::pi * y / n);
    if (std::fabs(s) < 1e-300) return {n, 0.0};
    return std::polar(std::sin(std::numbers::pi * y) / s, -std::numbers::pi * y * (n - 1) / n);
  };
  std::complex<double> sum = 0;
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const double c = (k % 2 == 0 ? 1.0 : -1.0) * terms[k] / 2;
    const double kk = static_cast<double>(k);
    sum += c * (dirichlet(x - kk) + dirichlet(x + kk));
  }
  return std::abs(sum);
}

// FFTW's two precisions behind one name.
template <class Real>
struct Fftw;
template <>
struct Fftw<float> {
  using Complex = fftwf_complex;
  using Plan = fftwf_plan;
  static Plan Make(int n, float* in, Complex* out, unsigned flags) { return fftwf_plan_dft_r2c_1d(n, in, out, flags); }
  static void Run(Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
  static void* Alloc(std::size_t bytes) { return fftwf_malloc(bytes); }
  static void Free(void* p) { fftwf_free(p); }
};
template <>
struct Fftw<double> {
  using Complex = fftw_complex;
  using Plan = fftw_plan;
  static Plan Make(int n, double* in, Complex* out, unsigned flags) { return fftw_plan_dft_r2c_1d(n, in, out, flags); }
  static void Run(Plan p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
  static void* Alloc(std::size_t bytes) { return fftw_malloc(bytes); }
  static void Free(void* p) { fftw_free(p); }
};

// Memory FFTW's SIMD code wants (aligned as the arrays the plans were made
// with).
template <class Real>
struct Buffers {
  explicit Buffers(uint32_t n)
      : in(static_cast<Real*>(Fftw<Real>::Alloc(sizeof(Real) * n))),
        out(static_cast<typename Fftw<Real>::Complex*>(
            Fftw<Real>::Alloc(sizeof(typename Fftw<Real>::Complex) * (n / 2 + 1)))) {
    if (!in || !out) throw std::bad_alloc();
  }
  ~Buffers() {
    Fftw<Real>::Free(in);
    Fftw<Real>::Free(out);
  }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  Real* in;
  typename Fftw<Real>::Complex* out;
};

// Plans made once per length and precision, for the process's lifetime
// (FFTW's plans may be executed from any thread at once, on other arrays).
template <class Real>
typename Fftw<Real>::Plan PlanFor(uint32_t n) {
  static std::map<uint32_t, typename Fftw<Real>::Plan> plans;
  std::lock_guard lock(FftwPlannerMutex());
  if (auto it = plans.find(n); it != plans.end()) return it->second;
  // Estimated, not measured: a measured plan runs about twice as fast but
  // takes 1.5 s to make at 65,536 points (a minute at the longest), more
  // than a spectrum of ten million cycles costs with the estimated one.
  const unsigned flags = FFTW_ESTIMATE;
  Buffers<Real> scratch(n);
  auto plan = Fftw<Real>::Make(static_cast<int>(n), scratch.in, scratch.out, flags);
  if (!plan) throw RecordingError("no transform of " + std::to_string(n) + " points could be planned");
  plans.emplace(n, plan);
  return plan;
}

// Windows by kind and length, in both precisions, kept as the plans are.
template <class Real>
const std::vector<Real>& WindowTable(SpectrumWindow window, uint32_t n) {
  static std::mutex mutex;
  static std::map<std::pair<int, uint32_t>, std::unique_ptr<const std::vector<Real>>> tables;
  std::lock_guard lock(mutex);
  auto& table = tables[{static_cast<int>(window), n}];
  if (!table) {
    const std::vector<double> w = WindowValues(window, n);
    table = std::make_unique<const std::vector<Real>>(w.begin(), w.end());
  }
  return *table;
}

// One thread's share: some channels over every segment of the grid.
struct Share {
  std::vector<std::size_t> slots;        // into the answer's channels
  std::vector<std::vector<double>> sums;  // per slot, sum of |X|^2 per bin
  uint64_t used = 0, skipped = 0;
};

struct Grid {
  uint64_t first = 0;
  uint32_t n = 0, hop = 0;
  uint64_t segments = 0;
};

class Progress {
 public:
  Progress(const SpectrumRequest& r, uint64_t total) : request_(r), total_(total) {}
  void Add(uint64_t work) {
    const uint64_t now = done_.fetch_add(work) + work;
    if (request_.cancel && request_.cancel->load(std::memory_order_relaxed)) throw SpectrumCancelled();
    if (stop_.load(std::memory_order_relaxed)) throw SpectrumCancelled();
    if (!request_.progress) return;
    std::lock_guard lock(mutex_);
    if (now > reported_) {
      reported_ = now;
      request_.progress(now, total_);
    }
  }
  void Stop() { stop_.store(true); }

 private:
  const SpectrumRequest& request_;
  uint64_t total_;
  std::atomic<uint64_t> done_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  uint64_t reported_ = 0;
};

// Some channels of interleaved rows in volts, with the conversion's own
// float arithmetic (code x step x factor), so the volts are the model's.
// Memory-bound: the rows are taken a block at a time, which stays in the
// cache while each channel's values are picked out of it, so each row comes
// from memory once whatever the number of channels; the next block is asked
// for ahead, across the pages of a mapping.
template <class Real>
inline void ConvertRows(const int16_t* codes, uint64_t count, const int* channels, const float* scale, int m,
                        Real* const* out) {
  constexpr uint64_t Block = 2048;  // 32 KiB of rows
  for (uint64_t b = 0; b < count; b += Block) {
    const uint64_t n = std::min(Block, count - b);
    const int16_t* rows = codes + b * Channels;
    if (b + Block < count) {
      for (uint64_t i = 0; i < Block; i += 64 / CycleBytes) __builtin_prefetch(rows + (Block + i) * Channels);
    }
    for (int k = 0; k < m; ++k) {
      const int16_t* in = rows + channels[k];
      Real* v = out[k] + b;
      const float step = scale[2 * k], factor = scale[2 * k + 1];
      for (uint64_t i = 0; i < n; ++i) v[i] = static_cast<Real>(static_cast<float>(in[i * Channels]) * step * factor);
    }
  }
}
TRELVAN_SAMPLE_LOOP void Convert(const int16_t* codes, uint64_t count, const int* channels, const float* scale, int m,
                                 float* const* out) {
  ConvertRows(codes, count, channels, scale, m, out);
}
TRELVAN_SAMPLE_LOOP void Convert(const int16_t* codes, uint64_t count, const int* channels, const float* scale, int m,
                                 double* const* out) {
  ConvertRows(codes, count, channels, scale, m, out);
}

// Rows [a, a + count) of the recording, a stretch of a file at a time:
// which rows are stored, and each channel's volts. The codes come straight
// from the files' mappings where they can be mapped (else they are read
// into a buffer of its own).
class RowReader {
 public:
  explicit RowReader(const Recording& r) : recording_(r) {}

  void Place(uint64_t a, uint64_t count) {
    a_ = a;
    count_ = count;
    recording_.Pieces(a, a + count, pieces_);
    rows_.assign(pieces_.size(), nullptr);
  }
  // Whether rows [from, from + n) (from a) are all stored.
  bool Whole(uint64_t from, uint64_t n) const {
    const uint64_t lo = a_ + from, hi = lo + n;
    uint64_t covered = 0;
    for (const Recording::Piece& p : pieces_) {
      const uint64_t x = std::max(lo, p.first), y = std::min(hi, p.first + p.count);
      if (x < y) covered += y - x;
    }
    return covered == n;
  }
  void ReadCodes() {
    uint64_t copied = 0;
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const Recording::Piece& p = pieces_[i];
      rows_[i] = recording_.files()[p.file]->MappedRows(p.row, p.count);
      if (rows_[i] == nullptr) copied += p.count;
    }
    if (copied == 0) return;
    buffer_.resize(copied * Channels);
    int16_t* at = buffer_.data();
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      if (rows_[i] != nullptr) continue;
      const Recording::Piece& p = pieces_[i];
      recording_.files()[p.file]->ReadRows(p.row, p.count, at);
      rows_[i] = at;
      at += p.count * Channels;
    }
  }
  // The channels' volts of the rows read (rows in holes left as they were:
  // no segment that is used holds one), one array per channel.
  template <class Real>
  void Volts(const std::vector<int>& channels, std::vector<std::vector<Real>>& out) const {
    const int m = static_cast<int>(channels.size());
    out.resize(channels.size());
    std::vector<Real*> to(channels.size());
    std::vector<float> scale(2 * channels.size());
    for (std::size_t k = 0; k < channels.size(); ++k) {
      if (out[k].size() < count_) out[k].resize(count_);
    }
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      const Recording::Piece& p = pieces_[i];
      const RecordedConversion& conversion = recording_.files()[p.file]->conversion();
      for (std::size_t k = 0; k < channels.size(); ++k) {
        to[k] = out[k].data() + (p.first - a_);
        scale[2 * k] = conversion.fullScaleVolts * (1.0f / 32768.0f);
        scale[2 * k + 1] = conversion.factors[static_cast<std::size_t>(channels[k])];
      }
      Convert(rows_[i], p.count, channels.data(), scale.data(), m, to.data());
    }
  }
  // Throws when a file was cut short while its mapping was read.
  void CheckRead() const {
    for (const Recording::Piece& p : pieces_) recording_.files()[p.file]->CheckMapping();
  }

 private:
  const Recording& recording_;
  std::vector<Recording::Piece> pieces_;
  std::vector<const int16_t*> rows_;  // per piece
  std::vector<int16_t> buffer_;       // the rows of pieces that could not be mapped
  uint64_t a_ = 0, count_ = 0;
};

// in = ((x - high) - low) * w
TRELVAN_SAMPLE_LOOP void Window(const float* x, float high, float low, const float* w, float* in, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) in[i] = ((x[i] - high) - low) * w[i];
}
TRELVAN_SAMPLE_LOOP void Window(const double* x, double high, double low, const double* w, double* in,
                                uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) in[i] = ((x[i] - high) - low) * w[i];
}
// sums[b] += |out[b]|^2
TRELVAN_SAMPLE_LOOP void AddPower(const float* out, double* sums, std::size_t bins) {
  for (std::size_t b = 0; b < bins; ++b) {
    const double re = out[2 * b], im = out[2 * b + 1];
    sums[b] += re * re + im * im;
  }
}
TRELVAN_SAMPLE_LOOP void AddPower(const double* out, double* sums, std::size_t bins) {
  for (std::size_t b = 0; b < bins; ++b) sums[b] += out[2 * b] * out[2 * b] + out[2 * b + 1] * out[2 * b + 1];
}

// The sum of n values in double, in eight independent lanes.
template <class Real>
double Sum(const Real* x, uint32_t n) {
  double lane[8] = {};
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    for (int k = 0; k < 8; ++k) lane[k] += static_cast<double>(x[i + static_cast<uint32_t>(k)]);
  }
  double sum = 0;
  for (; i < n; ++i) sum += static_cast<double>(x[i]);
  for (const double l : lane) sum += l;
  return sum;
}

// One batch of segments made ready for the transforms: its rows placed and
// read, which segments hold no hole, each channel's volts and the sums of
// its half-segments.
template <class Real>
struct Batch {
  explicit Batch(const Recording& recording) : reader(recording) {}
  RowReader reader;
  uint64_t j = 0, jEnd = 0;                // segments [j, jEnd) of the grid
  std::vector<uint64_t> whole;             // those without a hole
  std::vector<std::vector<Real>> volts;    // per channel of the share
  std::vector<std::vector<double>> halves;  // per channel: sums of the half-segments
};

template <class Real>
void Prepare(Batch<Real>& batch, const Grid& grid, const std::vector<int>& channels, bool removeMean) {
  const uint64_t a = grid.first + batch.j * grid.hop;
  const uint64_t count = (batch.jEnd - 1 - batch.j) * grid.hop + grid.n;
  RowReader& reader = batch.reader;
  reader.Place(a, count);
  batch.whole.clear();
  for (uint64_t s = batch.j; s < batch.jEnd; ++s) {
    if (reader.Whole((s - batch.j) * grid.hop, grid.n)) batch.whole.push_back(s);
  }
  if (batch.whole.empty()) return;
  reader.ReadCodes();
  reader.Volts(channels, batch.volts);
  reader.CheckRead();
  if (!removeMean) return;
  // Each half-segment's sum once: a segment's mean is two of them.
  batch.halves.resize(channels.size());
  for (std::size_t k = 0; k < channels.size(); ++k) {
    std::vector<double>& halves = batch.halves[k];
    halves.resize(batch.jEnd - batch.j + 1);
    for (uint64_t h = 0; h < halves.size(); ++h) {
      if (reader.Whole(h * grid.hop, grid.hop)) halves[h] = Sum(batch.volts[k].data() + h * grid.hop, grid.hop);
    }
  }
}

// `helper`: a thread of its own prepares the next batch while this one's
// transforms run (a share of one channel has a core to spare: reading
// the rows is memory-bound, the transforms are not).
template <class Real>
void RunShare(const Recording& recording, const SpectrumRequest& request, const Grid& grid, Share& share,
              Progress& progress, bool helper) {
  const uint32_t n = grid.n;
  const auto plan = PlanFor<Real>(n);
  const std::vector<Real>& w = WindowTable<Real>(request.window, n);
  Buffers<Real> buffers(n);
  const std::size_t bins = n / 2 + 1;
  share.sums.assign(share.slots.size(), std::vector<double>(bins, 0.0));
  std::vector<int> channels;
  for (const std::size_t slot : share.slots) channels.push_back(request.channels[slot]);
  // Batches of segments whose rows fill about half a million rows.
  const uint64_t perBatch = std::max<uint64_t>(1, ((1u << 19) > n ? (1u << 19) - n : 0) / grid.hop + 1);
  Batch<Real> batches[2] = {Batch<Real>(recording), Batch<Real>(recording)};
  auto prepare = [&](Batch<Real>& batch, uint64_t j) {
    batch.j = j;
    batch.jEnd = std::min(grid.segments, j + perBatch);
    Prepare(batch, grid, channels, request.removeMean);
  };
  prepare(batches[0], 0);
  for (int current = 0;; current = 1 - current) {
    Batch<Real>& batch = batches[current];
    Batch<Real>& next = batches[1 - current];
    const bool more = batch.jEnd < grid.segments;
    // Waits in its destructor, also when a transform below throws.
    std::future<void> ahead;
    if (more && helper) ahead = std::async(std::launch::async, prepare, std::ref(next), batch.jEnd);
    share.used += batch.whole.size();
    share.skipped += (batch.jEnd - batch.j) - batch.whole.size();
    for (std::size_t k = 0; k < share.slots.size(); ++k) {
      double* sums = share.sums[k].data();
      for (const uint64_t s : batch.whole) {
        const Real* x = batch.volts[k].data() + (s - batch.j) * grid.hop;
        // The mean in two parts, its value in Real and what that leaves: a
        // mean rounded to float would leave a step of its rounding in every
        // sample, which leaks into the low bins of a channel whose level is
        // far from 0 V. x - high is exact where x lies near the mean.
        const double mean =
            request.removeMean ? (batch.halves[k][s - batch.j] + batch.halves[k][s - batch.j + 1]) / n : 0.0;
        const Real high = static_cast<Real>(mean), low = static_cast<Real>(mean - static_cast<double>(high));
        Window(x, high, low, w.data(), buffers.in, n);
        Fftw<Real>::Run(plan, buffers.in, buffers.out);
        AddPower(reinterpret_cast<const Real*>(buffers.out), sums, bins);
      }
      progress.Add(batch.jEnd - batch.j);
    }
    if (!more) break;
    if (ahead.valid()) {
      ahead.get();  // its failure, if any
    } else {
      prepare(next, batch.jEnd);
    }
  }
}

const char* ModeName(unsigned mode) {
  switch (mode) {
    case 0: return "IO trigger";
    case 2: return "IO and Period";
    case 3: return "Voltage and Period";
    default: return "Period";
  }
}

// The recording's one sample period, or the reason it has none.
double PeriodOf(const Recording& recording) {
  std::optional<unsigned> otherMode;
  for (const auto& file : recording.files()) {
    const auto& config = file->conversion().config;
    if (config && TriggerMode(*config) != 1) otherMode = TriggerMode(*config);
  }
  if (otherMode) {
    throw RecordingError(std::string("the recording was made in the ") + ModeName(*otherMode) +
                         " mode: its cycles are not evenly spaced in time, so it has no spectrum "
                         "(only recordings of the Period mode have one)");
  }
  const std::optional<double> period = recording.periodUs();
  if (!period || !(*period > 0)) {
    throw RecordingError("the recording's sample period is not known (no Period mode in its sidecars or index), "
                         "so it has no spectrum");
  }
  for (const auto& file : recording.files()) {
    const auto p = file->conversion().periodUs;
    if (p && *p != *period) {
      throw RecordingError("the recording's files have different periods (" + std::to_string(*period) + " and " +
                           std::to_string(*p) + " us): a spectrum needs one");
    }
  }
  return *period;
}

std::vector<SpectrumPeak> FindPeaks(const std::vector<double>& power, SpectrumWindow window, uint32_t n,
                                    double binHz, uint32_t count) {
  std::vector<SpectrumPeak> peaks;
  if (count == 0 || power.size() < 3) return peaks;
  const int half = HalfLobe(window);
  const std::size_t last = power.size() - 1;
  std::vector<std::size_t> found;
  // From the first bin outside the main lobe around 0 Hz: the bins inside
  // it hold the level (or, removed, what of it the window leaves), no tone.
  for (std::size_t k = static_cast<std::size_t>(half); k < last; ++k) {
    if (!(power[k] > 0)) continue;
    bool top = true;
    for (int j = 1; j <= half && top; ++j) {
      const std::size_t d = static_cast<std::size_t>(j);
      if (k >= d && power[k - d] > power[k]) top = false;
      if (k + d <= last && power[k + d] >= power[k]) top = false;
    }
    if (top) found.push_back(k);
  }
  const auto larger = [&](std::size_t a, std::size_t b) { return power[a] > power[b]; };
  const std::size_t kept = std::min<std::size_t>(count, found.size());
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end(), larger);
  found.resize(kept);
  const std::vector<double> terms = Terms(window);
  const double centre = Shape(terms, n, 0.0);
  for (const std::size_t k : found) {
    const double left = std::sqrt(power[k - 1]), mid = std::sqrt(power[k]), right = std::sqrt(power[k + 1]);
    // The offset d from bin k where the window's shape, centred on k + d,
    // meets the two neighbours' ratio (the shape falls away from its centre).
    double lo = -0.5, hi = 0.5;
    for (int i = 0; i < 60; ++i) {
      const double d = 0.5 * (lo + hi);
      const double gap = Shape(terms, n, 1 - d) * left - Shape(terms, n, 1 + d) * right;
      (gap < 0 ? lo : hi) = d;
    }
    const double d = 0.5 * (lo + hi);
    peaks.push_back({(static_cast<double>(k) + d) * binHz, mid * centre / Shape(terms, n, d),
                     static_cast<uint32_t>(k)});
  }
  return peaks;
}

}  // namespace

const char* WindowName(SpectrumWindow window) {
  switch (window) {
    case SpectrumWindow::Hann: return "hann";
    case SpectrumWindow::BlackmanHarris: return "blackman-harris";
    case SpectrumWindow::FlatTop: return "flat-top";
  }
  return "";
}

std::optional<SpectrumWindow> ParseWindow(const std::string& name) {
  for (const SpectrumWindow w : {SpectrumWindow::Hann, SpectrumWindow::BlackmanHarris, SpectrumWindow::FlatTop}) {
    if (name == WindowName(w)) return w;
  }
  return std::nullopt;
}

std::vector<double> WindowValues(SpectrumWindow window, uint32_t length) {
  const std::vector<double> terms = Terms(window);
  std::vector<double> w(length);
  for (uint32_t i = 0; i < length; ++i) {
    double v = 0;
    for (std::size_t k = 0; k < terms.size(); ++k) {
      v += (k % 2 == 0 ? 1.0 : -1.0) * terms[k] *
           std::cos(2.0 * std::numbers::pi * static_cast<double>(k) * i / length);
    }
    w[i] = v;
  }
  return w;
}

WindowFacts FactsOf(SpectrumWindow window, uint32_t length) {
  const std::vector<double>& w = WindowTable<double>(window, length);
  double sum = 0, squares = 0;
  for (const double v : w) sum += v, squares += v * v;
  return {sum / length, length * squares / (sum * sum)};
}

double Spectrum::Rms(std::size_t c, std::size_t bin) const { return std::sqrt(channels[c].power[bin]); }
double Spectrum::Dbv(std::size_t c, std::size_t bin) const { return 10.0 * std::log10(channels[c].power[bin]); }
double Spectrum::Density(std::size_t c, std::size_t bin) const { return std::sqrt(channels[c].power[bin] / enbwHz); }

std::mutex& FftwPlannerMutex() {
  static std::mutex mutex;
  return mutex;
}

Spectrum ComputeSpectrum(const Recording& recording, const SpectrumRequest& request) {
  const uint32_t asked = request.segment;
  if (asked < SpectrumRequest::MinSegment || asked > SpectrumRequest::MaxSegment || !std::has_single_bit(asked)) {
    throw RecordingError("a segment of " + std::to_string(asked) + " cycles: give a power of two from " +
                         std::to_string(SpectrumRequest::MinSegment) + " to " +
                         std::to_string(SpectrumRequest::MaxSegment));
  }
  if (request.channels.empty()) throw RecordingError("no channel asked for");
  for (const int c : request.channels) {
    if (c < 0 || c >= Channels) throw RecordingError("no channel " + std::to_string(c + 1));
  }
  if (request.last < request.first) throw RecordingError("the stretch ends before it begins");
  const double periodUs = PeriodOf(recording);
  Spectrum s;
  s.first = request.first;
  s.last = request.last;
  s.window = request.window;
  s.removeMean = request.removeMean;
  s.doublePrecision = request.doublePrecision;
  for (const Recording::Piece& p : recording.Pieces(request.first, request.last + 1)) s.storedCycles += p.count;
  const uint64_t span = request.last - request.first + 1;
  Grid grid;
  grid.first = request.first;
  if (span >= asked) {
    grid.n = asked;
  } else {
    // A short stretch: one transform of its first 2^k cycles.
    if (span < SpectrumRequest::MinSegment) {
      throw RecordingError("the stretch holds " + std::to_string(span) + " cycles: a spectrum needs at least " +
                           std::to_string(SpectrumRequest::MinSegment));
    }
    grid.n = static_cast<uint32_t>(std::bit_floor(span));
    s.single = true;
  }
  grid.hop = grid.n / 2;
  grid.segments = s.single ? 1 : (span - grid.n) / grid.hop + 1;
  s.segment = grid.n;
  s.sampleRateHz = 1e6 / periodUs;
  s.binHz = s.sampleRateHz / grid.n;
  s.facts = FactsOf(request.window, grid.n);
  s.enbwHz = s.facts.enbwBins * s.binHz;

  // Channels dealt out in turn to the threads; the first share runs here.
  const std::size_t threads = std::clamp<std::size_t>(request.threads, 1, request.channels.size());
  std::vector<Share> shares(threads);
  for (std::size_t k = 0; k < request.channels.size(); ++k) shares[k % threads].slots.push_back(k);
  Progress progress(request, grid.segments * request.channels.size());
  // Threads to spare (one channel on two): each share gets a helper that
  // reads ahead.
  const bool helper = request.threads >= 2 * threads;
  auto run = [&](Share& share) {
    if (request.doublePrecision) {
      RunShare<double>(recording, request, grid, share, progress, helper);
    } else {
      RunShare<float>(recording, request, grid, share, progress, helper);
    }
  };
  std::vector<std::exception_ptr> failed(threads);
  std::vector<std::thread> others;
  for (std::size_t t = 1; t < threads; ++t) {
    others.emplace_back([&, t] {
      try {
        run(shares[t]);
      } catch (...) {
        failed[t] = std::current_exception();
        progress.Stop();
      }
    });
  }
  try {
    run(shares[0]);
  } catch (...) {
    failed[0] = std::current_exception();
    progress.Stop();
  }
  for (std::thread& t : others) t.join();
  // A real failure is told before the stop it caused in the other threads.
  for (const std::exception_ptr& e : failed) {
    if (!e) continue;
    try {
      std::rethrow_exception(e);
    } catch (const SpectrumCancelled&) {
    }
  }
  for (const std::exception_ptr& e : failed) {
    if (e) std::rethrow_exception(e);
  }

  s.segmentsUsed = shares[0].used;
  s.segmentsSkipped = shares[0].skipped;
  if (s.segmentsUsed == 0) {
    throw RecordingError(std::string(s.single ? "the stretch's " : "every segment of ") + std::to_string(grid.n) +
                         " cycles" + (s.single ? " spans" : " in the stretch spans") +
                         " a loss: give another stretch or a shorter segment");
  }
  const double sum = s.facts.coherentGain * grid.n;
  const double scale = 1.0 / (sum * sum * static_cast<double>(s.segmentsUsed));
  s.channels.resize(request.channels.size());
  for (const Share& share : shares) {
    for (std::size_t k = 0; k < share.slots.size(); ++k) {
      ChannelSpectrum& c = s.channels[share.slots[k]];
      c.channel = request.channels[share.slots[k]];
      c.power = share.sums[k];
      for (std::size_t b = 0; b < c.power.size(); ++b) {
        const bool edge = b == 0 || b + 1 == c.power.size();
        c.power[b] *= (edge ? 1.0 : 2.0) * scale;
      }
      c.peaks = FindPeaks(c.power, request.window, grid.n, s.binHz, request.peaks);
    }
  }
  return s;
}

}  // namespace trelvan
