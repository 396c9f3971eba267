/*
 * Copies the script line by line with the PROGRAM value swapped, runs the copy from start_in and
 * removes it afterwards, leaving the exported script unchanged. An empty script counts as a
 * missing one and throws.
 */
#include "tests/support/app/run_colmap_sh.h"

#include <stdexcept>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/colmap_shell.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

ShRun run_colmap_sh(const fs::path& folder, const std::string& program, const fs::path& start_in,
                    const std::optional<std::string>& path, double seconds) {
  TempDir none;
  const std::string text = none.read(folder / "run_colmap.sh");
  if (text.empty()) throw std::runtime_error("no run_colmap.sh in " + path_to_utf8(folder));
  std::string script;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a line break is still taken, and gets one in the copy.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // Only a line that begins with PROGRAM= is swapped, and the name is quoted for sh.
    script += line.rfind("PROGRAM=", 0) == 0 ? "PROGRAM=" + sh_quoted(program) : line;
    script += '\n';
    at = end + 1;
  }
  const fs::path copy = folder / "run_colmap_under_test.sh";
  write_file_atomic(copy, script);
  ToolPlace place{.workdir = start_in};
  if (path) place.set.emplace_back("PATH", *path);
  ShRun out{run_tool("/bin/sh", {path_to_utf8(copy)}, seconds, place), script};
  fs::remove(copy);
  return out;
}

}  // namespace pivotta::testing
