#include <gtest/gtest.h>

#include <random>

#include "files/auto_saver.h"
#include "files/file_test_support.h"
#include "files/row_sums.h"
#include "files/summary_file.h"

namespace trelvan {
namespace {

std::vector<int16_t> RandomCodes(std::size_t cycles, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> code(INT16_MIN, INT16_MAX);
  std::vector<int16_t> codes(cycles * Channels);
  for (int16_t& c : codes) c = static_cast<int16_t>(code(random));
  return codes;
}

// The sums of a channel over rows [first, end), plainly.
ChannelSums PlainSums(const std::vector<int16_t>& codes, uint64_t first, uint64_t end, int channel) {
  ChannelSums s;
  for (uint64_t r = first; r < end; ++r) s.Add(codes[r * Channels + static_cast<std::size_t>(channel)]);
  return s;
}

// Every block of every level against the plain sums of its rows, whatever
// the pieces the codes come in; lengths around the block and level sizes.
TEST(BlockSummary, EveryBlockHoldsThePlainSumsOfItsRows) {
  for (const std::size_t cycles : {std::size_t{0}, std::size_t{1}, std::size_t{511}, std::size_t{512},
                                   std::size_t{513}, std::size_t{4096}, std::size_t{4096 * 8 + 77}}) {
    std::vector<int16_t> codes = RandomCodes(cycles, static_cast<uint32_t>(cycles));
    if (cycles > 3) codes[3 * Channels + 2] = INT16_MIN, codes[2 * Channels + 2] = INT16_MAX;
    SummaryComputer computer;
    std::mt19937 random(7);
    for (std::size_t done = 0; done < cycles;) {
      const std::size_t n = std::min<std::size_t>(cycles - done, 1 + random() % 700);
      computer.Add(codes.data() + done * Channels, n);
      done += n;
    }
    const BlockSummary summary = computer.Finish();
    ASSERT_EQ(summary.cycles, cycles);
    ASSERT_EQ(summary.levels.size(), static_cast<std::size_t>(SummaryLevelCount(cycles)));
    EXPECT_LE(summary.levels.back().size(), 1u);
    for (std::size_t l = 0; l < summary.levels.size(); ++l) {
      const uint64_t block = SummaryBlockCycles(static_cast<int>(l));
      ASSERT_EQ(summary.levels[l].size(), SummaryBlocks(cycles, static_cast<int>(l)));
      for (std::size_t b = 0; b < summary.levels[l].size(); ++b) {
        for (int c = 0; c < Channels; ++c) {
          const ChannelSums plain = PlainSums(codes, b * block, std::min<uint64_t>(cycles, (b + 1) * block), c);
          const ChannelSums& got = summary.levels[l][b][static_cast<std::size_t>(c)];
          ASSERT_EQ(std::tie(got.min, got.max, got.sum, got.sumSquares),
                    std::tie(plain.min, plain.max, plain.sum, plain.sumSquares))
              << cycles << " cycles, level " << l << " block " << b << " channel " << c;
        }
      }
    }
    EXPECT_EQ(summary, SummarizeRows(codes.data(), cycles)) << "in one piece the same";
  }
}

// Each way of summing rows the processor can run (plain, SSE2, AVX2) gives
// the plain sums, over row counts around its steps of 2, 4 and 8 rows, and
// over codes that reach the limits: squares of -32768 in pairs fill 32 bits,
// four squares of -32767 or 32767 nearly do (no -32768: the kernel that adds
// four squares in 32 bits keeps to its fast way).
TEST(RowSums, EveryKernelGivesThePlainSums) {
  std::vector<int16_t> extremes(RowSumsMaxRows * Channels);
  for (std::size_t i = 0; i < extremes.size(); ++i) extremes[i] = (i / Channels) % 3 == 2 ? INT16_MAX : INT16_MIN;
  std::vector<int16_t> noLowest = RandomCodes(RowSumsMaxRows, 12);
  for (std::size_t i = 0; i < noLowest.size(); ++i) {
    if (noLowest[i] == INT16_MIN || i % 5 == 0) noLowest[i] = i % 2 == 0 ? -32767 : 32767;
  }
  struct Pattern {
    const char* what;
    std::vector<int16_t> codes;
  } patterns[] = {
      {"random", RandomCodes(RowSumsMaxRows, 11)},
      {"all -32768", std::vector<int16_t>(RowSumsMaxRows * Channels, INT16_MIN)},
      {"all 32767", std::vector<int16_t>(RowSumsMaxRows * Channels, INT16_MAX)},
      {"mostly -32768", extremes},
      {"random without -32768, many at the limits", noLowest},
  };
  const std::vector<RowSumsKernel> kernels = AvailableRowSums();
  ASSERT_STREQ(kernels.front().name, "plain");
  for (const RowSumsKernel& kernel : kernels) {
    for (const Pattern& pattern : patterns) {
      for (const std::size_t rows : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                                     std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{15}, std::size_t{512},
                                     std::size_t{515}, RowSumsMaxRows}) {
        for (const std::size_t offset : {std::size_t{0}, std::size_t{1}}) {  // rows not 16-byte aligned too
          if (offset + rows > RowSumsMaxRows) continue;
          const int16_t* at = pattern.codes.data() + offset * Channels;
          BlockSums got;
          got[3].Add(int16_t{5});  // sums already there are added to
          kernel.sum(at, rows, got.data());
          for (int c = 0; c < Channels; ++c) {
            ChannelSums plain;
            if (c == 3) plain.Add(int16_t{5});
            for (std::size_t r = 0; r < rows; ++r) plain.Add(at[r * Channels + static_cast<std::size_t>(c)]);
            const ChannelSums& g = got[static_cast<std::size_t>(c)];
            ASSERT_EQ(std::tie(g.min, g.max, g.sum, g.sumSquares),
                      std::tie(plain.min, plain.max, plain.sum, plain.sumSquares))
                << kernel.name << ", " << pattern.what << ", " << rows << " rows from " << offset << ", channel " << c;
          }
        }
      }
    }
  }
}

TEST(SummaryFile, ReadsBackWhatItWroteAndStaysWithinThreePercent) {
  const std::size_t cycles = 100'000;
  const std::vector<int16_t> codes = RandomCodes(cycles, 3);
  const BlockSummary summary = SummarizeRows(codes.data(), cycles);
  const uint64_t dataBytes = cycles * CycleBytes;
  const std::string bytes = EncodeSummary(summary, dataBytes, 1234);
  EXPECT_LE(bytes.size() * 100, dataBytes * 3);
  SummaryHeader header;
  std::string reason;
  const auto decoded = DecodeSummary(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &header, &reason);
  ASSERT_TRUE(decoded) << reason;
  EXPECT_EQ(*decoded, summary);
  EXPECT_EQ(header.dataBytes, dataBytes);
  EXPECT_EQ(header.fingerprint, 1234u);
}

// Summaries that are not whole, or not of this layout, are refused with a
// reason; none is read as if it were right.
TEST(SummaryFile, RefusesDamagedOrForeignSummaries) {
  const std::vector<int16_t> codes = RandomCodes(5000, 4);
  const std::string good = EncodeSummary(SummarizeRows(codes.data(), 5000), 5000 * CycleBytes, 1);
  const auto changed = [&](std::size_t at, uint8_t value) {
    std::string bytes = good;
    bytes[at] = static_cast<char>(value);
    return bytes;
  };
  const auto blockAt = [&](int level) { return SummaryHeader{1, 3, 5000, 5000 * 16, 1, 0}.LevelOffset(level); };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header cut", good.substr(0, 40)},
      {"last block cut", good.substr(0, good.size() - 1)},
      {"a byte more", good + "x"},
      {"magic", changed(0, 'X')},
      {"version 2", changed(8, 2)},
      {"block size", changed(21, 4)},
      {"levels", changed(28, 9)},
      {"cycles", changed(32, 0x99)},
      {"upper level changed", changed(blockAt(1) + 5, 0x77)},
      {"level 0 minimum above its maximum", changed(blockAt(0) + 1, 0x7f)},
  };
  for (const Case& c : cases) {
    std::string reason;
    EXPECT_FALSE(DecodeSummary(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), nullptr, &reason))
        << c.what;
    EXPECT_FALSE(reason.empty()) << c.what;
  }
}

TEST(SummaryFile, FingerprintTellsChangedFilesApart) {
  std::vector<uint8_t> bytes(300'000, 5);
  const uint64_t original = DataFingerprint(bytes.data(), bytes.size());
  EXPECT_EQ(DataFingerprint(bytes.data(), bytes.size()), original);
  EXPECT_NE(DataFingerprint(bytes.data(), bytes.size() - 16), original) << "shorter";
  bytes.front() = 6;
  EXPECT_NE(DataFingerprint(bytes.data(), bytes.size()), original) << "first byte";
  bytes.front() = 5;
  bytes.back() = 6;
  EXPECT_NE(DataFingerprint(bytes.data(), bytes.size()), original) << "last byte";
}

// An auto-save leaves "<file>.bin.summary" beside its .bin, describing
// exactly its rows; a summary that cannot be written is one red line and
// the .bin stays.
TEST(AutoSaveSummary, WrittenBesideTheFileAndFailureIsReported) {
  testing::TempFolder temp;
  const std::vector<uint8_t> cycles = testing::NumberedCycles(3000);
  const auto* rows = reinterpret_cast<const int16_t*>(cycles.data());
  PosixFileWriter writer;
  const AutoSaveOutcome outcome = WriteAutoSaveFile(writer, rows, 3000, temp.folder(), "run");
  ASSERT_TRUE(outcome.reason.empty()) << outcome.reason;
  EXPECT_TRUE(outcome.summaryReason.empty());
  const std::vector<uint8_t> file = testing::ReadAll(temp.file("run.bin.summary"));
  SummaryHeader header;
  const auto summary = DecodeSummary(file.data(), file.size(), &header);
  ASSERT_TRUE(summary);
  EXPECT_EQ(*summary, SummarizeRows(rows, 3000));
  EXPECT_EQ(header.fingerprint, DataFingerprint(cycles.data(), cycles.size()));
  EXPECT_EQ(temp.names(), (std::vector<std::string>{"run.bin", "run.bin.summary"}));

  // Refuse the summary's file (made on the second thread while the .bin is
  // written): the .bin and its sidecar go through.
  struct SummaryCreateFails : PosixFileWriter {
    int CreateNew(const std::string& path, int* fd) override {
      return path.find(".summary") != std::string::npos ? EACCES : PosixFileWriter::CreateNew(path, fd);
    }
  } refusing;
  SampleFileFacts facts;
  facts.cycles = 3000;
  const AutoSaveOutcome second = WriteAutoSaveFile(refusing, rows, 3000, temp.folder(), "run", &facts);
  EXPECT_TRUE(second.reason.empty());
  EXPECT_EQ(second.name, "run (2)");
  EXPECT_FALSE(second.summaryReason.empty());
  EXPECT_EQ(testing::ReadAll(temp.file("run (2).bin")), cycles);

  // A stale summary under the name the next file's summary gets is replaced;
  // no temporary is left behind.
  testing::WriteAll(temp.file("run (3).bin.summary"), {1, 2, 3});
  const AutoSaveOutcome third = WriteAutoSaveFile(writer, rows, 3000, temp.folder(), "run", &facts);
  ASSERT_EQ(third.name, "run (3)");
  EXPECT_TRUE(third.summaryReason.empty()) << third.summaryReason;
  const std::vector<uint8_t> replaced = testing::ReadAll(temp.file("run (3).bin.summary"));
  const auto thirdSummary = DecodeSummary(replaced.data(), replaced.size());
  ASSERT_TRUE(thirdSummary);
  EXPECT_EQ(*thirdSummary, *summary);
  EXPECT_EQ(temp.names(), (std::vector<std::string>{"run (2).bin", "run (2).bin.json", "run (3).bin", "run (3).bin.json",
                                                    "run (3).bin.summary", "run.bin", "run.bin.summary"}));
}

}  // namespace
}  // namespace trelvan
