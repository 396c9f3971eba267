// The card import against a damaged shot log and a kill: a "photo" cell that
// is no plain file name ("../x", "a/b", "a\b", "..", ".", "", ".jpg") is
// refused with its file and line and copies nothing anywhere, the other rows
// import as before; a stem logged twice (a run killed after firing shot the
// frame again) takes the later shot; an import killed with SIGKILL at a
// random moment, run again, leaves the same files as one that ran through;
// and another session's card, cut short by a full disk or a kill after it
// filled a shot, is not taken for the session's card when it is read again:
// the copies it made hold its very bytes, and prove nothing.
#include "app/card/card_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/card/card_engine.h"
#include "app/card/card_files.h"
#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/write_seam.h"
#include "app/runs/turntable_checks.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/forked_child.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/json_keys.h"
#include "tests/support/app/kill_trials.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/io_faults.h"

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

// A raw file's bytes: `seed` tells one camera's photo from another's of one
// size (uncompressed raws all have one).
std::string raw_bytes(int seed) {
  std::string out(3000, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7919) % 251);
  }
  return out;
}

// A card of whole photos, a raw file and a JPEG for each of `shots`, their
// file times the shots' on the camera's clock: the session's own camera, or
// (`theirs`) another session's fired at the same spacing, whose raws have the
// size of ours and other bytes and whose JPEGs have another size.
fs::path photo_card(const fs::path& root, const std::vector<int>& shots, bool theirs) {
  const fs::path dcim = root / "DCIM";
  fs::create_directories(dcim);
  for (const int i : shots) {
    const std::string n = std::to_string(i);
    const cv::Mat grey(theirs ? 40 : 8, theirs ? 40 : 8, CV_8UC1,
                       cv::Scalar((theirs ? 20.0 : 0.0) + 30.0 * i));
    std::ofstream(dcim / ("IMG_000" + n + ".NEF"), std::ios::binary) << raw_bytes(theirs ? 50 + i : i);
    std::ofstream(dcim / ("IMG_000" + n + ".JPG"), std::ios::binary) << jpeg_of(grey, 90);
    for (const char* ext : {".NEF", ".JPG"}) {
      fs::last_write_time(dcim / ("IMG_000" + n + ext), file_time(E0 + 3.0 * i + OFFSET));
    }
  }
  return dcim;
}

// The photos directly in `session`, by name, with their bytes.
std::map<std::string, std::string> photos_in(const fs::path& session) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : file_contents(session)) {
    if (name.ends_with(".NEF") || name.ends_with(".JPG")) out[name] = bytes;
  }
  return out;
}

bool advises_deleting(const std::vector<ReportLine>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const ReportLine& l) { return l.text.find("delete") != std::string::npos; });
}

// A session whose card held no photos for shots 2 and 5, then another
// session's card of the same spacing: it pairs with every shot, is not
// proved (its raws have our size, other bytes) and fills shots 2 and 5. Cut
// short after shot 2 (a full disk at shot 5's raw's ".part", a kill right
// after its first copy), it is read again: the copies it made are its very
// bytes, yet they prove nothing. The retry advises deleting nothing, names
// the earlier copies as doubtful and this one's as perhaps another session's,
// and the session's own photos stay as they were. Before, the retry found
// shot 2 in place with the card's bytes, took the card for the session's and
// advised deleting the session's own photos of every other shot; the full
// disk's error did not say that what was copied before it was in doubt.
TEST(CardImportKilled, ACardNotProvedReadAgainAfterItWasCutShortTakesNoProofFromItsCopies) {
  if (!has_forked_child()) GTEST_SKIP() << "no fork on this platform";
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  TempDir tmp;
  const fs::path ours = photo_card(tmp / "ours", {1, 3, 4, 6}, false);
  const fs::path theirs = photo_card(tmp / "theirs", {1, 2, 3, 4, 5, 6}, true);
  ASSERT_EQ(fs::file_size(ours / "IMG_0001.NEF"), fs::file_size(theirs / "IMG_0001.NEF"));
  ASSERT_NE(fs::file_size(ours / "IMG_0001.JPG"), fs::file_size(theirs / "IMG_0001.JPG"));
  const auto filled = [&ours](const fs::path& session) {
    write_session(session);
    EXPECT_EQ(card_import(session, ours, fixed_time()).at("missing"), Json::array({stem_of(2), stem_of(5)}));
    return photos_in(session);
  };
  const auto name = [](int shot, const char* ext) { return stem_of(shot) + ext; };
  // The other card's file that each photo it fills comes from.
  std::map<std::string, std::string> card_file;
  for (const int shot : {2, 5}) {
    for (const char* ext : {".NEF", ".JPG"}) {
      card_file[name(shot, ext)] = "IMG_000" + std::to_string(shot) + ext;
    }
  }

  // The write after which the other card's first photo is in the session.
  int first_photo = 0;
  {
    const fs::path dry = tmp / "dry" / "pot_1";
    filled(dry);
    int writes = 0;
    set_write_observer([&](const fs::path& written) {
      ++writes;
      const std::string ext = written.extension().string();
      if (first_photo == 0 && written.parent_path() == dry && (ext == ".NEF" || ext == ".JPG")) {
        first_photo = writes;
      }
    });
    card_import(dry, theirs, fixed_time());
    set_write_observer({});
    ASSERT_GT(first_photo, 0);
  }

  struct Row {
    const char* name;
    std::function<void(const fs::path& session)> cut;  // the other card's import, cut short
    std::vector<std::string> doubtful;                 // what it copied
    std::vector<std::string> copies;                   // what the retry copies
  };
  const std::vector<Row> rows = {
      {"a full disk at a .part",
       [&](const fs::path& session) {
         testsupport::IoFaults faults;
         faults.fail_writes(name(5, ".NEF.part"), ENOSPC);
         try {
           card_import(session, theirs, fixed_time());
           ADD_FAILURE() << "the import went on";
         } catch (const OsError& e) {
           const Json waiting = Json::array(
               {Json{{"shot", stem_of(5)}, {"lacks", Json::array({name(5, ".NEF"), name(5, ".JPG")})}}});
           EXPECT_EQ(
               std::string(e.what()),
               "[Errno 28] No space left on device: '" + path_to_utf8(session / name(5, ".NEF")) +
                   "'. This card and the photos in place do not agree, and the 2 file(s) copied from it "
                   "before the failure may be another session's photos: " +
                   name(2, ".NEF") + ", " + name(2, ".JPG") + ". " + card_waiting_text(waiting));
         }
       },
       {name(2, ".NEF"), name(2, ".JPG")},
       {name(5, ".NEF"), name(5, ".JPG")}},
      {"a kill between the other card's copies",
       [&](const fs::path& session) {
         run_in_children({KillTrial{.at = first_photo, .folder = session}},
                         [&theirs](const KillTrial& trial) {
                           SelfKill kill(trial.at, trial.spin);
                           KillAtWrites at_writes(kill);
                           card_import(trial.folder, theirs, fixed_time());
                         });
         ASSERT_TRUE(fs::exists(session / name(2, ".NEF")));
         ASSERT_FALSE(fs::exists(session / name(2, ".JPG"))) << "the import was not killed";
       },
       {name(2, ".NEF")},
       {name(2, ".JPG"), name(5, ".NEF"), name(5, ".JPG")}},
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE(row.name);
    const fs::path session = tmp / ("row" + std::to_string(r)) / "pot_1";
    const std::map<std::string, std::string> own = filled(session);
    ASSERT_EQ(own.size(), 8u);
    row.cut(session);

    const Json summary = card_import(session, theirs, fixed_time());
    const CardReport report = card_report(summary, "pot_1");
    EXPECT_FALSE(advises_deleting(report.lines));
    EXPECT_FALSE(advises_deleting(report.log));
    EXPECT_FALSE(summary.contains("not_card")) << summary.dump();
    // The session's own photos, and none that this card copied, are held
    // against it.
    Json held = members(summary.value("unproved", Json::array()), "name");
    std::sort(held.begin(), held.end());
    Json own_names = Json::array();
    for (const auto& [file, bytes] : own) own_names.push_back(file);
    EXPECT_EQ(held, own_names);
    Json doubtful_lines = Json::array();
    for (const std::string& file : row.doubtful) {
      doubtful_lines.push_back(
          file + " was copied by an earlier import from " + card_file.at(file) +
          " on a card not shown to be the one pot_1 was shot on: it was kept as it is, and "
          "stays on record until the card pot_1 was shot on is imported.");
    }
    EXPECT_EQ(members(summary.value("doubtful", Json::array()), "line"), doubtful_lines);
    EXPECT_EQ(members(summary.value("unproved_copies", Json::array()), "name"), Json(row.copies));
    for (const auto& [file, bytes] : own) EXPECT_EQ(read_file_bytes(session / file), bytes) << file;
    // Every copy of the other card stays on record, with the card's file it
    // came from.
    Json recorded = Json::array();
    for (const int shot : {2, 5}) {
      for (const char* ext : {".NEF", ".JPG"}) {
        recorded.push_back(Json{
            {"shot", stem_of(shot)}, {"file", name(shot, ext)}, {"card", card_file.at(name(shot, ext))}});
      }
    }
    const LoadedJson record = load_json_file(session / "card_import_doubtful.json");
    EXPECT_EQ(record.state, FileState::ok);
    EXPECT_EQ(record.value.value("doubtful", Json()), recorded);
  }
}

}  // namespace
}  // namespace pivotta
