#pragma once
// Runs what an exported run_colmap.bat would run, on this machine: its COLMAP
// command lines (feature extraction, matching, the mappers, the point
// triangulation and the model conversions) taken from the written file with
// %IMAGES%, %XG%, %MG% and %USE_GPU% put in, and its call of this program
// replaced by the built program, in the batch file's order with its fallbacks
// (the option names of older COLMAP versions), its passing over of a failed
// mapper in the known-pose tail and its test of the fix-up's marker.
//
// One thread; each program is waited for (up to `seconds` real seconds each).

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/app/run_tool.h"

namespace pivotta::testing {

struct BatStep {
  std::string what;               // "extract", "match", "mapper", "fixup", "triangulate", "convert"
  std::vector<std::string> args;  // the program's arguments
  ToolRun run;
};

struct BatRun {
  std::vector<BatStep> steps;
  bool failed = false;       // the batch file would have reached its ":fail"
  std::string stopped_at;    // the step it failed at
  const BatStep* find(const std::string& what, std::size_t nth = 0) const;
};

// `folder`: the export folder holding run_colmap.bat. `colmap`: COLMAP's
// program; `self`: the program the batch file starts for the id fix-up.
// `until`: the last kind of step to run ("" for all).
BatRun run_colmap_bat(const std::filesystem::path& folder, const std::string& colmap, const std::string& self,
                      const std::string& until = "", double seconds = 600.0);

// A batch command line with the variables put in, split like the command
// interpreter does (double quotes group and are removed), backslashes of
// relative paths made forward.
std::vector<std::string> bat_words(const std::string& line, const std::vector<std::pair<std::string, std::string>>& vars);

}  // namespace pivotta::testing
