#include "files/sample_formats.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "format/fixed6_fields.h"
#include "format/fixed_format.h"

namespace trelvan {

namespace {

// About 240 KB of text: a block stays in the formatting core's cache until
// it is written.
constexpr uint32_t BlockRows = 2048;
// 1 MiB a piece: handed to the disk as it comes, and summed by the
// auto-save while the cache holds it.
constexpr uint32_t BinPieceRows = 1 << 16;

struct TextBlock {
  std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(
      std::size_t{BlockRows} * TextLineMaxChars);
  std::size_t size = 0;
  std::unique_ptr<float[]> volts;  // the block's rows, when a source makes them
  bool failed = false;             // the source could not make them
};

// The volts to write: all rows at hand, or a source asked block by block.
struct TextRows {
  const float* volts = nullptr;
  const VoltsSource* source = nullptr;
};

// False when the source could not make the block's rows.
bool FormatBlock(const TextRows& rows, uint32_t first, uint32_t end, TextBlock& block, uint32_t firstLabel) {
  const float* volts = rows.volts ? rows.volts + std::size_t{first} * Channels : nullptr;
  if (rows.source) {
    if (!block.volts) block.volts = std::make_unique_for_overwrite<float[]>(std::size_t{BlockRows} * Channels);
    block.failed = !(*rows.source)(first, end, block.volts.get());
    if (block.failed) {
      block.size = 0;
      return false;
    }
    volts = block.volts.get();
  }
  char* out = block.text.get();
  for (uint32_t r = first; r < end; ++r, volts += Channels) out = AppendTextLine(out, firstLabel + r, volts);
  block.size = static_cast<std::size_t>(out - block.text.get());
  return true;
}

}  // namespace

std::string WithExtension(const std::string& name, SampleFormat format) {
  const char* extension = format == SampleFormat::Bin ? ".bin" : ".txt";
  return name.find(extension) != std::string::npos ? name : name + extension;
}

bool WriteBinRows(const SampleStore& store, uint32_t count, ByteSink& sink) {
  return WriteBinRows(store.rawRow(0), count, sink);
}

bool WriteBinRows(const int16_t* rows, uint32_t count, ByteSink& sink,
                  const std::function<bool(uint32_t)>& written) {
  const char* bytes = reinterpret_cast<const char*>(rows);
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(BinPieceRows, count - done);
    if (!sink.Put(bytes + std::size_t{done} * CycleBytes, std::size_t{n} * CycleBytes)) return false;
    done += n;
    if (written && !written(done)) return false;
  }
  return true;
}
char* AppendTextLine(char* out, uint32_t index, const float* volts) {
  *out++ = 'L';
  out = AppendZeroPadded(out, index, 8);
  std::memcpy(out, ",   ", 4);
  out += 4;
  static_assert(Channels == 8);
  if (char* end = AppendFixed6Fields(out, volts)) {
    *end++ = '\r';
    *end++ = '\n';
    return end;
  }
  for (int c = 0; c < Channels; ++c) {
    out = AppendFixed6Float(out, volts[c]);
    std::memcpy(out, ",   ", 4);
    out += 4;
  }
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

bool WriteTextRows(const SampleStore& store, uint32_t count, ByteSink& sink, unsigned threads) {
  return WriteTextRows(store.voltsRow(0), count, sink, threads, {});
}

std::jthread StartFormattingThread(std::function<void()> work) { return std::jthread(std::move(work)); }

namespace {

// The rows formatted on this thread alone, block by block.
bool WriteTextRowsHere(const TextRows& rows, uint32_t count, ByteSink& sink,
                       const std::function<bool(uint32_t)>& written, uint32_t firstLabel) {
  TextBlock block;
  bool ok = true;
  for (uint32_t first = 0; first < count && ok; first += BlockRows) {
    const uint32_t end = std::min(count, first + BlockRows);
    ok = FormatBlock(rows, first, end, block, firstLabel) && sink.Put(block.text.get(), block.size);
    if (ok && written) ok = written(end);
  }
  return ok;
}

// With `threads` formatting threads; nothing when one of them cannot be
// started (`started` tells how many were), before anything was written.
std::optional<bool> WriteTextRowsWith(const TextRows& rows, uint32_t count, ByteSink& sink, unsigned threads,
                                      const std::function<bool(uint32_t)>& written, uint32_t firstLabel,
                                      const FormattingThreadStarter& start, unsigned& started) {
  const uint32_t blocks = (count + BlockRows - 1) / BlockRows;
  // A ring of blocks: thread t formats blocks t, t + threads, ... into the
  // ring while this thread writes them in order; a slot is formatted again
  // once its block is written, so the formatting runs up to `slots` blocks
  // ahead and neither side waits for the other's slowest block.
  const uint32_t slots = std::min(blocks, 4 * threads + 4);
  std::vector<TextBlock> ring(slots);
  std::vector<uint32_t> holds(slots, UINT32_MAX);  // the formatted block in each slot
  uint32_t writtenBlocks = 0;
  bool stop = false;
  std::mutex mutex;
  std::condition_variable changed;
  const auto stopAll = [&] {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
  };

  bool ok = true;
  {
    std::vector<std::jthread> formatters;
    started = 0;
    for (unsigned t = 0; t < threads; ++t) {
      try {
        formatters.push_back(start([&, t] {
          for (uint32_t b = t; b < blocks; b += threads) {
            {
              std::unique_lock lock(mutex);
              changed.wait(lock, [&] { return stop || b < writtenBlocks + slots; });
              if (stop) return;
            }
            const uint32_t first = b * BlockRows;
            FormatBlock(rows, first, std::min(count, first + BlockRows), ring[b % slots], firstLabel);
            {
              std::lock_guard lock(mutex);
              holds[b % slots] = b;
            }
            changed.notify_all();
          }
        }));
        ++started;
      } catch (const std::system_error&) {
        // The started threads stop at their next block and are joined.
        stopAll();
        return std::nullopt;
      }
    }
    for (uint32_t b = 0; b < blocks && ok; ++b) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holds[b % slots] == b; });
      }
      const TextBlock& block = ring[b % slots];
      ok = !block.failed && sink.Put(block.text.get(), block.size);
      if (ok && written) ok = written(std::min(count, (b + 1) * BlockRows));
      {
        std::lock_guard lock(mutex);
        writtenBlocks = b + 1;
        stop = !ok;
      }
      changed.notify_all();
    }
  }  // the formatting threads are joined here
  return ok;
}

}  // namespace

namespace {

bool WriteText(const TextRows& rows, uint32_t count, ByteSink& sink, unsigned threads,
               const std::function<bool(uint32_t)>& written, uint32_t firstLabel,
               const FormattingThreadStarter& start) {
  // More formatting threads than this give no disk anything more.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  const uint32_t blocks = (count + BlockRows - 1) / BlockRows;
  if (blocks == 0) return true;
  threads = std::min(threads, blocks);
  // A thread the system cannot start: again with as many as it did start,
  // down to none (this thread formats the blocks itself).
  while (threads > 0) {
    unsigned started = 0;
    if (const std::optional<bool> ok = WriteTextRowsWith(rows, count, sink, threads, written, firstLabel, start, started)) {
      return *ok;
    }
    threads = started;
  }
  return WriteTextRowsHere(rows, count, sink, written, firstLabel);
}

}  // namespace

bool WriteTextRows(const float* volts, uint32_t count, ByteSink& sink, unsigned threads,
                   const std::function<bool(uint32_t)>& written, uint32_t firstLabel,
                   const FormattingThreadStarter& start) {
  return WriteText(TextRows{volts, nullptr}, count, sink, threads, written, firstLabel, start);
}

bool WriteTextRows(const VoltsSource& source, uint32_t count, ByteSink& sink, unsigned threads,
                   const std::function<bool(uint32_t)>& written, uint32_t firstLabel,
                   const FormattingThreadStarter& start) {
  return WriteText(TextRows{nullptr, &source}, count, sink, threads, written, firstLabel, start);
}

bool StartsWithTextRowLabel(const uint8_t* bytes, std::size_t size) {
  if (size < TextRowLabelBytes || bytes[0] != 'L' || bytes[TextRowLabelBytes - 1] != ',') return false;
  for (std::size_t i = 1; i < TextRowLabelBytes - 1; ++i) {
    if (bytes[i] < '0' || bytes[i] > '9') return false;
  }
  return true;
}

bool HasTextExtension(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".txt";
}

}  // namespace trelvan
