// How the card import tells that a card's photo is the one a shot holds in
// place, and what it says when it cannot: a shot cut between its raw and its
// JPEG is completed from the card whose raw holds the very bytes of the one
// in place, whatever the files' times, and from no other card; a note of such
// shots that does not read is set aside and said until the user removes it; a
// whole photo in place of another size than the card's of that shot is named;
// a copy that fails while a shot waits says the copy's error, then that.
//
// The fixture: a session of two shots, each a raw file and a JPEG on the
// card, its second shot cut after its raw by a folder in the way of the
// JPEG's ".part".

#include "app/card/card_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/card/card_engine.h"
#include "app/card/card_files.h"
#include "app/card/photo_time.h"
#include "app/core/abort.h"
#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/paths.h"
#include "app/runs/turntable_checks.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/image_files.h"
#include "tests/support/app/json_keys.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/time_zone.h"
#include "tests/support/io_faults.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using namespace pivotta::testing;

constexpr double E0 = 1700000000.0;  // the first shot, 2023-11-14 23:13:20 in Central European time
constexpr double OFFSET = 37.25;     // the camera's clock ahead of the PC's

std::string stem_of(int shot) { return "pot_r01_s00" + std::to_string(shot); }

// A raw file's bytes: `seed` tells one camera's photo from another's of one size.
std::string raw_bytes(int seed, std::size_t size = 3000) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + static_cast<std::size_t>(seed) * 7919) % 251);
  return out;
}

// A JPEG whose grey tells one photo from another; `side` sets its size.
std::string jpeg_bytes(int grey, int side = 8) {
  return jpeg_of(cv::Mat(side, side, CV_8UC1, cv::Scalar(static_cast<double>(grey))), 90);
}

class CardProofTest : public ::testing::Test {
 protected:
  CardProofTest() {
    for (int shot = 1; shot <= 2; ++shot) {
      card_file(right_, "IMG_000" + std::to_string(shot) + ".NEF", raw_bytes(shot), shot);
      card_file(right_, "IMG_000" + std::to_string(shot) + ".JPG", jpeg_bytes(40 * shot), shot);
    }
    fresh_session("pot_1");
  }

  // When shot `shot` was taken, on the camera's clock.
  static double taken(int shot) { return E0 + OFFSET + 3.0 * (shot - 1); }

  // The session `name` made anew: its `shots` shots logged, their
  // placeholders in the capture log, their sidecars.
  void fresh_session(const std::string& name, int shots = 2) {
    session_ = dir_ / name;
    fs::remove_all(session_);
    std::string log = "photo,fired_at,epoch\r\n";
    std::string capture = "photo,ring,stop\r\n";
    for (int shot = 1; shot <= shots; ++shot) {
      const double t = taken(shot) - OFFSET;
      log += stem_of(shot) + "," + card_fired_at(t) + "," + card_epoch(t) + "\r\n";
      capture += stem_of(shot) + ".card,1," + std::to_string(shot) + "\r\n";
      dir_.write(name + "/" + stem_of(shot) + ".xmp", "<x/>");
    }
    dir_.write(name + "/card_shots.csv", log);
    dir_.write(name + "/capture_log.csv", capture);
  }

  // A card file of `bytes`, its time that of shot `shot` on the camera's clock.
  fs::path card_file(const fs::path& card, const std::string& name, const std::string& bytes, int shot) {
    const fs::path file = dir_.write(path_to_utf8(fs::relative(card, dir_.path()) / name), bytes);
    fs::last_write_time(file, file_time(taken(shot)));
    return file;
  }

  Json import(const fs::path& card) { return card_import(session_, card, {.clock = clock_}); }

  fs::path in_place(int shot, const char* ext) const { return session_ / (stem_of(shot) + ext); }

  // The first import from the right card, cut by a folder in the way of the
  // second shot's JPEG: its raw is in place, noted as lacking the JPEG.
  void cut_after_the_second_raw() {
    const fs::path part = session_ / (stem_of(2) + ".JPG.part");
    fs::create_directories(part);
    EXPECT_THROW(import(right_), OsError);
    fs::remove_all(part);
    ASSERT_TRUE(fs::exists(in_place(2, ".NEF")));
    ASSERT_FALSE(fs::exists(in_place(2, ".JPG")));
    ASSERT_TRUE(fs::exists(session_ / std::string(CARD_UNFINISHED)));
  }

  static Json waiting_for_the_second_jpeg() {
    return Json::array({Json{{"shot", stem_of(2)}, {"lacks", Json::array({stem_of(2) + ".JPG"})}}});
  }

  // Another camera's card of the same moments: raw files of the size of the
  // right card's, other bytes, and JPEGs of its own.
  fs::path other_camera() {
    const fs::path card = dir_ / "other" / "DCIM";
    for (int shot = 1; shot <= 2; ++shot) {
      card_file(card, "DSC_000" + std::to_string(shot) + ".NEF", raw_bytes(100 + shot), shot);
      card_file(card, "DSC_000" + std::to_string(shot) + ".JPG", jpeg_bytes(200, 32), shot);
    }
    return card;
  }

  ScopedTimeZone zone_{CET_ZONE};
  std::shared_ptr<VirtualClock> clock_ = std::make_shared<VirtualClock>(1000.0, E0 + 3600.0);
  TempDir dir_;
  fs::path right_ = dir_ / "card" / "DCIM";
  fs::path session_;
};

// The raw in place proves the shot by its bytes alone: after the session was
// copied without its files' times, or with the raw's time a second off, the
// right card completes the shot and the note goes. Before, the raw had to
// have the card's size and time: every import said the shot was still
// waiting and copied nothing, until the card was formatted.
TEST_F(CardProofTest, TheRightCardCompletesACutShotWhateverTheTimesInPlace) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& session)> times;
  };
  const std::vector<Case> cases = {
      {"the session copied without its times",
       [](const fs::path& session) {
         for (const auto& entry : fs::recursive_directory_iterator(session)) {
           if (entry.is_regular_file()) fs::last_write_time(entry.path(), file_time(E0 + 86400.0));
         }
       }},
      {"the raw's time a second off",
       [](const fs::path& session) {
         const fs::path raw = session / (stem_of(2) + ".NEF");
         fs::last_write_time(raw, fs::last_write_time(raw) + std::chrono::seconds(1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_session("pot_1");
    cut_after_the_second_raw();
    const fs::path copied = dir_ / "copy_of_pot_1";
    fs::remove_all(copied);
    fs::copy(session_, copied, fs::copy_options::recursive);
    session_ = copied;
    c.times(session_);
    const Json summary = import(right_);
    EXPECT_EQ(summary.at("completed"), Json::array({stem_of(2) + ".JPG"}));
    EXPECT_FALSE(summary.contains("waiting"));
    EXPECT_EQ(dir_.read(in_place(2, ".JPG")), dir_.read(right_ / "IMG_0002.JPG"));
    EXPECT_FALSE(fs::exists(session_ / std::string(CARD_UNFINISHED)));
  }
}

// Another camera fired at the same moments, whose raw files have the size and
// the time of the one in place (uncompressed raws), adds nothing to the cut
// shot, and the note still names it; the right card then completes it.
// Before, the other camera's JPEG went in beside the right raw, and the right
// card then found every photo in place.
TEST_F(CardProofTest, AnotherCamerasRawOfTheSameSizeAndTimeCompletesNothing) {
  cut_after_the_second_raw();
  const fs::path other = other_camera();
  ASSERT_EQ(fs::file_size(other / "DSC_0002.NEF"), fs::file_size(in_place(2, ".NEF")));
  ASSERT_EQ(fs::last_write_time(other / "DSC_0002.NEF"), fs::last_write_time(in_place(2, ".NEF")));
  const Json summary = import(other);
  EXPECT_EQ(summary.at("copied"), 0);
  EXPECT_FALSE(summary.contains("completed"));
  EXPECT_EQ(summary.at("waiting"), waiting_for_the_second_jpeg());
  EXPECT_FALSE(fs::exists(in_place(2, ".JPG")));
  EXPECT_TRUE(fs::exists(session_ / std::string(CARD_UNFINISHED)));

  EXPECT_EQ(import(right_).at("completed"), Json::array({stem_of(2) + ".JPG"}));
  EXPECT_EQ(dir_.read(in_place(2, ".JPG")), dir_.read(right_ / "IMG_0002.JPG"));
}

// A note cut short is set aside with its bytes and never removed: an import
// of an empty folder says no photo was found and that the note could not be
// read, never that every photo is in place; another card's import keeps it
// and says so; the right card completes the shot by its bytes and still says
// so; only once the user removed it is every photo in place. Before, the cut
// note named no shot: the empty folder's import said every photo was in
// place, and the other card's import removed the note.
TEST_F(CardProofTest, ANoteThatDoesNotReadIsSetAsideAndSaidUntilTheUserRemovesIt) {
  cut_after_the_second_raw();
  const fs::path note = session_ / std::string(CARD_UNFINISHED);
  const std::string cut = dir_.read(note).substr(0, 40);
  dir_.write(path_to_utf8(fs::relative(note, dir_.path())), cut);
  const std::string kept = std::string(CARD_UNFINISHED) + ".unreadable-20231115_001320";
  const std::string said =
      "A note of the shots an import left without all their files could not be read: it is kept in the session "
      "folder as " + kept + ". A shot may lack a file (a raw file or its JPEG) that only the card it came from "
      "holds: check the shots against that card before formatting it, then delete that note to end this warning.";

  const fs::path empty = dir_ / "empty";
  fs::create_directories(empty);
  try {
    import(empty);
    ADD_FAILURE() << "no abort";
  } catch (const Abort& abort) {
    EXPECT_EQ(std::string(abort.what()), "No photos found in " + path_to_utf8(empty) + ". " + said);
  }
  EXPECT_FALSE(fs::exists(note));
  EXPECT_EQ(dir_.read(session_ / kept), cut);

  const Json other = import(other_camera());
  EXPECT_EQ(other.at("unread_notes"), Json::array({kept}));
  const std::vector<ReportLine> report = card_report(other, "pot_1").lines;
  EXPECT_NE(std::find(report.begin(), report.end(), ReportLine{said, true}), report.end());
  EXPECT_EQ(dir_.read(session_ / kept), cut);

  const Json right = import(right_);
  EXPECT_EQ(right.at("completed"), Json::array({stem_of(2) + ".JPG"}));
  EXPECT_EQ(right.at("unread_notes"), Json::array({kept}));

  fs::remove(session_ / kept);
  EXPECT_EQ(import(empty), (Json{{"copied", 0}, {"missing", Json::array()}, {"already", 2}, {"offset", nullptr}}));
}

// Whether a report's lines tell the user to delete anything.
bool advises_deleting(const std::vector<ReportLine>& lines) {
  return std::any_of(lines.begin(), lines.end(),
                     [](const ReportLine& l) { return l.text.find("delete") != std::string::npos; });
}

// A photo of another shoot in place as a shot (a card of that shoot imported
// first paired it) stays, and the card names it. A card proved this
// session's by the bytes of the other shot in place says what to do of it,
// as its file of that kind has another size, and copies nothing into that
// shot (the raw the shot lacks neither). With nothing else in place the card
// proves nothing: either side may be the stranger, so the photo is named with
// no advice, and what the card placed in the other shot is named. Before,
// "delete that shot's files" was said of that photo either way.
TEST_F(CardProofTest, AWholePhotoOfAnotherSizeThanTheCardsIsNamed) {
  const fs::path jpegs = dir_ / "jpegs";
  for (int shot = 1; shot <= 2; ++shot) {
    card_file(jpegs, "IMG_000" + std::to_string(shot) + ".JPG", jpeg_bytes(40 * shot), shot);
  }
  struct Case {
    const char* name;
    fs::path card;
    bool second_in_place;  // the second shot's photos from this card, the proof
    std::size_t copied;
  };
  const std::vector<Case> cases = {
      {"the card's raw and JPEG, proved", right_, true, 0},
      {"the card's JPEG alone, proved", jpegs, true, 0},
      {"the card's raw and JPEG, nothing to prove it by", right_, false, 2},
      {"the card's JPEG alone, nothing to prove it by", jpegs, false, 1},
  };
  const std::string other_shoot = jpeg_bytes(151, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_session("pot_1");
    dir_.write("pot_1/" + stem_of(1) + ".JPG", other_shoot);
    ASSERT_NE(other_shoot.size(), fs::file_size(c.card / "IMG_0001.JPG"));
    if (c.second_in_place) {
      for (const fs::path& file : fs::directory_iterator(c.card)) {
        if (file.filename().string().starts_with("IMG_0002"))
          fs::copy(file, session_ / (stem_of(2) + file.extension().string()));
      }
    }

    const Json summary = import(c.card);
    EXPECT_EQ(summary.at("copied"), c.copied);
    EXPECT_EQ(summary.at("matched"), 2);
    const CardReport report = card_report(summary, "pot_1");
    if (c.second_in_place) {
      const std::string line =
          stem_of(1) +
          ".JPG in place is not the card's IMG_0001.JPG of that shot (another "
          "size): it was kept as it is. If it came from another card, delete that shot's files "
          "from the session folder (" + stem_of(1) + ".JPG) and import from this card again.";
      EXPECT_EQ(members(summary.value("not_card", Json()), "line"), Json::array({line}));
      EXPECT_FALSE(summary.contains("unproved"));
      EXPECT_NE(std::find(report.lines.begin(), report.lines.end(), ReportLine{line, true}),
                report.lines.end());
    } else {
      EXPECT_FALSE(summary.contains("not_card"));
      EXPECT_EQ(members(summary.value("unproved", Json()), "line"),
                Json::array({stem_of(1) +
                             ".JPG in place is not the card's IMG_0001.JPG of that shot (another size): "
                             "it was kept as it is."}));
      EXPECT_FALSE(advises_deleting(report.lines));
      EXPECT_FALSE(advises_deleting(report.log));
      EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                          ReportLine{
                              "This card and the photo in place do not agree: " + stem_of(1) +
                                  ".JPG, the one whole photo in place it pairs with, is not shown to be the "
                                  "card's file of its shot. The card may be another session's, or that photo "
                                  "came from another card. It was kept as it is: check which card pot_1 was "
                                  "shot on before changing it.",
                              true}),
                report.lines.end());
      EXPECT_EQ(members(summary.value("unproved_copies", Json()), "name").size(), c.copied);
    }
    EXPECT_EQ(dir_.read(in_place(1, ".JPG")), other_shoot);
    EXPECT_FALSE(fs::exists(in_place(1, ".NEF")));
    EXPECT_EQ(dir_.read(in_place(2, ".JPG")), dir_.read(c.card / "IMG_0002.JPG"));
  }
}

// Another session's card shot at the same spacing pairs with every shot of
// this one. Unless a whole photo in place holds the very bytes of the card's
// file of its kind, the card is not this session's as far as the import can
// tell: no line of the box or the log advises deleting anything, the photos
// in place stay as they were, the report says once that the card and the
// photos in place do not agree and names each file it copied. Before, a
// single raw of the card's size, every raw of one size (uncompressed raws),
// or fewer than three photos in place held against the card brought back
// "delete that shot's files", which pointed at the good photos; and a right
// card after a wrong one's photos got it too. The right card keeps the
// advice for a photo an editor rewrote, proved by a raw of its own bytes.
TEST_F(CardProofTest, AnotherSessionsCardOfTheSameSpacingNamesNoPhotoToDelete) {
  constexpr int SHOTS = 6;
  const fs::path ours = dir_ / "ours" / "DCIM";
  const fs::path theirs = dir_ / "theirs" / "DCIM";
  const fs::path theirs_raws_alike = dir_ / "theirs_alike" / "DCIM";
  for (int shot = 1; shot <= SHOTS; ++shot) {
    const std::string n = std::to_string(shot);
    card_file(ours, "IMG_000" + n + ".NEF", raw_bytes(shot), shot);
    card_file(ours, "IMG_000" + n + ".JPG", jpeg_bytes(30 * shot), shot);
    // The other session's camera names its photos alike: another size each,
    // or, uncompressed, raws all of the size of ours.
    card_file(theirs, "IMG_000" + n + ".NEF", raw_bytes(50 + shot, 4000), shot);
    card_file(theirs, "IMG_000" + n + ".JPG", jpeg_bytes(20 + 30 * shot, 40), shot);
    card_file(theirs_raws_alike, "IMG_000" + n + ".NEF", raw_bytes(50 + shot), shot);
    card_file(theirs_raws_alike, "IMG_000" + n + ".JPG", jpeg_bytes(20 + 30 * shot, 40), shot);
  }
  const auto rewrite = [&](const fs::path& file, const std::string& bytes) {
    dir_.write(path_to_utf8(fs::relative(file, dir_.path())), bytes);
  };
  struct Case {
    const char* name;
    fs::path first;                // the card the session was filled from
    std::function<void()> before;  // what differs from six shots in place, one JPEG cut short
    fs::path card;                 // the card imported then
    std::vector<std::string> copied;    // named as perhaps another session's; for a proved card, replaced
    std::vector<std::string> not_card;  // named, with the advice, by a card proved the session's
  };
  std::vector<std::string> shots_two_on;
  for (int shot = 2; shot <= SHOTS; ++shot) {
    for (const char* ext : {".NEF", ".JPG"}) shots_two_on.push_back(stem_of(shot) + ext);
  }
  const std::vector<Case> cases = {
      {"every photo in place of another size", ours, [] {}, theirs, {}, {}},
      {"one raw in place of the card's size",
       ours,
       [&] { rewrite(theirs / "IMG_0001.NEF", raw_bytes(77)); },
       theirs,
       {},
       {}},
      {"every raw of the card's size", ours, [] {}, theirs_raws_alike, {}, {}},
      {"two photos in place, both of another size",
       ours,
       [&] {
         for (int shot = 2; shot <= SHOTS; ++shot) {
           for (const char* ext : {".NEF", ".JPG"}) fs::remove(in_place(shot, ext));
         }
       },
       theirs,
       shots_two_on,
       {}},
      {"the right card after another session's filled the session", theirs, [] {}, ours, {}, {}},
      {"the right card, one JPEG rewritten by an editor",
       ours,
       [&] { rewrite(in_place(5, ".JPG"), jpeg_bytes(99, 24)); },
       ours,
       {stem_of(3) + ".JPG"},
       {stem_of(5) + ".JPG"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewrite(theirs / "IMG_0001.NEF", raw_bytes(51, 4000));
    fresh_session("pot_1", SHOTS);
    ASSERT_EQ(import(c.first).at("copied"), 2 * SHOTS);
    // One shot's JPEG cut short in place.
    const std::string whole = dir_.read(in_place(3, ".JPG"));
    rewrite(in_place(3, ".JPG"), whole.substr(0, whole.size() / 2));
    c.before();
    std::map<fs::path, std::string> held;
    for (const auto& entry : fs::directory_iterator(session_)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".NEF" || ext == ".JPG") held[entry.path()] = dir_.read(entry.path());
    }

    const Json summary = import(c.card);
    const bool proved = !c.not_card.empty();
    EXPECT_EQ(summary.contains("unproved"), !proved);
    EXPECT_EQ(members(summary.value("not_card", Json::array()), "name"), Json(c.not_card));
    const CardReport report = card_report(summary, "pot_1");
    EXPECT_EQ(advises_deleting(report.lines), proved);
    EXPECT_EQ(advises_deleting(report.log), proved);
    const auto said = std::find_if(report.lines.begin(), report.lines.end(), [](const ReportLine& l) {
      return l.text.starts_with("This card and the photos in place do not agree: none of the ");
    });
    EXPECT_EQ(said != report.lines.end(), !proved);
    if (!proved) {
      // Every whole photo in place held against the card (all but the cut
      // JPEG), named in the log.
      Json whole = Json::array();
      for (const auto& [path, bytes] : held) {
        if (path != in_place(3, ".JPG")) whole.push_back(path_to_utf8(path.filename()));
      }
      Json unproved = members(summary.at("unproved"), "name");
      std::sort(unproved.begin(), unproved.end());
      EXPECT_EQ(unproved, whole);
      for (const Json& line : members(summary.at("unproved"), "line")) {
        EXPECT_NE(std::find(report.log.begin(), report.log.end(), ReportLine{line.get<std::string>(), true}),
                  report.log.end());
      }
      EXPECT_EQ(members(summary.value("unproved_copies", Json::array()), "name"), Json(c.copied));
      if (!c.copied.empty()) {
        const std::string copies =
            "If this card is not the one pot_1 was shot on, the " + std::to_string(c.copied.size()) +
            " files this import copied are another "
            "session's photos: " +
            stem_of(2) + ".NEF, " + stem_of(2) + ".JPG, " + stem_of(3) + ".NEF, " + stem_of(3) + ".JPG, " +
            stem_of(4) + ".NEF, " + stem_of(4) + ".JPG and 4 more.";
        EXPECT_NE(std::find(report.lines.begin(), report.lines.end(), ReportLine{copies, true}),
                  report.lines.end());
      }
      // The photos in place stay as they were.
      for (const auto& [path, bytes] : held) EXPECT_EQ(dir_.read(path), bytes) << path;
    } else {
      EXPECT_EQ(summary.at("replaced"), Json(c.copied));
      EXPECT_FALSE(summary.contains("unproved_copies"));
    }
  }
}

// The photo files of a session folder with their bytes.
std::map<std::string, std::string> photos_in(const fs::path& session) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(session)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".NEF" || ext == ".JPG") out[entry.path().filename().string()] = read_file_bytes(entry.path());
  }
  return out;
}

// Whether a report's lines tell the user to delete photos (not a record set
// aside): "delete that shot's files", "delete those shots' files".
bool advises_deleting_photos(const std::vector<ReportLine>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const ReportLine& l) {
    return l.text.find("shot's files") != std::string::npos || l.text.find("shots' files") != std::string::npos;
  });
}

// Two sessions' cards shot at the same spacing: this session's, with no
// photo for shots 2 and 5 (`ours_part`, a first copy of it) or with every
// shot (`ours`), and another session's (`theirs`), whose raws have the size of
// ours (uncompressed raws have one size) and other bytes, and whose JPEGs,
// when the session takes them, another size.
class TwoCardsTest : public CardProofTest {
 protected:
  static constexpr int SHOTS = 6;

  void make_cards(bool jpegs) {
    for (const fs::path& card : {ours_part_, ours_, theirs_}) fs::remove_all(card);
    for (int shot = 1; shot <= SHOTS; ++shot) {
      const std::string n = std::to_string(shot);
      for (const fs::path& card : {ours_part_, ours_}) {
        if (card == ours_part_ && (shot == 2 || shot == 5)) continue;
        card_file(card, "IMG_000" + n + ".NEF", raw_bytes(shot), shot);
        if (jpegs) card_file(card, "IMG_000" + n + ".JPG", jpeg_bytes(30 * shot), shot);
      }
      card_file(theirs_, "IMG_000" + n + ".NEF", raw_bytes(50 + shot), shot);
      if (jpegs) card_file(theirs_, "IMG_000" + n + ".JPG", jpeg_bytes(20 + 30 * shot, 40), shot);
    }
    jpegs_ = jpegs;
  }

  // The names the files of `shots` take in place, in the order copied.
  std::vector<std::string> files_of(const std::vector<int>& shots) const {
    std::vector<std::string> out;
    for (const int shot : shots) {
      out.push_back(stem_of(shot) + ".NEF");
      if (jpegs_) out.push_back(stem_of(shot) + ".JPG");
    }
    return out;
  }

  // The cards made (`jpegs`: raws and JPEGs), and the session made anew and
  // filled from the first copy of its card: shots 2 and 5 missing.
  void from_the_first_copy(bool jpegs) {
    make_cards(jpegs);
    fresh_session("pot_1", SHOTS);
    ASSERT_EQ(import(ours_part_).at("missing"), Json::array({stem_of(2), stem_of(5)}));
  }

  // What the record of doubtful copies names, in its order.
  std::vector<std::string> recorded() const {
    std::vector<std::string> out;
    const fs::path record = session_ / std::string(CARD_DOUBTFUL);
    if (!fs::exists(record)) return out;
    const Json held = Json::parse(read_file_bytes(record));
    for (const Json& entry : held.at("doubtful")) out.push_back(entry.at("file"));
    return out;
  }

  fs::path ours_part_ = dir_ / "ours_part" / "DCIM";
  fs::path ours_ = dir_ / "ours" / "DCIM";
  fs::path theirs_ = dir_ / "theirs" / "DCIM";
  bool jpegs_ = false;
};

// A session whose card had no photo for two shots, then another session's
// card of raws of the same size: it pairs with every shot and fills the two,
// and its raws are not the ones in place (three pairs read, none of the same
// bytes), so both copies are named as perhaps that session's photos and put
// on record. Read again, the same card says the same and advises nothing:
// its own copies, of its very bytes, do not prove it, and they are named as
// copied earlier from a card not shown to be the session's; a card whose
// every pair in place is such a copy is not proved either, and names what it
// copies then. Before, the first read said it, but the second proved the
// card by its own copies: raws alone said nothing at all, with JPEGs every
// good photo of another size was advised to be deleted, and with only its
// copies in place what it copied then was named nowhere.
TEST_F(TwoCardsTest, AnotherSessionsRawsOfOneSizeAreNamedWhereTheyFilledShots) {
  struct Case {
    const char* name;
    bool jpegs;
    bool ours_removed;  // the session's own photos deleted before the second read
  };
  const std::vector<Case> cases = {
      {"raws alone, the same card read again", false, false},
      {"raws alone, every pair in place a copy it made", false, true},
      {"raws and JPEGs, the same card read again", true, false},
      {"raws and JPEGs, every pair in place a copy it made", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    from_the_first_copy(c.jpegs);

    const Json first = import(theirs_);
    EXPECT_EQ(first.at("copied"), files_of({2, 5}).size());
    EXPECT_EQ(members(first.at("unproved"), "name"), Json(files_of({1, 3, 4, 6})));
    std::vector<std::string> lines;
    for (const int shot : {2, 5}) {
      for (const char* ext : {".NEF", ".JPG"}) {
        if (!c.jpegs && std::string(ext) == ".JPG") continue;
        lines.push_back(stem_of(shot) + ext + " was copied from the card's IMG_000" + std::to_string(shot) + ext +
                        ": if this card is not the one pot_1 was shot on, it is another session's photo.");
      }
    }
    EXPECT_EQ(members(first.at("unproved_copies"), "line"), Json(lines));
    const CardReport said = card_report(first, "pot_1");
    if (!c.jpegs) {
      EXPECT_NE(std::find(said.lines.begin(), said.lines.end(),
                          ReportLine{"If this card is not the one pot_1 was shot on, the 2 files this import copied "
                                     "are another session's photos: " +
                                         stem_of(2) + ".NEF, " + stem_of(5) + ".NEF.",
                                     true}),
                said.lines.end());
    }
    for (const std::string& line : lines) {
      EXPECT_NE(std::find(said.log.begin(), said.log.end(), ReportLine{line, true}), said.log.end());
    }
    EXPECT_FALSE(advises_deleting(said.log));
    EXPECT_EQ(recorded(), files_of({2, 5}));

    if (c.ours_removed) {
      for (const std::string& name : files_of({1, 3, 4, 6})) fs::remove(session_ / name);
    }
    const std::map<std::string, std::string> before = photos_in(session_);
    const Json again = import(theirs_);
    const CardReport report = card_report(again, "pot_1");
    EXPECT_FALSE(advises_deleting(report.lines));
    EXPECT_FALSE(advises_deleting(report.log));
    EXPECT_FALSE(again.contains("not_card"));
    if (c.ours_removed) {
      // Only its own copies in place: judged, not proved, and what it
      // copies now named and put on record too.
      EXPECT_EQ(members(again.value("unproved_copies", Json::array()), "name"), Json(files_of({1, 3, 4, 6})));
      EXPECT_FALSE(again.contains("unproved"));
      for (const auto& [name, bytes] : before) EXPECT_EQ(read_file_bytes(session_ / name), bytes) << name;
    } else {
      // Nothing changed: the same photos in place named as the first read
      // named them.
      EXPECT_EQ(members(again.value("unproved", Json::array()), "name"), Json(files_of({1, 3, 4, 6})));
      EXPECT_EQ(again.value("copied", -1), 0);
      EXPECT_FALSE(again.contains("unproved_copies"));
      EXPECT_EQ(photos_in(session_), before);
    }
    // Its earlier copies named as such.
    const Json doubtful = again.value("doubtful", Json::array());
    EXPECT_EQ(members(doubtful, "name"), Json(files_of({2, 5})));
    EXPECT_EQ(doubtful.empty() ? Json() : doubtful[0].value("line", Json()),
              stem_of(2) + ".NEF was copied by an earlier import from IMG_0002.NEF on a card not shown to be the one "
                           "pot_1 was shot on: it was kept as it is, and stays on record until the card pot_1 was "
                           "shot on is imported.");
    EXPECT_EQ(recorded(), c.ours_removed ? files_of({2, 5, 1, 3, 4, 6}) : files_of({2, 5}));
  }
}

// After another session's card filled two shots, the session's own card is
// read, not passed over with "every photo is in place already", and proved by
// the other photos in place. A copy of the first card that had no photo for
// those shots holds none to check them by: they stay on record, named, with
// no advice. The whole card holds them: each recorded file of other bytes
// (the raws of one size too) is named with every file of its shot and what to
// do if this is the card the session was shot on; that shot is not said to
// wait for the card that cut it. Deleting what it lists and importing from it
// again leaves the session as the card holds it, and the record gone.
// Before, the session's own card found every shot in place and read nothing,
// and the other session's photos stayed the shots' photos.
TEST_F(TwoCardsTest, TheSessionsCardAfterAnotherOnesNamesWhatThatCardFilled) {
  struct Case {
    const char* name;
    bool jpegs;
    bool cut;  // the other card's import cut after the first shot's raw
  };
  const std::vector<Case> cases = {
      {"raws alone", false, false},
      {"raws and JPEGs", true, false},
      {"raws and JPEGs, the other card cut after a raw", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    from_the_first_copy(c.jpegs);
    const fs::path part = in_place(2, ".JPG.part");
    if (c.cut) fs::create_directories(part);
    if (c.cut) {
      EXPECT_THROW(import(theirs_), OsError);
      fs::remove_all(part);
    } else {
      import(theirs_);
    }
    const std::vector<std::string> filled =
        c.cut ? std::vector<std::string>{stem_of(2) + ".NEF"} : files_of({2, 5});

    // The first copy of the card again: nothing of those shots to check them by.
    const Json part_again = import(ours_part_);
    EXPECT_TRUE(part_again.contains("matched"));
    EXPECT_FALSE(part_again.contains("unproved"));
    EXPECT_FALSE(advises_deleting(card_report(part_again, "pot_1").log));
    EXPECT_EQ(members(part_again.value("doubtful", Json::array()), "name"), Json(filled));
    EXPECT_EQ(members(part_again.at("doubtful"), "line")[0],
              stem_of(2) + ".NEF was copied by an earlier import from IMG_0002.NEF on a card not shown to be the one "
                           "pot_1 was shot on: this card holds no file of that shot to check it by, so it was kept as "
                           "it is and stays on record.");
    EXPECT_EQ(recorded(), filled);

    const Json whole = import(ours_);
    EXPECT_TRUE(whole.contains("matched"));
    EXPECT_FALSE(whole.contains("unproved"));
    EXPECT_FALSE(whole.contains("not_card"));
    EXPECT_FALSE(whole.contains("doubtful"));
    EXPECT_FALSE(whole.contains("waiting"));
    // The cut shot still lacks its JPEG: the note keeps it.
    EXPECT_EQ(fs::exists(session_ / std::string(CARD_UNFINISHED)), c.cut);
    const Json& named = whole.value("doubtful_not_card", Json::array());
    EXPECT_EQ(members(named, "name"), Json(filled));
    const std::string shot2 = c.jpegs && !c.cut ? stem_of(2) + ".NEF and " + stem_of(2) + ".JPG" : stem_of(2) + ".NEF";
    EXPECT_EQ(members(named, "line")[0],
              stem_of(2) + ".NEF was copied by an earlier import from IMG_0002.NEF on a card not shown to be the one "
                           "pot_1 was shot on, and is not this card's IMG_0002.NEF of that shot. Check which card "
                           "pot_1 was shot on: if it is this one, delete that shot's files from the session folder (" +
                  shot2 + ") and import from this card again.");
    const CardReport report = card_report(whole, "pot_1");
    if (c.jpegs && !c.cut) {
      // Both files of each shot named where the box says what to delete.
      EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                          ReportLine{"4 files in place, copied by an earlier import from a card not shown to be the "
                                     "one pot_1 was shot on, are not this card's files of their shots (the log names "
                                     "each). Check which card pot_1 was shot on: if it is this one, delete those "
                                     "shots' files from the session folder, then import from this card again: " +
                                         stem_of(2) + ".NEF and " + stem_of(2) + ".JPG; " + stem_of(5) + ".NEF and " +
                                         stem_of(5) + ".JPG.",
                                     true}),
                report.lines.end());
    }
    for (const Json& line : members(named, "line")) {
      EXPECT_NE(std::find(report.log.begin(), report.log.end(), ReportLine{line.get<std::string>(), true}),
                report.log.end());
    }
    EXPECT_EQ(recorded(), filled);

    // As it advises: those shots' files deleted, the card imported again.
    for (const Json& record : named) {
      for (const Json& file : record.at("files")) fs::remove(session_ / file.get<std::string>());
    }
    const Json after = import(ours_);
    EXPECT_EQ(after.at("copied"), c.cut ? 2 : files_of({2, 5}).size());
    EXPECT_FALSE(advises_deleting_photos(card_report(after, "pot_1").log));
    std::map<std::string, std::string> card;
    for (const auto& entry : fs::directory_iterator(ours_)) {
      const std::string name = entry.path().filename().string();
      card["pot_r01_s00" + name.substr(7, 1) + entry.path().extension().string()] = read_file_bytes(entry.path());
    }
    EXPECT_EQ(photos_in(session_), card);
    EXPECT_FALSE(fs::exists(session_ / std::string(CARD_DOUBTFUL)));
    EXPECT_FALSE(fs::exists(session_ / std::string(CARD_UNFINISHED)));
  }
}

// Where the report advises deleting a shot's files for a photo of another
// size than the card's, it names every file of that shot in place: another
// card's raw of the card's size beside it too. Deleting what it lists and
// importing from the card again leaves the shots as the card holds them.
// Before, only the JPEGs were named: deleted, the other raws stayed, and the
// card's next import found every photo in place.
TEST_F(TwoCardsTest, TheAdviceToDeleteAShotsFilesNamesEachOfThem) {
  make_cards(true);
  fresh_session("pot_1", SHOTS);
  ASSERT_EQ(import(ours_).at("copied"), 2 * SHOTS);
  // Two shots hold the other session's photos, put there by hand, and the
  // last shot's photos were deleted, so that the card is read again.
  for (const char* ext : {".NEF", ".JPG"}) fs::remove(in_place(6, ext));
  for (const int shot : {3, 4}) {
    const std::string n = std::to_string(shot);
    fs::copy_file(theirs_ / ("IMG_000" + n + ".NEF"), in_place(shot, ".NEF"), fs::copy_options::overwrite_existing);
    fs::copy_file(theirs_ / ("IMG_000" + n + ".JPG"), in_place(shot, ".JPG"), fs::copy_options::overwrite_existing);
  }
  const Json summary = import(ours_);
  EXPECT_EQ(members(summary.value("not_card", Json::array()), "name"),
            Json::array({stem_of(3) + ".JPG", stem_of(4) + ".JPG"}));
  EXPECT_EQ(members(summary.at("not_card"), "line")[0],
            stem_of(3) + ".JPG in place is not the card's IMG_0003.JPG of that shot (another size): it was kept as "
                         "it is. If it came from another card, delete that shot's files from the session folder (" +
                stem_of(3) + ".NEF and " + stem_of(3) + ".JPG) and import from this card again.");
  const CardReport report = card_report(summary, "pot_1");
  EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                      ReportLine{"2 whole photos in place are not the card's files of their shots (another size; the "
                                 "log names each) and were kept as they are. If they came from another card, delete "
                                 "those shots' files from the session folder, then import from this card again: " +
                                     stem_of(3) + ".NEF and " +
                                     stem_of(3) + ".JPG; " + stem_of(4) + ".NEF and " + stem_of(4) + ".JPG.",
                                 true}),
            report.lines.end());

  for (const Json& record : summary.at("not_card")) {
    for (const Json& file : record.at("files")) fs::remove(session_ / file.get<std::string>());
  }
  EXPECT_EQ(import(ours_).at("copied"), 4);
  for (const int shot : {3, 4}) {
    const std::string n = std::to_string(shot);
    EXPECT_EQ(dir_.read(in_place(shot, ".NEF")), dir_.read(ours_ / ("IMG_000" + n + ".NEF")));
    EXPECT_EQ(dir_.read(in_place(shot, ".JPG")), dir_.read(ours_ / ("IMG_000" + n + ".JPG")));
  }
}

// A record of doubtful copies that does not read is set aside with its bytes
// and never removed: until the user deletes it, no photo in place proves a
// card (any may be one it named), so even the session's own card advises
// nothing and names no photo in place as not its own, and every import says
// so; what a card copies meanwhile is named and put on a record of its own.
TEST_F(TwoCardsTest, ARecordThatDoesNotReadIsSetAsideAndNothingIsAdvisedUntilTheUserDeletesIt) {
  // Another session's card filled the two shots the first copy had no photo for.
  from_the_first_copy(false);
  ASSERT_EQ(import(theirs_).at("copied"), 2);
  const fs::path record = session_ / std::string(CARD_DOUBTFUL);
  const std::string cut = dir_.read(record).substr(0, 30);
  dir_.write(path_to_utf8(fs::relative(record, dir_.path())), cut);
  const std::string kept = std::string(CARD_DOUBTFUL) + ".unreadable-20231115_001320";
  const std::string said =
      "A record of the files copied from a card not shown to be the session's could not be read: it is kept in "
      "the session folder as " + kept + ". It may name photos in place that are another session's: until it is "
      "deleted, no card is proved the session's by the photos in place and nothing is advised to be deleted. Check "
      "the photos in place against the card the session was shot on, then delete that record to end this warning.";

  for (int read = 1; read <= 2; ++read) {
    SCOPED_TRACE("read " + std::to_string(read));
    const Json summary = import(ours_);
    EXPECT_EQ(summary.at("unread_doubtful"), Json::array({kept}));
    EXPECT_FALSE(summary.contains("unproved"));
    EXPECT_FALSE(summary.contains("not_card"));
    EXPECT_FALSE(summary.contains("doubtful_not_card"));
    const CardReport report = card_report(summary, "pot_1");
    EXPECT_NE(std::find(report.lines.begin(), report.lines.end(), ReportLine{said, true}), report.lines.end());
    EXPECT_FALSE(advises_deleting_photos(report.log));
    EXPECT_EQ(dir_.read(session_ / kept), cut);
    EXPECT_FALSE(fs::exists(record));
  }

  // A shot emptied meanwhile is filled from the card, which is not proved.
  fs::remove(in_place(3, ".NEF"));
  const Json refill = import(ours_);
  EXPECT_EQ(members(refill.value("unproved_copies", Json::array()), "name"), Json::array({stem_of(3) + ".NEF"}));
  EXPECT_EQ(recorded(), std::vector<std::string>{stem_of(3) + ".NEF"});
}

// A copy that fails while the note names its shot says the copy's error,
// then the shot still waiting. A folder in the way of the ".part" is named,
// and left as it is; a full disk names the photo. Before, the error alone
// was said, naming the photo for the folder too, and an empty folder there
// was removed. A copy that cannot be read back once made was the shot's last
// file: the error alone is said, and the next import finds the shot whole.
// Before, the shot was said to wait for nothing ("pot_r01_s002 lacks .").
TEST_F(CardProofTest, ACopyThatFailsOnANotedShotSaysItsErrorThenTheShotWaiting) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  enum Fault { folder, full_disk, read_back };
  struct Case {
    const char* name;
    Fault fault;
    std::string error;
    bool waits;  // the shot still lacks its JPEG
  };
  const fs::path part = in_place(2, ".JPG.part");
  const std::vector<Case> cases = {
      {"a folder at the .part", folder, "[Errno 21] Is a directory: '" + path_to_utf8(part) + "'", true},
      {"a full disk", full_disk,
       "[Errno 28] No space left on device: '" + path_to_utf8(in_place(2, ".JPG")) + "'", true},
      {"a copy that cannot be read back", read_back,
       "[Errno 5] Input/output error: '" + path_to_utf8(in_place(2, ".JPG")) + "'", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_session("pot_1");
    testsupport::IoFaults faults;
    switch (c.fault) {
      case folder:
        fs::create_directories(part);
        break;
      case full_disk:
        faults.fail_writes(path_to_utf8(part.filename()), ENOSPC);
        break;
      case read_back:
        faults.fail_reads(path_to_utf8(in_place(2, ".JPG").filename()), EIO);
        break;
    }
    try {
      import(right_);
      ADD_FAILURE() << "the import went on";
    } catch (const OsError& e) {
      EXPECT_EQ(std::string(e.what()),
                c.waits ? c.error + ". " + card_waiting_text(waiting_for_the_second_jpeg()) : c.error);
    }
    EXPECT_EQ(fs::is_directory(fs::symlink_status(part)), c.fault == folder);
    fs::remove_all(part);
    faults.clear();
    const Json again = import(right_);
    EXPECT_FALSE(again.contains("waiting"));
    EXPECT_FALSE(fs::exists(session_ / std::string(CARD_UNFINISHED)));
  }
}

// A read error on the card while the import proves a shot by it ends the
// import naming the card's file with the system's reason, then the shot
// still waiting; nothing in place is replaced or completed; the same import
// carries both out once the card reads. The card's whole JPEG that would
// replace a copy cut short in place, and the raw of the noted shot held
// against the one in place past the head its time is read from: before, the
// first escaped the import as the C++ library's "basic_filebuf::underflow
// error reading the file: Input/output error", naming no file and no shot,
// and the second was taken for another photo, so the shot went on waiting
// for a card that was in the reader, with no file named.
TEST_F(CardProofTest, AReadErrorOnTheCardWhileAShotIsProvedNamesItThenTheShotWaiting) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  // A JPEG of noise and a raw file, each larger than the head the capture
  // time is read from, so that a fault near their end leaves the head (and
  // the proof of a cut copy, its first part) readable.
  cv::Mat noise(1000, 1000, CV_8UC1);
  cv::randu(noise, 0, 255);
  const std::string big_jpeg = jpeg_of(noise, 95);
  const std::string big_raw = raw_bytes(2, PHOTO_HEAD_BYTES * 3 / 2);
  ASSERT_GT(big_jpeg.size() * 4 / 5, PHOTO_HEAD_BYTES);
  struct Case {
    const char* name;
    std::string card_file;
    std::string bytes;
    Json replaced;  // by the import once the card reads
  };
  const std::vector<Case> cases = {
      {"the card's JPEG that would replace a cut copy", "IMG_0001.JPG", big_jpeg,
       Json::array({stem_of(1) + ".JPG"})},
      {"the noted shot's raw on the card", "IMG_0002.NEF", big_raw, Json()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    card_file(right_, "IMG_0001.JPG", jpeg_bytes(40), 1);
    card_file(right_, "IMG_0002.NEF", raw_bytes(2), 2);
    card_file(right_, c.card_file, c.bytes, c.card_file == "IMG_0001.JPG" ? 1 : 2);
    fresh_session("pot_1");
    cut_after_the_second_raw();
    const std::string cut = dir_.read(right_ / "IMG_0001.JPG").substr(0, big_jpeg.size() * 3 / 5);
    dir_.write("pot_1/" + stem_of(1) + ".JPG", cut);

    testsupport::IoFaults faults;
    faults.fail_reads(c.card_file, EIO, c.bytes.size() * 4 / 5);
    try {
      import(right_);
      ADD_FAILURE() << "the import went on";
    } catch (const OsError& e) {
      EXPECT_EQ(std::string(e.what()), "[Errno 5] Input/output error: '" +
                                           path_to_utf8(right_ / c.card_file) + "'. " +
                                           card_waiting_text(waiting_for_the_second_jpeg()));
    }
    EXPECT_EQ(dir_.read(in_place(1, ".JPG")), cut);
    EXPECT_FALSE(fs::exists(in_place(2, ".JPG")));

    // The card read again whole, the same import replaces the cut copy and
    // completes the waiting shot.
    faults.clear();
    const Json summary = import(right_);
    EXPECT_EQ(summary.value("replaced", Json()), c.replaced);
    EXPECT_EQ(summary.at("completed"), Json::array({stem_of(2) + ".JPG"}));
    EXPECT_EQ(dir_.read(in_place(1, ".JPG")), dir_.read(right_ / "IMG_0001.JPG"));
  }
}

}  // namespace
}  // namespace pivotta
