#pragma once
// The two sample file formats. A .bin file is the store's raw rows, 16 bytes
// each, as the module delivered them; a .txt file has one line per cycle:
// "L%08d,   " of the 0-based index, eight "% 2.6f,   " of the volts, CR LF.

#include <cstdint>
#include <functional>
#include <thread>
#include <string>

#include "acquisition/sample_store.h"
#include "files/byte_sink.h"

namespace trelvan {

enum class SampleFormat { Bin, Text };

// The extension a name gets for the format: unchanged when ".bin" (".txt")
// occurs anywhere in it (case-sensitive), otherwise appended.
std::string WithExtension(const std::string& name, SampleFormat format);

// The first `count` rows of `raw`.
bool WriteBinRows(const SampleStore& store, uint32_t count, ByteSink& sink);
// `count` raw rows from `rows`, in pieces; after each piece `written` is told
// the rows written so far and may stop the writing by answering false.
bool WriteBinRows(const int16_t* rows, uint32_t count, ByteSink& sink,
                  const std::function<bool(uint32_t)>& written = {});

// The text file's row label "L%08d," at a file's start: a capital L, eight
// digits and a comma. A file that starts so is a text sample file, whatever
// its name; so is a name ending in ".txt" in any case.
constexpr std::size_t TextRowLabelBytes = 10;
bool StartsWithTextRowLabel(const uint8_t* bytes, std::size_t size);
bool HasTextExtension(const std::string& path);

// Room one text line needs at most.
constexpr int TextLineMaxChars = 12 + 8 * (64 + 4) + 2;

// The text line of row `index` with its eight volts; returns its end.
char* AppendTextLine(char* out, uint32_t index, const float* volts);

// Starts a formatting thread running `work`; throws std::system_error when
// the system cannot start one (as std::jthread does).
using FormattingThreadStarter = std::function<std::jthread(std::function<void()>)>;
std::jthread StartFormattingThread(std::function<void()> work);

// The text lines of the first `count` rows. Blocks of rows are formatted by
// up to `threads` threads (0: one per processor, at most four), which only
// read the rows and are joined before it returns; they format ahead while
// the calling thread writes the blocks in order. When a thread cannot be
// started, the rows are written with the threads that could (or by the
// calling thread alone). `written`, when given, is told the rows written so
// far after each block and may stop the writing by answering false. The
// rows' labels count from `firstLabel` (a stretch written in pieces goes on
// where the piece before ended).
bool WriteTextRows(const SampleStore& store, uint32_t count, ByteSink& sink,
                   unsigned threads = 0);
bool WriteTextRows(const float* volts, uint32_t count, ByteSink& sink, unsigned threads,
                   const std::function<bool(uint32_t)>& written, uint32_t firstLabel = 0,
                   const FormattingThreadStarter& start = StartFormattingThread);

// The volts of rows [first, end) into `out` (Channels floats a row), made on
// a formatting thread when its block comes (so on several threads at once);
// false stops the writing, which then answers false.
using VoltsSource = std::function<bool(uint32_t first, uint32_t end, float* out)>;
// The same text, the rows made block by block by `source`.
bool WriteTextRows(const VoltsSource& source, uint32_t count, ByteSink& sink, unsigned threads,
                   const std::function<bool(uint32_t)>& written, uint32_t firstLabel = 0,
                   const FormattingThreadStarter& start = StartFormattingThread);

}  // namespace trelvan
