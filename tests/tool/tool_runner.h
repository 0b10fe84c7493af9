/*
 * Builds a shell command line with every argument single-quoted, runs it through popen, reads
 * standard output from the pipe and standard error from a file in a scratch folder, then records
 * the exit code. The status stays -1 when popen fails or the program ends other than by exiting.
 */
#pragma once
// Runs trelvan-recording as a user's script does: its exit status, and what
// it wrote on standard output and standard error.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_test_support.h"

namespace trelvan::testing {

struct Ran {
  int status = -1;
  std::string out, err;
};

inline std::string Quoted(const std::string& text) {
  std::string q = "'";
  // Each single quote becomes '\'', which closes the quoting, adds an escaped quote and reopens
  // it, so it's turns into 'it'\''s'.
  for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline Ran RunTool(const std::vector<std::string>& args) {
  TempFolder scratch;
  std::string command = Quoted(TRELVAN_RECORDING_PROGRAM);
  for (const std::string& a : args) command += " " + Quoted(a);
  // popen captures only standard output, so standard error goes to a file; input comes from
  // /dev/null so the tool cannot wait on a terminal.
  command += " 2>" + Quoted(scratch.file("err")) + " </dev/null";
  Ran ran;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return ran;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) ran.out.append(buffer, got);
  const int status = ::pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The file is read only after pclose, so it is complete, and while scratch still exists.
  std::ifstream err(scratch.file("err"));
  ran.err.assign(std::istreambuf_iterator<char>(err), {});
  return ran;
}

}  // namespace trelvan::testing
