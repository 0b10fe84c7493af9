/*
 * Formats and writes the recorder's log and status lines. Each log line gets a UTC stamp and is
 * flushed. On the error output, a log line first erases the status line so the two never share a
 * row. Status redraws one row in place with a carriage return and an erase-line code. status_
 * holds what is shown, so Line and the destructor know whether a row must be cleared or ended.
 */
#include "record/console_output.h"

#include <chrono>
#include <ctime>


namespace trelvan {

namespace {

constexpr const char* Red = "\x1b[31m";
constexpr const char* BoldRed = "\x1b[1;31m";
constexpr const char* Plain = "\x1b[0m";

// Picks the prefix by size: 2,500,000 gives "2.50 Mcycles/s", 1500 gives "1.5 kB/s" and 999 gives
// "999 B/s".
std::string Rate(double perSecond, const char* unit) {
  char text[32];
  if (perSecond >= 1e6) {
    std::snprintf(text, sizeof text, "%.2f M%s/s", perSecond / 1e6, unit);
  } else if (perSecond >= 1e3) {
    std::snprintf(text, sizeof text, "%.1f k%s/s", perSecond / 1e3, unit);
  } else {
    std::snprintf(text, sizeof text, "%.0f %s/s", perSecond, unit);
  }
  return text;
}

// Hours do not wrap, so 3,725,000,000 µs is 3725 s, shown as "1:02:05"; a negative time shows as
// 0:00:00.
std::string Elapsed(int64_t us) {
  const int64_t s = us < 0 ? 0 : us / 1'000'000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

}  // namespace

std::string LogTimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  // The milliseconds and the seconds come from one clock reading, and the trailing space separates
  // the stamp from the text.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

std::string StatusText(const RunFigures& f) {
  std::string text = Elapsed(f.elapsedUs) + "  " + std::to_string(f.cycles) + " cycles  " +
                     Rate(f.cyclesPerSecond, "cycles") + "  files " + std::to_string(f.files) + "  disk " +
                     Rate(f.diskBytesPerSecond, "B") + "  held " + std::to_string(f.held) + "  unwritten " +
                     std::to_string(f.unwritten) + "  lost ~" + std::to_string(f.lost);
  if (f.paused) text += "  PAUSED";
  if (f.finishing) text += "  finishing";
  return text;
}

// The status line is off whenever quiet is set, whatever statusLine says.
ConsoleOutput::ConsoleOutput(std::FILE* log, bool logIsTerminal, bool statusLine, bool quiet)
    : log_(log), logIsTerminal_(logIsTerminal), statusLine_(statusLine && !quiet), quiet_(quiet) {}

ConsoleOutput::~ConsoleOutput() {
  // A status row still on screen is ended, so what follows starts on its own row.
  if (!status_.empty()) std::fputs("\n", stderr);
}

void ConsoleOutput::ClearStatus() {
  if (status_.empty()) return;
  std::fputs("\r\x1b[2K", stderr);
  status_.clear();
}

void ConsoleOutput::Line(const std::string& text, bool red) {
  const bool toErrorOutput = log_ == stderr;
  if (quiet_ && toErrorOutput && !red) return;
  if (toErrorOutput) ClearStatus();
  const std::string stamp = LogTimeStamp();
  if (red && logIsTerminal_) {
    std::fprintf(log_, "%s%s%s%s\n", stamp.c_str(), Red, text.c_str(), Plain);
  } else {
    std::fprintf(log_, "%s%s\n", stamp.c_str(), text.c_str());
  }
  std::fflush(log_);
}

void ConsoleOutput::Status(const RunFigures& figures) {
  if (!statusLine_) return;
  const std::string text = StatusText(figures);
  const bool alarm = figures.paused || figures.lost > 0 || figures.held > 0;
  std::fprintf(stderr, "\r\x1b[2K%s%s%s", alarm ? BoldRed : "", text.c_str(), alarm ? Plain : "");
  std::fflush(stderr);
  status_ = text;
}

}  // namespace trelvan
