#pragma once
// The summary file `<file>.summary` beside a .bin file: a 64-byte header,
// then the levels of its BlockSummary from the finest, each block eight
// channel records of 20 bytes (int16 minimum, int16 maximum, int64 sum,
// uint64 sum of squares), all little-endian. docs/recordings.md gives the
// layout field by field. The header names the .bin file's size and a
// fingerprint of its bytes, so that a summary of another or a changed file
// is recognised; a checksum covers the header and every level above 0.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/block_summary.h"
#include "files/file_access.h"
#include "files/safe_write.h"

namespace trelvan {

inline constexpr char SummaryMagic[8] = {'T', 'R', 'V', 'L', 'S', 'U', 'M', '\x1a'};
inline constexpr uint32_t SummaryVersion = 1;
inline constexpr std::size_t SummaryHeaderBytes = 64;
inline constexpr std::size_t SummaryChannelBytes = 20;
inline constexpr std::size_t SummaryBlockBytes = SummaryChannelBytes * Channels;
// The fingerprint reads this many bytes at each end of the file.
inline constexpr std::size_t FingerprintEdgeBytes = 64 * 1024;
// The longest file a summary describes: its sums of squares fit 64 bits.
inline constexpr uint64_t SummaryMaxCycles = uint64_t{1} << 34;

struct SummaryHeader {
  uint32_t version = SummaryVersion;
  uint32_t levels = 0;
  uint64_t cycles = 0;
  uint64_t dataBytes = 0;     // the .bin file's size
  uint64_t fingerprint = 0;   // DataFingerprint of the .bin file
  uint64_t checksum = 0;

  // Where a level's blocks begin in the summary file, and its whole size.
  uint64_t LevelOffset(int level) const;
  uint64_t FileBytes() const { return LevelOffset(static_cast<int>(levels)); }
};

// "<sample file path>.summary".
inline std::string SummaryPath(const std::string& samplePath) { return samplePath + ".summary"; }

// A 64-bit fingerprint of a file of `size` bytes from its first and last
// FingerprintEdgeBytes (`head` and `tail`, fewer for a short file: then
// both are the whole file).
uint64_t DataFingerprint(uint64_t size, const uint8_t* head, std::size_t headBytes,
                         const uint8_t* tail, std::size_t tailBytes);
// The fingerprint of bytes held in memory.
uint64_t DataFingerprint(const uint8_t* data, uint64_t size);

// The summary file's bytes.
std::string EncodeSummary(const BlockSummary& summary, uint64_t dataBytes, uint64_t fingerprint);

// The header from the file's first SummaryHeaderBytes: empty, with the
// reason, when they are no summary header this program can read (magic,
// version, channels, block sizes, levels for the cycles).
std::optional<SummaryHeader> DecodeSummaryHeader(const uint8_t* bytes, std::size_t size,
                                                 std::string* reason = nullptr);
// `count` blocks of `level` from their bytes, starting at block `first`,
// into `out`; false when a record cannot be true of its block (a minimum
// above the maximum, sums beyond what its cycles can make).
bool DecodeSummaryBlocks(const SummaryHeader& header, int level, uint64_t first, uint64_t count,
                         const uint8_t* bytes, BlockSums* out);
// The checksum the header must carry: of its first 56 bytes and of the
// bytes of every level above 0 (`upper`, from LevelOffset(1) to the end).
uint64_t SummaryChecksum(const uint8_t* header, const uint8_t* upper, std::size_t upperBytes);

// A whole summary file read back; empty, with the reason, when it is not
// one whole, consistent summary.
std::optional<BlockSummary> DecodeSummary(const uint8_t* bytes, std::size_t size,
                                          SummaryHeader* header = nullptr,
                                          std::string* reason = nullptr);

// Writes `summary` beside the .bin file `binPath` that it sums (`dataBytes`
// long): temporary name, flush, rename over an older summary.
WriteOutcome WriteSummaryFile(FileWriter& writer, const std::string& binPath,
                              const BlockSummary& summary, uint64_t dataBytes, uint64_t fingerprint);
// The summary file's bytes for a .bin file holding `cycles` rows.
std::string EncodeSummaryOfRows(const int16_t* rows, uint64_t cycles);

}  // namespace trelvan
