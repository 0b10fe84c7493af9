/*
 * Loads a .bin sample file into the store piece by piece. LoadSampleFile reads each piece with
 * ReadPiece straight into the raw rows after cycleCount, then stores, counts and shows the whole
 * cycles it got. It stops at the file's end, at a read error, or when the store is full. When the
 * store fills first, RemainingBytes works out from the file's size what was left, and LogLoadEnd
 * reports failures, leftover cycles and trailing bytes before logging trigCnt.
 */
#include "files/sample_load.h"

#include <algorithm>
#include <cstdio>

#include "acquisition/conversion.h"
#include "device/log_colours.h"

namespace trelvan {

int64_t ReadPiece(FileReader& reader, int fd, uint8_t* out, std::size_t size, bool& ended,
                  int& error) {
  std::size_t got = 0;
  while (got < size) {
    // A read may return fewer bytes than asked, so the loop asks again for the rest; a negative
    // count is taken as the negated error number, and zero as the file's end.
    const int64_t n = reader.Read(fd, out + got, size - got);
    if (n < 0) {
      error = static_cast<int>(-n);
      break;
    }
    if (n == 0) {
      ended = true;
      break;
    }
    // Clamped so that a reader answering more than was asked can never push `got` past `size`.
    got += static_cast<std::size_t>(std::min<int64_t>(n, static_cast<int64_t>(size - got)));
  }
  return static_cast<int64_t>(got);
}

// The bytes left in the file after `offset`, from its size only: reading on
// to count them might never end. -1 when the size is not known, or when it
// is plainly wrong: the reading stopped at `offset` short of the end the file
// gave, yet the size says it ends there (a file system that under-reports).
int64_t RemainingBytes(FileReader& reader, int fd, uint64_t offset) {
  const int64_t size = reader.Size(fd);
  if (size < 0) return -1;
  if (static_cast<uint64_t>(size) > offset) return size - static_cast<int64_t>(offset);
  // The size says the file ends at or before `offset`: one more byte read tells whether it truly
  // ends here (0) or the size under-reports (-1).
  uint8_t next = 0;
  bool ended = false;
  int error = 0;
  return ReadPiece(reader, fd, &next, 1, ended, error) > 0 ? -1 : 0;
}

std::string TrailingBytesMessage(uint64_t bytes) {
  if (bytes == 1) return "The last 1 byte of the file is not a whole cycle and was not loaded!";
  return "The last " + std::to_string(bytes) +
         " bytes of the file are not a whole cycle and were not loaded!";
}

std::string RestNotLoadedMessage() { return "The store is full: the rest of the file was not loaded!"; }

std::string CyclesNotLoadedMessage(uint64_t cycles) {
  if (cycles == 1) return "The store is full: 1 cycle of the file was not loaded!";
  return "The store is full: " + std::to_string(cycles) + " cycles of the file were not loaded!";
}

LoadReport LoadSampleFile(AcquisitionState& state, AcquisitionHooks& hooks, FileReader& reader,
                          const std::string& path) {
  LoadReport report;
  SampleStore& store = state.store;
  int fd = -1;
  if (const int error = reader.Open(path, &fd); error != 0) {
    report.error = "Fail to open file " + path + ": " + ErrorText(error) + "!";
  } else {
    uint64_t offset = 0;
    bool ended = false;
    int readError = 0;
    // Each piece is at most LoadPieceBytes and never more than the store's room, so the read never
    // writes past the store; with room for 10 cycles a piece is min(1,600,000, 10 × 16) = 160
    // bytes.
    while (!ended && readError == 0 && store.room() > 0) {
      const std::size_t size = std::min<std::size_t>(LoadPieceBytes, std::size_t{store.room()} * CycleBytes);
      uint8_t* rows = reinterpret_cast<uint8_t*>(store.rawRow(store.cycleCount));
      const int64_t got = ReadPiece(reader, fd, rows, size, ended, readError);
      offset += static_cast<uint64_t>(got);
      const uint32_t n = static_cast<uint32_t>(got / CycleBytes);
      // Only at the file's end is a partial cycle reported as trailing; 1000 bytes read before the
      // end give 62 cycles and 8 trailing bytes.
      if (ended) report.trailingBytes = static_cast<uint64_t>(got) % CycleBytes;
      // Nothing whole was read, which happens only when the file ended or a read failed, so the
      // loop test ends the loop.
      if (n == 0) continue;
      state.adcConfig.trigCnt += n;
      StoreLoadedCycles(state, rows, n);
      report.cycles += n;
      hooks.ShowNewestRows(n);
      hooks.ShowChannelStats();
      hooks.AppendWaveRows(n);
    }
    if (readError != 0) {
      report.error = "Fail to read file " + path + ": " + ErrorText(readError) + "!";
    } else if (!ended) {
      if (const int64_t rest = RemainingBytes(reader, fd, offset); rest < 0) {
        report.restUnknown = true;
      } else {
        report.cyclesNotLoaded = static_cast<uint64_t>(rest) / CycleBytes;
        report.trailingBytes = static_cast<uint64_t>(rest) % CycleBytes;
      }
    }
    reader.Close(fd);
  }

  LogLoadEnd(state, hooks, report);
  return report;
}

void LogLoadEnd(const AcquisitionState& state, AcquisitionHooks& hooks, const LoadReport& report) {
  if (!report.error.empty()) hooks.LogMessage(report.error, LogRed);
  if (report.restUnknown) hooks.LogMessage(RestNotLoadedMessage(), LogRed);
  if (report.cyclesNotLoaded > 0) hooks.LogMessage(CyclesNotLoadedMessage(report.cyclesNotLoaded), LogRed);
  if (report.trailingBytes > 0) hooks.LogMessage(TrailingBytesMessage(report.trailingBytes), LogRed);
  char line[64];
  // trigCnt is cast to int32_t to match %d; 64 bytes hold the line for any 32-bit value.
  std::snprintf(line, sizeof line, "current trigCnt is %d!",
                static_cast<int32_t>(state.adcConfig.trigCnt));
  hooks.LogMessage(line, LogBlue);
}

}  // namespace trelvan
