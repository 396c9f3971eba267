// The turntable capture's sequence on scripted links and a virtual clock:
// sweeps and their order, laps of a one-way capture, the backlit pass with
// its prompts and folder, resuming (where, which stop, which lap, the record),
// fast mode's second reading, the estimate, the photos' names and sidecars.

#include "tests/app/runs/capture_fixture.h"

#include "app/core/atomic_file.h"
#include "app/core/session_files.h"
#include "app/exports/session_reader.h"
#include "app/core/time_text.h"
#include "app/runs/xmp_sidecar.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/json_keys.h"

namespace pivotta {
namespace {

using namespace pivotta::testing;

std::vector<std::string> column(const std::vector<std::map<std::string, std::string>>& rows, const char* key) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.at(key));
  return out;
}

TEST(CaptureSequence, TwoRingsAlternateSweepBackAndSkipTheStopAlreadyReached) {
  CaptureRunTest t;
  t.plan["rings"] = 2;
  t.plan["tilt_step_head"] = 15.0;
  t.tilt_pos = 20.0;
  t.tilt_finals = {35.0};
  t.engine = turntable_camera();
  EXPECT_EQ(t.capture(std::nullopt, false, true), "");
  const auto rows = t.log_records();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(column(rows, "stop"), (std::vector<std::string>{"1", "2", "3", "4", "4", "3", "2", "1"}));
  EXPECT_EQ(column(rows, "turn_target_deg"),
            (std::vector<std::string>{"0.000", "90.000", "180.000", "270.000", "270.000", "180.000", "90.000",
                                      "0.000"}));
  EXPECT_EQ(column(rows, "how"),
            (std::vector<std::string>{"move", "move", "move", "move", "skipped", "move", "move", "move"}));
  EXPECT_EQ(rows[4].at("move_s"), "0.0");
  EXPECT_EQ(rows[0].at("move_s"), "2.35");
  EXPECT_EQ(rows[0].at("turn_deg"), "0.010");
  EXPECT_EQ(rows[0].at("turn_error_deg"), "0.010");
  EXPECT_EQ(column(rows, "tilt_deg")[0], "20.000");
  EXPECT_EQ(column(rows, "tilt_deg")[4], "35.000");
  EXPECT_EQ(rows[0].at("photo"), "pot_r01_s001.JPG");
  EXPECT_EQ(rows[4].at("photo"), "pot_r02_s004.JPG");
  EXPECT_EQ(t.progress_texts("move"),
            (std::vector<std::string>{"Turning to position 1 of 4", "Turning to position 2 of 4",
                                      "Turning to position 3 of 4", "Turning to position 4 of 4",
                                      "Turning to position 4 of 4", "Turning to position 3 of 4",
                                      "Turning to position 2 of 4", "Turning to position 1 of 4"}));
  std::vector<int> stops;
  for (const BridgeCall& c : t.progress_calls("move")) stops.push_back(c.args[0].at("stop").get<int>());
  EXPECT_EQ(stops, (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4})) << "the sequence number counts up on a backward sweep";
  EXPECT_EQ(t.progress_texts("ring"), (std::vector<std::string>{"Ring 1: tilting", "Ring 2: tilting"}));
  EXPECT_EQ(t.job_count(*t.tilt, "move TILT"), 1u) << "ring 1's tilt already stands";
  EXPECT_EQ(t.progress_texts("shot")[0], "Position 1 done (error 0.01°)");
  EXPECT_TRUE(t.progress_texts("settle").empty()) << "settle 0: no settle";
  EXPECT_EQ(t.bridge->count("run_photo"), 8u);
  EXPECT_EQ(t.session()["tilt_start_deg"], 20.0);
  EXPECT_TRUE(t.session().contains("finished"));
  const Json start = t.progress_calls("start")[0].args[0];
  EXPECT_EQ(start, (Json{{"phase", "start"}, {"folder", t.folder().string()}, {"total", 8}}));
}

TEST(CaptureSequence, OneWayRingsKeepTurningAndTheTurnColumnStartsAtZero) {
  CaptureRunTest t;
  t.plan["rings"] = 2;
  t.plan["alternate"] = false;
  t.plan["direction"] = -1;
  EXPECT_EQ(t.capture(), "");
  const auto rows = t.log_records();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(column(rows, "stop"), (std::vector<std::string>{"1", "2", "3", "4", "1", "2", "3", "4"}));
  EXPECT_EQ(rows[4].at("turn_deg"), "359.990") << "a landing past the target the other way";
  EXPECT_EQ(rows[4].at("turn_error_deg"), "-0.010");
  EXPECT_EQ(rows[5].at("turn_deg"), "89.990");
  EXPECT_EQ(t.run->state().lap, 2);
  EXPECT_NEAR(*t.turn_pos, 10.0 - 360.0 - 270.0 + 0.01, 1e-9) << "ring 2 went round once more, the plan's way";
}

TEST(CaptureSequence, BacklitPassPromptsMovesThePhotosAndForcesPrecise) {
  CaptureRunTest t;
  t.plan["rings"] = 2;
  t.plan["stops"] = 2;
  t.plan["mask_pass"] = true;
  t.plan["precise"] = false;
  auto cam = turntable_camera();
  cam->set_twin(".CR3");
  t.engine = cam;
  t.bridge->on_record([&t](const BridgeCall& call) {
    if (call.signal == "run_pause") t.run->resume();
  });
  EXPECT_EQ(t.capture(), "");
  const std::vector<BridgeCall> pauses = t.bridge->calls("run_pause");
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_EQ(pauses[0].args[0].get<std::string>().substr(0, 21), "Ring 1: photos done. ");
  EXPECT_EQ(pauses[1].args[0], "Ring 2: switch back to the MAIN LIGHTING and the camera's exposure for it, then press CONTINUE.");
  EXPECT_EQ(pauses[2].args[0].get<std::string>().substr(0, 21), "Ring 2: photos done. ");
  const auto rows = t.log_records();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(column(rows, "pass"), (std::vector<std::string>{"photo", "photo", "mask", "mask", "photo", "photo",
                                                            "mask", "mask"}));
  EXPECT_EQ(column(rows, "stop"), (std::vector<std::string>{"1", "2", "2", "1", "1", "2", "2", "1"}));
  EXPECT_EQ(column(rows, "mode"), std::vector<std::string>(8, "precise")) << "the mask pass repeats the angles";
  EXPECT_EQ(rows[2].at("photo"), "pot_r01_s002_backlit.JPG");
  const fs::path backlit = t.folder() / "backlit";
  for (const char* name : {"pot_r01_s002_backlit.JPG", "pot_r01_s002_backlit.CR3", "pot_r01_s002_backlit.xmp",
                           "pot_r02_s001_backlit.JPG"}) {
    EXPECT_TRUE(fs::exists(backlit / name)) << name;
  }
  EXPECT_FALSE(fs::exists(t.folder() / "pot_r01_s002_backlit.JPG"));
  EXPECT_FALSE(fs::exists(t.folder() / "pot_r01_s002_backlit.CR3")) << "the raw twin went along";
  EXPECT_TRUE(fs::exists(t.folder() / "pot_r01_s002.xmp"));
  EXPECT_EQ(t.progress_texts("move")[2], "Turning to backlit photo 2 of 2");
  EXPECT_EQ(t.progress_texts("shot")[2], "Backlit photo 2 done (error 0.01°)");
  EXPECT_EQ(t.session()["mask_folder"], "backlit");
  EXPECT_EQ(t.progress_calls("start")[0].args[0]["total"], 8);
}

TEST(CaptureSequence, IntoTheMaskFolderTwinsReplaceAndFailures) {
  CaptureRunTest t;
  t.plan["stops"] = 1;
  t.plan["mask_pass"] = true;
  auto cam = turntable_camera();
  t.engine = cam;
  // Before the capture: an old backlit photo of the same name, and beside the
  // photo's future place a sidecar and a file of another case.
  t.bridge->on_record([&t](const BridgeCall& call) {
    if (call.signal == "run_pause") {
      const fs::path dir = t.folder();
      fs::create_directories(dir / "backlit");
      write_file_atomic(dir / "backlit" / "pot_r01_s001_backlit.JPG", "old");
      write_file_atomic(dir / "pot_r01_s001_backlit.tif", "tif twin");
      write_file_atomic(dir / "POT_r01_s001_backlit.JPG", "other case");
      write_file_atomic(dir / "pot_r01_s001_backlit.txt", "not an image");
      t.run->resume();
    }
  });
  EXPECT_EQ(t.capture(), "");
  const fs::path dir = t.folder();
  EXPECT_NE(t.tmp.read(dir / "backlit" / "pot_r01_s001_backlit.JPG"), "old") << "replaced by the new photo";
  EXPECT_TRUE(fs::exists(dir / "backlit" / "pot_r01_s001_backlit.tif"));
  EXPECT_TRUE(fs::exists(dir / "POT_r01_s001_backlit.JPG"));
  EXPECT_TRUE(fs::exists(dir / "pot_r01_s001_backlit.txt"));
}

TEST(CaptureSequence, ACardPlaceholderInTheBacklitPassMovesNothing) {
  CaptureRunTest t;
  t.plan["stops"] = 1;
  t.plan["mask_pass"] = true;
  t.engine = turntable_camera("card");
  t.bridge->on_record([&t](const BridgeCall& call) {
    if (call.signal == "run_pause") t.run->resume();
  });
  EXPECT_EQ(t.capture(), "");
  const auto rows = t.log_records();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("photo"), "pot_r01_s001.card");
  EXPECT_EQ(rows[1].at("photo"), "pot_r01_s001_backlit.card");
  EXPECT_TRUE(fs::is_directory(t.folder() / "backlit"));
  EXPECT_TRUE(fs::exists(t.folder() / "backlit" / "pot_r01_s001_backlit.xmp"));
  EXPECT_TRUE(fs::exists(t.folder() / "pot_r01_s001.xmp"));
  EXPECT_EQ(t.bridge->count("run_photo"), 0u) << "a photo on the card has no preview";
}

TEST(CaptureSequence, SeveralPhotosAStopAndTheWatchFolder) {
  {
    CaptureRunTest t;
    t.plan["stops"] = 1;
    t.plan["shots"] = 3;
    auto cam = turntable_camera();
    t.engine = cam;
    EXPECT_EQ(t.capture(), "");
    EXPECT_EQ(column(t.log_records(), "photo"),
              (std::vector<std::string>{"pot_r01_s001_b1.JPG", "pot_r01_s001_b2.JPG", "pot_r01_s001_b3.JPG"}));
    EXPECT_EQ(column(t.log_records(), "shot"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(t.progress_texts("shoot"),
              (std::vector<std::string>{"Taking photo 1 of 3", "Taking photo 2 of 3", "Taking photo 3 of 3"}));
  }
  for (int shots : {1, 2}) {
    CaptureRunTest t;
    const fs::path watch = t.tmp / "watch";
    fs::create_directories(watch);
    t.plan["stops"] = 1;
    t.plan["shots"] = shots;
    t.plan["engine"] = "watch";
    t.plan["watch_folder"] = watch.string();
    t.engine = turntable_camera("watch", watch);
    EXPECT_EQ(t.capture(), "");
    EXPECT_EQ(t.progress_texts("wait")[0],
              shots == 1 ? "Fire the camera now -- waiting for 1 photo" : "Fire the camera now -- waiting for 2 photos");
    EXPECT_EQ(t.progress_calls("wait")[0].args[0]["stop"], 1);
    EXPECT_EQ(t.session()["photo_folder"], watch.string());
    EXPECT_TRUE(fs::exists(watch / "DSC_1001.xmp")) << "the sidecar beside the collected photo";
  }
}

// ---------------------------------------------------------------- resuming

ResumeState stopped_state(CaptureRunTest& t, int at_move, bool with_tilt = false) {
  t.respond = [&t, at_move](const std::string& link, const std::string& job, std::size_t nth) -> Reply {
    if (job == "move TURN" && nth == static_cast<std::size_t>(at_move)) {
      t.run->cancel();
      return Reply::hold();
    }
    return t.ideal(link, job, nth);
  };
  EXPECT_EQ(t.capture(std::nullopt, false, with_tilt), "stopped");
  t.forget_pending();
  t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) { return t.ideal(link, job, nth); };
  return t.run->state();
}

TEST(CaptureResume, ABackwardSweepCarriesOnAtTheNextPositionWithARealMove) {
  CaptureRunTest t;
  t.plan["rings"] = 2;
  t.plan["stops"] = 12;
  t.engine = turntable_camera();
  // 12 moves of ring 1, the skipped first of ring 2 is no move, then 3 more: stopped at sequence number 4.
  const ResumeState st = stopped_state(t, 15);
  EXPECT_EQ(st.ring, 1);
  EXPECT_EQ(st.stop, 4);
  EXPECT_EQ(st.done, 16);
  const fs::path first = t.folder();
  const std::size_t moves_before = t.job_count(*t.turn, "move TURN");
  EXPECT_EQ(t.capture(st), "");
  EXPECT_EQ(t.folder(), first);
  EXPECT_EQ(t.progress_texts("move")[0], "Turning to position 8 of 12");
  EXPECT_EQ(t.progress_calls("move")[0].args[0]["stop"], 5);
  EXPECT_EQ(t.job_count(*t.turn, "move TURN") - moves_before, 8u) << "positions 8 to 1, the first one moved to";
  const auto rows = t.log_records();
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows[16].at("stop"), "8");
  EXPECT_EQ(rows[16].at("how"), "move");
  EXPECT_EQ(t.session()["resumed"].size(), 1u);
  EXPECT_EQ(t.progress_calls("start")[0].args[0]["resumed"], true);
}

TEST(CaptureResume, TwoResumesKeepTheFirstStartAndListBothTimes) {
  CaptureRunTest t;
  t.plan["stops"] = 6;
  const ResumeState a = stopped_state(t, 2);
  const Json first = t.session();
  const ResumeState b = [&] {
    t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) -> Reply {
      if (job == "move TURN" && nth == 4) {
        t.run->cancel();
        return Reply::hold();
      }
      return t.ideal(link, job, nth);
    };
    EXPECT_EQ(t.capture(a), "stopped");
    t.forget_pending();
    return t.run->state();
  }();
  t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) { return t.ideal(link, job, nth); };
  EXPECT_EQ(t.capture(b), "");
  const Json last = t.session();
  EXPECT_EQ(last.at("started"), first.at("started"));
  EXPECT_EQ(last.at("plan"), first.at("plan"));
  EXPECT_EQ(last.at("turn_start_deg"), first.at("turn_start_deg"));
  EXPECT_EQ(last.at("resumed").size(), 2u);
  EXPECT_TRUE(last.contains("finished"));
  const auto rows = t.log_records();
  EXPECT_EQ(column(rows, "stop"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST(CaptureResume, AnUnreadableRecordIsKeptAsideAndRebuilt) {
  CaptureRunTest t;
  const ResumeState st = stopped_state(t, 2);
  write_file_atomic(t.folder() / "session.json", "{ torn");
  EXPECT_EQ(t.capture(st), "");
  EXPECT_EQ(t.tmp.read(t.folder() / "session.json.bad"), "{ torn");
  const Json meta = t.session();
  EXPECT_EQ(meta.at("plan"), t.plan);
  EXPECT_EQ(meta.at("turn_start_deg"), 10.0);
  EXPECT_EQ(meta.at("turn_sdk"), "pan");
  EXPECT_EQ(meta.at("resumed").size(), 1u);
  EXPECT_TRUE(meta.contains("finished"));
}

// A session folder gone before its RESUME starts is made again and the capture
// carries on in it: the folder the run checks from then on is the new one.
TEST(CaptureResume, AFolderGoneBeforeTheResumeStartsIsMadeAgainAndTheCaptureCarriesOn) {
  CaptureRunTest t;
  t.plan["stops"] = 6;
  const ResumeState st = stopped_state(t, 2);
  const fs::path folder = t.folder();
  fs::remove_all(folder);
  EXPECT_EQ(t.capture(st), "");
  EXPECT_EQ(t.folder(), folder);
  EXPECT_EQ(column(t.log_records(), "stop"), (std::vector<std::string>{"3", "4", "5", "6"}));
  const Json meta = t.session();
  EXPECT_EQ(meta.at("resumed").size(), 1u);
  EXPECT_TRUE(meta.contains("finished"));
}

TEST(CaptureResume, AOneWayResumeAdvancesTheLapOnlyWhenTheTurntableIsPast) {
  // 12 stops (30 degree step), one way: stopped before ring 2's first stop at lap 1.
  const struct {
    double past;  // how far the turntable stands past ring 2's first target
    std::int64_t lap;
  } cases[] = {{40.0, 2}, {10.0, 1}, {-5.0, 1}};
  for (const auto& c : cases) {
    CaptureRunTest t;
    t.plan["rings"] = 2;
    t.plan["stops"] = 12;
    t.plan["alternate"] = false;
    ResumeState st;
    st.folder = t.tmp.path().string();
    st.turn0 = 0.0;
    st.ring = 1;
    st.lap = 1;
    st.done = 12;
    st.turn_last = 360.0 + c.past;
    st.turn_epoch = "run.1";
    t.turn_pos = 360.0 + c.past;
    EXPECT_EQ(t.capture(st), "");
    EXPECT_EQ(t.run->state().lap, c.lap + 1) << c.past;
    const auto rows = t.log_records();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0].at("turn_deg"), "0.010") << "the column stays within the turn";
  }
}

TEST(CaptureResume, AResumedRingTakesItsTiltFromTheLogAndTheEstimateItsOwnPace) {
  CaptureRunTest t;
  t.plan["rings"] = 2;
  t.plan["stops"] = 12;
  t.plan["tilt_step_head"] = 10.0;
  t.tilt_pos = 20.0;
  // Ring 2 landed at 30.2: the resumed photos of ring 2 must match it.
  t.tilt_finals = {30.2};
  const ResumeState st = stopped_state(t, 14, true);
  t.tilt_pos = 25.0;
  t.tilt_finals = {30.2, 30.2};
  ASSERT_EQ(st.done, 15);
  // The first move of the resumed run takes 30 s.
  double t0 = 0.0;
  t.respond = [&](const std::string& link, const std::string& job, std::size_t nth) -> Reply {
    if (job == "move TURN" && t0 == 0.0) t0 = t.clock->now();
    if (job == "move TURN" && t.clock->now() < t0 + 30.0) return Reply::hold();
    return t.ideal(link, job, nth);
  };
  EXPECT_EQ(t.capture(st, false, true), "");
  const std::vector<BridgeCall> shots = t.progress_calls("shot");
  ASSERT_FALSE(shots.empty());
  EXPECT_EQ(shots[0].args[0].at("done"), 16);
  EXPECT_NEAR(shots[0].args[0].at("eta").get<double>(), 8.0 * 30.0, 8.0 * 0.5);
  const Json sent = t.bridge->calls("run_progress").back().args[0];
  EXPECT_EQ(sent.at("phase"), "shot");
  const std::vector<std::string> keys = json_keys(sent);
  EXPECT_EQ(keys, (std::vector<std::string>{"phase", "ring", "stop", "done", "error", "eta", "text"}));
  const auto rows = t.log_records();
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows[23].at("tilt_deg"), "30.200");
  EXPECT_EQ(t.progress_texts("ring"), (std::vector<std::string>{"Ring 2: tilting"}));
}

TEST(CaptureSequence, FastModeReadsTheLandingAgainAfterTheSettle) {
  CaptureRunTest t;
  t.plan["precise"] = false;
  t.plan["settle"] = 1.5;
  t.plan["stops"] = 2;
  t.respond = [&t](const std::string& link, const std::string& job, std::size_t nth) -> Reply {
    Reply r = t.ideal(link, job, nth);
    if (job == "move TURN") t.turn_pos = *t.turn_pos + 0.3;  // it crept on after the move
    return r;
  };
  EXPECT_EQ(t.capture(), "");
  const auto rows = t.log_records();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("turn_error_deg"), "0.310");
  EXPECT_EQ(rows[0].at("mode"), "fast");
  EXPECT_EQ(t.progress_texts("settle"), (std::vector<std::string>(2, "Letting the rig settle")));
}

// ---------------------------------------------------------------- sidecars

TEST(CaptureSequence, SidecarsCarryTheRowsValuesAndPitchWithATiltReference) {
  CaptureRunTest t;
  t.plan["stops"] = 2;
  t.plan["tilt_ref"] = Json{{"level", 0.0}, {"lowest", -60.0}};
  t.tilt_pos = -15.0;
  t.engine = turntable_camera();
  EXPECT_EQ(t.capture(std::nullopt, false, true), "");
  const std::string xmp = t.tmp.read(t.folder() / "pot_r01_s002.xmp");
  const auto rows = t.log_records();
  // The second stop of ring 1 with the tilt head at -15: with the lowest
  // point taught below level, that looks 15 degrees down. No slider, no field.
  EXPECT_EQ(xmp, xmp_sidecar_text({{"Tool", std::string("Pivotta 1.2.0")},
                                   {"Ring", std::int64_t{1}},
                                   {"Stop", std::int64_t{2}},
                                   {"Shot", std::int64_t{1}},
                                   {"TurnTargetDeg", std::string("180.000")},
                                   {"TurnDeg", std::string("180.010")},
                                   {"TurnErrorDeg", std::string("0.010")},
                                   {"TiltDeg", std::string("-15.000")},
                                   {"Mode", std::string("precise")},
                                   {"Pass", std::string("photo")},
                                   {"CapturedAt", rows[1].at("time")},
                                   {"PitchDeg", std::string("-15.000")}}));
  EXPECT_TRUE(is_own_sidecar(xmp));
}


// A camera whose photo of shot `blocked` cannot get its sidecar (a folder sits
// where the sidecar's temporary file goes, as a full disk fails the write),
// until the test clears the way.
class SidecarBlocked final : public capture::CameraEngine {
 public:
  explicit SidecarBlocked(int blocked) : blocked_(blocked) {}
  std::string kind() const override { return "dcc"; }
  capture::EngineStatus status() override { return {true, "ready", {}}; }
  void prepare(const fs::path&) override {}
  fs::path shoot(const capture::ShootRequest& request) override {
    fs::path photo = *request.target;
    photo += ".jpg";
    write_file_atomic(photo, "jpeg");
    if (++shots_ == blocked_) {
      obstacle_ = photo.parent_path() / (photo.stem().string() + ".xmp.tmp");
      fs::create_directory(obstacle_);
    }
    return photo;
  }
  void clear() { fs::remove(obstacle_); }

 private:
  int blocked_;
  int shots_ = 0;
  fs::path obstacle_;
};

// A stop whose photos were taken but whose second row could not be written
// (its sidecar failed): the resume takes the stop again in full and first
// trims the row it had logged, so every photo keeps one row and every export
// counts it once. Before, the stop's first photo was logged twice.
TEST(CaptureResume, AStopTakenAgainAfterAFailedWriteKeepsOneRowPerPhoto) {
  CaptureRunTest t;
  t.plan["stops"] = 4;
  t.plan["shots"] = 2;
  auto camera = std::make_shared<SidecarBlocked>(6);  // stop 3's second photo
  t.engine = camera;
  const std::string why = t.capture();
  ASSERT_TRUE(why.starts_with("OSError: ")) << why;
  const ResumeState st = t.run->state();
  EXPECT_EQ(st.stop, 2);
  EXPECT_EQ(st.done, 2);
  ASSERT_EQ(t.log_records().size(), 5u) << "stops 1 and 2, and the first photo of stop 3";
  camera->clear();
  EXPECT_EQ(t.capture(st), "");
  const auto rows = t.log_records();
  std::vector<std::string> photos;
  for (const auto& r : rows) photos.push_back(r.at("photo"));
  EXPECT_EQ(photos, (std::vector<std::string>{"pot_r01_s001_b1.jpg", "pot_r01_s001_b2.jpg", "pot_r01_s002_b1.jpg",
                                              "pot_r01_s002_b2.jpg", "pot_r01_s003_b1.jpg", "pot_r01_s003_b2.jpg",
                                              "pot_r01_s004_b1.jpg", "pot_r01_s004_b2.jpg"}));
  EXPECT_EQ(Session(t.folder()).photos.size(), 8u);
}

// A capture of six stops stopped before its third: its resume state.
ResumeState stopped_at_the_third_of_six(CaptureRunTest& t) {
  t.plan["stops"] = 6;
  t.engine = turntable_camera();
  return stopped_state(t, 3);
}

// The text as an editor saves it "as Unicode": UTF-16 with its byte-order
// mark (the ASCII characters of `text` each followed by a zero byte).
std::string utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (const char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

// A last row that a power cut tore inside a character (a photo name with an
// "é") is the torn line like any other: the resume cuts it off and carries
// on, each photo logged once. Before, the whole log was "not UTF-8 text" and
// the capture could not be carried on.
TEST(CaptureResume, ALastRowTornInsideACharacterIsCutAndTheCaptureCarriesOn) {
  const struct {
    const char* name;
    std::string tail;
  } cases[] = {
      {"no tail", ""},
      {"an ASCII tail", "cut_r01"},
      {"inside a two-byte character", "cut_caf\xC3"},
      {"inside a three-byte character", "cut_5\xE2\x82"},
  };
  std::optional<std::vector<std::string>> whole;
  for (const auto& c : cases) {
    CaptureRunTest t;
    const ResumeState st = stopped_at_the_third_of_six(t);
    const fs::path dir = t.folder();
    const std::string log = read_file_bytes(dir / "capture_log.csv");
    write_file_atomic(dir / "capture_log.csv", log + c.tail);
    EXPECT_EQ(t.capture(st), "") << c.name;
    const std::string after = read_file_bytes(dir / "capture_log.csv");
    EXPECT_TRUE(after.starts_with(log)) << c.name << ": the whole rows stay as they were";
    EXPECT_EQ(after.find("cut_"), std::string::npos) << c.name << ": the torn line is cut off";
    std::vector<std::string> photos;
    for (const auto& r : t.log_records()) photos.push_back(r.at("photo"));
    if (!whole) whole = photos;
    EXPECT_EQ(photos, *whole) << c.name;
  }
  EXPECT_EQ(whole->size(), 6u);
}

// A log row that does not read no longer says which photo it took: the
// resume is not carried on and nothing in the folder, nor the turntable,
// moves. Before, the row was passed over and the capture carried on.
TEST(CaptureResume, ALogWithARowThatDoesNotReadIsNotCarriedOn) {
  CaptureRunTest t;
  const ResumeState st = stopped_at_the_third_of_six(t);
  const fs::path dir = t.folder();
  const std::string log = read_file_bytes(dir / "capture_log.csv");
  const std::size_t second = log.find("\r\n") + 2;
  const std::size_t end = log.find("\r\n", second);
  std::string ring_x = log;
  ring_x[log.find(',', second) + 1] = 'x';
  std::string lone_cr = log;
  std::erase(lone_cr, '\n');
  const struct {
    const char* name;
    std::string log;
    std::string reason;
  } cases[] = {
      {"a field lost", log.substr(0, log.rfind(',', end)) + log.substr(end),
       "the log capture_log.csv is damaged at line 2 (13 field(s) where the header has 14)"},
      {"a ring that is no number", ring_x,
       "the log capture_log.csv is damaged at line 2 (its ring 'x' is not a whole number)"},
      // Saved again by a spreadsheet as CR-only CSV: no torn row to cut off
      // (which emptied the log), but lines the program never writes.
      {"lone CR line ends", lone_cr,
       "the log capture_log.csv is damaged at line 1 (from this line on, its lines end in a carriage return alone)"},
      {"lone CR line ends after the first rows", log.substr(0, end + 2) + lone_cr.substr(end),
       "the log capture_log.csv is damaged at line 3 (from this line on, its lines end in a carriage return alone)"},
      // The reader's reason is said: a log an editor saved again as UTF-16,
      // and a byte that is no UTF-8 before a last line torn inside a
      // character (which alone would be the torn line).
      {"saved again as UTF-16", utf16(log), "the log capture_log.csv cannot be read (it is not UTF-8 text)"},
      {"a byte that is not UTF-8 before a torn tail", log.substr(0, end) + "\xE9" + log.substr(end) + "pot_\xC3",
       "the log capture_log.csv cannot be read (it is not UTF-8 text)"},
  };
  for (const auto& c : cases) {
    write_file_atomic(dir / "capture_log.csv", c.log);
    const auto before = file_contents(dir);
    const std::size_t moves = t.job_count(*t.turn, "move TURN");
    EXPECT_EQ(t.capture(st), "Not carried on: " + c.reason + "; nothing in the session folder was changed") << c.name;
    EXPECT_EQ(file_contents(dir), before) << c.name;
    EXPECT_EQ(t.job_count(*t.turn, "move TURN"), moves) << c.name;
  }
}

// The rows a resume trims are only the retaken stop's, at the log's end: the
// same stop earlier in the log, and other stops' rows, stay. The photos a
// resume looks for are those of the rows it keeps.
TEST(CaptureLog, AResumeTrimsOnlyTheRetakenStopsRowsAtTheEnd) {
  TempDir tmp;
  const std::string header =
      "photo,ring,stop,shot,turn_target_deg,turn_deg,turn_error_deg,tilt_deg,slide_cm,mode,move_s,time,pass,how\r\n";
  const auto row = [](int ring, int stop, int shot, const char* pass) {
    return "p" + std::to_string(ring) + std::to_string(stop) + std::to_string(shot) + ".jpg," + std::to_string(ring) +
           "," + std::to_string(stop) + "," + std::to_string(shot) + ",0.000,,,,,precise,1.0,t," + pass + ",move\r\n";
  };
  struct Case {
    const char* name;
    std::string log;
    RetakenStop retaken;
    std::size_t kept;  // data rows left
  };
  const std::vector<Case> cases = {
      {"two rows of the stop", header + row(1, 1, 1, "photo") + row(1, 2, 1, "photo") + row(1, 2, 2, "photo"),
       {1, 2, "photo"}, 1},
      {"none of it logged", header + row(1, 1, 1, "photo") + row(1, 2, 1, "photo"), {1, 3, "photo"}, 2},
      {"the other pass's row of the stop", header + row(1, 2, 1, "photo") + row(1, 2, 1, "mask"), {1, 2, "mask"}, 1},
      {"another ring's rows of the stop stay", header + row(1, 3, 1, "photo") + row(2, 3, 1, "photo"),
       {2, 3, "photo"}, 1},
      {"a torn half row first", header + row(1, 1, 1, "photo") + row(1, 2, 1, "photo") + "p122.jpg,1,2", {1, 2, "photo"},
       1},
      {"a row without a photo", header + ",1,1,1,0.000,,,,,precise,1.0,t,photo,move\r\n" + row(1, 2, 1, "photo"),
       {1, 3, "photo"}, 2},
      {"a blank last line after them", header + row(1, 1, 1, "photo") + row(1, 2, 1, "photo") + row(1, 2, 2, "photo") +
       "\r\n", {1, 2, "photo"}, 1},
  };
  for (const Case& c : cases) {
    tmp.write("capture_log.csv", c.log);
    const std::vector<LoggedPhoto> looked_for = kept_capture_photos(read_capture_log(tmp.path()), c.retaken);
    { CaptureLog log = open_capture_log(tmp.path(), true, c.retaken); }
    const std::vector<CsvRow> rows = read_csv(tmp / "capture_log.csv");
    EXPECT_EQ(rows.size(), c.kept + 1) << c.name;
    std::vector<LoggedPhoto> kept;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      if (!rows[r][0].empty()) kept.push_back({rows[r][0], rows[r][12]});
    }
    EXPECT_EQ(looked_for, kept) << c.name;
    EXPECT_TRUE(read_file_bytes(tmp / "capture_log.csv").ends_with("\r\n")) << c.name;
    EXPECT_EQ(read_file_bytes(tmp / "capture_log.csv").substr(0, header.size()), header) << c.name;
  }
  // A byte-order mark before the header stays, and the cut falls where the
  // retaken stop's rows begin in the file.
  tmp.write("capture_log.csv", "\xEF\xBB\xBF" + header + row(1, 1, 1, "photo") + row(1, 2, 1, "photo"));
  { CaptureLog log = open_capture_log(tmp.path(), true, RetakenStop{1, 2, "photo"}); }
  EXPECT_EQ(read_file_bytes(tmp / "capture_log.csv"), "\xEF\xBB\xBF" + header + row(1, 1, 1, "photo"));
}

// A resumed capture's log that cannot be looked at (its size unreadable) is
// never replaced by a bare header: the record of every shot stays. A missing
// one is started, as a resume after the log was lost.
TEST(CaptureLog, AResumedLogThatCannotBeLookedAtIsNeverReplaced) {
  TempDir tmp;
  fs::create_symlink("capture_log.csv", tmp / "capture_log.csv");
  EXPECT_THROW(open_capture_log(tmp.path(), true), OsError);
  EXPECT_TRUE(fs::is_symlink(tmp / "capture_log.csv"));
  fs::remove(tmp / "capture_log.csv");
  fs::create_directory(tmp / "capture_log.csv");
  EXPECT_THROW(open_capture_log(tmp.path(), true), OsError);
  EXPECT_TRUE(fs::is_directory(tmp / "capture_log.csv"));
  fs::remove(tmp / "capture_log.csv");
  { CaptureLog log = open_capture_log(tmp.path(), true); }
  EXPECT_EQ(read_csv(tmp / "capture_log.csv").size(), 1u);
}

}  // namespace
}  // namespace pivotta
