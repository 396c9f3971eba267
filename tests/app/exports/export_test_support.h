#pragma once
// What the exports' tests share: the committed data folder, a PhotoRecord made
// from cells, and session folders written from literal texts.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "app/core/json_file.h"
#include "app/exports/session_reader.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::exports_test {

namespace fs = std::filesystem;

inline fs::path data_dir() { return fs::path(PIVOTTA_TEST_DATA_DIR) / "app" / "exports"; }
inline fs::path sessions_dir() { return fs::path(PIVOTTA_TEST_DATA_DIR) / "sessions"; }

inline Json read_json(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str());
}

inline PhotoRecord record(std::initializer_list<std::pair<std::string, std::string>> cells) {
  PhotoRecord r;
  for (const auto& c : cells) r.cells.push_back(c);
  return r;
}

// A session folder with these two files (either may be left out with an empty
// optional) inside `tmp`.
inline fs::path session_folder(const testing::TempDir& tmp, const std::string& name,
                               const std::optional<std::string>& record_text,
                               const std::optional<std::string>& log_text) {
  const fs::path folder = tmp / name;
  fs::create_directories(folder);
  if (record_text) tmp.write(name + "/session.json", *record_text);
  if (log_text) tmp.write(name + "/capture_log.csv", *log_text);
  return folder;
}

}  // namespace pivotta::exports_test
