#pragma once
// The real stitching tools as the panorama tests use them: whether one is
// installed (a test without it skips, naming the Debian package), and what
// checkpto makes of a written project; and a written project's image lines.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// The image lines of a written .pto.
inline std::vector<std::string> image_lines(const std::string& pto) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < pto.size()) {
    const std::size_t end = pto.find("\r\n", start);
    const std::string line = pto.substr(start, end - start);
    if (line.starts_with("i ")) out.push_back(line);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return out;
}

// The value of item `key` (" y", " j", " n"...) on an image line.
inline std::string item(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(" " + key);
  if (at == std::string::npos) return "(none)";
  const std::size_t from = at + 1 + key.size();
  if (key == "n") return line.substr(from);
  return line.substr(from, line.find(' ', from) - from);
}

// The file an image line names: its n"<name>", a bare name taken in the
// project's folder, as Hugin takes it.
inline std::filesystem::path named_file(const std::filesystem::path& folder, const std::string& line) {
  std::string name = item(line, "n");
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  const std::filesystem::path path(name);
  return path.is_absolute() ? path : folder / path;
}

}  // namespace pivotta::testing
