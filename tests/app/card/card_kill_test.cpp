// The card import against a damaged shot log and a kill: a "photo" cell that
// is no plain file name ("../x", "a/b", "a\b", "..", ".", "", ".jpg") is
// refused with its file and line and copies nothing anywhere, the other rows
// import as before; a stem logged twice (a run killed after firing shot the
// frame again) takes the later shot; and an import killed with SIGKILL at a
// random moment, run again, leaves the same files as one that ran through.
#include "app/card/card_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>

#include "app/card/card_engine.h"
#include "app/core/paths.h"
#include "app/core/write_seam.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/forked_child.h"
#include "tests/support/app/kill_trials.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using namespace pivotta::testing;

constexpr double E0 = 1700000000.0;
constexpr double OFFSET = 37.0;
constexpr int SHOTS = 6;

std::string stem_of(int i) { return "pot_r01_s00" + std::to_string(i); }

// A turntable session of SHOTS card shots, 3 s apart, each with its
// placeholder in the log and the record and its sidecar; `rows` replaces the
// shot log's rows when given.
void write_session(const fs::path& session, const std::vector<std::string>& rows = {}) {
  fs::create_directories(session);
  std::string log = "photo,fired_at,epoch\r\n";
  std::string capture = "photo,ring,stop\r\n";
  for (int i = 1; i <= SHOTS; ++i) {
    const double t = E0 + 3.0 * i;
    if (rows.empty()) log += stem_of(i) + "," + card_fired_at(t) + "," + card_epoch(t) + "\r\n";
    capture += stem_of(i) + ".card,1," + std::to_string(i) + "\r\n";
    std::ofstream(session / (stem_of(i) + ".xmp")) << "<x:xmpmeta/>\n<?xpacket end=\"w\"?>\n";
  }
  for (const std::string& row : rows) log += row + "\r\n";
  std::ofstream(session / "card_shots.csv", std::ios::binary) << log;
  std::ofstream(session / "capture_log.csv", std::ios::binary) << capture;
  std::ofstream(session / "session.json", std::ios::binary) << "{\n  \"first\": \"" + stem_of(1) + ".card\"\n}";
}

// The card: one JPEG per shot, with a raw file before it when `raw`, its file
// time the shot's on the camera's clock.
fs::path write_card(const fs::path& root, bool raw = false) {
  const fs::path dcim = root / "DCIM";
  fs::create_directories(dcim);
  for (int i = 1; i <= SHOTS; ++i) {
    for (const char* ext : {".NEF", ".JPG"}) {
      if (!raw && std::string(ext) == ".NEF") continue;
      const fs::path photo = dcim / ("IMG_000" + std::to_string(i) + ext);
      std::ofstream(photo, std::ios::binary) << "photo " << i << ext;
      fs::last_write_time(photo, file_time(E0 + 3.0 * i + OFFSET));
    }
  }
  return dcim;
}

CardImportOptions fixed_time() {
  return {.clock = std::make_shared<VirtualClock>(1000.0, E0 + 3600.0)};
}

TEST(CardImportDamagedLog, ANameThatIsNoPlainFileNameIsRefusedWithItsFileAndLine) {
  for (const std::string bad : {"../escaped", "sub/escaped", "a\\escaped", "..", ".", "", ".jpg"}) {
    TempDir tmp;
    const fs::path session = tmp / "inner" / "pot_1";
    const double t = E0 + 3.0 * (SHOTS + 1);
    std::vector<std::string> rows;
    for (int i = 1; i <= SHOTS; ++i) {
      rows.push_back(stem_of(i) + "," + card_fired_at(E0 + 3.0 * i) + "," + card_epoch(E0 + 3.0 * i));
    }
    rows.insert(rows.begin() + 2, bad + "," + card_fired_at(t) + "," + card_epoch(t));
    write_session(session, rows);
    const fs::path card = write_card(tmp / "card");
    const std::map<std::string, std::string> outside_before = file_contents(tmp / "card");
    const Json summary = card_import(session, card, fixed_time());
    ASSERT_TRUE(summary.contains("refused")) << bad;
    ASSERT_EQ(summary.at("refused").size(), 1u) << bad;
    const std::string line = summary.at("refused")[0].at("line");
    EXPECT_NE(line.find("card_shots.csv line 4:"), std::string::npos) << line;
    EXPECT_NE(line.find("not a plain file name"), std::string::npos) << line;
    EXPECT_EQ(summary.at("copied"), SHOTS) << bad;
    // nothing landed beside or above the session, and no placeholder other
    // than the shots' own was touched
    EXPECT_EQ(file_contents(tmp / "card"), outside_before) << bad;
    for (const auto& e : fs::directory_iterator(tmp / "inner")) EXPECT_EQ(e.path().filename(), "pot_1") << bad;
    EXPECT_FALSE(fs::exists(tmp / "escaped.JPG")) << bad;
    const std::string capture = file_contents(session).at("capture_log.csv");
    EXPECT_EQ(capture.find(".card"), std::string::npos) << bad << ": " << capture;
    EXPECT_NE(capture.find(stem_of(1) + ".JPG"), std::string::npos) << capture;
  }
}

TEST(CardImportDamagedLog, AStemLoggedTwiceTakesTheLaterShot) {
  TempDir tmp;
  const fs::path session = tmp / "pot_1";
  std::vector<std::string> rows;
  for (int i = 1; i <= SHOTS; ++i) {
    rows.push_back(stem_of(i) + "," + card_fired_at(E0 + 3.0 * i) + "," + card_epoch(E0 + 3.0 * i));
  }
  // shot 3 was fired, the run killed, and fired again after shot 2's place
  // in the sequence moved on: the earlier firing is card photo 3, the later 4
  rows[2] = stem_of(3) + "," + card_fired_at(E0 + 9.0) + "," + card_epoch(E0 + 9.0);
  rows.insert(rows.begin() + 3, stem_of(3) + "," + card_fired_at(E0 + 12.0) + "," + card_epoch(E0 + 12.0));
  rows.erase(rows.begin() + 4);  // no shot 4: its firing was the repeat
  write_session(session, rows);
  const fs::path card = write_card(tmp / "card");
  card_import(session, card, fixed_time());
  EXPECT_EQ(file_contents(session).at(stem_of(3) + ".JPG"), "photo 4.JPG");
}

// Killed right after each of its writes (a copy, a log, the record) and at
// random moments, an import run again leaves what one that ran through leaves,
// for a card of JPEGs and for one of raw files and JPEGs. Before, a kill
// between a shot's raw and its JPEG left the shot "in place" with its raw
// alone: the JPEG never came.
TEST(CardImportKilled, ARunAfterAKillLeavesWhatAnImportThatRanThroughLeaves) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  for (const bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw and JPEG" : "JPEG only");
    TempDir tmp;
    const fs::path card = write_card(tmp / "card", raw);
    write_session(tmp / "whole" / "pot_1");
    int writes = 0;
    set_write_observer([&writes](const fs::path&) { ++writes; });
    card_import(tmp / "whole" / "pot_1", card, fixed_time());
    set_write_observer({});
    const std::map<std::string, std::string> expected = file_contents(tmp / "whole" / "pot_1");
    ASSERT_EQ(expected.count("pot_r01_s001.NEF"), raw ? 1u : 0u);

    // Boundary 1 is the start (a trial killed there is left out), then one
    // after each write; the random trials follow.
    std::vector<KillTrial> trials = kill_trials(tmp.path(), 1 + writes, 24, 20261227, 40000);
    trials.erase(trials.begin());
    for (KillTrial& trial : trials) {
      trial.folder /= "pot_1";
      write_session(trial.folder);
    }
    run_in_children(trials, [&card](const KillTrial& trial) {
      SelfKill kill(trial.at, trial.spin);
      kill.pass();
      KillAtWrites at_writes(kill);
      card_import(trial.folder, card, fixed_time());
    });
    for (const KillTrial& trial : trials) {
      EXPECT_TRUE(torn_files(trial.folder, true).empty()) << trial.name();
      card_import(trial.folder, card, fixed_time());
      EXPECT_EQ(file_contents(trial.folder), expected) << trial.name();
    }
  }
}

}  // namespace
}  // namespace pivotta
