// Two links on their own threads over the threaded simulator, on the stepped
// clock (time moves only while the test waits on it): a head and a slider connect, the
// slider is jogged into its tuned end and stops short with one note, the head
// stores P1 and goes there, STOP, then quit ends both and their threads are
// joined.

#include <gtest/gtest.h>

#include <memory>

#include "app/core/worker_set.h"
#include "app/jobs/store_checked.h"
#include "app/jobs/stored_positions.h"
#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/sim_link_support.h"
#include "tests/support/app/stepped_clock.h"

namespace pivotta::testing {
namespace {

class SimLink : public ::testing::Test {
 protected:
  SimLink() { clock->take_part("test"); }
  // Also when a check ends the test early: the links left behind then run on in
  // real time, and the test thread takes no part in this clock any more.
  ~SimLink() override { clock->close(); }

  const std::shared_ptr<SteppedClock> clock = SteppedClock::make();
};

TEST_F(SimLink, AHeadAndASliderFromConnectToQuit) {
  const auto sim = std::make_shared<SimBackend>(SimOptions{.clock = clock, .seed = 5});
  const auto workers = std::make_shared<WorkerSet>();
  const auto bridge = std::make_shared<RecordingBridge>();
  const LinkFactory make = link_factory({.backend = sim, .clock = clock, .workers = workers, .routines = job_routines()});
  const ScanRows rows = sim->world().scan();
  const ScanRow& head_row = rows[0];
  const ScanRow& slider_row = rows[2];
  ASSERT_EQ(slider_row.name, "ZuvovaZUV V3");
  const auto head = make(head_row.to_json(), "Pan ZudaREZ", bridge);
  const auto slider = make(slider_row.to_json(), "ZuvovaZUV", bridge);
  head->start();
  slider->start();
  ASSERT_TRUE(heard(*clock, *bridge, "linked", 2));
  EXPECT_EQ(slider->axes(), (std::map<std::string, std::string>{{"slide", "SLIDE"}}));
  EXPECT_EQ(head->axes(), (std::map<std::string, std::string>{{"pan", "HEAD"}}));

  // The slider, tuned with its far end at 14 cm, jogged towards it.
  slider->set_roles({}, Json::parse(R"({"slide": {"rates": [[0.5, 1.1], [1.0, 2.2]], "coasts": [[0.5, 0.3]],
      "ends": [0.12, 14.0], "latency": 0.5}})"), "ZuvovaZUV", std::nullopt);
  const std::string note = "ZuvovaZUV: SLIDE is at the end of its tuned travel.";
  const auto noted = [&] {
    for (const auto& call : bridge->calls("log")) {
      if (call.args[0] == note) return true;
    }
    return false;
  };
  EXPECT_TRUE(within(*clock, 30.0, [&] {
    slider->set_jog({{"slide", 0.5}});
    return noted();
  }));
  slider->release();
  // At rest short of the end.
  std::optional<double> at_rest;
  EXPECT_TRUE(within(*clock, 30.0, [&] {
    const auto reports = bridge->calls("status");
    for (auto it = reports.rbegin(); it != reports.rend(); ++it) {
      if (it->args[0] != slider_row.mac) continue;
      if (it->args[1].at("moving") == false && it->args[1].at("busy") == "") at_rest = it->args[1].at("upos").at("slide");
      return at_rest.has_value();
    }
    return false;
  }));
  ASSERT_TRUE(at_rest);
  EXPECT_GT(*at_rest, 12.5);
  EXPECT_LT(*at_rest, 14.0);
  std::size_t notes = 0;
  for (const auto& call : bridge->calls("log")) notes += call.args[0] == note ? 1 : 0;
  EXPECT_EQ(notes, 1u);

  // P1 on the head: stored, then reached.
  head->store(0);
  ASSERT_TRUE(heard(*clock, *bridge, "stored", 1));
  EXPECT_EQ(bridge->calls("stored")[0].args, Json::array({head_row.mac, 0, true}));
  head->go(0, 0.5, 0.2);
  ASSERT_TRUE(heard(*clock, *bridge, "move_done", 1));
  EXPECT_EQ(bridge->calls("move_done")[0].args, Json::array({head_row.mac, 0, ""}));

  // STOP, then quit: both links end and their threads with them.
  head->stop_all();
  slider->stop_all();
  head->quit();
  slider->quit();
  ASSERT_TRUE(heard(*clock, *bridge, "unlinked", 2));
  for (const auto& call : bridge->calls("unlinked")) EXPECT_EQ(call.args[1], "disconnected");
  EXPECT_TRUE(workers->join_within(*clock, 60.0, 1.0).empty());
  EXPECT_TRUE(workers->deaths().empty());
}

}  // namespace
}  // namespace pivotta::testing
