// The shutter cable end to end on the simulator: a shutter-cable engine over
// the links of a head and of the slider that carries the camera, six shots of
// which the camera misses the third, then the card import of its card folder,
// which finds the camera clock's offset from the photos' file times.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/card/card_engine.h"
#include "app/card/card_import.h"
#include "tests/app/sim/sim_fixture.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using namespace pivotta::testing;

TEST(CardOnTheSimulator, SixShotsWithTheThirdMissedImportFiveAndNameTheThird) {
  TempDir dir;
  const fs::path card = dir / "card" / "DCIM" / "100SIM";
  SimStepped sim(SimOptions{.card = card});
  sim.backend().camera().set_miss({3});
  std::vector<std::shared_ptr<ScriptedLink>> links;
  for (const std::string& mac : {PAN_MAC, SLIDER_MAC}) {
    auto link = std::make_shared<ScriptedLink>(sim.clock());
    link->serve(sim.connect(mac));
    links.push_back(link);
  }
  sim.clock()->on_advance([&](double now) {
    sim.backend().step_to(now);
    for (const auto& link : links) link->catch_up();
  });

  const fs::path session = dir / "pot_20240501_140307";
  CardEngine engine({links.begin(), links.end()}, sim.clock(), {.wait_s = 2.5});
  engine.prepare(session);
  for (int stop = 1; stop <= 6; ++stop) {
    const std::string stem = "pot_r01_s00" + std::to_string(stop);
    EXPECT_EQ(engine.shoot({.target = session / stem}), session / (stem + ".card"));
  }
  EXPECT_EQ(engine.fired(), 6);
  EXPECT_EQ(sim.backend().camera().fired(), 6) << "the slider's port fired once a shot";

  const Json summary = card_import(session, dir / "card");
  EXPECT_EQ(summary.at("copied"), 5);
  EXPECT_EQ(summary.at("matched"), 5);
  EXPECT_EQ(summary.at("missing"), Json::array({"pot_r01_s003"}));
  EXPECT_NEAR(summary.at("offset").get<double>(), SimCamera::DEFAULT_CLOCK_OFFSET, 0.001);
  EXPECT_EQ(summary.at("time_from"), "file time");
  for (const char* stem : {"pot_r01_s001", "pot_r01_s002", "pot_r01_s004", "pot_r01_s005", "pot_r01_s006"}) {
    EXPECT_TRUE(fs::exists(session / (std::string(stem) + ".JPG"))) << stem;
  }
  EXPECT_EQ(dir.read(session / "pot_r01_s004.JPG"), dir.read(card / "DSC_0004.JPG"));
  EXPECT_FALSE(fs::exists(session / "pot_r01_s003.JPG"));
  sim.clock()->on_advance({});
}

}  // namespace
}  // namespace pivotta
