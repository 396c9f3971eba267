// A whole panorama on the simulator: the simulated pan and tilt heads and the
// slider whose shutter port fires the camera, each behind a unit link; two rows
// of four positions and a zenith, a three-frame AEB fired through the cable;
// STOP in row 2, a resume over links made again (as after reconnecting), the
// card import of the camera's card, and the real stitching tools reading the
// projects written from the imported photos.
//
// The links' own threads are played by the clock: every step of the virtual
// clock first runs the jobs queued on each link against its unit, as the
// link's thread takes them, then steps the units. So the run, its jobs and the
// units advance together and the test is the same on a loaded machine.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/card/card_engine.h"
#include "app/card/card_import.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/core/constants.h"
#include "app/link/unit_link.h"
#include "app/motion/mover.h"
#include "app/panorama/pano_run.h"
#include "app/panorama/projects.h"
#include "app/panorama/shot_order.h"
#include "app/runs/xmp_sidecar.h"
#include "app/sim/sim_camera.h"
#include "tests/app/panorama/project_tools.h"
#include "tests/app/sim/sim_fixture.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

struct Unit {
  std::shared_ptr<UnitLink> link;
  std::shared_ptr<SimDevice> dev;
};

class PanoOnTheSimulator : public ::testing::Test {
 protected:
  PanoOnTheSimulator() {
    pan_dev = sim.connect(PAN_MAC);
    tilt_dev = sim.connect(TILT_MAC);
    slider_dev = sim.connect(SLIDER_MAC);
    relink();
    sim.clock()->on_advance([this](double now) {
      play_links();
      sim.backend().step_to(now);
      if (on_step) on_step();
    });
  }
  ~PanoOnTheSimulator() override { sim.clock()->on_advance({}); }

  // Links over the connected units, as a connection (or a reconnection) makes them.
  void relink() {
    std::lock_guard lock(units_mutex);
    units.clear();
    units.push_back(make_unit(PAN_MAC, pan_dev, {{"pan", "HEAD"}}, "pan"));
    // A head connected on its own has one axis, "pan", whatever its role.
    units.push_back(make_unit(TILT_MAC, tilt_dev, {{"pan", "HEAD"}}, "tilt"));
    units.push_back(make_unit(SLIDER_MAC, slider_dev, {{"slide", "SLIDER"}}, "slide"));
  }
  Unit make_unit(const std::string& mac, std::shared_ptr<SimDevice> dev, std::map<std::string, std::string> axes,
                 const std::string& role) {
    ScanRow row;
    row.mac = mac;
    row.name = "ZudaREZ V2";
    row.id = mac.substr(mac.size() - 2);
    row.role = role;
    std::shared_ptr<UnitBackend> backend(std::shared_ptr<void>(), &sim.backend());
    auto link = std::make_shared<UnitLink>(backend, row, bridge, "Sim " + role, sim.clock());
    link->set_connected(Json::object(), axes, false, false);
    link->set_roles({}, Json::object(), "Sim " + role, std::nullopt);
    // The first reading of every axis is its origin, as the link's status report makes it.
    for (const auto& [sdk, natural] : link->axes()) {
      link->unwrapped(sdk, pose_value(dev->status(), sdk_axis(sdk).field));
      link->note_origin(sdk);
    }
    return {link, dev};
  }

  // What each link's thread does when it is its turn: its queued jobs in order.
  void play_links() {
    if (playing.exchange(true)) return;  // a job's own waits step the units only
    std::vector<Unit> now;
    {
      std::lock_guard lock(units_mutex);
      now = units;
    }
    for (const Unit& u : now) {
      while (std::optional<Command> next = u.link->commands().take_next(false)) {
        auto* job = std::get_if<JobCommand>(&*next);
        if (job == nullptr) continue;
        try {
          job->future.set_result(job->job(*u.link, *u.dev));
        } catch (...) {
          job->future.set_exception(std::current_exception());
        }
      }
    }
    playing = false;
  }

  RunAxes axes() const { return {{"YAW", {units[0].link, "pan"}}, {"PITCH", {units[1].link, "pan"}}}; }
  std::shared_ptr<CardEngine> engine() const {
    return std::make_shared<CardEngine>(std::vector<std::shared_ptr<ILink>>{units[0].link, units[2].link},
                                        sim.clock(), CardEngineOptions{.wait_s = 1.0});
  }

  std::string finish(const std::shared_ptr<PanoRun>& run) {
    hub->clear();
    run->start();
    EXPECT_TRUE(hub->wait_for("pano_done", 1, 240.0));
    EXPECT_TRUE(run->join_for(INFINITY));
    const std::vector<BridgeCall> done = hub->calls("pano_done");
    return done.size() == 1 ? done[0].args[0].get<std::string>() : "(done " + std::to_string(done.size()) + " times)";
  }
  std::size_t shots_reported() const {
    std::size_t n = 0;
    for (const BridgeCall& c : hub->calls("pano_progress")) n += c.args[0].at("phase") == "shot" ? 1 : 0;
    return n;
  }

  TempDir tmp;
  fs::path card = tmp / "card" / "DCIM" / "100SIM";
  SimStepped sim{SimOptions{.card = card}};
  RecordingBridge bridge;  // the links' reports
  std::shared_ptr<RecordingBridge> hub = std::make_shared<RecordingBridge>();
  std::shared_ptr<SimDevice> pan_dev, tilt_dev, slider_dev;
  std::mutex units_mutex;
  std::vector<Unit> units;
  std::atomic<bool> playing{false};
  std::function<void()> on_step;
};

TEST_F(PanoOnTheSimulator, StopInRowTwoResumeFinishImportAndStitch) {
  PanoPlan plan;
  plan.out_folder = (tmp / "out").string();
  fs::create_directories(plan.out_folder);
  plan.session = "hall";
  plan.zenith = true;
  plan.bracket = "aeb";
  plan.frames = 3;
  plan.engine = "card";
  plan.settle = 0.5;
  const std::vector<Shot> shots = shot_list({{-20.0, 4, "row"}, {20.0, 4, "row"}, {90.0, 1, "zenith"}});
  ASSERT_EQ(shots.size(), 9u);

  // STOP once the first position of row 2 is done.
  std::shared_ptr<PanoRun> run =
      std::make_shared<PanoRun>(hub, plan, axes(), engine(), shots, std::nullopt, sim.clock());
  on_step = [&] {
    if (shots_reported() >= 5) run->cancel();
  };
  ASSERT_EQ(finish(run), "stopped");
  on_step = {};
  const fs::path folder = run->folder().value();
  EXPECT_FALSE(load_json_file(folder / "session.json").value.contains("finished"));
  EXPECT_EQ(hub->count("pano_photo"), 0u) << "card placeholders are not shown";
  // the projects of the frames so far name the placeholders
  const std::string stopped_pto = tmp.read(hugin_path(folder, false));
  EXPECT_NE(stopped_pto.find(".card\""), std::string::npos);

  // RESUME over links made again: the pan head's link counts its turns afresh.
  relink();
  run = PanoRun::resuming(hub, read_resume(folder), axes(), engine(), sim.clock());
  ASSERT_EQ(finish(run), "");
  const Json meta = load_json_file(folder / "session.json").value;
  EXPECT_TRUE(meta.contains("finished"));
  EXPECT_EQ(meta.at("resumed").size(), 1u);

  // every (row, pos, bracket) once, in shooting order
  const std::vector<CsvRow> rows = read_csv(folder / "pano_log.csv");
  ASSERT_EQ(rows.size(), 1u + 9 * 3);
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_TRUE(seen.insert({rows[i][1], rows[i][2], rows[i][3]}).second) << i;
    EXPECT_TRUE(rows[i][0].ends_with(".card")) << rows[i][0];
    // the heads stood where the plan put them, before the stop and after the resume
    const double yaw_off = std::remainder(std::stod(rows[i][7]) - std::stod(rows[i][6]), 360.0);
    EXPECT_LT(std::fabs(yaw_off), 1.0) << rows[i][6] << " " << rows[i][7];
    EXPECT_LT(std::fabs(std::stod(rows[i][9]) - std::stod(rows[i][8])), 1.0) << rows[i][8] << " " << rows[i][9];
    // each frame's sidecar beside its placeholder
    const fs::path side = sidecar_path(folder / rows[i][0]);
    const std::string text = tmp.read(side);
    EXPECT_NE(text.find("zrpt:Pass=\"panorama\""), std::string::npos) << side;
    EXPECT_NE(text.find("zrpt:Bracket=\"" + rows[i][3] + "\""), std::string::npos) << side;
  }
  EXPECT_EQ(rows.back()[1], "3");  // the zenith last

  // the card import puts the photos in place and has the projects written again
  const Json summary = card_import(folder, tmp / "card", {.write_pano_projects = pano_project_writer()});
  EXPECT_EQ(summary.at("copied"), 27) << summary.dump();
  EXPECT_EQ(summary.at("projects"), Json::array({folder.filename().string() + ".papywizard.xml",
                                              folder.filename().string() + ".pto"}))
      << summary.dump();
  const fs::path pto = hugin_path(folder, false);
  const std::string text = tmp.read(pto);
  EXPECT_EQ(text.find(".card\""), std::string::npos);
  EXPECT_NE(text.find("i w" + std::to_string(SimCamera::WIDTH) + " h" + std::to_string(SimCamera::HEIGHT)),
            std::string::npos);

  if (!installed("checkpto") || !installed("nona") || !installed("xmllint")) {
    GTEST_SKIP() << "checkpto and nona (Debian package hugin-tools) and xmllint (libxml2-utils) are needed for "
                    "the tools' part; scripts/bootstrap installs them";
  }
  EXPECT_EQ(checkpto_stacks(pto.string()), 9);
  const ToolRun nona = run_tool("nona", {"-m", "TIFF_m", "-o", (tmp / "render").string(), pto.string()});
  EXPECT_EQ(nona.exit_code, 0) << nona.out << nona.err;
  EXPECT_TRUE(fs::exists(tmp / "render0000.tif"));
  const ToolRun lint = run_tool("xmllint", {"--noout", papywizard_path(folder).string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
}

}  // namespace
}  // namespace pivotta::testing
