/*
 * Encodes, checks and decodes the summary file that sits beside a .bin. The file holds a fixed
 * header (magic, layout constants, cycle and byte counts, a fingerprint of the data, a checksum),
 * followed by each block's per-channel min, max, sum and sum of squares, level after level.
 * EncodeSummary lays out the header, stores every record in place, then patches in the checksum,
 * which Hash computes over the header's first 56 bytes and every level above level 0.
 * DecodeSummary checks the header, size and checksum before DecodeSummaryBlocks reads each block
 * and bounds its values. DataFingerprint ties a summary to its data through the data's size and
 * its first and last bytes.
 */
#include "files/summary_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace trelvan {

namespace {

// Appends `v` low byte first: 0x01020304 becomes the bytes 04 03 02 01.
void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
// Little-endian whatever the processor (the compiler makes one store of it).
void Store(uint8_t* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t Get(const uint8_t* p, int bytes) {
  // On a little-endian processor, copying into the low bytes of a zeroed word gives the same value
  // as the byte-by-byte loop.
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t v = 0;
    std::memcpy(&v, p, static_cast<std::size_t>(bytes));
    return v;
  } else {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }
}

// FNV-1a over 8-byte words with a final mix: fast, and enough to tell files
// apart (it guards against mistakes, not against an adversary).
struct Hash {
  // Bytes hashes whole 8-byte words, then packs the 0 to 7 bytes left into one word with their
  // count in the top byte. For 10 bytes that is one word, then the last 2 bytes xored with 2 <<
  // 56, so inputs that differ only in trailing zero bytes still hash apart.
  uint64_t h = 0xcbf29ce484222325ull;
  void Bytes(const uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) Word(Get(p + i, 8));
    uint64_t rest = 0;
    for (std::size_t k = 0; i + k < n; ++k) rest |= uint64_t{p[i + k]} << (8 * k);
    Word(rest ^ (uint64_t{n & 7} << 56));
  }
  // Each word is xored in, multiplied by the FNV prime, and its high bits are folded down so they
  // reach the low bits of later products.
  void Word(uint64_t w) {
    h ^= w;
    h *= 0x100000001b3ull;
    h ^= h >> 29;
  }
  // The final mix spreads the state's high bits into its low bits, so no part of the value is
  // weakly mixed.
  uint64_t Value() const {
    uint64_t x = h;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
  }
};

}  // namespace

uint64_t SummaryHeader::LevelOffset(int level) const {
  // Levels follow the header in order, so level l starts after every block of the levels below it.
  uint64_t offset = SummaryHeaderBytes;
  for (int l = 0; l < level; ++l) offset += SummaryBlocks(cycles, l) * SummaryBlockBytes;
  return offset;
}

uint64_t DataFingerprint(uint64_t size, const uint8_t* head, std::size_t headBytes, const uint8_t* tail,
                         std::size_t tailBytes) {
  Hash hash;
  // The size goes in first, so data of different lengths with the same edges still gives different
  // fingerprints.
  hash.Word(size);
  hash.Bytes(head, headBytes);
  hash.Bytes(tail, tailBytes);
  return hash.Value();
}

uint64_t DataFingerprint(const uint8_t* data, uint64_t size) {
  // When the data is no longer than FingerprintEdgeBytes, the head and the tail are both the whole
  // data.
  const std::size_t edge = static_cast<std::size_t>(std::min<uint64_t>(size, FingerprintEdgeBytes));
  return DataFingerprint(size, data, edge, data + (size - edge), edge);
}

uint64_t SummaryChecksum(const uint8_t* header, const uint8_t* upper, std::size_t upperBytes) {
  Hash hash;
  // The header up to the checksum field, which starts at byte 56, so the checksum never covers
  // itself.
  hash.Bytes(header, 56);
  hash.Bytes(upper, upperBytes);
  return hash.Value();
}

std::string EncodeSummary(const BlockSummary& summary, uint64_t dataBytes, uint64_t fingerprint) {
  std::string out;
  SummaryHeader header;
  header.cycles = summary.cycles;
  header.levels = static_cast<uint32_t>(summary.levels.size());
  out.reserve(header.FileBytes());
  out.append(SummaryMagic, sizeof SummaryMagic);
  Put32(out, SummaryVersion);
  Put32(out, SummaryHeaderBytes);
  Put32(out, Channels);
  Put32(out, SummaryBaseCycles);
  Put32(out, SummaryLevelFactor);
  Put32(out, header.levels);
  Put64(out, summary.cycles);
  Put64(out, dataBytes);
  Put64(out, fingerprint);
  Put64(out, 0);  // the checksum, once the levels are there
  // The levels' records straight into their place (2.2% of the file's bytes).
  std::size_t at = out.size();
  // Zero-filled, then every record is overwritten, in the order level, block, channel.
  out.resize(header.FileBytes());
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  for (const auto& level : summary.levels) {
    for (const BlockSums& block : level) {
      for (const ChannelSums& c : block) {
        // Each record is 20 bytes: min and max as 16-bit two's complement, then sum and sum of
        // squares as 64-bit words.
        Store(p + at, static_cast<uint16_t>(c.min), 2);
        Store(p + at + 2, static_cast<uint16_t>(c.max), 2);
        Store(p + at + 4, static_cast<uint64_t>(c.sum), 8);
        Store(p + at + 12, c.sumSquares, 8);
        at += SummaryChannelBytes;
      }
    }
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
  const uint64_t upper = header.LevelOffset(1);
  const uint64_t checksum = SummaryChecksum(bytes, bytes + upper, out.size() - upper);
  // Patched little-endian at byte 56, the place the zero was reserved for.
  for (int i = 0; i < 8; ++i) out[56 + i] = static_cast<char>((checksum >> (8 * i)) & 0xff);
  return out;
}

std::optional<SummaryHeader> DecodeSummaryHeader(const uint8_t* bytes, std::size_t size, std::string* reason) {
  const auto fail = [reason](const char* why) -> std::optional<SummaryHeader> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  if (size < SummaryHeaderBytes) return fail("too short for a summary");
  if (std::memcmp(bytes, SummaryMagic, sizeof SummaryMagic) != 0) return fail("not a summary file");
  SummaryHeader header;
  header.version = static_cast<uint32_t>(Get(bytes + 8, 4));
  if (header.version != SummaryVersion) return fail("a summary version this program does not read");
  if (Get(bytes + 12, 4) != SummaryHeaderBytes || Get(bytes + 16, 4) != Channels ||
      Get(bytes + 20, 4) != SummaryBaseCycles || Get(bytes + 24, 4) != SummaryLevelFactor) {
    return fail("a summary of another layout");
  }
  header.levels = static_cast<uint32_t>(Get(bytes + 28, 4));
  header.cycles = Get(bytes + 32, 8);
  header.dataBytes = Get(bytes + 40, 8);
  header.fingerprint = Get(bytes + 48, 8);
  header.checksum = Get(bytes + 56, 8);
  // The sums of squares of one channel fit 64 bits up to 2^34 cycles.
  if (header.cycles > SummaryMaxCycles || header.dataBytes / CycleBytes != header.cycles) {
    return fail("a summary whose counts do not agree");
  }
  // The level count must be the one the cycles make, so a header cannot claim levels whose records
  // the size check would then expect.
  if (header.levels != static_cast<uint32_t>(SummaryLevelCount(header.cycles))) {
    return fail("a summary with the wrong number of levels");
  }
  return header;
}

bool DecodeSummaryBlocks(const SummaryHeader& header, int level, uint64_t first, uint64_t count,
                         const uint8_t* bytes, BlockSums* out) {
  const uint64_t blockCycles = SummaryBlockCycles(level);
  const uint64_t blocks = SummaryBlocks(header.cycles, level);
  for (uint64_t b = 0; b < count; ++b) {
    const uint64_t index = first + b;
    // The last block takes what is left: with 4-cycle blocks and 10 cycles, block 2 holds 10 − 8 =
    // 2 cycles.
    const uint64_t n = index + 1 < blocks ? blockCycles : header.cycles - index * blockCycles;
    for (int c = 0; c < Channels; ++c) {
      // `bytes` and `out` both start at block `first`, while `index` places the block in the whole
      // level for its cycle count.
      const uint8_t* p = bytes + b * SummaryBlockBytes + static_cast<std::size_t>(c) * SummaryChannelBytes;
      ChannelSums& s = out[b][static_cast<std::size_t>(c)];
      s.min = static_cast<int16_t>(Get(p, 2));
      s.max = static_cast<int16_t>(Get(p + 2, 2));
      s.sum = static_cast<int64_t>(Get(p + 4, 8));
      s.sumSquares = Get(p + 12, 8);
      // Every code lies between the minimum and the maximum, and its square
      // at most max(min^2, max^2).
      const int64_t lo = s.min, hi = s.max;
      if (lo > hi) return false;
      if (n <= (uint64_t{1} << 33)) {
        // lo * n within 2^48, top * n within 2^63: no overflow in 64 bits.
        const auto cycles = static_cast<int64_t>(n);
        const auto top = static_cast<uint64_t>(std::max(lo * lo, hi * hi));
        if (s.sum < lo * cycles || s.sum > hi * cycles || s.sumSquares > top * n) return false;
      } else {
        // Larger blocks form the products in 128 bits, where 2^15 or 2^30 times a 64-bit count
        // cannot overflow.
        const auto cycles = static_cast<__int128>(n);
        const __int128 top = std::max(lo * lo, hi * hi);
        if (s.sum < lo * cycles || s.sum > hi * cycles || s.sumSquares > top * cycles) return false;
      }
    }
  }
  return true;
}

std::optional<BlockSummary> DecodeSummary(const uint8_t* bytes, std::size_t size, SummaryHeader* headerOut,
                                          std::string* reason) {
  const std::optional<SummaryHeader> header = DecodeSummaryHeader(bytes, size, reason);
  if (!header) return std::nullopt;
  // The exact size that the header's cycles and levels make ensures that every level read below
  // lies within `bytes`.
  if (header->FileBytes() != size) {
    if (reason) *reason = "a summary of the wrong size";
    return std::nullopt;
  }
  const uint64_t upper = header->LevelOffset(1);
  if (SummaryChecksum(bytes, bytes + upper, size - upper) != header->checksum) {
    if (reason) *reason = "a summary whose checksum does not match";
    return std::nullopt;
  }
  BlockSummary summary;
  summary.cycles = header->cycles;
  summary.levels.resize(header->levels);
  for (int l = 0; l < static_cast<int>(header->levels); ++l) {
    auto& level = summary.levels[static_cast<std::size_t>(l)];
    level.resize(SummaryBlocks(header->cycles, l));
    // Any block that breaks its bounds fails the whole decode, and then nothing is returned.
    if (!DecodeSummaryBlocks(*header, l, 0, level.size(), bytes + header->LevelOffset(l), level.data())) {
      if (reason) *reason = "a summary with impossible values";
      return std::nullopt;
    }
  }
  if (headerOut) *headerOut = *header;
  return summary;
}

WriteOutcome WriteSummaryFile(FileWriter& writer, const std::string& binPath, const BlockSummary& summary,
                              uint64_t dataBytes, uint64_t fingerprint) {
  // Encoded whole in memory first, so the fill only copies bytes, and a summary already beside the
  // .bin is replaced.
  const std::string bytes = EncodeSummary(summary, dataBytes, fingerprint);
  return WriteFileSafely(writer, SummaryPath(binPath), NameRule::Replace,
                         [&](FileSink& sink) { return sink.Put(bytes.data(), bytes.size()); });
}

std::string EncodeSummaryOfRows(const int16_t* rows, uint64_t cycles) {
  const uint64_t bytes = cycles * CycleBytes;
  // The fingerprint covers exactly the cycles × 16 raw bytes that the summary describes.
  return EncodeSummary(SummarizeRows(rows, cycles), bytes, DataFingerprint(reinterpret_cast<const uint8_t*>(rows), bytes));
}

}  // namespace trelvan
