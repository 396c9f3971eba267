#pragma once
// Runs an exported run_colmap.sh under the system's sh, as a Linux user runs
// it: the written script as it stands, except that its PROGRAM line (the
// program the script starts for the id fix-up, which in a test is the test
// program itself) names `program` instead. The copy is written beside the
// script, so the script's own folder is its working folder; sh is started from
// `start_in` (empty: the test's folder), which shows that the script finds its
// folder itself. PATH can be replaced, to hide COLMAP or put a stand-in first.
//
// One thread; waits up to `seconds` real seconds.

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/app/run_tool.h"

namespace pivotta::testing {

struct ShRun {
  ToolRun run;
  std::string script;  // the text that sh ran
};

ShRun run_colmap_sh(const std::filesystem::path& folder, const std::string& program,
                    const std::filesystem::path& start_in = {}, const std::optional<std::string>& path = std::nullopt,
                    double seconds = 600.0);

}  // namespace pivotta::testing
