// The panorama's stored records: the plan's 27 keys in order and back, the
// shots and rows, refusals that name the key, frame rows, the log read back
// after a crash, completeness on a resume, and the session record's order.
#include "app/panorama/pano_plan.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"
#include "app/core/json_file.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/json_keys.h"

namespace pivotta {
namespace {

using testing::json_keys;

using testing::TempDir;

// The key names are compared as an ordered list, so a key that is added, renamed or moved in
// to_json fails here even if the plan still reads back equal.
TEST(PanoPlan, StoredKeyOrderAndRoundTrip) {
  PanoPlan p;
  p.tilt_ref = Json{{"level", 1.5}, {"lowest", 60.0}};
  const Json j = p.to_json();
  EXPECT_EQ(json_keys(j), (std::vector<std::string>{"focal",   "sensor",  "sw",     "sh",     "mount",    "lens",
                                               "overlap", "pmin",    "pmax",   "zenith", "nadir",    "pitch0",
                                               "rows",    "pan_right", "tilt_ref", "tilt_up", "precise", "bracket",
                                               "frames",  "ev",      "order",  "engine", "watch",    "wait",
                                               "settle",  "out_folder", "session"}));
  EXPECT_EQ(PanoPlan::from_json(j), p);
  // through the file's text and back
  EXPECT_EQ(PanoPlan::from_json(*parse_json_text(json_file_text(j))), p);
  // An unset tilt_ref is stored as null and its key stays in the record; reading null gives an
  // unset tilt_ref again, so the two plans compare equal.
  p.tilt_ref.reset();
  EXPECT_TRUE(p.to_json()["tilt_ref"].is_null());
  EXPECT_EQ(PanoPlan::from_json(p.to_json()), p);
  // whole numbers stored as reals still read
  Json edited = p.to_json();
  // 5.0 reads as 5 because nothing is lost; 2.5 for the same key is refused in the next test.
  edited["frames"] = 5.0;
  EXPECT_EQ(PanoPlan::from_json(edited).frames, 5);
  // The other direction: a real field stored without a decimal point, as a hand edit may leave it,
  // is widened to 35.0.
  edited["focal"] = 35;
  EXPECT_EQ(PanoPlan::from_json(edited).focal, 35.0);
}

// Each case spoils one key of an otherwise valid default plan, so the message can only come from
// that key. The whole text is compared, which pins both the key's name and the type it asks for.
TEST(PanoPlan, RefusalsNameTheKey) {
  struct Case {
    const char* key;
    Json value;  // null: the key removed
    const char* want;
  };
  // No type is coerced into another: the text "24" is no number, 1 is not true, and an empty array
  // is not a record even though it holds nothing.
  const Case cases[] = {
      {"focal", nullptr, "the stored plan's \"focal\" is missing or not a number"},
      {"focal", "24", "the stored plan's \"focal\" is missing or not a number"},
      {"zenith", 1, "the stored plan's \"zenith\" is missing or not true or false"},
      {"frames", 2.5, "the stored plan's \"frames\" is missing or not a whole number"},
      {"tilt_ref", Json::array(), "the stored plan's \"tilt_ref\" is missing or not a record or null"},
      {"session", 3, "the stored plan's \"session\" is missing or not a text"},
  };
  for (const Case& c : cases) {
    // A fresh plan for each case, so that one case's damage does not carry over and raise the
    // wrong refusal in the next.
    Json j = PanoPlan().to_json();
    if (c.value.is_null()) {
      j.erase(c.key);
    } else {
      j[c.key] = c.value;
    }
    try {
      PanoPlan::from_json(j);
      // Reached only when from_json did not throw. It records the failure without leaving the
      // loop, so the remaining keys are still tried.
      ADD_FAILURE() << c.key;
    } catch (const ValueError& e) {
      EXPECT_STREQ(e.what(), c.want);
    }
  }
  EXPECT_THROW(PanoPlan::from_json(Json::array()), ValueError);
}

// The yaws -180.0 and 315.0 come back exactly as given: storing does not wrap angles into one
// common range.
TEST(Shots, StoredFormAndRefusals) {
  const std::vector<Shot> shots = {{1, 1, 0.0, 0.0, "row", 2}, {1, 2, -180.0, 0.0, "row", 2}, {2, 1, 315.0, 90.0, "zenith", 1}};
  const Json j = shots_json(shots);
  EXPECT_EQ(json_keys(j[0]), (std::vector<std::string>{"row", "pos", "yaw", "pitch", "kind", "row_n"}));
  // A whole-valued angle keeps its decimal point in the file's text, so it stays recognisable as a
  // real.
  EXPECT_EQ(json_file_text(j[2]).find("\"yaw\": 315.0") != std::string::npos, true);
  EXPECT_EQ(shots_from_json(j), shots);
  EXPECT_THROW(shots_from_json(Json::object()), ValueError);
  Json bad = j;
  // Only the second of three shots is spoiled: one bad entry refuses the whole list, and is
  // neither skipped nor cut off there.
  bad[1].erase("yaw");
  try {
    shots_from_json(bad);
    ADD_FAILURE();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "a stored shot's \"yaw\" is missing or not a number");
  }
  EXPECT_EQ(json_keys(Row{1.0, 2, "row"}.to_json()), (std::vector<std::string>{"pitch", "n", "kind"}));
  EXPECT_EQ(Row::from_json(Row{1.0, 2, "nadir"}.to_json()), (Row{1.0, 2, "nadir"}));
}

// The angles are held as text, so "0.000" keeps its digits and a yaw that is not known stays an
// empty text, distinct from zero.
TEST(FrameRows, FieldsAndJson) {
  FrameRow f{"pano_r01_p001.jpg", 1, 1, 2, "-2", "1/500", "0.000", "", "0.000", "0.000", "2024-05-31T14:02:09",
             "/s/pano_r01_p001.jpg"};
  const Json j = f.to_json();
  // The JSON form ends with "_path", which the log row does not carry: log_fields stops at the
  // time, and a row read back gets its path from the folders instead.
  EXPECT_EQ(json_keys(j), (std::vector<std::string>{"photo", "row", "pos", "bracket", "ev", "shutter", "yaw_target", "yaw",
                                               "pitch_target", "pitch", "time", "_path"}));
  EXPECT_EQ(FrameRow::from_json(j), f);
  // the texts of a log row read as well
  Json texts = j;
  texts["row"] = "1";
  // Spaces around a number are ignored, but "1.0" below is refused: row numbers given as text must
  // be written as whole numbers.
  texts["pos"] = " 1 ";
  texts["bracket"] = "2";
  EXPECT_EQ(FrameRow::from_json(texts), f);
  texts["pos"] = "1.0";
  EXPECT_THROW(FrameRow::from_json(texts), ValueError);
  const std::vector<CsvField> fields = f.log_fields();
  // One field per column of PANO_CSV; a field more or less would shift the values under the wrong
  // headings.
  ASSERT_EQ(fields.size(), PANO_CSV.size());
  EXPECT_EQ(csv_row_text(fields), "pano_r01_p001.jpg,1,1,2,-2,1/500,0.000,,0.000,0.000,2024-05-31T14:02:09\r\n");
  // A comma or quote inside a field needs quoting, with inner quotes doubled: 1/3,"x" becomes
  // "1/3,""x""", so it still reads as one column.
  f.shutter = "1/3,\"x\"";
  EXPECT_EQ(csv_row_text(f.log_fields()),
            "pano_r01_p001.jpg,1,1,2,-2,\"1/3,\"\"x\"\"\",0.000,,0.000,0.000,2024-05-31T14:02:09\r\n");
}

// The whole text must be a number once outer spaces are dropped: "1x" and "1.5x" are refused and
// not read up to the first odd character. One leading sign is allowed, plus included, as in the
// log's "+0".
TEST(Numbers, WholeAndReal) {
  EXPECT_EQ(whole_number("12"), 12);
  EXPECT_EQ(whole_number(" -3 "), -3);
  EXPECT_EQ(whole_number("+4"), 4);
  for (const char* bad : {"", " ", "1.0", "x", "1x", "++1", "+"}) EXPECT_FALSE(whole_number(bad)) << bad;
  EXPECT_EQ(real_number(" 1.5 "), 1.5);
  EXPECT_EQ(real_number("-170.000"), -170.0);
  EXPECT_EQ(real_number("+0"), 0.0);
  for (const char* bad : {"", "abc", "1.5x", "--1"}) EXPECT_FALSE(real_number(bad)) << bad;
}

TEST(PanoLog, ReadBackAfterACrash) {
  TempDir dir;
  const std::string header = "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n";
  // The file's lines: 1 the header, 2 a good row, 3 a row without a photo, 4 blank, 5 a row
  // without its row number, 6 cut off with no line end.
  dir.write("pano_log.csv", header +
                                "a.jpg,1,1,1,+0,,0.000,0.000,0.000,0.000,t\r\n"
                                ",1,2,1,+0,,90.000,,0.000,0.000,t\r\n"
                                "\r\n"
                                "b.jpg,,3,1,+0,,0.000,0.000,0.000,0.000,t\r\n"
                                "c.jpg,2,1,1,+0,,0.000,0.0");
  const PanoLog log = read_pano_log(dir.path(), Json::object());
  const std::vector<FrameRow>& frames = log.frames;
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].path, (dir.path() / "a.jpg").string());
  // A row without a photo still counts as a frame, and its path stays empty where joining it would
  // have named the session folder itself.
  EXPECT_EQ(frames[1].path, "");
  EXPECT_EQ(frames[1].yaw, "");
  // a row without its row number does not read; the cut last line is no frame
  // (a "yaw" cut short still parses, at a wrong angle)
  EXPECT_EQ(log.damaged, (std::vector<DamagedRow>{{5, "its row '' is not a whole number"}}));
  EXPECT_EQ(log.torn, 6u);
  EXPECT_EQ(log.problem(), "the log pano_log.csv is damaged at line 5 (its row '' is not a whole number)");
  TempDir empty;
  // A folder without a log gives no frames here and does not throw; check_stopped_pano is what
  // reports the missing log.
  EXPECT_TRUE(read_pano_frames(empty.path(), Json::object()).empty());
}

// A row read back names its photo in the session folder when it is there or
// the record names no photo folder, else where the record says the photos are
// (a watch camera's folder); the projects and the resume take these paths.
// Before, every row was joined to the session folder, where a watch camera's
// photos never are.
TEST(PanoLog, EachRowNamesItsPhotoWhereTheRecordSaysItIs) {
  TempDir tmp;
  const fs::path session = tmp / "pano_1";
  const fs::path watch = tmp / "watch";
  tmp.write("pano_1/pano_log.csv", "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n"
                                   "watch_only.jpg,1,1,1,+0,,0,0,0,0,t\r\n"
                                   "session_only.jpg,1,2,1,+0,,90,90,0,0,t\r\n"
                                   "both.jpg,1,3,1,+0,,180,180,0,0,t\r\n"
                                   "neither.jpg,1,4,1,+0,,270,270,0,0,t\r\n");
  // Each photo's name says where it lies; both.jpg is in the two folders, to show that the session
  // folder wins, and neither.jpg is not written at all.
  for (const char* name : {"watch/watch_only.jpg", "pano_1/session_only.jpg", "pano_1/both.jpg", "watch/both.jpg"}) {
    tmp.write(name, "photo");
  }
  struct Case {
    const char* what;
    Json record;
    std::vector<fs::path> paths;
  };
  const std::vector<fs::path> all_in_session = {session / "watch_only.jpg", session / "session_only.jpg",
                                                session / "both.jpg", session / "neither.jpg"};
  // The "moved" folder is never created, yet its paths are expected: the record's folder is used
  // without checking that it exists. A missing, empty or non-text photo_folder falls back to the
  // session folder.
  const std::vector<Case> cases = {
      {"the watch folder", Json{{"photo_folder", watch.string()}},
       {watch / "watch_only.jpg", session / "session_only.jpg", session / "both.jpg", watch / "neither.jpg"}},
      {"the session folder", Json{{"photo_folder", session.string()}}, all_in_session},
      {"a folder that is gone", Json{{"photo_folder", (tmp / "moved").string()}},
       {tmp / "moved" / "watch_only.jpg", session / "session_only.jpg", session / "both.jpg",
        tmp / "moved" / "neither.jpg"}},
      {"no photo_folder", Json::object(), all_in_session},
      {"an empty one", Json{{"photo_folder", ""}}, all_in_session},
      {"one that is no text", Json{{"photo_folder", nullptr}}, all_in_session},
  };
  for (const Case& c : cases) {
    std::vector<fs::path> paths;
    for (const FrameRow& f : read_pano_log(session, c.record).frames) paths.push_back(f.path);
    EXPECT_EQ(paths, c.paths) << c.what;
  }
  // the resume reads the record in the folder
  tmp.write("pano_1/session.json", Json{{"photo_folder", watch.string()}}.dump());
  EXPECT_EQ(read_resume(session).frames.at(0).path, (watch / "watch_only.jpg").string());
}

// A position is keyed by row and position together, since positions count from 1 again in each
// row: {1, 1} and {2, 1} are different places.
TEST(PanoLog, CompletePositions) {
  std::vector<FrameRow> frames;
  auto add = [&](std::int64_t row, std::int64_t pos, int n) {
    for (int i = 0; i < n; ++i) frames.push_back(FrameRow{.row = row, .pos = pos});
  };
  add(1, 1, 3);
  add(1, 2, 2);
  add(1, 3, 4);
  add(2, 1, 1);
  using Key = std::pair<std::int64_t, std::int64_t>;
  // With three frames wanted, position 2 with two is left out while position 3 with four counts:
  // the test is for at least that many, so extra rows do no harm.
  EXPECT_EQ(complete_positions(frames, 3), (std::set<Key>{{1, 1}, {1, 3}}));
  EXPECT_EQ(complete_positions(frames, 1), (std::set<Key>{{1, 1}, {1, 2}, {1, 3}, {2, 1}}));
}

TEST(SessionRecord, NewSessionOrder) {
  // Values that are not known are stored as null and keep their keys, so the record's order is the
  // same with or without them.
  const Json j = session_record({.started = "2024-05-31T14:02:09",
                                 .plan = PanoPlan{},
                                 .yaw_start = 12.345,
                                 .tilt_start = std::nullopt,
                                 .base_shutter = std::nullopt,
                                 .photo_folder = "/s",
                                 .shots = {{1, 1, 0.0, 0.0, "row", 1}}});
  EXPECT_EQ(json_keys(j), (std::vector<std::string>{"tool", "kind", "started", "plan", "yaw_start", "tilt_start",
                                               "base_shutter", "photo_folder", "shots"}));
  EXPECT_EQ(j.at("tool"), "Pivotta 1.2.0");
  EXPECT_EQ(j.at("kind"), "panorama");
  EXPECT_TRUE(j.at("tilt_start").is_null());
  EXPECT_TRUE(j.at("base_shutter").is_null());
}

TEST(SessionRecord, ReadResume) {
  TempDir dir;
  // Without a session record there is nothing to resume, so this throws, whereas a missing log
  // further down only gives an empty list of frames.
  EXPECT_THROW(read_resume(dir.path()), ValueError);
  dir.write("session.json", "{\"kind\": \"panorama\"}");
  const ResumeRecord r = read_resume(dir.path());
  EXPECT_EQ(r.meta.at("kind"), "panorama");
  EXPECT_TRUE(r.frames.empty());
  // Valid JSON is not enough: the record must be an object, and a list is refused with the same
  // error type as a missing file.
  dir.write("session.json", "[1]");
  EXPECT_THROW(read_resume(dir.path()), ValueError);
}

}  // namespace
}  // namespace pivotta
