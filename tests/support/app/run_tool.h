#pragma once
// Runs an installed program (xmllint, exiftool, python3, node) for a test that
// checks the files we write with the real tool, and gives back its exit code and
// what it wrote. The program is started directly with its arguments (no shell).
// One thread; waits up to `seconds` real seconds, a guard against a hung tool.

#include <string>
#include <vector>

namespace pivotta::testing {

struct ToolRun {
  int exit_code = -1;  // -1 when it did not start or did not end in time
  std::string out;
  std::string err;
};

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, double seconds = 120.0);

}  // namespace pivotta::testing
