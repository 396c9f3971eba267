#pragma once
// run_colmap.sh: the COLMAP project's steps as a POSIX shell script, written
// beside run_colmap.bat for Linux (and macOS) users: the same COLMAP command
// lines with the same options, the same fallbacks to the option names of older
// COLMAP versions, the same id fix-up by this program between two steps and the
// same summary. Paths go into the script single-quoted, so blanks, quotes,
// dollars and backslashes reach COLMAP as they are on disk; a path with a
// control character (a line break among them) is refused with a report line.
// The script is UTF-8 with LF line ends and is made executable.
//
// Runs on the export thread; keeps no state; nothing here reads time.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/exports/colmap_export.h"

namespace pivotta {

namespace fs = std::filesystem;

inline constexpr std::string_view COLMAP_SHELL_FILE = "run_colmap.sh";

// What the script holds besides its fixed lines.
struct ShellValues {
  std::string images;                  // the image folder's path, as on disk
  std::optional<ColmapCamera> camera;  // known poses; none: the plain tail
  std::string program;                 // this program's path, run for the fix-up with known poses
};

// The text as one POSIX shell word that stands for exactly that text:
// single-quoted, each single quote written as '\''.
std::string sh_quoted(const std::string& text);

// The lines of run_colmap.sh (without line ends).
std::vector<std::string> colmap_shell_lines(const ShellValues& values);

// Why the script cannot be written for these paths: the report line, or none.
std::optional<std::string> shell_refusal(const std::vector<std::string>& paths);

// Writes `folder`/run_colmap.sh for these values, LF line ends, executable
// for whoever may read it; or, when a path cannot be held, nothing and the
// report line is returned. OsError when it cannot be written.
std::optional<std::string> write_colmap_shell(const fs::path& folder, const ShellValues& values);

}  // namespace pivotta
