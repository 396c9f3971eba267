#pragma once
// Runs an installed program (xmllint, exiftool, python3, node) for a test that
// checks the files we write with the real tool, and gives back its exit code and
// what it wrote. The program is started directly with its arguments (no shell).
// One thread; waits up to `seconds` real seconds, a guard against a hung tool.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pivotta::testing {

struct ToolRun {
  int exit_code = -1;  // -1 when it did not start or did not end in time
  std::string out;
  std::string err;
};

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, double seconds = 120.0);

// Where and with what environment a program runs: the working folder (empty:
// the test's), variables taken out of the test's environment and ones set.
struct ToolPlace {
  std::filesystem::path workdir{};
  std::vector<std::string> unset{};
  std::vector<std::pair<std::string, std::string>> set{};
};
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, double seconds,
                 const ToolPlace& place);

}  // namespace pivotta::testing
