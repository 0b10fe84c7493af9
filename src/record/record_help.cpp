/*
 * Builds the recorder's fixed texts: the help page, the version line and the refusal message. Each
 * ends in a line break, so it can be written as it stands with fputs.
 */
#include "record/record_help.h"

namespace trelvan {

// autoSaveFolder is shown as given; main passes the folder it would create when --folder is
// absent.
std::string RecordHelpText(const std::string& autoSaveFolder) {
  // The adjacent literals join at compile time into one string. The only part added at run time is
  // the default folder, spliced in with + onto a line indented to the column of the option
  // descriptions.
  return "Usage: trelvan-record [OPTION]...\n"
         "\n"
         "Records from the first acquisition module without a window: connects, sets\n"
         "the ADC configuration, samples continuously and auto-saves every full store\n"
         "of 6,000,000 cycles as a .bin file with its sidecar, beside the run's index\n"
         "and its last file, as the Trelvan window does. It ends at --duration, at the\n"
         "cycle limit, at SIGINT, SIGTERM or SIGHUP, when the module is removed, or\n"
         "when the disk has failed for a minute; then it writes what it holds and\n"
         "exits.\n"
         "\n"
         "ADC settings (as the window's settings boxes take them; unset ones keep the\n"
         "module's, or those of --like):\n"
         "  --period N[us|ms]     the period and its unit (1 to 65535)\n"
         "  --cycles N            stop after N cycles (maxCycles; 0: no limit)\n"
         "  --trig-mode MODE      \"IO \", Period, IO&Period, Vol&Period\n"
         "  --io-type EDGE        Falling, Raising, Both\n"
         "  --trig-vol MV         the trigger voltage in mV (0 to 65535)\n"
         "  --trig-direction D    > or <\n"
         "  --main-chan CH        AN1 to AN8\n"
         "  --range R             -5~+5V or -10~+10V (or 5, 10)\n"
         "  --os N                oversampling: NO OS, 2, 4, 8, 16, 32, 64\n"
         "  --factor ANn=F        the factor of channel n (1.00 unless set)\n"
         "  --like FILE           the settings and factors of a sidecar or run index\n"
         "\n"
         "The run:\n"
         "  --folder DIR          the auto-save folder (an existing one); by default\n"
         "                        " + autoSaveFolder + "\n"
         "  --duration T          stop after T: seconds, or with s, min or h (1.5h)\n"
         "  --log FILE            the log lines go to FILE (appended), not stderr\n"
         "  -q, --quiet           no status line; only red lines on stderr\n"
         "  --json                a one-line JSON summary on stdout at the end\n"
         "  -h, --help            show this text and exit\n"
         "  -v, --version         show the version and exit\n"
         "\n"
         "A second SIGINT says what is still being written; the program exits once\n"
         "every file is complete.\n"
         "\n"
         "Exit status: 0 the run finished and nothing was lost; 3 it finished but\n"
         "cycles were lost (the summary and the run index count them) or left in the\n"
         "module's FIFO at Stop; 2 an error ended it or the command line was refused.\n";
}

// main passes TRELVAN_VERSION for --version.
std::string RecordVersionText(const std::string& version) { return "trelvan-record " + version + "\n"; }

// The first line carries the reason. main prints it on stderr and returns ErrorExitStatus, as
// Refuse does for a refused command line, an unreadable --like file, settings the start-up check
// throws on, or an unusable folder.
std::string RecordRefusalText(const std::string& why) {
  return "trelvan-record: " + why + "\nTry 'trelvan-record --help' for the options.\n";
}

}  // namespace trelvan
