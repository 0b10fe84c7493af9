/*
 * Builds the texts trelvan-recording prints: the help of the whole program or of one subcommand,
 * the version line, and the line that refuses a command line. ToolHelpText picks a subcommand's
 * usage by exact name and appends the shared Times and Status paragraphs where they apply. Any
 * other name, the empty one included, gets the program's help. ToolRefusalText points the user at
 * the help of the same subcommand, so the caller passes the subcommand it had read before
 * refusing.
 */
#include "tool/tool_help.h"

namespace trelvan {

namespace {

// A shared paragraph on how a time T is written. It follows the usage of stats, find, export and
// spectrum, which take --from or --to, and the program's help. It is left out of info and verify,
// which take no times.
const char* const Times =
    "Times T: seconds from the run's start (12.5, 90s, 2min, 1.5h), a cycle\n"
    "index (#123456) or an ISO 8601 UTC time (2026-12-11T14:30:05.25Z).\n";

// A shared paragraph on exit codes, always the last part of a help text. Its three values are
// those of ToolAnswered, ToolAnswerNo and ToolError.
const char* const Status =
    "Exit status: 0 answered; 1 the answer is no (find: no crossing; verify:\n"
    "problems found); 2 an error (bad input, unreadable files, a refused\n"
    "command line).\n";

}  // namespace

// Names are compared case-sensitively, so "Info" or a misspelt name gets the program's help, not
// an error. Each branch wraps its first literal in std::string; without that, adding the const
// char* paragraphs would be pointer arithmetic and would not compile.
std::string ToolHelpText(const std::string& subcommand) {
  if (subcommand == "info") {
    // No Times paragraph here, since info reads the whole recording and takes only --json.
    return std::string(
               "Usage: trelvan-recording info PATH [--json]\n"
               "\n"
               "What was opened (a run index, a folder or a .bin file), its files, the\n"
               "cycles stored and lost, its span in cycles and seconds, the period and\n"
               "rate, UTC start and end, range and factors, the losses and pauses with\n"
               "their times, and what the reader had to assume or build.\n"
               "\n"
               "  --json                one JSON object on standard output\n"
               "\n") +
           Status;
  }
  // Times and Status each end in one newline, so the "\n" between them is what leaves a blank line
  // between the two paragraphs.
  if (subcommand == "stats") {
    return std::string(
               "Usage: trelvan-recording stats PATH [--from T] [--to T] [--channels LIST]\n"
               "                                [--codes] [--json | --csv]\n"
               "\n"
               "Per channel the exact minimum, maximum, peak-to-peak, mean, RMS and\n"
               "standard deviation in volts over the stretch, with the cycles stored and\n"
               "lost inside it, answered from the summaries.\n"
               "\n"
               "  --from T, --to T      the stretch (the whole recording without them)\n"
               "  --channels LIST       AN1,AN3 or 1-4 (all eight by default)\n"
               "  --codes               the minimum and maximum codes too\n"
               "  --json, --csv         one JSON object, or CSV rows, on standard output\n"
               "\n") +
           Times + "\n" + Status;
  }
  // The "(1000)" printed here is ToolCommand::limit's initial value; if one changes, the other
  // must change with it.
  if (subcommand == "find") {
    return std::string(
               "Usage: trelvan-recording find PATH --channel ANn (--above V | --below V)\n"
               "                               [--from T] [--backward] [--all [--limit N]]\n"
               "\n"
               "The first cycle from --from on (back from it with --backward) whose volts\n"
               "in the channel lie above (below) V: its cycle index, seconds and UTC.\n"
               "With --all each time the channel comes to lie beyond V, up to --limit\n"
               "(1000).\n"
               "\n") +
           Times + "\n" + Status;
  }
  // Only csv is said to honour --channels. ToolCommand still keeps one channels list for every
  // subcommand, so the text, not the struct, draws that line.
  if (subcommand == "export") {
    return std::string(
               "Usage: trelvan-recording export PATH --format bin|txt|csv|hdf5 [--from T]\n"
               "                                 [--to T] [--channels LIST] -o FILE [--force]\n"
               "                                 [--quiet]\n"
               "\n"
               "Writes the stretch's stored cycles: bin (with its sidecar and summary),\n"
               "txt (the program's text file), csv (time in seconds and volts), hdf5\n"
               "(codes with the conversion, timing and losses). The file is written under\n"
               "a temporary name, flushed and renamed: an interrupted export leaves no\n"
               "partial file under FILE. The format follows FILE's extension when\n"
               "--format is not given.\n"
               "\n"
               "  --channels LIST       csv: AN1,AN3 or 1-4 (all eight by default; the other\n"
               "                        formats hold all eight)\n"
               "  -o, --output FILE     the file to write\n"
               "  --force               replace FILE when it exists\n"
               "  --quiet               no progress bar on a terminal\n"
               "\n") +
           Times + "\n" + Status;
  }
  // Verify takes only PATH and --repair, which is ToolCommand::repair, so there are no times to
  // explain.
  if (subcommand == "verify") {
    return std::string(
               "Usage: trelvan-recording verify PATH [--repair]\n"
               "\n"
               "Checks every file against its sidecar (size, cycles) and its summary\n"
               "(rebuilt in memory and compared), the run index against the folder\n"
               "(files listed and present, first_cycle_index continuous with the\n"
               "losses) and names leftovers of interrupted writes (.part): one line per\n"
               "problem.\n"
               "\n"
               "  --repair              write missing or stale summaries again and, where\n"
               "                        the run index knows the file, missing sidecars;\n"
               "                        nothing else is changed\n"
               "\n") +
           Status;
  }
  // The defaults printed for --segment (65536), --window (hann) and --scale (rms) are the initial
  // values of ToolCommand's segment, window and scale.
  if (subcommand == "spectrum") {
    return std::string(
               "Usage: trelvan-recording spectrum PATH [--from T] [--to T] [--channels LIST]\n"
               "                [--segment N] [--window hann|blackman-harris|flat-top]\n"
               "                [--keep-mean] [--scale rms|dbv|density] [--peaks N]\n"
               "                [--format csv|json] [-o FILE [--force]]\n"
               "\n"
               "Welch's averaged spectrum of the stretch per channel: segments of N\n"
               "cycles overlapping by half, each windowed and transformed, their powers\n"
               "averaged. Segments that would span a loss are skipped (said on standard\n"
               "error); a stretch shorter than N gets one transform of its first 2^k\n"
               "cycles. Only recordings of the Period mode have a spectrum.\n"
               "\n"
               "  --from T, --to T      the stretch (the whole recording without them)\n"
               "  --channels LIST       AN1,AN3 or 1-4 (all eight by default)\n"
               "  --segment N           a power of two from 256 to 1048576 (65536)\n"
               "  --window NAME         hann (default), blackman-harris or flat-top\n"
               "  --keep-mean           leave each segment's mean in (removed by default)\n"
               "  --scale S             rms: V RMS of a tone (coherent gain corrected),\n"
               "                        dbv: the same in dB re 1 V, density: V/sqrt(Hz)\n"
               "                        (equivalent noise bandwidth corrected)\n"
               "  --peaks N             the N largest peaks per channel, refined between\n"
               "                        bins: the CSV lists them instead of the bins (JSON\n"
               "                        holds both; 5 by default)\n"
               "  --format csv|json     CSV (default) or one JSON object\n"
               "  -o, --output FILE     into FILE instead of standard output\n"
               "  --force               replace FILE when it exists\n"
               "\n") +
           Times + "\n" + Status;
  }
  // Reached for "" and for every name not matched above, so a caller can pass whatever subcommand
  // word it read without checking it first.
  return std::string(
             "Usage: trelvan-recording COMMAND PATH [OPTION]...\n"
             "\n"
             "Answers questions about a recording without a window. PATH is a run index\n"
             "(*.recording.json), a folder (its newest run, else its .bin files) or one\n"
             ".bin file; nothing it reads is changed (except by verify --repair).\n"
             "\n"
             "Commands:\n"
             "  info      files, cycles stored and lost, span, times, losses and pauses\n"
             "  stats     minimum, maximum, mean, RMS and deviation per channel\n"
             "  find      the first (or every) cycle above or below a voltage\n"
             "  export    a stretch as bin, txt, csv or hdf5\n"
             "  verify    every file against its sidecar, summary and run index\n"
             "  spectrum  averaged spectra of a stretch, their largest peaks\n"
             "\n"
             "  -h, --help            show this text and exit (COMMAND --help: its own)\n"
             "  -v, --version         show the version and exit\n"
             "\n") +
         Times + "\n" + Status;
}

// The version is passed in rather than known here; the result is a single line ending in a
// newline.
std::string ToolVersionText(const std::string& version) { return "trelvan-recording " + version + "\n"; }

// For the subcommand "find" and a why of "no --channel", this gives "trelvan-recording: no
// --channel" and then "Try 'trelvan-recording find --help' for the options.". With an empty
// subcommand, the word and its trailing space are dropped, giving 'trelvan-recording --help'.
std::string ToolRefusalText(const std::string& why, const std::string& subcommand) {
  return "trelvan-recording: " + why + "\nTry 'trelvan-recording " + (subcommand.empty() ? "" : subcommand + " ") +
         "--help' for the options.\n";
}

}  // namespace trelvan
