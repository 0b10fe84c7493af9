// verify: one line per problem on standard output, then what --repair
// wrote; exit 0 when clean, 1 when problems were found.
#include <cinttypes>
#include <cstdio>

#include "tool/tool_commands.h"
#include "tool/verify_recording.h"

namespace trelvan {

int RunVerify(const ToolCommand& c, std::FILE* out) {
  const VerifyReport report = VerifyRecording(c.path, c.repair);
  for (const std::string& problem : report.problems) std::fprintf(out, "%s\n", problem.c_str());
  for (const std::string& repaired : report.repaired) std::fprintf(out, "repaired: %s\n", repaired.c_str());
  if (report.problems.empty()) {
    std::fprintf(out, "%" PRIu64 " files, %" PRIu64 " bytes: intact\n", report.files, report.bytes);
    return ToolAnswered;
  }
  return ToolAnswerNo;
}

}  // namespace trelvan
