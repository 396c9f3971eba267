#pragma once
// What the exports' tests share: the committed data folder, a PhotoRecord made
// from cells, and session folders written from literal texts.

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/source_paths.h"
#include "app/core/json_file.h"
#include "app/exports/session_reader.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::exports_test {

namespace fs = std::filesystem;

inline fs::path data_dir() { return fs::path(::pivotta::testing::test_data_dir()) / "app" / "exports"; }
inline fs::path sessions_dir() { return fs::path(::pivotta::testing::test_data_dir()) / "sessions"; }
// The scripts and the browser check beside these tests.
inline fs::path tools_dir() { return fs::path(::pivotta::testing::test_data_dir()).parent_path() / "app" / "exports" / "tools"; }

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

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "app/exports/export_job.h"
#include "tests/support/app/colmap_scene.h"
#include "tests/support/app/recording_bridge.h"

namespace pivotta::exports_test {

// What one export reported.
struct Ran {
  std::string error;
  std::vector<std::string> report;
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> progress;
  std::size_t done_calls = 0;
};

// Runs an export of the session in `folder` on the test's thread; `hook` sees
// each progress call (and may cancel the job).
inline Ran run_export(const fs::path& folder, const ExportOptions& options,
                      const std::function<void(ExportJob&, std::int64_t, std::int64_t, const std::string&)>& hook = {},
                      std::size_t mask_workers = 0) {
  auto bridge = std::make_shared<testing::RecordingBridge>();
  const auto job = ExportJob::create(bridge, Session::load(folder), options);
  if (mask_workers > 0) job->set_mask_workers(mask_workers);
  if (hook) {
    bridge->on_record([&, raw = job.get()](const testing::BridgeCall& call) {
      if (call.signal == "export_progress") hook(*raw, call.args[0], call.args[1], call.args[2]);
    });
  }
  job->run();
  Ran ran;
  for (const testing::BridgeCall& c : bridge->calls("export_progress")) {
    ran.progress.emplace_back(c.args[0].get<std::int64_t>(), c.args[1].get<std::int64_t>(), c.args[2].get<std::string>());
  }
  const auto done = bridge->calls("export_done");
  ran.done_calls = done.size();
  if (!done.empty()) {
    ran.error = done.back().args[0];
    for (const Json& line : done.back().args[1]) ran.report.push_back(line);
  }
  return ran;
}

// Options that choose only the given steps.
inline ExportOptions only(std::initializer_list<std::string_view> steps) {
  ExportOptions o;
  o.rc = o.ms = o.colmap = o.viewer = o.masks = false;
  for (const std::string_view s : steps) {
    if (s == "masks") o.masks = true;
    if (s == "rc") o.rc = true;
    if (s == "ms") o.ms = true;
    if (s == "colmap") o.colmap = true;
    if (s == "viewer") o.viewer = true;
  }
  return o;
}

// The COLMAP step alone, with the plate scene's lens and camera placement.
inline ExportOptions plate_options(const testing::PlateScene& scene) {
  ExportOptions o = only({"colmap"});
  o.focal = scene.focal;
  o.sensor = scene.sensor;
  o.geo = scene.geo;
  return o;
}

// Writes the plate scene's session into `session` and exports it for COLMAP.
inline Ran export_plate(const fs::path& session, const testing::PlateScene& scene) {
  testing::write_plate_session(session, scene);
  return run_export(session, plate_options(scene));
}

}  // namespace pivotta::exports_test
