// The real-time jobs end to end: real unit links on their own threads over the
// threaded simulator, on the stepped clock. Keys are
// collected from a linked rig and from two separate units into the window's one
// motion_pos record; a store that fails on one unit while the other's store is
// held back makes the key not ok, and only once the other store has answered; a
// unit gone before the key and a read held up behind a busy link give no
// position. A slider, a pan head and a rig store keys, read them back and move
// from slot to slot by their own moves under the move watch; a slider glides a
// short segment; STOP before the start time ends a glide and a pose move.
//
// Every wait is bounded and on the clock: futures, the bridge's calls and the
// gates here; time moves only while the test thread waits.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/abort.h"
#include "app/core/csv.h"
#include "app/core/worker_set.h"
#include "app/jobs/goto_jobs.h"
#include "app/jobs/store_checked.h"
#include "app/jobs/stored_positions.h"
#include "app/jobs/traces.h"
#include "app/keyframes/collect_key.h"
#include "app/keyframes/pose_timing.h"
#include "app/keyframes/rt_jobs.h"
#include "app/link/link_factory.h"
#include "app/motion/axis_model.h"
#include "app/sim/sim_world.h"
#include "daderuvid/timebase.h"
#include "tests/app/keyframes/links_on_sim_fixture.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/sim_link_support.h"
#include "tests/support/app/stepped_clock.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/json_keys.h"

namespace pivotta::testing {
namespace {

const std::string HEAD{SimWorld::PAN_HEAD};
const std::string TILT{SimWorld::TILT_HEAD};
const std::string SLIDER{SimWorld::SLIDER};

// A gate a worker's thread waits at, on the clock, until the test opens it.
// While the test thread looks it runs, so time stands.
class Gate {
 public:
  explicit Gate(const SteppedClock& clock) : clock_(clock) {}
  void wait() {
    reached_.set();
    clock_.wait(open_, std::numeric_limits<double>::infinity());
  }
  bool reached_within(double seconds) { return clock_.until([&] { return reached_.is_set(); }, seconds); }
  bool is_open() const { return open_.is_set(); }
  void open() { open_.set(); }

 private:
  const SteppedClock& clock_;
  daderuvid::Signal reached_;
  daderuvid::Signal open_;
};

class RtOverLinks : public LinksOnSteppedSim {
 protected:
  void TearDown() override {
    bridge->on_record(nullptr);
    slider_gate.open();
    busy_gate.open();
    LinksOnSteppedSim::TearDown();
  }

  // The key's one motion_pos record, once the keypos worker has ended.
  Json collected() {
    EXPECT_TRUE(heard(*clock, *bridge, "motion_pos", 1));
    EXPECT_TRUE(within(*clock, 60.0, [&] {
      const auto names = workers->running();
      return std::find(names.begin(), names.end(), "keypos") == names.end();
    }));
    const auto records = bridge->calls("motion_pos");
    EXPECT_EQ(records.size(), 1U);
    return records.empty() ? Json(nullptr) : records[0].args[0];
  }

  void keys_and_moves(ILink& link, const std::string& sdk, const std::vector<double>& keys,
                      const std::vector<std::int64_t>& moves);

  // For the test that holds a link back at a chosen moment.
  Gate slider_gate{*clock};
  std::atomic<bool> told_while_held{false};
  // For the test that keeps a link busy with a job of its own.
  Gate busy_gate{*clock};
};

TEST_F(RtOverLinks, ALinkedRigsKeyIsReadPerAxisAndStoredOnce) {
  const auto rig = connect(HEAD, {SLIDER, TILT});
  ASSERT_TRUE(rig->rig());
  go_to(*rig, "slide", 6.0);

  collect_key(*workers, *bridge,
              {.links = {{"PAN", rig, "pan"}, {"TILT", rig, "tilt"}, {"SLIDE", rig, "slide"}},
               .slot = 1,
               .request_id = 41});
  const Json key = collected();
  const std::vector<std::string> keys = json_keys(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"PAN", "TILT", "SLIDE", "_rt"})) << key.dump();
  EXPECT_EQ(key.at("_rt"), (Json{{"slot", 1}, {"ok", true}, {"id", 41}})) << key.dump();
  // A job's result reaches its waiter just before the hub hears of it.
  EXPECT_TRUE(within(*clock, 60.0, [&] { return jobs_done(HEAD, "store key") == 1; }));
  EXPECT_EQ(jobs_done(HEAD, "where"), 3U);
  EXPECT_EQ(jobs_done(HEAD, "store key"), 1U);

  // The rig's P2 holds the pose the key read, on every axis.
  const Json back = run(*rig, "poses", [](ILink& l, UnitDevice& d) {
    Json out = Json::object();
    for (const std::string sdk : {"pan", "tilt", "slide"}) out[sdk] = job_slot_poses(l, d, sdk, {1})["poses"]["1"];
    return out;
  });
  for (const auto& [axis, sdk] : {std::pair{"PAN", "pan"}, {"TILT", "tilt"}, {"SLIDE", "slide"}}) {
    SCOPED_TRACE(axis);
    ASSERT_TRUE(key.at(axis).is_number() && back.at(sdk).is_number()) << key.dump() << back.dump();
    EXPECT_NEAR(back.at(sdk).get<double>(), key.at(axis).get<double>(), sdk_axis(sdk).res * 2 + 0.01);
  }
  EXPECT_NEAR(key.at("SLIDE").get<double>(), 6.0, PRECISE_ACCEPT * 2);
}

TEST_F(RtOverLinks, TwoSeparateUnitsEachStoreTheKey) {
  const auto head = connect(HEAD);
  const auto slider = connect(SLIDER);
  go_to(*slider, "slide", 3.0);

  collect_key(*workers, *bridge, {.links = {{"PAN", head, "pan"}, {"SLIDE", slider, "slide"}}, .slot = 0, .request_id = 5});
  const Json key = collected();
  EXPECT_EQ(key.at("_rt"), (Json{{"slot", 0}, {"ok", true}, {"id", 5}})) << key.dump();
  ASSERT_TRUE(key.at("PAN").is_number() && key.at("SLIDE").is_number()) << key.dump();
  EXPECT_NEAR(key.at("SLIDE").get<double>(), 3.0, PRECISE_ACCEPT * 2);
  for (const auto& [mac, link, sdk] : {std::tuple{HEAD, head, "pan"}, {SLIDER, slider, "slide"}}) {
    SCOPED_TRACE(mac);
    EXPECT_TRUE(within(*clock, 60.0, [&, mac = mac] { return jobs_done(mac, "store key") == 1; }));
    EXPECT_EQ(jobs_done(mac, "where"), 1U);
    EXPECT_EQ(jobs_done(mac, "store key"), 1U);
    const Json held = run(*link, "slots", [sdk](ILink& l, UnitDevice& d) { return job_slots(l, d, sdk); });
    EXPECT_EQ(held.at("stored"), Json::array({0})) << held.dump();
  }
}

TEST_F(RtOverLinks, AStoreThatFailsMakesTheKeyNotOkOnlyOnceTheOtherStoreHasAnswered) {
  const auto head = connect(HEAD);
  const auto slider = connect(SLIDER);
  faults->fail_store(HEAD, 2);

  // The slider's link is held right after its read, so its store waits in the
  // queue; time stands once the test has seen the head's failed store answer,
  // so the slider's store cannot time out while the test looks.
  bridge->on_record([&](const BridgeCall& call) {
    if (is_job(call, SLIDER, "where")) slider_gate.wait();
    if (call.signal == "motion_pos" && !slider_gate.is_open()) told_while_held = true;
  });
  collect_key(*workers, *bridge, {.links = {{"PAN", head, "pan"}, {"SLIDE", slider, "slide"}}, .slot = 2, .request_id = 9});
  ASSERT_TRUE(slider_gate.reached_within(60.0));
  ASSERT_TRUE(within(*clock, 60.0, [&] { return jobs_done(HEAD, "store key") == 1; }));
  for (const BridgeCall& c : bridge->calls("job_done")) {
    if (is_job(c, HEAD, "store key")) {
      EXPECT_EQ(c.args[2].at("ok"), false) << c.args.dump();
    }
  }
  // The head has failed; the key is still waiting for the slider.
  EXPECT_EQ(bridge->count("motion_pos"), 0U);
  EXPECT_EQ(jobs_done(SLIDER, "store key"), 0U);

  slider_gate.open();
  const Json key = collected();
  bridge->on_record(nullptr);
  EXPECT_FALSE(told_while_held);
  EXPECT_EQ(key.at("_rt"), (Json{{"slot", 2}, {"ok", false}, {"id", 9}})) << key.dump();
  EXPECT_TRUE(key.at("PAN").is_number() && key.at("SLIDE").is_number()) << key.dump();
  // The slider's store, once let through, took.
  ASSERT_TRUE(within(*clock, 60.0, [&] { return jobs_done(SLIDER, "store key") == 1; }));
  for (const BridgeCall& c : bridge->calls("job_done")) {
    if (is_job(c, SLIDER, "store key")) {
      EXPECT_EQ(c.args[2].at("ok"), true) << c.args.dump();
    }
  }
  const Json slider_slots = run(*slider, "slots", [](ILink& l, UnitDevice& d) { return job_slots(l, d, "slide"); });
  EXPECT_EQ(slider_slots.at("stored"), Json::array({2}));
  const Json head_slots = run(*head, "slots", [](ILink& l, UnitDevice& d) { return job_slots(l, d, "pan"); });
  EXPECT_EQ(head_slots.at("stored"), Json::array());
}

TEST_F(RtOverLinks, AUnitThatHasGoneGivesNoPositionAndNoStoreAtOnce) {
  const auto head = connect(HEAD);
  const auto slider = connect(SLIDER);
  faults->drop(SLIDER, 0.0);
  ASSERT_TRUE(heard(*clock, *bridge, "unlinked", 1));
  collect_key(*workers, *bridge, {.links = {{"PAN", head, "pan"}, {"SLIDE", slider, "slide"}}, .slot = 3, .request_id = 2});
  const Json key = collected();
  EXPECT_TRUE(key.at("PAN").is_number()) << key.dump();
  EXPECT_EQ(key.at("SLIDE"), nullptr) << key.dump();
  EXPECT_EQ(key.at("_rt"), (Json{{"slot", 3}, {"ok", false}, {"id", 2}})) << key.dump();
  ASSERT_TRUE(within(*clock, 60.0, [&] { return jobs_done(HEAD, "store key") == 1; }));
  const Json held = run(*head, "slots", [](ILink& l, UnitDevice& d) { return job_slots(l, d, "pan"); });
  EXPECT_EQ(held.at("stored"), Json::array({3})) << held.dump();
}

TEST_F(RtOverLinks, AReadThatOutlastsItsWaitIsDroppedAndStillRunsOnItsLink) {
  const auto head = connect(HEAD);
  const auto slider = connect(SLIDER);
  // The slider's link is busy with a job of its own until the key has been told.
  const JobFuture busy = slider->submit("busy", [this](ILink&, UnitDevice&) {
    busy_gate.wait();
    return Json::object();
  });
  ASSERT_TRUE(busy_gate.reached_within(60.0));
  collect_key(*workers, *bridge, {.links = {{"SLIDE", slider, "slide"}, {"PAN", head, "pan"}}, .slot = 4, .request_id = 3});
  const Json key = collected();
  EXPECT_EQ(key.at("SLIDE"), nullptr) << key.dump();
  EXPECT_TRUE(key.at("PAN").is_number()) << key.dump();
  // The slider's store waited behind its read and ran out of time too.
  EXPECT_EQ(key.at("_rt"), (Json{{"slot", 4}, {"ok", false}, {"id", 3}})) << key.dump();
  EXPECT_EQ(jobs_done(SLIDER, "where"), 0U);

  busy_gate.open();
  EXPECT_TRUE(busy.wait_for(JOB_WAIT_S));
  ASSERT_TRUE(within(*clock, 60.0, [&] { return jobs_done(SLIDER, "store key") == 1; }));
  EXPECT_EQ(jobs_done(SLIDER, "where"), 1U);
  EXPECT_EQ(bridge->count("motion_pos"), 1U);
}

// Stores a key in P1, P2 and P3 after placing the axis on each of `keys`,
// reads them back, then moves by the unit's own moves to each slot of `moves`
// in turn, each watched to its key; the move trace holds one block per move.
void RtOverLinks::keys_and_moves(ILink& link, const std::string& sdk, const std::vector<double>& keys,
                                 const std::vector<std::int64_t>& moves) {
  std::vector<double> stored;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    go_to(link, sdk, keys[i]);
    const Json r = run(link, "store key", [sdk, slot = static_cast<std::int64_t>(i)](ILink& l, UnitDevice& d) {
      return job_store_key(l, d, sdk, slot);
    });
    ASSERT_EQ(r.at("ok"), true) << r.dump();
    EXPECT_EQ(r.at("here"), static_cast<std::int64_t>(i)) << r.dump();
    ASSERT_TRUE(r.at("pos").is_number()) << r.dump();
    EXPECT_NEAR(r.at("pos").get<double>(), keys[i], PRECISE_ACCEPT * 2);
    stored.push_back(r.at("pos").get<double>());
  }
  const Json back = run(link, "poses", [sdk](ILink& l, UnitDevice& d) { return job_slot_poses(l, d, sdk, {0, 1, 2, 3}); });
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_NEAR(back.at("poses").at(std::to_string(i)).get<double>(), stored[i], 0.001) << back.dump();
  }
  EXPECT_EQ(back.at("poses").at("3"), nullptr);

  TempDir traces;
  link.set_trace_dir(traces.path());
  for (const std::int64_t slot : moves) {
    SCOPED_TRACE(slot);
    const double from = *link.last_pos(sdk);
    const double to = stored[static_cast<std::size_t>(slot)];
    const double expect = pose_seconds(to - from, 0.3, 0.25, sdk) + 1.0;
    const Json r = run(link, "pose move", [&, slot](ILink& l, UnitDevice& d) {
      return job_pose_move(
          l, d, sdk, {.slot = slot, .speed = 0.3, .accel = 0.25, .t_send = clock->now() + 0.2, .expect_s = expect, .target = to});
    });
    EXPECT_EQ(r.at("why"), "reached") << r.dump();
    EXPECT_EQ(r.at("reached"), true);
    ASSERT_TRUE(r.at("final").is_number()) << r.dump();
    EXPECT_NEAR(r.at("final").get<double>(), to, pose_reached(sdk));
    ASSERT_TRUE(r.at("t_move").is_number() && r.at("t_end").is_number()) << r.dump();
    EXPECT_LT(r.at("t_move").get<double>(), r.at("t_end").get<double>());
    ASSERT_GE(r.at("samples").size(), 3U) << r.dump();
    // The samples run the way of the move, never back.
    const double side = to >= from ? 1.0 : -1.0;
    double prev = from;
    for (const Json& s : r.at("samples")) {
      EXPECT_GE(side * (s[1].get<double>() - prev), -sdk_axis(sdk).res) << s.dump();
      prev = s[1].get<double>();
    }
    EXPECT_NEAR(prev, to, pose_reached(sdk) * 2);
    EXPECT_FALSE(link.status_paused());
  }
  link.set_trace_dir({});
  // One block per watched move, each ending on the reason of its end.
  std::vector<std::string> ends;
  for (const auto& entry : std::filesystem::directory_iterator(traces.path())) {
    for (const CsvRow& row : read_csv(entry.path())) {
      if (row.size() == MOVE_TRACE_COLUMNS.size() && row[11] == "end") ends.push_back(row[12]);
    }
  }
  EXPECT_EQ(ends, std::vector<std::string>(moves.size(), "reached"));
  // The link reports again, at rest.
  const std::size_t reports = bridge->count("status");
  EXPECT_TRUE(heard(*clock, *bridge, "status", reports + 2));
  const Json last = bridge->calls("status").back().args[1];
  EXPECT_EQ(last.at("moving"), false) << last.dump();
}

TEST_F(RtOverLinks, ASliderStoresThreeKeysAndMovesBetweenThemUnderTheWatch) {
  const auto slider = connect(SLIDER);
  // Down from P3 to P1 past P2, then up again to P3.
  keys_and_moves(*slider, "slide", {4.0, 7.0, 10.0}, {0, 2});
}

TEST_F(RtOverLinks, APanHeadStoresThreeKeysAndMovesBetweenThemUnderTheWatch) {
  const auto head = connect(HEAD);
  keys_and_moves(*head, "pan", {30.0, -20.0, 60.0}, {1, 2});
}

TEST_F(RtOverLinks, AShortSlideSegmentGlidesItsDistance) {
  const auto slider = connect(SLIDER);
  go_to(*slider, "slide", 5.0);
  const Json r = run(*slider, "glide", [&](ILink& l, UnitDevice& d) {
    return job_glide(l, d, "slide", 0.25, clock->now() + 0.5, 1.5);
  });
  ASSERT_TRUE(r.at("start").is_number() && r.at("final").is_number()) << r.dump();
  EXPECT_NEAR(r.at("final").get<double>() - r.at("start").get<double>(), 0.25, 0.1) << r.dump();
}

// STOP while a job waits for its start time: the job ends "stopped" and the
// axis never moved.
TEST_F(RtOverLinks, StopBeforeTheStartTimeEndsTheJobBeforeAnythingMoves) {
  const auto slider = connect(SLIDER);
  go_to(*slider, "slide", 6.0);
  const Json stored = run(*slider, "store key", [](ILink& l, UnitDevice& d) { return job_store_key(l, d, "slide", 0); });
  ASSERT_EQ(stored.at("ok"), true) << stored.dump();
  go_to(*slider, "slide", 9.0);
  struct Case {
    std::string name;
    Job job;
  };
  const std::vector<Case> cases{
      {"glide", [&](ILink& l, UnitDevice& d) { return job_glide(l, d, "slide", 0.25, clock->now() + 30.0, 1.5); }},
      {"pose move",
       [&](ILink& l, UnitDevice& d) {
         return job_pose_move(l, d, "slide",
                              {.slot = 0, .speed = 0.3, .accel = 0.25, .t_send = clock->now() + 30.0, .expect_s = 10.0, .target = 6.0});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double before = *slider->last_pos("slide");
    const JobFuture f = slider->submit(c.name, c.job);
    ASSERT_TRUE(within(*clock, 60.0, [&] { return slider->busy() == c.name; }));
    slider->stop_all();
    ASSERT_TRUE(f.wait_for(JOB_WAIT_S));
    try {
      f.get();
      ADD_FAILURE() << "the job went on after STOP";
    } catch (const Abort& e) {
      EXPECT_STREQ(e.what(), "stopped");
    }
    EXPECT_FALSE(slider->status_paused());
    // Two reports later the slider still stands where it stood.
    const std::size_t reports = bridge->count("status");
    EXPECT_TRUE(heard(*clock, *bridge, "status", reports + 2));
    const Json last = bridge->calls("status").back().args[1];
    EXPECT_EQ(last.at("moving"), false) << last.dump();
    EXPECT_NEAR(last.at("upos").at("slide").get<double>(), before, sdk_axis("slide").res * 2) << last.dump();
  }
}

// A linked rig's own move to a stored pose, watched on its pan: the other
// axes' readings come along and end on the pose too.
TEST_F(RtOverLinks, ALinkedRigsMoveToAStoredPoseIsWatchedOnOneAxisWithTheOthersAlongside) {
  const auto rig = connect(HEAD, {SLIDER, TILT});
  const std::vector<std::map<std::string, double>> poses{{{"pan", 20.0}, {"tilt", 10.0}, {"slide", 4.0}},
                                                        {{"pan", -15.0}, {"tilt", -5.0}, {"slide", 8.0}}};
  std::vector<std::map<std::string, double>> stored(poses.size());
  for (std::size_t i = 0; i < poses.size(); ++i) {
    for (const auto& [sdk, at] : poses[i]) go_to(*rig, sdk, at);
    const Json r = run(*rig, "store key", [slot = static_cast<std::int64_t>(i)](ILink& l, UnitDevice& d) {
      return job_store_key(l, d, "pan", slot);
    });
    ASSERT_EQ(r.at("ok"), true) << r.dump();
    for (const auto& [sdk, at] : poses[i]) stored[i][sdk] = *rig->last_pos(sdk);
  }
  const double from = *rig->last_pos("pan");
  const double to = stored[0]["pan"];
  const double expect = pose_seconds(to - from, 0.5, 0.25, "pan") + 1.0;
  const Json r = run(*rig, "pose move", [&](ILink& l, UnitDevice& d) {
    return job_pose_move(
        l, d, "pan", {.slot = 0, .speed = 0.5, .accel = 0.25, .t_send = clock->now() + 0.2, .expect_s = expect, .target = to});
  });
  EXPECT_EQ(r.at("why"), "reached") << r.dump();
  ASSERT_TRUE(r.at("final").is_number()) << r.dump();
  EXPECT_NEAR(r.at("final").get<double>(), to, pose_reached("pan"));
  for (const std::string sdk : {"tilt", "slide"}) {
    SCOPED_TRACE(sdk);
    const Json& samples = r.at("other_samples").at(sdk);
    ASSERT_GE(samples.size(), 3U) << r.dump();
    EXPECT_NEAR(samples.back()[1].get<double>(), stored[0][sdk], 0.3) << r.dump();
  }
}

}  // namespace
}  // namespace pivotta::testing
