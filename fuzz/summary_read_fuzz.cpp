// A summary file of any bytes: reading it never crashes, and what it reads
// as a whole summary is one the writer makes again byte for byte (so that
// no field is read that the writer does not write, and none is lost).
// Reading its header and any run of its blocks on its own (as queries read
// level 0 from the disk) stays inside the bytes it was given.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/summary_file.h"
#include "fuzz_check.h"

using namespace trelvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  SummaryHeader header;
  std::string reason;
  const std::optional<BlockSummary> summary = DecodeSummary(data, size, &header, &reason);
  if (summary) {
    FUZZ_EXPECT(reason.empty());
    const std::string again = EncodeSummary(*summary, header.dataBytes, header.fingerprint);
    FUZZ_EXPECT(again.size() == size && std::memcmp(again.data(), data, size) == 0);
    for (const auto& level : summary->levels) {
      for (const BlockSums& block : level) {
        for (const ChannelSums& c : block) FUZZ_EXPECT(c.min <= c.max);
      }
    }
  } else {
    FUZZ_EXPECT(!reason.empty());
  }

  const std::optional<SummaryHeader> head = DecodeSummaryHeader(data, size);
  if (!head) return 0;
  FUZZ_EXPECT(head->levels >= 1 && head->levels <= SummaryMaxLevels);
  // Every level's blocks that the given bytes hold, one by one.
  for (int l = 0; l < static_cast<int>(head->levels); ++l) {
    const uint64_t offset = head->LevelOffset(l);
    const uint64_t blocks = SummaryBlocks(head->cycles, l);
    for (uint64_t b = 0; b < blocks && offset + (b + 1) * SummaryBlockBytes <= size && b < 64; ++b) {
      BlockSums sums;
      if (DecodeSummaryBlocks(*head, l, b, 1, data + offset + b * SummaryBlockBytes, &sums)) {
        for (const ChannelSums& c : sums) FUZZ_EXPECT(c.min <= c.max);
      }
    }
  }
  return 0;
}
