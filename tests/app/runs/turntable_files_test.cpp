// The turntable capture's files: the session folder's name, the record's
// written form (read back by Python's own json), the resume record's round
// trip, the log's trimming, ring map and done_at, the turn column's range and
// the photo stems.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/core/json_file.h"
#include "app/core/session_files.h"
#include "app/runs/turntable_files.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/json_keys.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using namespace pivotta::testing;

// The folder name is the session's name, an underscore and the time stamp, with a character that
// does not suit a file name replaced by one underscore. In "Vase één" the space and the two
// accented letters give three underscores, so replacement goes by character and not by UTF-8 byte,
// which would give five. An empty session takes the word turntable.
TEST(TurntableFolder, SafeNameAndStampAndANewFolderForTheSameSecond) {
  TempDir dir;
  const struct {
    const char* session;
    const char* name;
  } cases[] = {{"Vase één", "Vase___n_20241112_143005"}, {"", "turntable_20241112_143005"},
               {"pot-1_a", "pot-1_a_20241112_143005"}};
  for (const auto& c : cases) {
    EXPECT_EQ(new_turntable_folder(dir.path(), c.session, "20241112_143005").filename().string(), c.name)
        << c.session;
  }
  // This repeats the last case of the loop. The earlier call left its folder on disk, so the same
  // name and stamp now end in _2. The test fails if the function merely composes a name without
  // creating the folder.
  EXPECT_EQ(new_turntable_folder(dir.path(), "pot-1_a", "20241112_143005").filename().string(),
            "pot-1_a_20241112_143005_2")
      << "a capture started in the same second never shares the folder";
}

TEST(TurntableRecord, WrittenFormIsWhatPythonsJsonWrites) {
  TempDir dir;
  // The values are picked for the checks below: 12.34567 must be rounded to three decimals,
  // -1.0005 lies at the halfway point, tilt0 has no reading, and the accented session name needs
  // escaping. add_resume_time works on the finished record, so its key lands after the others.
  const Json meta = add_resume_time(turntable_session_record({.started = "2024-11-12T14:30:05",
                                                              .plan = Json{{"session", "Vase één"}, {"stops", 24}},
                                                              .turn0 = 12.34567,
                                                              .tilt0 = std::nullopt,
                                                              .slide0 = -1.0005,
                                                              .turn_sdk = "pan",
                                                              .masks = true,
                                                              .photo_folder = "/x/y"}),
                                    "2024-11-12T15:00:00");
  write_turntable_record(dir.path(), meta);
  const fs::path file = dir / "session.json";
  // Python reads the file and writes the same object back in its own form:
  // the two must be byte for byte the same.
  const ToolRun py = run_tool(
      "python3", {"-c",
                  "import json,sys\n"
                  "t=open(sys.argv[1],encoding='utf-8').read()\n"
                  "sys.stdout.write(json.dumps(json.loads(t),indent=2,ensure_ascii=True))",
                  file.string()});
  ASSERT_EQ(py.exit_code, 0) << py.err;
  EXPECT_EQ(py.out, dir.read(file));
  const Json back = load_json_file(file).value;
  const std::vector<std::string> keys = json_keys(back);
  EXPECT_EQ(keys, (std::vector<std::string>{"tool", "started", "plan", "turn_start_deg", "tilt_start_deg",
                                            "slide_start_cm", "turn_sdk", "mask_folder", "photo_folder",
                                            "resumed"}));
  // A turn of 12.34567 is stored as 12.346, and a slide of -1.0005 as -1.0 rather than -1.001. The
  // missing tilt stays in the record as a null, so a reader can tell an absent reading from a
  // reading of zero.
  EXPECT_EQ(back.at("turn_start_deg"), 12.346);
  EXPECT_TRUE(back.at("tilt_start_deg").is_null());
  EXPECT_EQ(back.at("slide_start_cm"), -1.0);
  EXPECT_EQ(back.at("mask_folder"), "backlit");
}

TEST(TurntableRecord, AnUnreadableRecordIsKeptAsBadAndNotCarried) {
  TempDir dir;
  dir.write("session.json", "{\"tool\": \"Pivotta 1.2.0\", \"plan\": {");
  EXPECT_FALSE(read_turntable_record(dir.path()).has_value());
  EXPECT_FALSE(fs::exists(dir / "session.json"));
  EXPECT_EQ(dir.read(dir / "session.json.bad"), "{\"tool\": \"Pivotta 1.2.0\", \"plan\": {");
  EXPECT_FALSE(read_turntable_record(dir.path()).has_value()) << "missing: nothing to carry, nothing renamed";
  // A record with a single key is accepted: the reader asks for readable JSON, not for a full set
  // of keys. The .bad file from the first read still lies beside it and does not disturb this one.
  dir.write("session.json", "{\"started\": \"x\"}");
  EXPECT_EQ(*read_turntable_record(dir.path()), (Json{{"started", "x"}}));
}

// The state must survive to_json and from_json with every field set here intact. tilt0 is left
// unset on purpose, to show that an absent reading also comes back as absent and compares equal.
TEST(ResumeState, RoundTripAndDefaults) {
  ResumeState s;
  s.folder = "/a/b";
  s.turn0 = -360.0;
  s.ring = 1;
  s.pass = 1;
  s.stop = 3;
  s.lap = 2;
  s.done = 10;
  s.turn_last = 300.5;
  s.turn_epoch = "run.1";
  s.finished = true;
  EXPECT_EQ(ResumeState::from_json(s.to_json()), s);
  const Json j = s.to_json();
  EXPECT_TRUE(j.at("tilt0").is_null());
  // Reading is lenient: a ring of the wrong type falls back to 0 instead of throwing, and a
  // missing turn0 stays unset. The two absences are written differently, as tilt0 becomes a null
  // while turn_last is left out altogether.
  const ResumeState bare = ResumeState::from_json(Json{{"folder", "/a"}, {"ring", "x"}});
  EXPECT_EQ(bare.ring, 0);
  EXPECT_FALSE(bare.turn0);
  EXPECT_FALSE(bare.to_json().contains("turn_last")) << "no reading noted: no turn_last";
  EXPECT_TRUE(ResumeState{}.empty());
}

TEST(CaptureLog, ResumedLogDropsTheCutRowFillsTheRingMapAndAppends) {
  TempDir dir;
  {
    // The inner scope closes the log before the file is read back, so the header has reached the
    // disk. A log opened with false starts with an empty ring map.
    CaptureLog log = open_capture_log(dir.path(), false);
    EXPECT_TRUE(log.ring_done.empty());
  }
  std::string text = dir.read(dir / "capture_log.csv");
  EXPECT_EQ(text,
            "photo,ring,stop,shot,turn_target_deg,turn_deg,turn_error_deg,tilt_deg,slide_cm,mode,move_s,time,pass,"
            "how\r\n");
  // Rings are counted from 1 in the rows and from 0 in the ring map, so this row is entry 0. Its
  // tilt is empty. Ring 2 has two rows with tilts 15.500 and 99.000, and the map must keep the
  // first. The x row has no usable ring number.
  text += "a.JPG,1,1,1,0.000,0.010,0.010,,,precise,2.35,t,photo,move\r\n";
  text += "b.JPG,2,1,1,0.000,0.010,0.010,15.500,,precise,2.35,t,photo,move\r\n";
  text += "c.JPG,2,2,1,90.000,90.010,0.010,99.000,,precise,2.35,t,photo,move\r\n";
  text += "d.JPG,x,2,1,90.000,90.010,0.010,99.000,,precise,2.35,t,photo,move\r\n";
  text += "e.JPG,3,1,1,0.000,0.010,0.010,,,pre";  // cut by a power failure
  dir.write("capture_log.csv", text);
  {
    CaptureLog log = open_capture_log(dir.path(), true);
    ASSERT_EQ(log.ring_done.size(), 2u) << "ring 3's only row was cut, the x row skipped";
    // done_at takes the zero-based ring, so 1 means ring 2. It gives no value for a ring without a
    // row, an empty field, a field that is not a number or an unknown column, so a caller needs
    // one check for all four.
    EXPECT_EQ(done_at(log.ring_done, 1, "tilt_deg"), 15.5) << "ring 2's first row";
    EXPECT_EQ(done_at(log.ring_done, 2, "tilt_deg"), std::nullopt);
    EXPECT_EQ(done_at(log.ring_done, 0, "tilt_deg"), std::nullopt) << "an empty field";
    EXPECT_EQ(done_at(log.ring_done, 0, "photo"), std::nullopt) << "not a number";
    EXPECT_EQ(done_at(log.ring_done, 0, "nope"), std::nullopt);
    log.writer.write_row({"f.JPG", 3, 1, 1});
  }
  const std::string after = dir.read(dir / "capture_log.csv");
  // The cut row is gone and the new row starts on a line of its own; without the trimming it would
  // be glued to the half row. The x row stays in the file although the ring map skips it. The
  // short row is written with its four fields, without padding.
  EXPECT_TRUE(after.ends_with("d.JPG,x,2,1,90.000,90.010,0.010,99.000,,precise,2.35,t,photo,move\r\nf.JPG,3,1,1\r\n"))
      << after;
  EXPECT_EQ(after.find("photo,ring"), after.rfind("photo,ring")) << "one header";
}

TEST(CaptureLog, ALogHoldingOnlyACutHeaderGetsItsHeaderAgain) {
  TempDir dir;
  // The header has no line end, so it counts as a cut row and is trimmed away. That leaves an
  // empty log, which needs a fresh header even though it is opened for resuming.
  dir.write("capture_log.csv", "photo,ring,st");
  { open_capture_log(dir.path(), true); }
  EXPECT_EQ(dir.read(dir / "capture_log.csv").substr(0, 15), "photo,ring,stop");
  fs::remove(dir / "capture_log.csv");
  { open_capture_log(dir.path(), true); }
  EXPECT_TRUE(dir.read(dir / "capture_log.csv").starts_with("photo,ring,stop")) << "a missing log is begun";
}

TEST(CaptureShot, TurnColumnStemsAndHow) {
  // The turn is wrapped into one revolution first and rounded to three decimals afterwards. So
  // -0.0004 becomes 359.9996 and prints as 360.000, not 0.000, while 360.25 wraps to 0.250 and
  // -360.5 to 359.500.
  const struct {
    double turned;
    const char* text;
  } turns[] = {{-0.002, "359.998"}, {-0.0004, "360.000"}, {0.0, "0.000"}, {359.9, "359.900"},
               {360.25, "0.250"},   {-360.5, "359.500"}};
  for (const auto& t : turns) EXPECT_EQ(turn_deg_text(t.turned), t.text) << t.turned;

  // Ring and stop come in counted from 0 and are written from 1, padded to two and three digits
  // but never cut: ring 99 and stop 999 give r100_s1000. The b suffix appears when a position has
  // more than one shot and uses k as it is, after the backlit mark.
  const struct {
    std::int64_t ring, stop;
    bool mask;
    std::int64_t shots, k;
    const char* stem;
  } stems[] = {{0, 2, false, 1, 1, "pot_r01_s003"},      {0, 2, true, 1, 1, "pot_r01_s003_backlit"},
               {1, 9, false, 3, 2, "pot_r02_s010_b2"},   {99, 999, false, 1, 1, "pot_r100_s1000"},
               {0, 0, true, 2, 1, "pot_r01_s001_backlit_b1"}};
  for (const auto& s : stems) EXPECT_EQ(capture_stem("pot", s.ring, s.stop, s.mask, s.shots, s.k), s.stem);

  // A key that is missing from the move's result counts as false. When both corrections happened,
  // re-approach comes before nudge.
  const struct {
    Json moved;
    const char* how;
  } hows[] = {{Json{{"skipped", true}}, "skipped"},
              {Json{{"retried", false}, {"nudged", false}}, "move"},
              {Json{{"retried", true}}, "move+re-approach"},
              {Json{{"nudged", true}}, "move+nudge"},
              {Json{{"retried", true}, {"nudged", true}}, "move+re-approach+nudge"}};
  for (const auto& h : hows) EXPECT_EQ(how_text(h.moved), h.how) << h.moved.dump();
}

TEST(CaptureShot, SidecarAndRowShareTheValuesAndLeaveOutWhatIsMissing) {
  CaptureShot s;
  s.photo = "pot_r01_s002.JPG";
  s.ring = 1;
  s.stop = 2;
  s.shot = 1;
  s.turn_target = "90.000";
  s.turn_error = "-0.040";
  s.tilt = "15.000";
  s.mode = "fast";
  s.move_s = 0.0;
  s.time = "2024-11-12T14:30:05";
  s.pass = "photo";
  s.how = "skipped";
  const SidecarFields fields = capture_sidecar_fields(s);
  // The field list keeps its unset entries, here TurnDeg and SlideCm, so its order is the same for
  // each shot. They are dropped when the XMP text is made. The photo's name, move_s and how belong
  // to the log row and have no sidecar field.
  std::vector<std::string> keys;
  for (const SidecarField& f : fields) keys.push_back(f.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Tool", "Ring", "Stop", "Shot", "TurnTargetDeg", "TurnDeg",
                                            "TurnErrorDeg", "TiltDeg", "SlideCm", "Mode", "Pass", "CapturedAt"}));
  const std::string xmp = xmp_sidecar_text(fields);
  EXPECT_EQ(xmp.find("zrpt:TurnDeg"), std::string::npos);
  EXPECT_EQ(xmp.find("zrpt:SlideCm"), std::string::npos);
  EXPECT_NE(xmp.find("zrpt:TurnErrorDeg=\"-0.040\""), std::string::npos);
  // Unlike the sidecar, the row keeps an empty cell for each missing value; leaving it out would
  // shift the later values under the wrong headings. A move time of zero is a real value and is
  // written as 0.0.
  EXPECT_EQ(csv_row_text(capture_log_fields(s)),
            "pot_r01_s002.JPG,1,2,1,90.000,,-0.040,15.000,,fast,0.0,2024-11-12T14:30:05,photo,skipped\r\n");
  // PitchDeg joins the list when a pitch is set, at the end, and so does not move the keys checked
  // above.
  s.pitch = "-5.000";
  EXPECT_EQ(capture_sidecar_fields(s).back(), (SidecarField{"PitchDeg", std::string("-5.000")}));
}

}  // namespace
}  // namespace pivotta
