// The motion run end to end: a pan head and a slider, each behind a real link
// on its own thread over the threaded simulator, on the stepped clock: a
// real-time move whose keys end up in the units' own pose slots, and a
// continuous time-lapse on the shutter cable whose sidecars xmllint and
// exiftool read. (The stepped modes are tested on scripted links.)
//
// The run, the links and the simulated units take part in the clock, so the
// segments' moves, the links' jobs and the shots meet at the same instants on
// every run.
#include <gtest/gtest.h>

#include <cmath>

#include "app/card/card_engine.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/keyframes/motion_run.h"
#include "daderuvid/pyfmt.h"
#include "tests/app/keyframes/links_on_sim_fixture.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

class MotionOnSim : public LinksOnSteppedSim {
 protected:
  void SetUp() override {
    pan = connect(std::string(SimWorld::PAN_HEAD));
    slider = connect(std::string(SimWorld::SLIDER));
  }
  void TearDown() override {
    // A run a failing test left behind ends before its links do.
    if (run) {
      run->cancel();
      EXPECT_TRUE(run->join_for(60.0));
    }
    LinksOnSteppedSim::TearDown();
  }

  MotionAxes axes() const { return {{"PAN", {pan, "pan"}}, {"SLIDE", {slider, "slide"}}}; }
  // Three keys 20 s apart: long enough segments for the gear.
  MotionKeys keys() const {
    MotionKeys k(3);
    const double pans[] = {0.0, 20.0, 30.0};
    const double slides[] = {2.0, 8.0, 12.0};
    for (std::size_t i = 0; i < 3; ++i) {
      k[i].t = 20.0 * static_cast<double>(i);
      k[i].v.set("PAN", pans[i]);
      k[i].v.set("SLIDE", slides[i]);
      k[i].sess = AxisTexts{{"PAN", pan->session()}, {"SLIDE", slider->session()}};
    }
    return k;
  }

  // Plays the plan's mode to its end; the text the run ended with.
  std::string play() {
    run = std::make_shared<MotionRun>(bridge, plan["mode"].get<std::string>(), plan, axes(), keys(), engine,
                                      std::nullopt, std::nullopt, clock);
    run->start();
    EXPECT_TRUE(heard(*clock, *bridge, "motion_done", 1, 240.0));
    EXPECT_TRUE(run->join_for(INFINITY));
    const auto done = bridge->calls("motion_done");
    return done.empty() ? "(no done)" : done.back().args[0].get<std::string>();
  }

  std::shared_ptr<ILink> pan;
  std::shared_ptr<ILink> slider;
  TempDir tmp;
  Json plan;
  std::shared_ptr<CardEngine> engine;
  std::shared_ptr<MotionRun> run;
};

TEST_F(MotionOnSim, ARealTimeMoveStoresItsKeysInTheUnitsSlotsAndPlaysThem) {
  plan = Json{{"mode", "realtime"}, {"out_folder", tmp.path().string()}, {"session", "glide"}};
  EXPECT_EQ(play(), "");
  std::size_t rt_keys = 0;
  for (const auto& c : bridge->calls("motion_progress")) rt_keys += c.args[0].contains("rt_key") ? 1 : 0;
  EXPECT_EQ(rt_keys, 3u);
  ASSERT_TRUE(run->folder());
  const Json record = load_json_file(*run->folder() / "move.json").value;
  EXPECT_EQ(record.at("segments").size(), 4u) << record.at("segments").dump();
  EXPECT_TRUE(fs::exists(*run->folder() / "realtime_log.csv"));
}

TEST_F(MotionOnSim, AContinuousTimeLapseOnTheShutterCableLeavesPlaceholdersWithSidecars) {
  plan = Json{{"mode", "ctimelapse"}, {"interval", 5.0}, {"out_folder", tmp.path().string()}, {"session", "ctl run"}};
  // The cable hangs on a unit the move leaves standing: a moving unit's link
  // is busy with its segment's move the whole segment long.
  const auto cable = connect(std::string(SimWorld::TILT_HEAD));
  engine = std::make_shared<CardEngine>(std::vector<std::shared_ptr<ILink>>{cable}, clock, CardEngineOptions{.wait_s = 0.5});
  EXPECT_EQ(play(), "");
  ASSERT_TRUE(run->folder());
  const fs::path dir = *run->folder();
  EXPECT_EQ(dir.filename().string().rfind("ctl_run_ctl_", 0), 0u) << dir;
  EXPECT_EQ(bridge->count("motion_photo"), 0u) << "a placeholder is no photo to show";
  const std::vector<CsvRow> rows = read_csv(dir / "motion_log.csv");
  ASSERT_EQ(rows.size(), 10u) << "40 s at 5 s: nine frames";
  EXPECT_EQ(rows[1][2], "ctl_run_f0001.card");
  const fs::path side = dir / "ctl_run_f0001.xmp";
  ASSERT_TRUE(fs::exists(side));
  const ToolRun lint = run_tool("xmllint", {"--noout", side.string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.err;
  // exiftool reads back the frame's own figures: its time on the move and the
  // positions the log row measured, each to three places.
  const ToolRun exif = run_tool("exiftool", {"-api", "XMPAutoConv=0", "-s", "-XMP-zrpt:all", side.string()});
  ASSERT_EQ(exif.exit_code, 0) << exif.err;
  const Json measured = Json::parse(rows[1].at(4));
  EXPECT_EQ(exif.out, "Tool                            : Pivotta 1.2.0\n"
                      "Pass                            : continuous\n"
                      "Frame                           : 1\n"
                      "MoveTimeS                       : " + rows[1].at(1) + "\n"
                      "PanPos                          : " +
                          daderuvid::pyfmt::fixed(measured.at("PAN").get<double>(), 3) + "\n"
                      "SlidePos                        : " +
                          daderuvid::pyfmt::fixed(measured.at("SLIDE").get<double>(), 3) + "\n");
  EXPECT_EQ(rows[9][0], "9");
}

}  // namespace
}  // namespace pivotta::testing
