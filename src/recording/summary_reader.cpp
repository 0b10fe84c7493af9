/*
 * Checks a summary file against the data it describes and then serves its blocks to queries. Open
 * accepts a file only if its size, data size and fingerprint match its header and its checksum
 * over the header and levels above 0 agrees. When the file can be mapped, its levels are decoded
 * from the mapping as queries ask. Otherwise the upper levels are decoded into upper_ and level 0
 * is read in pieces. The in-memory constructor holds every level, and level0InMemory_ tells Blocks
 * to copy from those vectors.
 */
#include "recording/summary_reader.h"

#include <algorithm>
#include <cstring>

#include "recording/recording_error.h"

namespace trelvan {

std::unique_ptr<SummaryReader> SummaryReader::Open(const std::string& path, uint64_t dataBytes, uint64_t fingerprint,
                                                   std::string* reason) {
  auto file = RandomAccessFile::Open(path, reason);
  if (!file) return nullptr;
  uint8_t head[SummaryHeaderBytes];
  const int64_t size = file->Size();
  if (size < static_cast<int64_t>(SummaryHeaderBytes) || !file->ReadAt(0, head, sizeof head)) {
    if (reason) *reason = "too short for a summary";
    return nullptr;
  }
  const std::optional<SummaryHeader> header = DecodeSummaryHeader(head, sizeof head, reason);
  if (!header) return nullptr;
  // The whole-file size from the header must equal the real size, so every LevelOffset read later
  // lies inside the file.
  if (header->FileBytes() != static_cast<uint64_t>(size)) {
    if (reason) *reason = "a summary of the wrong size";
    return nullptr;
  }
  if (header->dataBytes != dataBytes || header->fingerprint != fingerprint) {
    if (reason) *reason = "a summary of another or a changed file";
    return nullptr;
  }
  // Level 0 lies before upperStart and is outside the checksum, so opening never touches it.
  const uint64_t upperStart = header->LevelOffset(1);
  const std::size_t upperBytes = static_cast<std::size_t>(header->FileBytes() - upperStart);
  std::unique_ptr<SummaryReader> reader(new SummaryReader);
  reader->cycles_ = header->cycles;
  reader->header_ = *header;
  reader->upper_.resize(header->levels);
  // Mapped: the levels above 0 are checked where they lie and read when a
  // query wants them, so that opening a long recording decodes nothing.
  if (const uint8_t* mapped = file->Map(header->FileBytes())) {
    const bool matches = SummaryChecksum(head, mapped + upperStart, upperBytes) == header->checksum;
    // The checksum pass read every upper byte through the mapping. A file cut short there reads as
    // zeros, so it is reported as unreadable rather than as a checksum mismatch.
    if (file->MapDamaged()) {
      if (reason) *reason = "a summary that could not be read";
      return nullptr;
    }
    if (!matches) {
      if (reason) *reason = "a summary whose checksum does not match";
      return nullptr;
    }
    reader->mapped_ = mapped;
    reader->level0_ = mapped + header->LevelOffset(0);
    reader->file_ = std::move(file);
    return reader;
  }
  std::vector<uint8_t> upper(upperBytes);
  if (!file->ReadAt(upperStart, upper.data(), upper.size())) {
    if (reason) *reason = "a summary that could not be read";
    return nullptr;
  }
  if (SummaryChecksum(head, upper.data(), upper.size()) != header->checksum) {
    if (reason) *reason = "a summary whose checksum does not match";
    return nullptr;
  }
  // Levels start at 1: upper_[0] stays empty, so level 0 is always read from the file in this
  // case.
  for (int l = 1; l < static_cast<int>(header->levels); ++l) {
    auto& level = reader->upper_[static_cast<std::size_t>(l)];
    level.resize(SummaryBlocks(header->cycles, l));
    const uint8_t* bytes = upper.data() + (header->LevelOffset(l) - upperStart);
    if (!DecodeSummaryBlocks(*header, l, 0, level.size(), bytes, level.data())) {
      if (reason) *reason = "a summary with impossible values";
      return nullptr;
    }
  }
  reader->file_ = std::move(file);
  return reader;
}

BlockSums SummaryReader::Block(int level, uint64_t index) const {
  const auto& held = upper_[static_cast<std::size_t>(level)];
  // A level held in memory is either decoded at open or comes from the constructor. With no
  // mapping, every level above 0 is held, so indexing the held vector is the only path.
  if (!held.empty() || mapped_ == nullptr) return held[index];
  BlockSums sums;
  const bool decoded =
      DecodeSummaryBlocks(header_, level, index, 1, mapped_ + header_.LevelOffset(level) + index * SummaryBlockBytes, &sums);
  // Damage is checked after decoding, because the decode read the mapped bytes and zeros from a
  // truncated file could pass as valid.
  if (file_->MapDamaged()) {
    throw RecordingError(file_->path() + " was cut short or changed since the recording was opened");
  }
  if (!decoded) throw RecordingError(file_->path() + " holds impossible values");
  return sums;
}

SummaryReader::SummaryReader(BlockSummary summary)
    : cycles_(summary.cycles), upper_(std::move(summary.levels)), level0InMemory_(true) {
  header_.cycles = cycles_;
  header_.levels = static_cast<uint32_t>(upper_.size());
}

void SummaryReader::Blocks(int level, uint64_t first, uint64_t count, BlockSums* out) const {
  const auto& held = upper_[static_cast<std::size_t>(level)];
  // Copies when the level is held, when the summary was built in memory (level 0 included), or for
  // an upper level with no mapping. Only level 0 of an unmapped file falls through to pread.
  if (!held.empty() || level0InMemory_ || (level > 0 && mapped_ == nullptr)) {
    std::copy(held.begin() + static_cast<std::ptrdiff_t>(first), held.begin() + static_cast<std::ptrdiff_t>(first + count),
              out);
    return;
  }
  if (mapped_) {
    const bool decoded = DecodeSummaryBlocks(header_, level, first, count,
                                             mapped_ + header_.LevelOffset(level) + first * SummaryBlockBytes, out);
    if (file_->MapDamaged()) {
      throw RecordingError(file_->path() + " was cut short or changed since the recording was opened");
    }
    if (!decoded) throw RecordingError(file_->path() + " holds impossible values");
    return;
  }
  // Level 0 is read in pieces of 256 blocks into a stack buffer: a count of 600 reads 256, 256,
  // then 88.
  constexpr uint64_t Piece = 256;
  uint8_t bytes[Piece * SummaryBlockBytes];
  for (uint64_t done = 0; done < count;) {
    const uint64_t n = std::min(Piece, count - done);
    // A failed read and undecodable bytes give the same error, since both mean the file no longer
    // matches what Open checked.
    if (!file_->ReadAt(header_.LevelOffset(0) + (first + done) * SummaryBlockBytes, bytes, n * SummaryBlockBytes) ||
        !DecodeSummaryBlocks(header_, 0, first + done, n, bytes, out + done)) {
      throw RecordingError(file_->path() + " was cut short or changed since the recording was opened");
    }
    done += n;
  }
}

}  // namespace trelvan
