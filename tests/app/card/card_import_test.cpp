// The card import on fixture sessions: a turntable session with a raw and JPEG
// shot, a backlit shot, a shot missing from the card and a stray test photo; a
// panorama session with a stub project writer. The summary and its key order,
// the copies and their times, the logs rewritten only where placeholders stood
// (bytes and line ends kept), the record in "session.json" against python's
// json.dumps, a second import, a copy that fails half-way and the import after
// it, both aborts, and a finished session left untouched.

#include "tests/support/source_paths.h"
#include "app/card/card_import.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/card/card_engine.h"
#include "app/runs/turntable_checks.h"
#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/paths.h"
#include "app/core/time_text.h"
#include "app/core/write_seam.h"
#include "tests/app/card/exif_bytes.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/disk_order.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/time_zone.h"
#include "tests/support/app/json_keys.h"
#include "tests/support/app/log_cuts.h"
#include "tests/support/io_faults.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using namespace pivotta::testing;

constexpr double E0 = 1700000000.0;  // the first shot, 2023-11-14 23:13:20 in Central European time
constexpr double OFFSET = 37.25;     // the camera's clock ahead of the PC's

std::string shot_log(const std::vector<std::pair<std::string, double>>& shots) {
  std::string out = "photo,fired_at,epoch\r\n";
  for (const auto& [stem, t] : shots) out += stem + "," + card_fired_at(t) + "," + card_epoch(t) + "\r\n";
  return out;
}

std::string replaced(std::string text, const std::map<std::string, std::string>& renames) {
  for (const auto& [from, to] : renames) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// Every file below `root` with its bytes.
class CardImportTest : public ::testing::Test {
 protected:
  CardImportTest() {
    session_ = dir_ / "pot_20240501_140307";
    card_ = dir_ / "card" / "DCIM";
    fs::create_directories(session_);
    fs::create_directories(card_);
  }

  // A card photo whose file time is `t` (no EXIF), or whose EXIF time is `t`.
  // A JPEG is a whole picture of its own (its grey from its name); a raw file
  // only holds its name.
  fs::path card_photo(const std::string& name, double t, bool exif = false) {
    std::string bytes = "photo " + name;
    if (name.ends_with(".JPG")) {
      bytes = jpeg_of(cv::Mat(8, 8, CV_8UC1, cv::Scalar(static_cast<double>(name.size() * 7 % 200))), 90);
    }
    if (exif) {
      const double whole = std::floor(t);
      const std::string date = local_time_text(whole, "%Y:%m:%d %H:%M:%S");
      const std::string sub = std::to_string(static_cast<int>(std::lround((t - whole) * 100)));
      bytes = std::string("\xFF\xD8", 2) +
              exif_app1(exif_tiff({}, {{ascii(DATE_TIME_ORIGINAL, date), ascii(SUB_SEC_ORIGINAL, sub)}})) +
              bytes.substr(2);
    }
    const fs::path p = dir_.write(path_to_utf8(fs::path("card") / "DCIM" / name), bytes);
    fs::last_write_time(p, file_time(exif ? t + 500.0 : t));
    return p;
  }

  // The turntable session: s001 shot as raw and JPEG, s002 (EXIF time), s003
  // missing from the card, s004 of the backlit pass, and a test photo between
  // two shots.
  void turntable() {
    dir_.write("pot_20240501_140307/card_shots.csv",
               shot_log({{"pot_r01_s001", E0}, {"pot_r01_s002", E0 + 3}, {"pot_r01_s003", E0 + 6},
                         {"pot_r01_s004_backlit", E0 + 9}}));
    capture_log_ =
        "photo,ring,stop,shot,time,how\r\n"
        "pot_r01_s001.card,1,1,1,2023-11-14T23:13:20,card\r\n"
        "pot_r01_s002.card,1,2,1,2023-11-14T23:13:23,\"sub/pot_r01_s002.card, again\"\r\n"
        "pot_r01_s003.card,1,3,1,2023-11-14T23:13:26,card\r\n"
        "backlit/pot_r01_s004_backlit.card,1,1,1,2023-11-14T23:13:29,card\r\n";
    session_json_ = "{\n  \"name\": \"pot\",\n  \"last\": \"pot_r01_s003.card\",\n  \"first\": \"pot_r01_s001.card\"\n}";
    dir_.write("pot_20240501_140307/capture_log.csv", capture_log_);
    dir_.write("pot_20240501_140307/session.json", session_json_);
    dir_.write("pot_20240501_140307/notes.txt", "pot_r01_s001.card");
    dir_.write("pot_20240501_140307/ring1/extra.csv", "pot_r01_s001.card\r\n");
    for (const char* s : {"pot_r01_s001", "pot_r01_s002", "pot_r01_s003"}) {
      dir_.write(std::string("pot_20240501_140307/") + s + ".xmp", "<x/>");
    }
    dir_.write("pot_20240501_140307/backlit/pot_r01_s004_backlit.xmp", "<x/>");
    card_photo("IMG_0001.CR2", E0 + OFFSET);
    card_photo("IMG_0001.JPG", E0 + OFFSET);
    card_photo("IMG_0002.JPG", E0 + 3 + OFFSET + 0.02, true);
    card_photo("IMG_0099.JPG", E0 + 4.5 + OFFSET);  // a test photo: no shot near it
    card_photo("IMG_0004.JPG", E0 + 9 + OFFSET);
  }

  // The turntable session and card made anew and imported once, the copy of
  // the first shot's JPEG stopped by `block` (handed its ".part"): the import
  // fails with the raw alone in place and no log rewritten.
  void cut_after_the_first_raw(const std::function<void(const fs::path& part)>& block) {
    fs::remove_all(session_);
    fs::remove_all(dir_ / "card");
    fs::create_directories(session_);
    fs::create_directories(card_);
    turntable();
    const fs::path part = session_ / "pot_r01_s001.JPG.part";
    block(part);
    EXPECT_THROW(import(), OsError);
    fs::remove_all(part);
    EXPECT_TRUE(fs::exists(session_ / "pot_r01_s001.CR2")) << "the copy before it stays";
    EXPECT_FALSE(fs::exists(session_ / "pot_r01_s001.JPG"));
    EXPECT_EQ(dir_.read(session_ / "capture_log.csv"), capture_log_);
    EXPECT_EQ(dir_.read(session_ / "session.json"), session_json_);
  }

  Json import(CardImportOptions options = {}) {
    if (!options.clock) options.clock = clock_;
    return card_import(session_, card_, options);
  }

  ScopedTimeZone zone_{CET_ZONE};
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>(1000.0, E0);
  TempDir dir_;
  fs::path session_;
  fs::path card_;
  std::string capture_log_;
  std::string session_json_;
};

TEST_F(CardImportTest, PlacesThePairedPhotosUnderTheRunsNamesAndRewritesThePlaceholders) {
  turntable();
  const auto card_before = file_contents(dir_ / "card");
  std::vector<Json> logged;
  const Json summary = import({.log = [&](const Json& s) { logged.push_back(s); }});

  const std::vector<std::string> keys = json_keys(summary);
  EXPECT_EQ(keys, (std::vector<std::string>{"copied", "matched", "missing", "offset", "tol", "logs", "projects",
                                            "time_from", "already"}));
  EXPECT_EQ(summary.at("copied"), 4);
  EXPECT_EQ(summary.at("matched"), 3);
  EXPECT_EQ(summary.at("missing"), Json::array({"pot_r01_s003"}));
  EXPECT_NEAR(summary.at("offset").get<double>(), OFFSET, 0.03);
  EXPECT_EQ(summary.at("tol"), 1.35);
  EXPECT_EQ(summary.at("logs"), Json::array({"capture_log.csv", "session.json"}));
  EXPECT_EQ(summary.at("projects"), Json::array());
  EXPECT_EQ(summary.at("time_from"), "exif and file time");
  EXPECT_EQ(summary.at("already"), 0);
  EXPECT_EQ(logged, std::vector<Json>{summary});

  // The copies, named after the shots with the card's extensions, raw first,
  // the backlit shot beside its sidecar, each with the card file's time.
  const std::pair<const char*, const char*> copies[] = {
      {"IMG_0001.CR2", "pot_r01_s001.CR2"},
      {"IMG_0001.JPG", "pot_r01_s001.JPG"},
      {"IMG_0002.JPG", "pot_r01_s002.JPG"},
      {"IMG_0004.JPG", "backlit/pot_r01_s004_backlit.JPG"},
  };
  for (const auto& [from, to] : copies) {
    EXPECT_EQ(dir_.read(card_ / from), dir_.read(session_ / to)) << to;
    EXPECT_EQ(fs::last_write_time(card_ / from), fs::last_write_time(session_ / to)) << to;
  }
  EXPECT_FALSE(fs::exists(session_ / "pot_r01_s003.JPG"));
  EXPECT_EQ(file_contents(dir_ / "card"), card_before) << "the card is only read";

  // The logs: every placeholder of a placed shot replaced, all else as it was.
  const std::map<std::string, std::string> renames = {{"pot_r01_s001.card", "pot_r01_s001.CR2"},
                                                      {"pot_r01_s002.card", "pot_r01_s002.JPG"},
                                                      {"pot_r01_s004_backlit.card", "pot_r01_s004_backlit.JPG"}};
  EXPECT_EQ(dir_.read(session_ / "capture_log.csv"), replaced(capture_log_, renames));
  EXPECT_EQ(dir_.read(session_ / "notes.txt"), "pot_r01_s001.card");
  EXPECT_EQ(dir_.read(session_ / "ring1" / "extra.csv"), "pot_r01_s001.card\r\n");
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.xmp"), "<x/>");
  for (const auto& [name, bytes] : file_contents(session_)) EXPECT_FALSE(name.ends_with(".part") || name.ends_with(".tmp")) << name;

  // The record, after the placeholders were replaced in the same file.
  const Json record = Json::parse(dir_.read(session_ / "session.json"));
  EXPECT_EQ(record.at("first"), "pot_r01_s001.CR2");
  EXPECT_EQ(record.at("last"), "pot_r01_s003.card");
  EXPECT_EQ(record.at("card_import"), (Json{{"when", "2023-11-14T23:13:20"},
                                         {"from", path_to_utf8(card_)},
                                         {"matched", 3},
                                         {"missing", Json::array({"pot_r01_s003"})},
                                         {"camera_clock_offset_s", 37.2}}));
}

TEST_F(CardImportTest, ASecondImportPlacesOnlyWhatIsStillMissingAndRecordsItsOwnFigures) {
  turntable();
  import();
  const std::string log_after_first = dir_.read(session_ / "capture_log.csv");
  // Another camera with a clock of its own kept every photo, the missing one too.
  const fs::path other = dir_ / "other";
  const auto other_jpeg = [](int k) { return jpeg_of(cv::Mat(8, 8, CV_8UC1, cv::Scalar(20.0 * k + 5.0)), 90); };
  for (int k = 0; k < 4; ++k) {
    const fs::path photo = dir_.write("other/DSC_000" + std::to_string(k + 1) + ".JPG", other_jpeg(k));
    fs::last_write_time(photo, file_time(E0 + 3 * k + 12.34));
  }
  const Json second = card_import(session_, other, {.clock = clock_});
  EXPECT_EQ(second.at("copied"), 1);
  EXPECT_EQ(second.at("matched"), 4);
  EXPECT_EQ(second.at("missing"), Json::array());
  EXPECT_EQ(second.at("already"), 3);
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s003.JPG"), other_jpeg(2));
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s002.JPG"), dir_.read(card_ / "IMG_0002.JPG")) << "not overwritten";
  EXPECT_EQ(second.at("logs"), Json::array({"capture_log.csv", "session.json"}));
  EXPECT_EQ(dir_.read(session_ / "capture_log.csv"),
            replaced(log_after_first, {{"pot_r01_s003.card", "pot_r01_s003.JPG"}}));
  const Json record = Json::parse(dir_.read(session_ / "session.json"))["card_import"];
  EXPECT_EQ(record.at("matched"), 4);
  EXPECT_EQ(record.at("camera_clock_offset_s"), 12.3);
  EXPECT_EQ(record.at("from"), path_to_utf8(other));

  // Every shot in place: the short summary, nothing touched. The other
  // camera's card was not shown to be the session's (no photo in place holds
  // its bytes), so the photo it placed is on record, and the summary names it
  // while the card folder (gone) holds no photo to settle it by.
  fs::remove_all(dir_ / "card");
  const auto before = file_contents(session_);
  const auto times = fs::last_write_time(session_ / "session.json");
  EXPECT_EQ(import(),
            (Json{{"copied", 0},
                  {"missing", Json::array()},
                  {"already", 4},
                  {"offset", nullptr},
                  {"doubtful", Json::array({Json{
                                   {"name", "pot_r01_s003.JPG"},
                                   {"line", "pot_r01_s003.JPG was copied by an earlier import from DSC_0003.JPG on a "
                                            "card not shown to be the one pot_20240501_140307 was shot on: it was "
                                            "kept as it is, and stays on record until the card pot_20240501_140307 "
                                            "was shot on is imported."}}})}}));
  EXPECT_EQ(file_contents(session_), before);
  EXPECT_EQ(fs::last_write_time(session_ / "session.json"), times);
}

// Before it copies, an import removes only what an interrupted write of its
// own or of a run leaves where they write: "<stem><ext>.part" of a logged
// shot's photo in that shot's folder (the session's, backlit/, or the folder
// of a sidecar further down), and the ".tmp" of the session's ".csv" and
// ".json" files, of its projects and of a shot's sidecars. A user's notes.tmp,
// a stitcher's stitched.tif.part and backlit/keep.tmp stay. Before, every
// ".tmp" and ".part" in the session and in backlit/ went, and a shot's ".part"
// further down stayed.
TEST_F(CardImportTest, TheTidyRemovesOnlyWhatItsOwnWritesLeft) {
  turntable();
  dir_.write("pot_20240501_140307/card_shots.csv",
             shot_log({{"pot_r01_s001", E0}, {"pot_r01_s002", E0 + 3}, {"pot_r01_s003", E0 + 6},
                       {"pot_r01_s004_backlit", E0 + 9}, {"pot_r02_s001", E0 + 30}}));
  dir_.write("pot_20240501_140307/ring2/pot_r02_s001.xmp", "<x/>");
  const std::vector<std::string> own = {
      "pot_r01_s001.CR2.part", "pot_r01_s003.JPG.part", "pot_r01_s003.nef.part",
      "backlit/pot_r01_s004_backlit.JPG.part", "ring2/pot_r02_s001.NEF.part", "capture_log.csv.tmp",
      "session.json.tmp", "notes.csv.tmp", "pot_20240501_140307.papywizard.xml.tmp", "pot_20240501_140307.pto.tmp",
      "pot_r01_s002.xmp.tmp", "backlit/pot_r01_s004_backlit.xmp.tmp", "ring2/pot_r02_s001.zrpt.xmp.tmp"};
  const std::vector<std::string> foreign = {
      "notes.tmp", "stitched.tif.part", "backlit/keep.tmp", "ring2/notes.tmp", "ring2/extra.csv.tmp",
      "backlit/pot_r01_s001.JPG.part", "pot_r09_s001.JPG.part", "pot_r01_s001.txt.part", "pot_r01_s001.xmp.part",
      "backlit/session.json.tmp", "stitched.pto.tmp"};
  for (const std::string& name : own) dir_.write("pot_20240501_140307/" + name, "left by a cut write");
  for (const std::string& name : foreign) dir_.write("pot_20240501_140307/" + name, "the user's");
  import({.pano_project_paths = [](const fs::path& folder) {
    const std::string name = path_to_utf8(folder.filename());
    return std::vector<fs::path>{folder / (name + ".papywizard.xml"), folder / (name + ".pto"),
                                 folder / (name + "_tif.pto")};
  }});
  for (const std::string& name : own) EXPECT_FALSE(fs::exists(session_ / name)) << name;
  for (const std::string& name : foreign) EXPECT_EQ(dir_.read(session_ / name), "the user's") << name;
}

TEST_F(CardImportTest, AnExistingTargetIsKeptUncountedAndStillNamesThePrimary) {
  turntable();
  // The card's raw file has an extension in mixed case, and a file of that
  // name is in the session already (no photo in place by the rules' cases).
  fs::rename(card_ / "IMG_0001.CR2", card_ / "IMG_0001.Cr2");
  dir_.write("pot_20240501_140307/pot_r01_s001.Cr2", "mine");
  const Json summary = import();
  EXPECT_EQ(summary.at("copied"), 3);
  EXPECT_EQ(summary.at("already"), 0);
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.Cr2"), "mine");
  EXPECT_TRUE(fs::exists(session_ / "pot_r01_s001.JPG"));
  EXPECT_NE(dir_.read(session_ / "capture_log.csv").find("\r\npot_r01_s001.Cr2,1,1,1"), std::string::npos);
}

// An import cut short between the raw and the JPEG of one shot (a copy that
// cannot be written, a full disk) rewrites nothing; the next import copies
// the JPEG it left out beside the raw, says so, and the logs name the raw;
// the one after finds every photo in place. Before, the shot counted as done
// with its raw alone: the JPEG never reached the session, and the next step
// after "every photo is in place" is formatting the card.
TEST_F(CardImportTest, AnImportCutBetweenAShotsFilesCopiesTheRestNextTime) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  struct Case {
    const char* name;
    std::function<void(const fs::path& part, testsupport::IoFaults& faults)> block;
  };
  const std::vector<Case> cases = {
      {"its .part a folder", [](const fs::path& part, auto&) { fs::create_directories(part / "blocked"); }},
      {"a full disk", [](const fs::path& part, testsupport::IoFaults& faults) {
         faults.fail_writes(path_to_utf8(part.filename()), ENOSPC);
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The disk has room again for the imports after the cut one.
      testsupport::IoFaults faults;
      cut_after_the_first_raw([&](const fs::path& part) { c.block(part, faults); });
    }
    const Json summary = import();
    EXPECT_EQ(summary.at("copied"), 3);
    EXPECT_EQ(summary.at("completed"), Json::array({"pot_r01_s001.JPG"}));
    EXPECT_EQ(summary.at("already"), 1);
    EXPECT_EQ(summary.at("matched"), 3);
    EXPECT_EQ(summary.at("missing"), Json::array({"pot_r01_s003"}));
    EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.JPG"), dir_.read(card_ / "IMG_0001.JPG"));
    EXPECT_EQ(fs::last_write_time(session_ / "pot_r01_s001.JPG"), fs::last_write_time(card_ / "IMG_0001.JPG"));
    EXPECT_EQ(dir_.read(session_ / "capture_log.csv"),
              replaced(capture_log_, {{"pot_r01_s001.card", "pot_r01_s001.CR2"},
                                      {"pot_r01_s002.card", "pot_r01_s002.JPG"},
                                      {"pot_r01_s004_backlit.card", "pot_r01_s004_backlit.JPG"}}));
    const std::vector<ReportLine> report = card_report(summary, "pot").lines;
    ASSERT_GE(report.size(), 2u);
    EXPECT_EQ(report[0].text, "3 file(s) copied into pot for 3 photo(s); the card keeps its own copies.");
    EXPECT_EQ(report[1], (ReportLine{"Copied beside photos already in place, which an import cut short had left "
                                     "without them: pot_r01_s001.JPG.",
                                     false}));

    // the shot is whole now: the next import has nothing more for it
    const Json again = import();
    EXPECT_EQ(again.at("copied"), 0);
    EXPECT_FALSE(again.contains("completed"));
  }
}

// A shot in place gets the files it lacks only from a card group of the same
// exposure: one of the group's files holds the bytes of a whole file in place
// of its kind; their times prove nothing (the same raw touched since is that
// photo). A card of other files (another camera's raw and JPEG of the same
// moment, a raw of the same size but other bytes, a raw card after the JPEG
// card) adds nothing to it; what is in place stays.
TEST_F(CardImportTest, AShotInPlaceTakesNoFileFromAnotherExposure) {
  const double t = E0 + OFFSET;
  struct Case {
    const char* name;
    std::function<void()> card;  // the card of the second import, after the first placed the raw alone
    bool completes;
  };
  const std::vector<Case> cases = {
      {"the same card", [] {}, true},
      {"the raw another size",
       [&] {
         dir_.write("card/DCIM/IMG_0001.CR2", "photo IMG_0001.CR2, another");
         fs::last_write_time(card_ / "IMG_0001.CR2", file_time(t));
       },
       false},
      {"the raw a second later", [&] { fs::last_write_time(card_ / "IMG_0001.CR2", file_time(t + 1.0)); }, true},
      {"the raw of that size with other bytes",
       [&] {
         dir_.write("card/DCIM/IMG_0001.CR2", "photo IMG_0001.CR3");
         fs::last_write_time(card_ / "IMG_0001.CR2", file_time(t));
       },
       false},
      {"another camera's raw and JPEG",
       [&] {
         fs::remove(card_ / "IMG_0001.CR2");
         fs::remove(card_ / "IMG_0001.JPG");
         card_photo("DSC_00001.CR2", t);
         card_photo("DSC_00001.JPG", t);
       },
       false},
      {"a card of the JPEGs alone (a camera's second slot)",
       [&] {
         fs::remove(card_ / "IMG_0001.CR2");
         card_photo("IMG_0001_b.JPG", t);
         fs::remove(card_ / "IMG_0001.JPG");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cut_after_the_first_raw([](const fs::path& part) { fs::create_directories(part / "blocked"); });
    const std::string raw = dir_.read(session_ / "pot_r01_s001.CR2");
    c.card();
    const Json summary = import();
    EXPECT_EQ(summary.at("matched"), 3);
    EXPECT_EQ(summary.at("copied"), c.completes ? 3 : 2);
    EXPECT_EQ(summary.contains("completed"), c.completes);
    EXPECT_EQ(fs::exists(session_ / "pot_r01_s001.JPG"), c.completes);
    EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.CR2"), raw) << "what is in place stays";
  }
}

// An import cut between the last shot's raw and its JPEG (the backlit shot's,
// the last of the session) leaves that shot noted in the session until an
// import from a card of that exposure gives it the JPEG. Between them, another
// camera's card pairs every shot and adds nothing, an empty folder finds no
// photo, the right card fails on the copy and is cut once the JPEG is in place:
// none of them says every photo is in place, each names the shot and the file
// it lacks. Before, the other camera's import wrote the import's record, and
// the right card's import then returned "every photo is in place already"
// without reading the card: the JPEG never reached the session.
TEST_F(CardImportTest, AShotCutBetweenItsFilesIsNamedUntilTheRightCardCompletesIt) {
  turntable();
  dir_.write("pot_20240501_140307/card_shots.csv",
             shot_log({{"pot_r01_s001", E0}, {"pot_r01_s002", E0 + 3}, {"pot_r01_s004_backlit", E0 + 9}}));
  card_photo("IMG_0004.CR2", E0 + 9 + OFFSET);
  const fs::path jpeg = session_ / "backlit" / "pot_r01_s004_backlit.JPG";
  const fs::path part = session_ / "backlit" / "pot_r01_s004_backlit.JPG.part";
  const fs::path note = session_ / "card_import_unfinished.json";
  fs::create_directories(part / "blocked");
  EXPECT_THROW(import(), OsError);
  fs::remove_all(part);
  ASSERT_TRUE(fs::exists(session_ / "backlit" / "pot_r01_s004_backlit.CR2"));
  ASSERT_FALSE(fs::exists(jpeg));
  EXPECT_EQ(Json::parse(dir_.read(note)),
            (Json{{"unfinished", Json::array({Json{{"shot", "pot_r01_s004_backlit"},
                                                   {"files", Json::array({"pot_r01_s004_backlit.CR2",
                                                                          "pot_r01_s004_backlit.JPG"})}}})}}));
  const Json waiting = Json::array({Json{{"shot", "pot_r01_s004_backlit"},
                                         {"lacks", Json::array({"pot_r01_s004_backlit.JPG"})}}});
  const std::string waiting_line =
      "Still waiting for files an import cut short left out: pot_r01_s004_backlit lacks pot_r01_s004_backlit.JPG. "
      "Only the card those photos came from can complete them: import from it again before formatting it.";

  // another camera's card of the same moments: every shot pairs, nothing is added
  const fs::path right_card = card_;
  card_ = dir_ / "other" / "DCIM";
  for (const auto& [name, t] : std::vector<std::pair<std::string, double>>{
           {"DSC_0001.CR2", E0}, {"DSC_0001.JPG", E0}, {"DSC_0002.JPG", E0 + 3},
           {"DSC_0004.CR2", E0 + 9}, {"DSC_0004.JPG", E0 + 9}}) {
    const std::string bytes = name.ends_with(".JPG") ? jpeg_of(cv::Mat(8, 8, CV_8UC1, cv::Scalar(33.0)), 90)
                                                     : "another camera's " + name;
    const fs::path p = dir_.write("other/DCIM/" + name, bytes);
    fs::last_write_time(p, file_time(t + 11.0));
  }
  const Json other = import();
  EXPECT_EQ(other.at("copied"), 0);
  EXPECT_EQ(other.at("matched"), 3);
  EXPECT_EQ(other.at("waiting"), waiting);
  EXPECT_FALSE(fs::exists(jpeg));
  const std::vector<ReportLine> other_report = card_report(other, "pot").lines;
  EXPECT_NE(std::find(other_report.begin(), other_report.end(), ReportLine{waiting_line, true}), other_report.end());

  // an empty folder: no photo found, and the shot still waiting said
  card_ = dir_ / "empty";
  fs::create_directories(card_);
  try {
    import();
    ADD_FAILURE() << "no abort";
  } catch (const Abort& e) {
    EXPECT_EQ(std::string(e.what()), "No photos found in " + path_to_utf8(card_) + ". " + waiting_line);
  }

  // the right card, its copy failing
  card_ = right_card;
  fs::create_directories(part / "blocked");
  EXPECT_THROW(import(), OsError);
  fs::remove_all(part);
  EXPECT_TRUE(fs::exists(note));

  // the right card, cut once the JPEG is in place (before the note is cleared)
  set_write_observer([&](const fs::path& written) {
    if (written == jpeg) throw os_error(std::make_error_code(std::errc::io_error), written);
  });
  EXPECT_THROW(import(), OsError);
  set_write_observer({});
  EXPECT_TRUE(fs::exists(jpeg));

  // and carried to its end: the note goes, the record is this card's
  const Json done = import();
  EXPECT_FALSE(done.contains("waiting"));
  EXPECT_FALSE(fs::exists(note));
  EXPECT_EQ(Json::parse(dir_.read(session_ / "session.json")).at("card_import").at("from"), path_to_utf8(card_));
  for (const auto& [card, placed] : std::vector<std::pair<std::string, fs::path>>{
           {"IMG_0001.CR2", session_ / "pot_r01_s001.CR2"}, {"IMG_0001.JPG", session_ / "pot_r01_s001.JPG"},
           {"IMG_0002.JPG", session_ / "pot_r01_s002.JPG"},
           {"IMG_0004.CR2", session_ / "backlit" / "pot_r01_s004_backlit.CR2"}, {"IMG_0004.JPG", jpeg}}) {
    EXPECT_EQ(dir_.read(placed), dir_.read(card_ / card)) << card;
  }
  // now every photo is in place
  EXPECT_FALSE(import().contains("matched"));
}

// A file in place that is not whole is replaced only by a card file that is
// provably that photo: the file in place is its beginning, well past the
// photo's headers. Another camera's photo of the same moment, or a file in
// place that holds no more than the headers, proves nothing: what is in place
// is kept, nothing of that card is added to the shot, and the report says so
// naming the card's files. Before, the other camera's JPEG replaced the cut one
// ("was not a whole photo: replaced with the card's whole file") and its raw was
// added beside it without a word.
TEST_F(CardImportTest, AFileInPlaceThatIsNotWholeGivesWayOnlyToThatPhoto) {
  cv::Mat picture(320, 320, CV_8UC3);
  for (int y = 0; y < picture.rows; ++y) {
    for (int x = 0; x < picture.cols; ++x) {
      picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * y * 7 % 251), static_cast<uchar>((x + 3 * y) % 256),
                                              static_cast<uchar>((x * 13 ^ y * 5) % 256));
    }
  }
  const std::string whole = jpeg_of(picture, 95);
  ASSERT_GT(whole.size(), 60000u);
  const std::string other_jpeg = jpeg_of(255 - picture, 95);
  struct Case {
    const char* name;
    std::size_t kept_bytes;  // of the whole photo, in place
    bool other_camera;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"another camera's photo of that moment", 40000, true, false},
      {"the card holds that photo whole", 40000, false, true},
      {"the file in place holds the headers alone", 700, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(session_);
    fs::remove_all(dir_ / "card");
    fs::create_directories(card_);
    turntable();
    dir_.write("pot_20240501_140307/card_shots.csv", shot_log({{"pot_r01_s001", E0}, {"pot_r01_s002", E0 + 3}}));
    for (const char* name : {"IMG_0001.CR2", "IMG_0001.JPG", "IMG_0099.JPG", "IMG_0004.JPG"}) fs::remove(card_ / name);
    const std::string cut = whole.substr(0, c.kept_bytes);
    dir_.write("pot_20240501_140307/pot_r01_s001.JPG", cut);
    if (c.other_camera) {
      card_photo("DSC_0001.NEF", E0 + OFFSET);
      dir_.write("card/DCIM/DSC_0001.JPG", other_jpeg);
      fs::last_write_time(card_ / "DSC_0001.JPG", file_time(E0 + OFFSET));
    } else {
      dir_.write("card/DCIM/IMG_0001.JPG", whole);
      fs::last_write_time(card_ / "IMG_0001.JPG", file_time(E0 + OFFSET));
    }
    const Json summary = import();
    EXPECT_EQ(summary.contains("replaced"), c.replaced);
    EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.JPG"), c.replaced ? whole : cut);
    EXPECT_FALSE(fs::exists(session_ / "pot_r01_s001.NEF")) << "nothing of another photo is added";
    EXPECT_EQ(summary.at("copied"), c.replaced ? 2 : 1);
    const std::string card = c.other_camera ? "DSC_0001.NEF and DSC_0001.JPG" : "IMG_0001.JPG";
    if (c.replaced) {
      EXPECT_FALSE(summary.contains("kept"));
    } else {
      EXPECT_EQ(members(summary.at("kept"), "line"), Json::array({"pot_r01_s001.JPG was kept as it is: " + card +
                                                 " on the card cannot be shown to be that photo."}));
      const std::vector<ReportLine> report = card_report(summary, "pot").lines;
      EXPECT_NE(std::find(report.begin(), report.end(),
                          ReportLine{"pot_r01_s001.JPG was kept as it is: " + card +
                                         " on the card cannot be shown to be that photo.",
                                     true}),
                report.end());
    }
  }
}

// A JPEG in place in another letter case than the card's (".jpg" against the
// card's ".JPG") is the JPEG the shot has: only a raw the shot lacks is copied.
TEST_F(CardImportTest, AFileInPlaceInAnotherLetterCaseIsNotCopiedAgain) {
  turntable();
  dir_.write("pot_20240501_140307/card_shots.csv", shot_log({{"pot_r01_s001", E0}}));
  for (const char* other : {"IMG_0002.JPG", "IMG_0099.JPG", "IMG_0004.JPG"}) fs::remove(card_ / other);
  copy_file_via_part(card_ / "IMG_0001.JPG", session_ / "pot_r01_s001.jpg");
  const Json summary = import();
  EXPECT_EQ(summary.at("copied"), 1);
  EXPECT_EQ(summary.at("completed"), Json::array({"pot_r01_s001.CR2"}));
  EXPECT_FALSE(fs::exists(session_ / "pot_r01_s001.JPG")) << "no second JPEG";
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.CR2"), dir_.read(card_ / "IMG_0001.CR2"));
}

TEST_F(CardImportTest, AnImportCutBeforeItsLogRewriteIsMendedEvenWhenNothingIsLeftToCopy) {
  turntable();
  dir_.write("pot_20240501_140307/card_shots.csv", shot_log({{"pot_r01_s001", E0}, {"pot_r01_s002", E0 + 3}}));
  const std::string placed = jpeg_of(cv::Mat(8, 8, CV_8UC1, cv::Scalar(90.0)), 90);
  dir_.write("pot_20240501_140307/pot_r01_s001.JPG", placed);
  dir_.write("pot_20240501_140307/pot_r01_s001.CR2", "placed");
  dir_.write("pot_20240501_140307/pot_r01_s002.JPG", placed);
  fs::remove_all(dir_ / "card");
  EXPECT_EQ(import(), (Json{{"copied", 0}, {"missing", Json::array()}, {"already", 2}, {"offset", nullptr}}));
  EXPECT_EQ(dir_.read(session_ / "capture_log.csv"),
            replaced(capture_log_, {{"pot_r01_s001.card", "pot_r01_s001.CR2"},
                                    {"pot_r01_s002.card", "pot_r01_s002.JPG"}}));
  EXPECT_EQ(Json::parse(dir_.read(session_ / "session.json")).contains("card_import"), false);
}

TEST_F(CardImportTest, TheTwoAbortsComeBeforeAnythingIsWritten) {
  try {
    card_import(path_to_utf8(session_) + "/", card_);
    ADD_FAILURE() << "no abort";
  } catch (const Abort& abort) {
    EXPECT_EQ(std::string(abort.what()), "pot_20240501_140307 has no record of card photos (card_shots.csv).");
  }
  turntable();
  fs::remove_all(dir_ / "card");
  fs::create_directories(card_);
  dir_.write("card/DCIM/IMG_0001.THM", "not a photo");
  const auto before = file_contents(session_);
  for (const fs::path& card : {card_, dir_ / "no such card"}) {
    try {
      card_import(session_, card);
      ADD_FAILURE() << "no abort";
    } catch (const Abort& abort) {
      EXPECT_EQ(std::string(abort.what()), "No photos found in " + path_to_utf8(card) + ".");
    }
  }
  EXPECT_EQ(file_contents(session_), before);
}

// A card photo that cannot be read (an input/output error in its head) is
// left out with its shot's other files, and named with the system's reason
// in the summary, the report's box and its log; the other shots are imported,
// and the shots without a photo are not said to be missed by the camera.
// When no photo on the card can be read, the abort names them (six, the rest
// counted) instead of saying there are none. Before, the file was left out
// with no word, the report said "The camera did not take them", and an
// unreadable card was "No photos found".
TEST_F(CardImportTest, ACardPhotoThatCannotBeReadIsNamedWithItsReasonAndTheRestImported) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  const std::string advice = "Read the card in another reader and import from it again before formatting it.";
  const auto eio = [&](const char* name) {
    return "([Errno 5] Input/output error: '" + path_to_utf8(card_ / name) + "')";
  };
  struct Case {
    const char* name;
    std::vector<const char*> failing;
    std::vector<std::string> placed;  // the photos in the session after it
    Json missing;
    std::string line;  // of the one file that cannot be read
  };
  const std::vector<Case> cases = {
      {"a JPEG alone",
       {"IMG_0002.JPG"},
       {"backlit/pot_r01_s004_backlit.JPG", "pot_r01_s001.CR2", "pot_r01_s001.JPG"},
       Json::array({"pot_r01_s002", "pot_r01_s003"}),
       "IMG_0002.JPG on the card cannot be read " + eio("IMG_0002.JPG") +
           ": without its capture time it was left on the card."},
      {"a JPEG beside a raw without EXIF",
       {"IMG_0001.JPG"},
       {"backlit/pot_r01_s004_backlit.JPG", "pot_r01_s002.JPG"},
       Json::array({"pot_r01_s001", "pot_r01_s003"}),
       "IMG_0001.JPG on the card cannot be read " + eio("IMG_0001.JPG") +
           ": without its capture time it was left on the card, and IMG_0001.CR2 with it."},
  };
  const auto photos_in_session = [&] {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : file_contents(session_)) {
      if (name.ends_with(".JPG") || name.ends_with(".CR2")) out.push_back(name);
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(session_);
    fs::remove_all(dir_ / "card");
    fs::create_directories(session_);
    turntable();
    testsupport::IoFaults faults;
    for (const char* name : c.failing) faults.fail_reads(name, EIO);
    const Json summary = import();
    EXPECT_EQ(summary.at("copied"), c.placed.size());
    EXPECT_EQ(summary.at("missing"), c.missing);
    EXPECT_EQ(summary.at("unread_photos"), Json::array({Json{{"name", c.failing[0]}, {"line", c.line}}}));
    EXPECT_EQ(photos_in_session(), c.placed);

    const CardReport report = card_report(summary, "pot");
    const std::string missing = "No photo on the card could be read for 2 shot(s): " +
                                c.missing[0].get<std::string>() + ", pot_r01_s003. Their photos may be among the "
                                "files on the card that cannot be read (or on another card); their positions stay "
                                "in the log.";
    for (const std::vector<ReportLine>* lines : {&report.lines, &report.log}) {
      EXPECT_NE(std::find(lines->begin(), lines->end(), ReportLine{c.line + " " + advice, true}), lines->end());
      EXPECT_NE(std::find(lines->begin(), lines->end(), ReportLine{missing, true}), lines->end());
      for (const ReportLine& line : *lines) {
        EXPECT_EQ(line.text.find("The camera did not take them"), std::string::npos) << line.text;
      }
    }
  }

  // Every photo unreadable: nothing found to match, the files named with
  // their reason, six of seven, and nothing written.
  fs::remove_all(session_);
  fs::remove_all(dir_ / "card");
  fs::create_directories(session_);
  turntable();
  card_photo("IMG_0005.JPG", E0 + 20 + OFFSET);
  card_photo("IMG_0006.JPG", E0 + 23 + OFFSET);
  testsupport::IoFaults faults;
  for (const auto& entry : fs::directory_iterator(card_)) faults.fail_reads(path_to_utf8(entry.path().filename()), EIO);
  const auto before = file_contents(session_);
  try {
    import();
    ADD_FAILURE() << "no abort";
  } catch (const Abort& abort) {
    const std::string reason = " ([Errno 5] Input/output error)";
    EXPECT_EQ(std::string(abort.what()),
              "The photos in " + path_to_utf8(card_) + " cannot be read: IMG_0001.CR2" + reason + ", IMG_0001.JPG" +
                  reason + ", IMG_0002.JPG" + reason + ", IMG_0004.JPG" + reason + ", IMG_0005.JPG" + reason +
                  ", IMG_0006.JPG" + reason + " and 1 more. " + advice);
  }
  EXPECT_EQ(file_contents(session_), before);
}

// A shot log with no usable shot once said "every photo is in place already"
// while the records still named their placeholders: it is refused, saying the
// log is empty, before anything is written.
TEST_F(CardImportTest, AShotLogWithoutShotsSaysSoAndWritesNothing) {
  turntable();
  const auto before = file_contents(session_);
  for (const std::string& log : {std::string(), std::string("photo,fired_at,epoch\r\n"), std::string("photo,fired_at,epoch\r\n\r\n")}) {
    dir_.write("pot_20240501_140307/card_shots.csv", log);
    try {
      import();
      ADD_FAILURE() << "no abort for " << log;
    } catch (const Abort& abort) {
      EXPECT_EQ(std::string(abort.what()),
                "The shot log card_shots.csv of pot_20240501_140307 holds no shots: no card photo can be matched.");
    }
    std::map<std::string, std::string> now = file_contents(session_);
    now.erase("card_shots.csv");
    std::map<std::string, std::string> was = before;
    was.erase("card_shots.csv");
    EXPECT_EQ(now, was);
  }
  dir_.write("pot_20240501_140307/card_shots.csv", "photo,epoch\r\n\xFF,1.0\r\n");
  EXPECT_THROW(import(), ValueError);
}

// A shot row that does not read is no shot, and is named: another width than
// the header, a time that is no number, no stem. Before, such rows were passed
// over without a word. A log of nothing else imports nothing and says why.
TEST_F(CardImportTest, AShotRowThatDoesNotReadIsRefusedWithItsLine) {
  turntable();
  const auto before = file_contents(session_);
  dir_.write("pot_20240501_140307/card_shots.csv",
             "photo,fired_at,epoch\r\na,x,not a number\r\nb,x\r\nc,x,nan\r\n,x,1700000000.0\r\n");
  const Json summary = import();
  const std::string log = path_to_utf8(session_ / "card_shots.csv");
  EXPECT_EQ(members(summary.at("refused"), "line"),
            Json::array({log + " line 2: its epoch 'not a number' is not a time in seconds; the row is left out.",
                         log + " line 3: 2 field(s) where the header has 3; the row is left out.",
                         log + " line 4: its epoch 'nan' is not a time in seconds; the row is left out.",
                         log + " line 5: the photo name '' is not a plain file name; the row is left out."}));
  EXPECT_EQ(summary.at("copied"), 0);
  std::map<std::string, std::string> now = file_contents(session_);
  now.erase("card_shots.csv");
  std::map<std::string, std::string> was = before;
  was.erase("card_shots.csv");
  EXPECT_EQ(now, was);
}

// However a power cut left the shot log's last row, that shot is left out and
// named; the others import as before. Before, a row cut in its time was
// passed over without a word, and one whose line end alone was lost imported.
TEST_F(CardImportTest, ATornLastShotRowIsLeftOutHoweverItWasCut) {
  turntable();
  const std::string shots = dir_.read(session_ / "card_shots.csv");
  const std::string fifth = shot_log({{"pot_r01_s005", E0 + 12}}).substr(std::string("photo,fired_at,epoch\r\n").size());
  const auto before = file_contents(session_);
  for (const LogCut& cut : row_cuts(fifth, 1)) {
    SCOPED_TRACE(cut.name);
    for (const auto& [name, bytes] : before) dir_.write(path_to_utf8(fs::path("pot_20240501_140307") / name), bytes);
    for (const char* copy : {"pot_r01_s001.JPG", "pot_r01_s001.CR2", "pot_r01_s002.JPG", "backlit/pot_r01_s004_backlit.JPG"}) {
      fs::remove(session_ / copy);
    }
    dir_.write("pot_20240501_140307/card_shots.csv", shots + cut.text);
    const Json summary = import();
    EXPECT_EQ(members(summary.at("refused"), "line"), Json::array({path_to_utf8(session_ / "card_shots.csv") +
                                                  " line 6 is cut short: left out."}));
    EXPECT_EQ(summary.at("matched"), 3);
    EXPECT_EQ(summary.at("missing"), Json::array({"pot_r01_s003"}));
    EXPECT_TRUE(fs::exists(session_ / "backlit" / "pot_r01_s004_backlit.JPG"));
  }
}

// A copy that is not whole (a card read before the camera finished writing) is
// named by every import until a card holds that photo whole; that import
// replaces it and says so. Before, every later import counted it as in place
// ("copied 0") although the card held a whole copy.
TEST_F(CardImportTest, ACopyThatIsNotWholeIsReplacedOnceTheCardHoldsItWhole) {
  turntable();
  const std::string whole = dir_.read(card_ / "IMG_0001.JPG");
  const auto card_file = [&](const std::string& bytes) {
    dir_.write("card/DCIM/IMG_0001.JPG", bytes);
    fs::last_write_time(card_ / "IMG_0001.JPG", file_time(E0 + OFFSET));
  };
  card_file(whole.substr(0, whole.size() * 6 / 10));
  const std::string cut = "pot_r01_s001.JPG ends early (the file is cut short): it is not a whole photo.";
  EXPECT_EQ(members(import().at("not_whole"), "line"),
            Json::array({"pot_r01_s001.JPG (IMG_0001.JPG on the card) ends early (the file is cut short): it is not "
                         "a whole photo."}));
  // the same card again: nothing to replace it with, so it is named again
  const Json again = import();
  EXPECT_EQ(again.at("copied"), 0);
  EXPECT_EQ(members(again.at("not_whole"), "line"), Json::array({cut}));
  EXPECT_FALSE(again.contains("replaced"));
  // a card that holds it whole
  card_file(whole);
  const Json mended = import();
  EXPECT_EQ(mended.at("copied"), 1);
  EXPECT_EQ(mended.at("replaced"), Json::array({"pot_r01_s001.JPG"}));
  EXPECT_FALSE(mended.contains("not_whole"));
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.JPG"), whole);
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.CR2"), dir_.read(card_ / "IMG_0001.CR2")) << "a whole copy stays";
  // without a card, a copy still not whole is named all the same
  dir_.write("pot_20240501_140307/pot_r01_s002.JPG", "");
  fs::remove_all(dir_ / "card");
  EXPECT_THROW(import(), Abort);  // pot_r01_s003 is still to import
  dir_.write("pot_20240501_140307/card_shots.csv", shot_log({{"pot_r01_s001", E0}, {"pot_r01_s002", E0 + 3}}));
  const Json named = import();
  EXPECT_EQ(members(named.at("not_whole"), "line"), Json::array({"pot_r01_s002.JPG is empty: it is not a whole photo."}));
  EXPECT_EQ(named.at("copied"), 0);
}

// Files on the card that are no whole photos (cut short, empty, not what the
// name says) are copied as they are, since the card's file is all there is,
// and the summary names each one.
TEST_F(CardImportTest, CopiedFilesThatAreNotWholePhotosAreNamed) {
  turntable();
  const std::string whole = dir_.read(card_ / "IMG_0001.JPG");
  dir_.write("card/DCIM/IMG_0001.JPG", whole.substr(0, whole.size() * 6 / 10));
  dir_.write("card/DCIM/IMG_0001.CR2", "");
  dir_.write("card/DCIM/IMG_0004.JPG", "garbage, not a photo");
  for (const char* name : {"IMG_0001.JPG", "IMG_0001.CR2", "IMG_0004.JPG"}) {
    fs::last_write_time(card_ / name, file_time(std::string(name) == "IMG_0004.JPG" ? E0 + 9 + OFFSET : E0 + OFFSET));
  }
  const Json summary = import();
  EXPECT_EQ(summary.at("copied"), 4);
  EXPECT_EQ(members(summary.at("not_whole"), "line"),
            Json::array({"pot_r01_s001.CR2 (IMG_0001.CR2 on the card) is empty: it is not a whole photo.",
                         "pot_r01_s001.JPG (IMG_0001.JPG on the card) ends early (the file is cut short): it is not a "
                         "whole photo.",
                         "pot_r01_s004_backlit.JPG (IMG_0004.JPG on the card) is not a JPEG, PNG or TIFF image: it is "
                         "not a whole photo."}));
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.JPG"), whole.substr(0, whole.size() * 6 / 10));
  std::vector<std::string> keys;
  for (const auto& [k, v] : summary.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"copied", "matched", "missing", "offset", "tol", "logs", "projects",
                                            "time_from", "already", "not_whole"}));
}

// A test shot 6 s before the one shot of a session matches it as well as the
// real photo: the import takes the stray, and its warning names the card file
// that became the photo and the one the other offset would take, each with its
// capture time. Doing what it advises (the wrong photo deleted, then an import
// from a folder holding only this session's photo) puts the right photo in
// place. Before, the warning named no file and advised only the second step,
// which found every photo in place and kept the wrong one.
TEST_F(CardImportTest, AStrayTestShotIsNamedAndTheAdvicePutsTheRightPhotoInPlace) {
  dir_.write("pot_20240501_140307/card_shots.csv", shot_log({{"pot_r01_s001", E0}}));
  dir_.write("pot_20240501_140307/capture_log.csv", "photo,ring,stop\r\npot_r01_s001.card,1,1\r\n");
  dir_.write("pot_20240501_140307/pot_r01_s001.xmp", "<x/>");
  const fs::path stray = card_photo("IMG_0001.JPG", E0 + OFFSET - 6.0, true);
  const fs::path real = card_photo("IMG_0002.JPG", E0 + OFFSET, true);
  ASSERT_NE(dir_.read(stray), dir_.read(real));

  const Json first = import();
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.JPG"), dir_.read(stray)) << "the earlier offset wins the tie";
  EXPECT_EQ(first.at("offset_rival"), 37.25);
  EXPECT_EQ(first.at("rival_photos"), Json::array({Json{{"shot", "pot_r01_s001"},
                                                        {"files", Json::array({"pot_r01_s001.JPG"})},
                                                        {"card", Json::array({"IMG_0001.JPG"})},
                                                        {"taken", E0 + OFFSET - 6.0},
                                                        {"other", Json::array({"IMG_0002.JPG"})},
                                                        {"other_taken", E0 + OFFSET}}}));
  const std::vector<ReportLine> report = card_report(first, "pot_20240501_140307").lines;
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(),
            (ReportLine{"The camera's clock offset is uncertain: +31 s and +37 s match the shots equally well; the "
                        "photos were matched with +31 s. pot_r01_s001.JPG is IMG_0001.JPG (taken 2023-11-14 "
                        "23:13:51.25); with +37 s it would be IMG_0002.JPG (taken 2023-11-14 23:13:57.25). Check "
                        "them; to match again, delete the photos that are wrong from the session folder and import "
                        "from a folder holding only this session's photos.",
                        true}));

  // The advice: the wrong photo deleted, the session's own photo alone in a folder.
  fs::remove(session_ / "pot_r01_s001.JPG");
  fs::create_directories(dir_ / "only");
  fs::copy_file(real, dir_ / "only" / "IMG_0002.JPG");
  const Json second = card_import(session_, dir_ / "only", {.clock = clock_});
  EXPECT_EQ(second.at("copied"), 1);
  EXPECT_EQ(second.at("matched"), 1);
  EXPECT_FALSE(second.contains("offset_rival"));
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s001.JPG"), dir_.read(real));
  EXPECT_EQ(dir_.read(session_ / "capture_log.csv"), "photo,ring,stop\r\npot_r01_s001.JPG,1,1\r\n");
  EXPECT_EQ(Json::parse(dir_.read(session_ / "session.json")).at("card_import").at("from"),
            path_to_utf8(dir_ / "only"));
}

// Of several shots, only those whose photo this import placed and the other
// offset would change are named, in shot order; a photo placed before is not
// the match's doing, and a shot one offset leaves without a photo says so.
TEST_F(CardImportTest, AnUncertainOffsetNamesOnlyThePhotosItPlacedThatWouldDiffer) {
  // Shots 10 s apart, each photo 10 s after its shot on the camera's clock,
  // and a test photo 10 s before the first: a shift of one photo pairs as many.
  dir_.write("pot_20240501_140307/card_shots.csv",
             shot_log({{"pot_r01_s001", E0}, {"pot_r01_s002", E0 + 10}, {"pot_r01_s003", E0 + 20}}));
  const std::string placed = jpeg_of(cv::Mat(8, 8, CV_8UC1, cv::Scalar(90.0)), 90);
  dir_.write("pot_20240501_140307/pot_r01_s002.JPG", placed);
  card_photo("IMG_0001.JPG", E0 + 0.0, true);
  card_photo("IMG_0002.JPG", E0 + 10.0, true);
  card_photo("IMG_0003.JPG", E0 + 20.0, true);
  card_photo("sub/IMG_0004.JPG", E0 + 30.0, true);
  const Json summary = import();
  EXPECT_EQ(dir_.read(session_ / "pot_r01_s002.JPG"), placed);
  ASSERT_TRUE(summary.contains("offset_rival")) << summary.dump();
  const Json& photos = summary.at("rival_photos");
  ASSERT_EQ(photos.size(), 2U) << photos.dump();
  EXPECT_EQ(photos[0].at("shot"), "pot_r01_s001");
  EXPECT_EQ(photos[1].at("shot"), "pot_r01_s003");
  const std::vector<ReportLine> report = card_report(summary, "pot").lines;
  ASSERT_FALSE(report.empty());
  EXPECT_NE(report.back().text.find("pot_r01_s003.JPG is IMG_0003.JPG (taken 2023-11-14 23:13:40); with +10 s it "
                                    "would be " + path_to_utf8(fs::path("sub") / "IMG_0004.JPG") +
                                    " (taken 2023-11-14 23:13:50)."),
            std::string::npos)
      << report.back().text;
}

TEST_F(CardImportTest, TheRecordIsWrittenAsPythonsJsonDumpsWritesIt) {
  const fs::path data = fs::path(::pivotta::testing::test_data_dir()) / "app" / "card";
  std::ifstream before_in(data / "session_before.json", std::ios::binary);
  dir_.write("pot_20240501_140307/session.json", std::string(std::istreambuf_iterator<char>(before_in), {}));
  dir_.write("pot_20240501_140307/card_shots.csv",
             shot_log({{"pot_r01_s001", E0}, {"pot_r01_s002", E0 + 3}, {"pot_r01_s003", E0 + 7}}));
  card_photo("IMG_0001.JPG", E0 + 37.04);
  card_photo("IMG_0002.JPG", E0 + 3 + 37.04);
  import();
  std::ifstream golden_in(data / "session_golden.json", std::ios::binary);
  std::string golden(std::istreambuf_iterator<char>(golden_in), {});
  golden.replace(golden.find("@CARD@"), 6, path_to_utf8(card_));
  EXPECT_EQ(dir_.read(session_ / "session.json"), golden);
}

TEST_F(CardImportTest, ASessionWithoutARecordGetsOneHoldingOnlyTheImport) {
  dir_.write("pot_20240501_140307/card_shots.csv", shot_log({{"pot_r01_s001", E0}}));
  card_photo("IMG_0001.JPG", E0 + 5.25);
  import();
  const Json record = Json::parse(dir_.read(session_ / "session.json"));
  ASSERT_EQ(record.size(), 1U);
  EXPECT_EQ(record.at("card_import").at("camera_clock_offset_s"), 5.2) << "halves to the even tenth";
}

TEST_F(CardImportTest, AMalformedRecordIsLeftAsItWas) {
  dir_.write("pot_20240501_140307/card_shots.csv", shot_log({{"pot_r01_s001", E0}}));
  dir_.write("pot_20240501_140307/session.json", "{\"photo\": \"pot_r01_s001.card\",");
  card_photo("IMG_0001.JPG", E0 + 5.0);
  const Json summary = import();
  EXPECT_EQ(summary.at("logs"), Json::array({"session.json"}));
  EXPECT_EQ(dir_.read(session_ / "session.json"), "{\"photo\": \"pot_r01_s001.JPG\",");
}

// ---------------------------------------------------------------- a panorama

class PanoramaImportTest : public CardImportTest {
 protected:
  void panorama() {
    dir_.write("pot_20240501_140307/card_shots.csv",
               shot_log({{"pano_001", E0}, {"pano_002", E0 + 3}, {"pano_003", E0 + 7}}));
    dir_.write("pot_20240501_140307/pano_log.csv",
               "photo,yaw,pitch\r\npano_001.card,0.000,10.000\r\npano_002.card,30.000,10.000\r\n"
               "pano_003.card,60.000,10.000\r\n");
    dir_.write("pot_20240501_140307/session.json", "{\"plan\": {\"rows\": 1, \"cols\": 3}}");
    card_photo("IMG_0001.NEF", E0 + 20.3);
    card_photo("IMG_0002.NEF", E0 + 3 + 20.3);
  }

  PanoProjectWriter writer() {
    return [this](const fs::path& folder, const Json& plan, const std::vector<Json>& frames) {
      calls_.push_back(Json{{"folder", path_to_utf8(folder)}, {"plan", plan}, {"frames", frames}});
      const std::string name = path_to_utf8(folder.filename());
      return std::vector<fs::path>{dir_.write(path_to_utf8(folder.filename()) + "/" + name + ".papywizard.xml", "x"),
                                   dir_.write(name + "/" + name + "_tif.pto", "x")};
    };
  }

  std::vector<Json> calls_;
};

TEST_F(PanoramaImportTest, TheProjectsAreWrittenAgainWithTheFramesInPlace) {
  panorama();
  const Json summary = import({.write_pano_projects = writer()});
  EXPECT_EQ(summary.at("projects"),
            Json::array({"pot_20240501_140307.papywizard.xml", "pot_20240501_140307_tif.pto"}));
  EXPECT_EQ(summary.at("logs"), Json::array({"pano_log.csv"}));
  ASSERT_EQ(calls_.size(), 1U);
  EXPECT_EQ(calls_[0]["folder"], path_to_utf8(session_));
  EXPECT_EQ(calls_[0]["plan"], (Json{{"rows", 1}, {"cols", 3}}));
  EXPECT_EQ(calls_[0]["frames"],
            Json::array({Json{{"photo", "pano_001.NEF"}, {"yaw", "0.000"}, {"pitch", "10.000"},
                              {"_path", path_to_utf8(session_ / "pano_001.NEF")}},
                         Json{{"photo", "pano_002.NEF"}, {"yaw", "30.000"}, {"pitch", "10.000"},
                              {"_path", path_to_utf8(session_ / "pano_002.NEF")}}}));
  EXPECT_EQ(Json::parse(dir_.read(session_ / "session.json"))["plan"], (Json{{"rows", 1}, {"cols", 3}}));
}

TEST_F(PanoramaImportTest, WithoutAWriterOrAPlanOrOnAFailureNoProjectIsWritten) {
  panorama();
  EXPECT_EQ(import()["projects"], Json::array());
  EXPECT_TRUE(card_projects(session_, writer()).size() == 2);
  const PanoProjectWriter failing = [](const fs::path&, const Json&, const std::vector<Json>&) -> std::vector<fs::path> {
    throw OsError("disk full");
  };
  EXPECT_TRUE(card_projects(session_, failing).empty());
  dir_.write("pot_20240501_140307/session.json", "{\"plan\": {}}");
  EXPECT_TRUE(card_projects(session_, writer()).empty());
  fs::remove(session_ / "pano_log.csv");
  dir_.write("pot_20240501_140307/session.json", "{\"plan\": {\"rows\": 1}}");
  EXPECT_TRUE(card_projects(session_, writer()).empty());
}

// The project names each photo by its place in the session: a log row whose
// photo reaches outside the folder is no frame, and the summary names its file
// and line. Before, "../x.jpg" was joined to the session and written into the
// Hugin project as a full path.
TEST_F(PanoramaImportTest, ALogRowThatNamesAnotherPlaceIsNoFrameAndIsReported) {
  panorama();
  dir_.write("x.jpg", "a photo outside the session");
  dir_.write("pot_20240501_140307/pano_log.csv",
             "photo,yaw,pitch\r\npano_001.card,0.000,10.000\r\n../x.jpg,30.000,10.000\r\n"
             "pano_003.card,60.000,10.000\r\n");
  const Json summary = import({.write_pano_projects = writer()});
  ASSERT_EQ(calls_.size(), 1U);
  ASSERT_EQ(calls_[0]["frames"].size(), 1U);
  EXPECT_EQ(calls_[0]["frames"][0]["photo"], "pano_001.NEF");
  const std::string log = path_to_utf8(session_ / "pano_log.csv");
  EXPECT_EQ(members(summary.at("refused"), "line"),
            Json::array({log + " line 3: the photo name '../x.jpg' is not a plain file name; the row is left out."}));
  EXPECT_EQ(members(summary.at("refused"), "name"), Json::array({"pano_log.csv line 3"}));
  std::vector<Json> refused;
  calls_.clear();
  EXPECT_EQ(card_projects(session_, writer(), &refused).size(), 2U);
  EXPECT_EQ(Json(refused), summary.at("refused"));
}

// The rewrite names each photo where every reader of a panorama's rows does
// (session_photo_path): in the session, which the import copies into, whatever
// folder the record names (its own, or where it was before it was moved); a
// photo there no longer is named in the folder the record names.
TEST_F(PanoramaImportTest, TheRewriteNamesEachPhotoWhereTheSessionRecordPlacesIt) {
  panorama();
  import({.write_pano_projects = writer()});
  const auto paths_with = [this](const fs::path& photo_folder) {
    dir_.write("pot_20240501_140307/session.json",
               Json{{"plan", {{"rows", 1}}}, {"photo_folder", path_to_utf8(photo_folder)}}.dump());
    calls_.clear();
    std::vector<std::string> paths;
    if (card_projects(session_, writer()).size() != 2U) return paths;
    for (const Json& f : calls_.at(0)["frames"]) paths.push_back(f["_path"].get<std::string>());
    return paths;
  };
  const std::vector<std::string> in_session = {path_to_utf8(session_ / "pano_001.NEF"),
                                               path_to_utf8(session_ / "pano_002.NEF")};
  EXPECT_EQ(paths_with(session_), in_session);
  EXPECT_EQ(paths_with(dir_ / "moved_from"), in_session);
  fs::rename(session_ / "pano_001.NEF", dir_.write("elsewhere/pano_001.NEF", ""));
  EXPECT_EQ(paths_with(dir_ / "elsewhere"),
            (std::vector<std::string>{path_to_utf8(dir_ / "elsewhere" / "pano_001.NEF"), in_session[1]}));
}

TEST_F(PanoramaImportTest, NoFrameInPlaceWritesNoProject) {
  panorama();
  const PanoProjectWriter none = [](const fs::path&, const Json&, const std::vector<Json>& frames) {
    EXPECT_TRUE(frames.empty());
    return std::vector<fs::path>{};
  };
  EXPECT_TRUE(card_projects(session_, none).empty());
}

// ---------------------------------------------------------------- the log rewrite

TEST(CardRewriteLogs, OnlyTheSessionsOwnCsvAndJsonFilesWhoseTextChanges) {
  TempDir dir;
  dir.write("card_shots.csv", "a.card\n");
  dir.write("b.csv", "x,a.card\nx,a.cards\n");
  dir.write("c.json", "[\"a.card\"]");
  dir.write("d.csv", "nothing here\r\n");
  dir.write("e.csv", "a.card\xFF\n");
  dir.write("f.txt", "a.card");
  dir.write("sub/g.csv", "a.card");
  // a log whose last line a power cut tore inside an "é": that line is kept
  // as it is, for a resume to cut
  dir.write("h.csv", "x,a.card\r\nx,caf\xC3");
  // a record that ends so is no torn log line: left alone
  dir.write("i.json", "[\"a.card\", \"caf\xC3");
  const auto d_time = fs::last_write_time(dir / "d.csv");
  EXPECT_TRUE(card_rewrite_logs(dir.path(), {}).empty());
  EXPECT_EQ(card_rewrite_logs(dir.path(), {{"a.card", "a.NEF"}, {"q.card", ""}}),
            (std::vector<std::string>{"b.csv", "h.csv", "c.json"}));
  EXPECT_EQ(dir.read("h.csv"), "x,a.NEF\r\nx,caf\xC3");
  EXPECT_EQ(dir.read("i.json"), "[\"a.card\", \"caf\xC3");
  EXPECT_EQ(dir.read("b.csv"), "x,a.NEF\nx,a.NEFs\n");
  EXPECT_EQ(dir.read("c.json"), "[\"a.NEF\"]");
  EXPECT_EQ(dir.read("card_shots.csv"), "a.card\n");
  EXPECT_EQ(dir.read("e.csv"), "a.card\xFF\n");
  EXPECT_EQ(dir.read("f.txt"), "a.card");
  EXPECT_EQ(dir.read("sub/g.csv"), "a.card");
  EXPECT_EQ(fs::last_write_time(dir / "d.csv"), d_time);
}

// ---------------------------------------------------------------- whole on the disk

// Each copy is synced, renamed into place and its folder synced before the
// log rewrite that names it (see tests/support/app/disk_order.h): a power cut
// after the import, with the card formatted since, never leaves a log naming
// an empty photo.
TEST_F(CardImportTest, EachCopyIsSyncedBeforeTheLogRewriteThatNamesIt) {
  turntable();
  DiskOrder order;
  import();
  EXPECT_EQ(order.named(), (std::vector<std::string>{"pot_r01_s001.CR2", "pot_r01_s002.JPG",
                                                     "backlit/pot_r01_s004_backlit.JPG"}));
  EXPECT_EQ(order.unsynced(), std::vector<std::string>{});
}

// A disk that takes no more bytes is said as such, naming the copy's target,
// not as an input/output error that blames the card, then the shot the note
// names as waiting. A symbolic link at the copy's ".part", to a place outside
// the session, is named as a link to remove, left, and gets no byte of the
// photo, nor does the place it points to. Before, the import wrote the card's
// photo there and left the session's photo a link to it.
TEST_F(CardImportTest, AFullDiskNamesTheTargetAndALinkAtItsPartNamesTheLink) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  TempDir outside;
  const fs::path part = session_ / "pot_r01_s001.CR2.part";
  const struct {
    const char* name;
    std::function<void(testsupport::IoFaults& faults)> block;
    std::string error;
    bool part_stays;
  } cases[] = {
      {"a full disk", [&](testsupport::IoFaults& faults) { faults.fail_writes(path_to_utf8(part.filename()), ENOSPC); },
       "[Errno 28] No space left on device: '" + path_to_utf8(session_ / "pot_r01_s001.CR2") + "'", false},
      {"a dangling link at the .part", [&](testsupport::IoFaults&) { fs::create_symlink(outside / "IMG_0001.CR2", part); },
       "'" + path_to_utf8(part) +
           "' is a symbolic link, which is not followed: nothing was written through it. Remove it, then try again.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(session_);
    fs::remove_all(dir_ / "card");
    fs::create_directories(session_);
    fs::create_directories(card_);
    turntable();
    testsupport::IoFaults faults;
    c.block(faults);
    try {
      import();
      ADD_FAILURE() << "the import went on";
    } catch (const OsError& e) {
      // The waiting shots begin a sentence of their own.
      EXPECT_EQ(std::string(e.what()),
                c.error + (c.error.ends_with('.') ? " " : ". ") +
                    "Still waiting for files an import cut short left out: pot_r01_s001 lacks pot_r01_s001.CR2 and "
                    "pot_r01_s001.JPG. Only the card those photos came from can complete them: import from it again "
                    "before formatting it.");
    }
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(part)), c.part_stays);
    EXPECT_FALSE(fs::exists(fs::symlink_status(session_ / "pot_r01_s001.CR2")));
    EXPECT_FALSE(fs::exists(outside / "IMG_0001.CR2"));
    EXPECT_EQ(dir_.read(session_ / "capture_log.csv"), capture_log_);
  }
}

// The shot log and the panorama log read as every session log: a byte-order
// mark (a spreadsheet's "CSV UTF-8") is no part of the first column's name,
// and lines ended by a lone carriage return are refused by file and line,
// never read as rows.
TEST_F(PanoramaImportTest, LogsSavedByAnotherProgramAreReadAsEverySessionLog) {
  const std::string shots = shot_log({{"pano_001", E0}, {"pano_002", E0 + 3}, {"pano_003", E0 + 7}});
  const std::string pano = "photo,yaw,pitch\r\npano_001.card,0.000,10.000\r\npano_002.card,30.000,10.000\r\n"
                           "pano_003.card,60.000,10.000\r\n";
  const auto lone_cr = [](std::string text) {
    std::erase(text, '\n');
    return text;
  };
  const fs::path shot_log_file = session_ / "card_shots.csv";
  const fs::path pano_log_file = session_ / "pano_log.csv";
  struct Case {
    const char* name;
    std::string shots;
    std::string pano;
    std::size_t copied;
    std::size_t frames;
    std::vector<std::string> refused;
  } cases[] = {
      {"as written", shots, pano, 2, 2, {}},
      {"a byte-order mark before each", "\xEF\xBB\xBF" + shots, "\xEF\xBB\xBF" + pano, 2, 2, {}},
      {"a CR-only panorama log", shots, lone_cr(pano), 2, 0,
       {path_to_utf8(pano_log_file) + " line 1: from this line on, its lines end in a carriage return alone; the row is "
                                      "left out."}},
      {"a CR-only shot log", lone_cr(shots), pano, 0, 0,
       {path_to_utf8(shot_log_file) + " line 1: from this line on, its lines end in a carriage return alone; the row is "
                                      "left out."}},
  };
  for (const Case& c : cases) {
    fs::remove_all(session_);
    panorama();
    dir_.write("pot_20240501_140307/card_shots.csv", c.shots);
    dir_.write("pot_20240501_140307/pano_log.csv", c.pano);
    calls_.clear();
    const Json summary = import({.write_pano_projects = writer()});
    EXPECT_EQ(summary.at("copied"), c.copied) << c.name;
    const std::size_t frames = calls_.empty() ? 0 : calls_.back().at("frames").size();
    EXPECT_EQ(frames, c.frames) << c.name;
    EXPECT_EQ(members(summary.value("refused", Json::array()), "line"), Json(c.refused)) << c.name;
    EXPECT_EQ(dir_.read(shot_log_file), c.shots) << c.name << ": the shot log is never cut";
  }
}

#if !defined(_WIN32)
// A "session.json" that is no regular file (a pipe) is never opened: the
// import ends, its record left out, instead of waiting on the pipe for ever.
TEST_F(CardImportTest, ARecordThatIsAPipeIsNotRead) {
  dir_.write("pot_20240501_140307/card_shots.csv", shot_log({{"pot_r01_s001", E0}}));
  dir_.write("pot_20240501_140307/capture_log.csv", "photo,ring\r\npot_r01_s001.card,1\r\n");
  dir_.write("pot_20240501_140307/pot_r01_s001.xmp", "<x/>");
  card_photo("IMG_0001.JPG", E0 + 5.0);
  const fs::path record = session_ / "session.json";
  ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
  auto done = std::async(std::launch::async, [&] { return import(); });
  // A guard against a hung import, not a measured wait: a writer that opens
  // and closes the pipe ends a read that waits on it.
  if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::ofstream(record).close();
    ADD_FAILURE() << "the import waited on the pipe";
  }
  const Json summary = done.get();
  EXPECT_EQ(summary.at("copied"), 1);
  EXPECT_EQ(dir_.read(session_ / "capture_log.csv"), "photo,ring\r\npot_r01_s001.JPG,1\r\n");
  EXPECT_EQ(fs::status(record).type(), fs::file_type::fifo);
}
#endif

}  // namespace
}  // namespace pivotta
