// The settings file and the unit store survive a writer killed at any moment:
// each always holds the old or the new content whole, never a torn file, and
// once saved it is never missing.
#include <random>

#include <gtest/gtest.h>

#include "app/core/prefs.h"
#include "app/core/unit_store.h"
#include "tests/support/app/forked_child.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::ForkedChild;
using testing::TempDir;

// Two versions of each file, differing all through.
Prefs prefs_version(int version, const fs::path& file) {
  Prefs prefs;
  prefs.bind(UserFile(file, FileState::ok));
  Json keys = Json::array();
  for (int i = 0; i < 60; ++i) {
    keys.push_back({{"t", i * 0.5 + version}, {"v", {{"pan", i * 1.25}, {"tilt", -i * 0.125}}}, {"interp", "ease"}});
  }
  prefs.set("motion_keys", keys);
  prefs.set("stops", 10 + version);
  prefs.set("session", version == 0 ? "old version" : "new version \xC3\xA9");
  return prefs;
}

UnitStore units_version(int version, const fs::path& file) {
  UnitStore store;
  store.bind(UserFile(file, FileState::ok));
  for (int i = 0; i < 40; ++i) {
    Json& e = store.entry("UNIT" + std::to_string(i));
    e["alias"] = "unit " + std::to_string(i) + (version == 0 ? " old" : " new");
    e["profile"]["pan"] = {{"rate", 17.0 + i * 0.01 + version}, {"latency", 0.9}};
  }
  return store;
}

// A memory-backed folder when the system has one: a kill tests the write and the
// rename, which behave the same there, and the 200 trials do not wait on the disk.
fs::path fast_folder() {
  std::error_code ec;
  return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

TEST(KilledSave, EachFileIsAlwaysTheOldOrTheNewContentWhole) {
  if (!testing::has_forked_child()) GTEST_SKIP() << "needs fork";
  TempDir tmp(fast_folder());
  const Paths paths = tmp.paths();
  fs::create_directories(paths.settings_dir);
  const Prefs prefs[2] = {prefs_version(0, paths.prefs_file), prefs_version(1, paths.prefs_file)};
  const UnitStore units[2] = {units_version(0, paths.units_file), units_version(1, paths.units_file)};
  const std::string prefs_text[2] = {json_file_text(prefs[0].json()), json_file_text(prefs[1].json())};
  const std::string units_text[2] = {json_file_text(units[0].to_json()), json_file_text(units[1].to_json())};

  std::mt19937 random(20241024);
  std::uniform_int_distribution<int> saves(1, 3);
  std::uniform_int_distribution<int> spin(0, 400000);
  int killed_mid_run = 0;
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    ForkedChild child([&](const ForkedChild::Tick& tick) {
      for (int i = 0;; ++i) {
        Prefs p = prefs[i % 2];
        UnitStore u = units[(i / 2) % 2];
        if (p.save(0.0) || u.save(0.0)) throw std::runtime_error("save failed");
        tick();
      }
    });
    ASSERT_TRUE(child.wait_ticks(saves(random)));
    // A random moment inside the next saves: busy work, not a sleep.
    volatile int sink = 0;
    for (int i = spin(random); i > 0; --i) sink = sink + 1;
    killed_mid_run += child.kill_now();

    const LoadedJson p = load_json_file(paths.prefs_file);
    const LoadedJson u = load_json_file(paths.units_file);
    ASSERT_EQ(p.state, FileState::ok);
    ASSERT_EQ(u.state, FileState::ok);
    const std::string p_bytes = tmp.read(paths.prefs_file);
    const std::string u_bytes = tmp.read(paths.units_file);
    ASSERT_TRUE(p_bytes == prefs_text[0] || p_bytes == prefs_text[1]) << p_bytes.size() << " bytes";
    ASSERT_TRUE(u_bytes == units_text[0] || u_bytes == units_text[1]) << u_bytes.size() << " bytes";
    EXPECT_EQ(load_prefs(paths.prefs_file).json(), prefs[p_bytes == prefs_text[1]].json());
  }
  EXPECT_EQ(killed_mid_run, 200);
}

}  // namespace
}  // namespace pivotta
