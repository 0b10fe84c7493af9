#pragma once
// The subcommands of trelvan-recording, each over a recording opened once.
// They write their answer to `out` and return the exit status: 0 answered,
// 1 the answer is "no" (no crossing, problems found), 2 an error (said on
// standard error by the caller, from the exception thrown).

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "recording/recording.h"
#include "tool/tool_command.h"

namespace trelvan {

inline constexpr int ToolAnswered = 0;
inline constexpr int ToolAnswerNo = 1;
inline constexpr int ToolError = 2;

// Opens what the command names, leaving its folder as it is (a summary
// built on the way goes to the user's cache folder). Throws RecordingError
// for anything that cannot be read truly.
std::shared_ptr<const Recording> OpenForTool(const std::string& path);

int RunInfo(const ToolCommand& command, const Recording& recording, std::FILE* out);
int RunStats(const ToolCommand& command, const Recording& recording, std::FILE* out);
int RunFind(const ToolCommand& command, const Recording& recording, std::FILE* out, std::FILE* err);
// `progress`: a bar on `err` (a terminal); `cancel` set (by a signal) ends
// the export without a file.
int RunExport(const ToolCommand& command, const Recording& recording, std::FILE* err, bool progress,
              const std::atomic<bool>* cancel = nullptr);
int RunVerify(const ToolCommand& command, std::FILE* out);
// Notes (a short stretch, segments skipped) go to `err`; `cancel` set (by a
// signal) ends it without an answer.
int RunSpectrum(const ToolCommand& command, const Recording& recording, std::FILE* out, std::FILE* err,
                const std::atomic<bool>* cancel = nullptr);

}  // namespace trelvan
