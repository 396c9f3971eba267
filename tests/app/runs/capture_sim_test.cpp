// The turntable capture end to end on the stepped simulator: the pan head as
// the turntable and the tilt head, each served by a link that runs the real
// positioning jobs, two rings of eight stops with two photos a stop, the
// sweeps alternating, a backlit pass and a tilt step, then the camera server's
// engine against the stand-in server. What it leaves is read back by Python's
// json and csv modules and by exiftool; the way back unwinds the turntable.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <atomic>
#include <mutex>
#include <tuple>

#include "app/card/card_engine.h"
#include "app/card/card_import.h"
#include "app/core/capture_clock.h"
#include "app/core/constants.h"
#include "app/motion/axis_model.h"
#include "app/core/json_file.h"
#include "app/runs/capture_run.h"
#include "daderuvid/pyfmt.h"
#include "tests/app/runs/capture_fixture.h"
#include "tests/app/sim/sim_fixture.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/stand_in_dcc_server.h"

namespace pivotta {
namespace {

namespace pyfmt = daderuvid::pyfmt;

using namespace pivotta::testing;

// Runs whole captures on simulated time. The clock's callback steps the simulated heads to each
// new time and then lets the links catch up, so motion, link traffic and the run share one clock.
// A test changes `plan`, calls capture() with a camera engine, and reads the outcome from the
// bridge's recorded calls, the run's state and the files in the session folder. connect() has to
// come before capture(), because axes() takes its two links by index; calling it again between two
// captures stands for a reconnect.
class CaptureOnSim : public ::testing::Test {
 protected:
  CaptureOnSim() {
    // Two lone heads, each on its own link: a lone head's own axis is its "pan"
    // whatever its role, so the tilt head's link drives TILT by that axis.
    connect("sim.1", "sim.2");
    sim.place(PAN_MAC, -170.0);
    sim.place(TILT_MAC, 5.0);
    // The heads are moved to the new time before the links are served, so that the jobs see the
    // positions of that time and not of the step before.
    sim.clock()->on_advance([this](double now) {
      sim.backend().step_to(now);
      std::vector<std::shared_ptr<ScriptedLink>> now_links;
      {
        std::lock_guard lock(links_mutex);
        // The list is copied under the mutex and the links are served after its release, so
        // catch_up() does not run with the mutex held. The copied pointers keep each link alive
        // through the loop even if connect() swaps the list meanwhile.
        now_links = links;
      }
      for (const auto& link : now_links) link->catch_up();
    });
    // The plan is handed over when capture() builds the run, so a test changes its keys before
    // that call. As it stands it asks for 2 x (8 x 2 + 8) = 48 photos.
    plan = Json{{"session", "pot"},        {"out_folder", tmp.path().string()},
                {"stops", 8},              {"rings", 2},
                {"shots", 2},              {"direction", 1},
                {"precise", true},         {"settle", 0.5},
                {"mask_pass", true},       {"alternate", true},
                {"return_to_start", true}, {"engine", "dcc"},
                {"tilt_step_head", 10.0},  {"tilt_ring1_head", nullptr},
                {"slide_step", 0.0},       {"autofocus", false},
                {"watch_timeout", 0}};
    // The run waits at a pause until it is resumed, so this handler plays the user pressing
    // CONTINUE. It looks `run` up at the time of the call, since no run exists yet when the
    // handler is set.
    bridge->on_record([this](const BridgeCall& call) {
      if (call.signal == "run_pause" && run) run->resume();
    });
  }
  // The callback reaches `links` and its mutex through `this`. It is taken off first, because
  // those members are destroyed before `sim`, which is declared ahead of them.
  ~CaptureOnSim() override { sim.clock()->on_advance({}); }

  // New links to both heads (their own connections, so their own epochs).
  void connect(const std::string& turn_epoch, const std::string& tilt_epoch) {
    std::vector<std::shared_ptr<ScriptedLink>> fresh;
    for (const std::string& mac : {PAN_MAC, TILT_MAC}) {
      auto link = std::make_shared<ScriptedLink>(sim.clock());
      link->script([&](LinkScript& s) {
        s.mac = mac;
        s.epoch = mac == PAN_MAC ? turn_epoch : tilt_epoch;
        s.models["pan"] = std::make_shared<Model>("pan");
      });
      link->serve(sim.connect(mac));
      fresh.push_back(link);
    }
    // The new pair is built without the lock and swapped in whole, so the clock's callback sees
    // the old pair or the new one. The order of the loop stays: index 0 is the turntable, index 1
    // the tilt head, as axes() expects.
    std::lock_guard lock(links_mutex);
    links = fresh;
  }

  RunAxes axes() const { return {{"TURN", {links[0], "pan"}}, {"TILT", {links[1], "pan"}}}; }

  // Runs the plan to its end and returns the first argument of run_done: empty for a finished run,
  // "stopped" after a cancel. The bridge is cleared first, or a second capture in the same test
  // would be satisfied by the run_done of the first.
  std::string capture(std::shared_ptr<capture::CameraEngine> engine,
                      const std::optional<ResumeState>& resume = std::nullopt) {
    bridge->clear();
    // `run` is set before start(), because the bridge's handlers call resume() and cancel()
    // through it.
    run = std::make_shared<CaptureRun>(bridge, plan, axes(), std::move(engine), resume, false, sim.clock());
    run->start();
    EXPECT_TRUE(bridge->wait_for("run_done", 1, 600.0));
    EXPECT_TRUE(run->join_for(INFINITY));
    const auto done = bridge->calls("run_done");
    return done.empty() ? "(no done)" : done[0].args[0].get<std::string>();
  }

  // What Python's csv module reads of the log: (ring, pass, stop, shot, |error|, turn - target).
  std::vector<std::vector<std::string>> python_rows(const fs::path& log) const {
    // The difference is wrapped into -180 to 180 before its size is taken: a turn of 359.99
    // against a target of 0 gives 539.99 % 360 - 180 = -0.01, so 0.01 and not 359.99.
    const ToolRun py = run_tool(
        "python3", {"-c",
                    "import csv,sys\n"
                    "with open(sys.argv[1],newline='',encoding='utf-8') as f:\n"
                    "  for r in csv.DictReader(f):\n"
                    "    d=(float(r['turn_deg'])-float(r['turn_target_deg'])+180)%360-180\n"
                    "    print(r['ring'],r['pass'],r['stop'],r['shot'],abs(float(r['turn_error_deg'])),abs(d),"
                    "r['photo'],r['tilt_deg'])\n",
                    log.string()});
    EXPECT_EQ(py.exit_code, 0) << py.err;
    std::vector<std::vector<std::string>> out;
    std::istringstream in(py.out);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::vector<std::string> row;
      // Splitting at blanks yields eight words only if no field is empty or holds a blank, so a
      // test that checks for eight also checks that.
      for (std::string w; words >> w;) row.push_back(w);
      out.push_back(row);
    }
    return out;
  }

  SimStepped sim;
  std::mutex links_mutex;
  std::vector<std::shared_ptr<ScriptedLink>> links;
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  std::shared_ptr<CaptureRun> run;
  TempDir tmp;
  Json plan;
};

TEST_F(CaptureOnSim, TwoRingsWithABacklitPassLeaveEveryPhotoItsRowAndSidecar) {
  auto camera = turntable_camera();
  ASSERT_EQ(capture(camera), "");
  const fs::path dir = run->folder().value();
  EXPECT_EQ(dir.filename().string().substr(0, 4), "pot_");

  const double tilt0 = load_json_file(dir / "session.json").value["tilt_start_deg"].get<double>();
  // The size alone is compared, so either sign passes here. The rows below are then measured from
  // the value the session recorded, not from 5.
  EXPECT_NEAR(std::fabs(tilt0), 5.0, 0.1);
  const ToolRun json = run_tool("python3", {"-c",
                                            "import json,sys\n"
                                            "m=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                            "print(' '.join(m.keys()))\n"
                                            "print(m['turn_sdk'],m['mask_folder'],m['tilt_start_deg'])",
                                            (dir / "session.json").string()});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  // json.load keeps the order of the keys in the file, so this checks their order too. The tilt is
  // printed by repr on both sides, which makes the text comparison exact to the last digit.
  EXPECT_EQ(json.out,
            "tool started plan turn_start_deg tilt_start_deg slide_start_cm turn_sdk mask_folder photo_folder "
            "finished\npan backlit " + pyfmt::repr(tilt0) + "\n");

  const auto rows = python_rows(dir / "capture_log.csv");
  // Each ring has eight stops with two photos, then one backlit photo a stop: 2 x (16 + 8) = 48
  // rows.
  ASSERT_EQ(rows.size(), 2u * (8u * 2u + 8u));
  std::set<std::tuple<std::string, std::string, std::string, std::string>> seen;
  for (const auto& r : rows) {
    ASSERT_EQ(r.size(), 8u);
    seen.insert({r[0], r[1], r[2], r[3]});
    EXPECT_LE(std::stod(r[4]), PRECISE_ACCEPT) << r[6];
    EXPECT_LE(std::stod(r[5]), PRECISE_ACCEPT) << r[6];
    const fs::path photo = r[1] == "mask" ? dir / "backlit" / r[6] : dir / r[6];
    EXPECT_TRUE(fs::exists(photo)) << photo;
    fs::path side = photo;
    side.replace_extension(".xmp");
    EXPECT_TRUE(fs::exists(side)) << side;
    // The tilt of ring 1 is the recorded start; ring 2 adds the plan's tilt_step_head of 10.
    EXPECT_NEAR(std::stod(r[7]), r[0] == "1" ? tilt0 : tilt0 + 10.0, PRECISE_ACCEPT) << "ring 2 tilted by its step";
  }
  EXPECT_EQ(seen.size(), rows.size()) << "each ring, pass, stop and shot once";

  const ToolRun exif = run_tool("exiftool", {"-api", "XMPAutoConv=0", "-G1", "-s", (dir / "pot_r02_s005_b2.xmp").string()});
  ASSERT_EQ(exif.exit_code, 0) << exif.err;
  for (const char* key : {"Tool", "Ring", "Stop", "Shot", "TurnTargetDeg", "TurnDeg", "TurnErrorDeg", "TiltDeg",
                          "Mode", "Pass", "CapturedAt"}) {
    EXPECT_NE(exif.out.find(std::string("[XMP-zrpt]      ") + key), std::string::npos) << key << "\n" << exif.out;
  }
  EXPECT_NE(exif.out.find("Ring                            : 2"), std::string::npos) << exif.out;
  const ToolRun lint = run_tool("xmllint", {"--noout", (dir / "backlit" / "pot_r01_s003_backlit.xmp").string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;

  // The position is compared without wrapping, so a head left a whole turn away, at 190, would
  // fail although it points the same way.
  EXPECT_NEAR(sim.axis(PAN_MAC).pos(), -170.0, 0.5) << "back where it started";
  EXPECT_NEAR(sim.axis(TILT_MAC).pos(), 5.0, 0.5) << "the tilt head back too";
  EXPECT_TRUE(run->state().finished);
}

TEST_F(CaptureOnSim, StopReconnectAndResumeFinishesWithEveryShotLogged) {
  plan["rings"] = 2;
  plan["stops"] = 6;
  auto camera = turntable_camera();
  // STOP as the 11th stop visit begins to move.
  std::atomic<int> moves{0};
  bridge->on_record([&](const BridgeCall& call) {
    if (call.signal == "run_pause" && run) run->resume();
    // The count goes up on "move" progress alone, and the cancel comes at exactly the 11th, so ten
    // visits are complete, as `done` says below.
    if (call.signal == "run_progress" && call.args[0].at("phase") == "move" && ++moves == 11) run->cancel();
  });
  ASSERT_EQ(capture(camera), "stopped");
  const ResumeState st = run->state();
  EXPECT_EQ(st.done, 10);
  EXPECT_EQ(st.turn_epoch, "sim.1");
  connect("sim.3", "sim.4");
  // The handler is still in place for the resumed run. From -1000 it would take 1011 moves to
  // reach the cancel again, far more than the rest of the plan has.
  moves = -1000;
  ASSERT_EQ(capture(camera, st), "");
  EXPECT_EQ(run->state().turn_epoch, "sim.3");
  const fs::path dir = run->folder().value();
  const auto rows = python_rows(dir / "capture_log.csv");
  std::set<std::tuple<std::string, std::string, std::string, std::string>> seen;
  for (const auto& r : rows) seen.insert({r[0], r[1], r[2], r[3]});
  // Here it is 2 x (12 + 6) = 36. This count shows that no photo was lost at the stop, and the
  // equal sizes below that none was logged twice.
  EXPECT_EQ(seen.size(), 2u * (6u * 2u + 6u)) << "every ring, pass, stop and shot";
  EXPECT_EQ(rows.size(), seen.size()) << "every photo logged once";
  EXPECT_EQ(load_json_file(dir / "session.json").value["resumed"].size(), 1u);
}

TEST(CaptureOnSimCard, ShutterCableShotsAreImportedUnderTheirNamesAndTheLogRewritten) {
  TempDir dir;
  const fs::path card = dir / "card" / "DCIM" / "100SIM";
  SimStepped sim(SimOptions{.card = card});
  auto link = std::make_shared<ScriptedLink>(sim.clock());
  link->script([](LinkScript& s) {
    s.mac = PAN_MAC;
    s.epoch = "sim.1";
    s.models["pan"] = std::make_shared<Model>("pan");
  });
  link->serve(sim.connect(PAN_MAC));
  // The camera hangs on the slider's shutter port.
  auto port = std::make_shared<ScriptedLink>(sim.clock());
  port->script([](LinkScript& s) {
    s.mac = SLIDER_MAC;
    s.epoch = "sim.2";
  });
  port->serve(sim.connect(SLIDER_MAC));
  sim.place(PAN_MAC, -100.0);
  sim.clock()->on_advance([&](double now) {
    sim.backend().step_to(now);
    link->catch_up();
    port->catch_up();
  });
  const Json plan = {{"session", "pot"}, {"out_folder", (dir / "out").string()}, {"stops", 3}, {"rings", 1},
                     {"shots", 1},       {"engine", "card"},                      {"settle", 0.0}};
  auto bridge = std::make_shared<RecordingBridge>();
  auto engine = std::make_shared<CardEngine>(std::vector<std::shared_ptr<ILink>>{link, port}, sim.clock(),
                                             CardEngineOptions{.wait_s = 2.5});
  auto run = std::make_shared<CaptureRun>(bridge, plan, RunAxes{{"TURN", {link, "pan"}}}, engine, std::nullopt,
                                          false, sim.clock());
  run->start();
  ASSERT_TRUE(bridge->wait_for("run_done", 1, 600.0));
  ASSERT_TRUE(run->join_for(INFINITY));
  ASSERT_EQ(bridge->calls("run_done")[0].args[0], "");
  const fs::path session = run->folder().value();
  // Read before the import, to be compared with the same file after it.
  const std::string side_before = dir.read(session / "pot_r01_s002.xmp");
  // Row 0 is the header, so index 2 is the second stop. Until the import the log holds a name
  // ending in .card, and no run_photo is sent.
  EXPECT_EQ(read_csv(session / "capture_log.csv")[2][0], "pot_r01_s002.card");
  EXPECT_EQ(bridge->count("run_photo"), 0u);

  const Json summary = card_import(session, dir / "card");
  EXPECT_EQ(summary.at("copied"), 3) << summary.dump();
  const std::vector<CsvRow> rows = read_csv(session / "capture_log.csv");
  ASSERT_EQ(rows.size(), 4u);
  for (int s = 1; s <= 3; ++s) {
    const std::string photo = rows[static_cast<std::size_t>(s)][0];
    // Twelve characters cover the name up to the stop's digit; the extension is left open, as it
    // comes with the card's file.
    EXPECT_EQ(photo.substr(0, 12), "pot_r01_s00" + std::to_string(s));
    EXPECT_FALSE(photo.ends_with(".card")) << photo;
    EXPECT_TRUE(fs::exists(session / photo)) << photo;
  }
  EXPECT_EQ(dir.read(session / "pot_r01_s002.xmp"), side_before) << "the sidecar stays as the run wrote it";
  // The callback holds references to `link` and `port`, so it is taken off before they go out of
  // scope.
  sim.clock()->on_advance({});
}

TEST_F(CaptureOnSim, TheCameraServersEngineShootsEveryStop) {
  plan["rings"] = 1;
  plan["stops"] = 4;
  plan["shots"] = 1;
  plan["mask_pass"] = false;
  StandInDccServer server;
  const std::string jpeg = read_file_bytes(tiny_jpeg());
  // One reply is queued for each of the four photos that the plan asks for without its backlit
  // pass, in the order of the stops.
  for (int s = 1; s <= 4; ++s) {
    const std::string name = "pot_r01_s00" + std::to_string(s) + ".jpg";
    server.on_capture({.reported = name, .file = name, .bytes = jpeg});
  }
  // The engine gets the simulator's clock as well, so its waits pass in simulated time.
  auto engine = std::make_shared<capture::DccEngine>(capture::DccEngine::Options{
      .host = StandInDccServer::HOST, .port = server.port(), .clock = capture_clock(sim.clock())});
  ASSERT_EQ(capture(engine), "");
  const fs::path dir = run->folder().value();
  const auto rows = python_rows(dir / "capture_log.csv");
  ASSERT_EQ(rows.size(), 4u);
  for (int s = 1; s <= 4; ++s) {
    EXPECT_EQ(rows[s - 1][6], "pot_r01_s00" + std::to_string(s) + ".jpg");
    EXPECT_TRUE(fs::exists(dir / ("pot_r01_s00" + std::to_string(s) + ".xmp")));
  }
  EXPECT_EQ(bridge->count("run_photo"), 4u);
}

}  // namespace
}  // namespace pivotta
