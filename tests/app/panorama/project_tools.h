#pragma once
// The real stitching tools as the panorama tests use them: whether one is
// installed (a test without it skips, naming the Debian package), and what
// checkpto makes of a written project.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/app/run_tool.h"

namespace pivotta::testing {

// Whether a program is on the PATH.
inline bool installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / program;
    std::error_code ec;
    if (!candidate.empty() && std::filesystem::is_regular_file(candidate, ec)) return true;
    start = end + 1;
  }
  return false;
}

#define REQUIRE_TOOL(program, package)                                                         \
  if (!::pivotta::testing::installed(program)) GTEST_SKIP() << program << " is not installed (Debian package " << package \
                                        << "; scripts/bootstrap installs it)"

// checkpto reads a project: its count of stacks, or -1 when it could not
// parse the file. Its exit code is the number of unconnected image groups
// (a project without control points has one per image), 255 for a file it
// cannot read.
inline int checkpto_stacks(const std::string& project) {
  const ToolRun run = run_tool("checkpto", {project});
  const std::string out = run.out + run.err;
  EXPECT_NE(run.exit_code, 255) << out;
  EXPECT_EQ(out.find("Could not parse"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  const std::size_t at = out.find(" stacks");
  if (at == std::string::npos || out.find("Project contains") == std::string::npos) return -1;
  const std::size_t line = out.rfind('\n', at);
  return std::stoi(out.substr(line + 1, at - line - 1));
}

}  // namespace pivotta::testing
