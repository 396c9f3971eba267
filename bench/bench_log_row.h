#pragma once
// What the log benchmarks share: a scratch folder of their own on the disk
// that holds /tmp, and one row of a turntable capture's log (fourteen fields,
// about 120 bytes).

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/core/csv.h"
#include "platform/process_id.h"

namespace pivotta::bench {

// A folder made for one benchmark process and removed with everything in it.
struct ScratchFolder {
  explicit ScratchFolder(std::string_view name) {
    path = std::filesystem::temp_directory_path() /
           ("pivotta-" + std::string(name) + "-bench-" + std::to_string(platform::process_id()));
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  std::filesystem::path path;
};

inline const std::vector<CsvField>& capture_row() {
  static const std::vector<CsvField> row = {"pot_r01_s003_b2.jpg", 1, 3, 2, "30.000", "30.012", "0.012",
                                            "5.000", "", "precise", 2.35, "2024-11-12T14:30:05", "photo", "move"};
  return row;
}

}  // namespace pivotta::bench
