#pragma once
// What a folder holds, read whole, and file times given as Unix seconds: for
// tests that compare what a run or an import left behind, and that date the
// photos they make. One thread; no clock is read.

#include <filesystem>
#include <map>
#include <string>

namespace pivotta::testing {

struct ContentsOptions {
  // Each occurrence of the root's own path in a file's bytes reads "<root>", so
  // the trees of two folders that hold the same compare equal.
  bool mask_root = false;
};

// Every regular file under `root` by its path relative to `root` (UTF-8, "/" between folders), with its bytes.
std::map<std::string, std::string> file_contents(const std::filesystem::path& root, ContentsOptions options = {});

// The file time of the instant `unix_s` seconds after 1970-01-01 UTC (for last_write_time).
std::filesystem::file_time_type file_time(double unix_s);

}  // namespace pivotta::testing
