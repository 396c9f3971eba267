// Passes of the link's loop on the test thread (virtual clock, scripted unit):
// the report cadence, STOP idle and moving, a lost link, the pass's sleeps,
// and the command queue with its jobs, stored positions and the pose watch.

#include "tests/app/link/thread_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app/core/abort.h"
#include "app/core/palette.h"
#include "app/jobs/stored_positions.h"

namespace pivotta::testing {
namespace {

using Names = std::vector<std::string>;
const std::map<std::string, std::string> HEAD{{"pan", "HEAD"}};

std::exception_ptr failure(const std::string& text) {
  return std::make_exception_ptr(RuntimeError(text));
}

class LinkLoop : public ThreadFixture {
 protected:
  void SetUp() override { connected(HEAD); }
  std::optional<std::string> pass() { return link->loop_pass(*dev); }
  // The settle times of the stop calls, in order.
  std::vector<double> stops() const {
    std::vector<double> out;
    for (const auto& call : dev->calls("stop")) out.push_back(call.args[0].get<double>());
    return out;
  }
  // A go routine that sends nothing and answers the plain route.
  void plain_go() {
    link->set_slot_routines({.go = [](ILink&, UnitDevice&, std::int64_t, const daderuvid::MoveStyle&) {
      return std::string("plain");
    }});
  }
};

TEST_F(LinkLoop, TheFirstPassReportsAtOnceThenAtMostEveryQuarterSecond) {
  const double t0 = clock->now();
  EXPECT_EQ(pass(), std::nullopt);
  EXPECT_EQ(bridge.count("status"), 1u);
  clock->advance(0.1);
  pass();
  clock->advance(0.1);
  pass();
  EXPECT_EQ(bridge.count("status"), 1u);
  clock->advance(t0 + 0.25 - clock->now());
  pass();
  EXPECT_EQ(bridge.count("status"), 2u);
  EXPECT_EQ(reports()[0], Json::parse(R"({"battery": null, "pos": {"pan": null}, "upos": {"pan": null},
      "wound": {}, "module_battery": {}, "moving": false, "slots": [], "busy": ""})"));
}

TEST_F(LinkLoop, StopWhileIdleIsSilentAndWhileMovingHaltsWithALine) {
  link->stop_all();
  EXPECT_TRUE(link->stop_requested());
  pass();
  EXPECT_FALSE(link->stop_requested());
  EXPECT_EQ(stops(), (std::vector<double>{0.5}));
  EXPECT_TRUE(lines().empty());

  dev->script([](DeviceScript& s) { s.moving = true; });
  link->stop_all();
  pass();
  EXPECT_EQ(stops(), (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(lines(), (Names{"Pan ZudaREZ: stopped."}));
  EXPECT_EQ(bridge.calls("log")[0].args[1], "");
}

TEST_F(LinkLoop, ALostLinkEndsTheLoopAndAnUnreadableOneDoesNot) {
  dev->fail("is_connected", failure("radio busy"), -1);
  EXPECT_EQ(pass(), std::nullopt);
  dev->fail("is_connected", nullptr, 0);
  dev->script([](DeviceScript& s) { s.connected = false; });
  EXPECT_EQ(pass(), "the Bluetooth link was lost");
  link->quit();
  EXPECT_EQ(pass(), "disconnected");
}

TEST_F(LinkLoop, EachPassSleepsTheRestOfATenthAtLeastAHundredthAndBrieflyWhileJogging) {
  // Pass 1 runs a job of 0.3 s; pass 2 is idle and sets the jog from its
  // report; pass 3 jogs.
  dev->tune_readings([](SimReadings& r) { r.joystick_call_s = 0.0; });
  std::size_t reported = 0;
  bridge.on_record([&](const BridgeCall& call) {
    if (call.signal != "status") return;
    ++reported;
    if (reported == 4) link->set_jog({{"pan", 0.5}});
    if (reported == 5) link->quit();
  });
  link->submit("slow", [this](ILink&, UnitDevice&) {
    clock->sleep(0.3);
    return Json(nullptr);
  });
  EXPECT_EQ(link->loop(*dev), "disconnected");
  bridge.on_record({});
  const std::vector<double> sleeps = clock->sleeps();
  ASSERT_GE(sleeps.size(), 4u);
  EXPECT_EQ(sleeps[0], 0.3) << "the job's own";
  EXPECT_EQ(sleeps[1], 0.01) << "a pass longer than 0.1 s still sleeps 0.01 s";
  EXPECT_NEAR(sleeps[2], 0.1, 1e-9);
  EXPECT_EQ(sleeps[3], 0.005) << "jogging";
}

TEST_F(LinkLoop, WhileJoggingQueuedRecordsRotateAndRunAfterwards) {
  link->set_jog({{"pan", 0.4}});
  pass();
  ASSERT_TRUE(link->jogging());
  link->store(0);
  link->store(1);
  link->store(2);
  link->set_jog({{"pan", 0.4}});
  pass();
  EXPECT_EQ(dev->count("store"), 0u);
  std::vector<std::int64_t> order;
  for (const Command& c : link->commands().drain()) order.push_back(std::get<StoreCommand>(c).slot);
  EXPECT_EQ(order, (std::vector<std::int64_t>{1, 2, 0}));
}

TEST_F(LinkLoop, JobsAnswerTheirFutureAndTheHub) {
  // A cancelled future: nothing runs.
  bool ran = false;
  const JobFuture cancelled = link->submit("gone", [&](ILink&, UnitDevice&) {
    ran = true;
    return Json(1);
  });
  cancelled.set_exception(std::make_exception_ptr(Abort("cancelled")));
  pass();
  EXPECT_FALSE(ran);
  EXPECT_EQ(bridge.count("job_done"), 0u);
  EXPECT_EQ(reports().size(), 1u) << "only the pass's own report";

  // A result: the same record in the future and in job_done; busy before, empty after.
  bridge.clear();
  const Json result = Json::parse(R"({"pos": 12.5, "ok": true})");
  const JobFuture done = link->submit("where", [&](ILink&, UnitDevice&) { return result; });
  pass();
  EXPECT_EQ(done.get(), result);
  EXPECT_EQ(bridge.calls("job_done")[0].args, Json::array({link->mac(), "where", result}));
  ASSERT_GE(reports().size(), 2u);
  EXPECT_EQ(reports()[0]["busy"], "where");
  EXPECT_EQ(reports()[1]["busy"], "");

  // An Abort with its stall flag and position: the unit stops first, the
  // waiter gets the very Abort, the hub its message.
  bridge.clear();
  std::size_t stops_at_answer = 0;
  bridge.on_record([&](const BridgeCall& call) {
    if (call.signal == "job_done") stops_at_answer = dev->count("stop");
  });
  const JobFuture stalled = link->submit("goto", [](ILink&, UnitDevice&) -> Json {
    throw Abort("PAN: the axis stalled", {.stall = true, .pos = 41.25});
  });
  pass();
  bridge.on_record({});
  EXPECT_EQ(stops_at_answer, 1u);
  EXPECT_EQ(stops(), (std::vector<double>{1.0}));
  try {
    stalled.get();
    FAIL() << "no failure";
  } catch (const Abort& e) {
    EXPECT_STREQ(e.what(), "PAN: the axis stalled");
    EXPECT_TRUE(e.stall());
    EXPECT_EQ(e.pos(), 41.25);
  }
  EXPECT_EQ(bridge.calls("job_done")[0].args[2], Json::parse(R"({"error": "PAN: the axis stalled"})"));
}

TEST_F(LinkLoop, ClearingEverySlotGoesHighestFirstAndNamesWhatFailed) {
  const struct {
    const char* name;
    std::vector<std::int64_t> listed;  // the reading's slots
    std::vector<std::int64_t> held;    // what the unit holds when asked
    int fail_on;                       // the clear that fails (1-based), 0 none
    std::vector<std::int64_t> cleared;
    std::string line;
  } cases[] = {
      {"nothing listed, nothing held", {}, {}, 0, {}, "Pan ZudaREZ: P1-P6 cleared."},
      {"1, 4 and 9 listed", {1, 4, 9}, {1, 4, 9}, 0, {4, 1}, "Pan ZudaREZ: P1-P6 cleared."},
      {"P5 fails", {}, {0, 1, 2, 3, 4, 5}, 2, {5, 4, 3, 2, 1, 0}, "Pan ZudaREZ: positions cleared, except P5."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dev = std::make_shared<ScriptedUnitDevice>(clock);
    bridge.clear();
    dev->script([&](DeviceScript& s) { s.status.stored_pose_slots = c.listed; });
    dev->hold(c.held);
    int asked = 0;
    link->set_slot_routines({.stored_slots = [&](UnitDevice& d) {
      if (++asked == c.fail_on) dev->fail("clear", failure("refused"), 1);
      return d.stored_slots();
    }});
    link->clear_all();
    link->next_command(*dev);
    std::vector<std::int64_t> cleared;
    for (const auto& call : dev->calls("clear")) cleared.push_back(call.args[0].get<std::int64_t>());
    EXPECT_EQ(cleared, c.cleared);
    EXPECT_EQ(lines(), Names{c.line});
    EXPECT_EQ(dev->count("refresh"), 1u);
  }
}

TEST_F(LinkLoop, StoreClearAndGoAnswerWithTheirSignalsAndLines) {
  link->store(2);
  link->next_command(*dev);
  EXPECT_EQ(bridge.calls("stored")[0].args, Json::array({link->mac(), 2, true}));
  link->clear(2);
  link->next_command(*dev);
  dev->fail("clear", failure("busy"), 1);
  link->clear(3);
  link->next_command(*dev);
  EXPECT_EQ(lines(), (Names{"Pan ZudaREZ: P3 cleared.", "Pan ZudaREZ: P4 could not be cleared: RuntimeError: busy"}));
  EXPECT_EQ(bridge.calls("log")[1].args[1], std::string(C_WARN));

  // The route-finder's refusal of an empty slot is the outcome; no watch starts.
  bridge.clear();
  link->set_slot_routines({.go = [](ILink& l, UnitDevice& d, std::int64_t slot, const daderuvid::MoveStyle& style) {
    return keypose_move(l, d, slot, style, {.step_off = true});
  }});
  link->go(2, 0.5, 0.2);
  link->next_command(*dev);
  EXPECT_EQ(bridge.calls("move_done")[0].args, Json::array({link->mac(), 2, "P3 holds no stored position"}));
  EXPECT_EQ(link->watched_slot(), std::nullopt);

  // A stepped-off route says so.
  bridge.clear();
  link->set_slot_routines({.go = [](ILink&, UnitDevice&, std::int64_t, const daderuvid::MoveStyle&) {
    return std::string("stepped off");
  }});
  link->go(3, 0.5, 0.2);
  link->next_command(*dev);
  EXPECT_EQ(lines(), (Names{"Pan ZudaREZ: P4: stepped off the stored position it was on (the positions in "
                            "between are empty), then on to P4."}));
  EXPECT_EQ(link->watched_slot(), 3);
}

TEST_F(LinkLoop, TheStoredPositionWatch) {
  plain_go();
  // Standing still at once is arrival only from 1.2 s on.
  dev->script([](DeviceScript& s) { s.moving = false; });
  link->go(1, 0.5, 0.2);
  link->next_command(*dev);
  clock->advance(1.19);
  link->watch_pose_move(*dev);
  EXPECT_EQ(bridge.count("move_done"), 0u);
  clock->advance(0.01);
  link->watch_pose_move(*dev);
  EXPECT_EQ(bridge.calls("move_done")[0].args, Json::array({link->mac(), 1, ""}));
  EXPECT_EQ(link->watched_slot(), std::nullopt);

  // A moving state that stays unknown is watched until the time-out, which is
  // strictly more than 120 s.
  bridge.clear();
  dev->script([](DeviceScript& s) { s.moving = std::nullopt; });
  link->go(2, 0.5, 0.2);
  link->next_command(*dev);
  clock->advance(120.0);
  link->watch_pose_move(*dev);
  EXPECT_EQ(bridge.count("move_done"), 0u);
  clock->advance(0.001);
  link->watch_pose_move(*dev);
  EXPECT_EQ(bridge.calls("move_done")[0].args, Json::array({link->mac(), 2, "timed out"}));
  EXPECT_EQ(lines(), (Names{"Pan ZudaREZ: P3 took longer than 120 s -- stopped."}));
  EXPECT_EQ(stops(), (std::vector<double>{1.0}));

  // A second go replaces the watch: only it is answered.
  bridge.clear();
  dev->script([](DeviceScript& s) { s.moving = false; });
  link->go(0, 0.5, 0.2);
  link->next_command(*dev);
  link->go(4, 0.5, 0.2);
  link->next_command(*dev);
  clock->advance(2.0);
  link->watch_pose_move(*dev);
  link->watch_pose_move(*dev);
  EXPECT_EQ(bridge.calls("move_done").size(), 1u);
  EXPECT_EQ(bridge.calls("move_done")[0].args[1], 4);
}

TEST_F(LinkLoop, StopDropsWaitingStoresGoesAndBeepsAndFailsJobs) {
  plain_go();
  link->store(1);
  link->go(1, 0.5, 0.2);
  link->set_mute(true);
  const JobFuture job = link->submit("where", [](ILink&, UnitDevice&) { return Json(1); });
  link->stop_all();
  EXPECT_TRUE(job.done());
  EXPECT_EQ(bridge.calls("job_done")[0].args, Json::parse(R"(["D2:4F:86:3A:C1:5B", "where", {"error": "stopped"}])"));
  for (int i = 0; i < 4; ++i) pass();
  EXPECT_EQ(bridge.count("stored"), 0u);
  EXPECT_EQ(bridge.count("move_done"), 0u);
  EXPECT_EQ(dev->count("buzzer"), 0u);
  EXPECT_EQ(link->watched_slot(), std::nullopt);
}

TEST_F(LinkLoop, EverySubmittedJobIsAnsweredWhileTheLinkEndsUnderLoad) {
  backend->connect_gives(dev);
  make();
  std::atomic<bool> go{false};
  std::vector<std::thread> submitters;
  std::vector<std::vector<JobFuture>> futures(8);
  for (int t = 0; t < 8; ++t) {
    submitters.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 200; ++i) futures[t].push_back(link->submit("n", [](ILink&, UnitDevice&) { return Json(1); }));
    });
  }
  std::thread thread([&] { link->run(); });
  go.store(true);
  std::this_thread::yield();
  link->quit();
  for (auto& s : submitters) s.join();
  thread.join();
  for (const auto& list : futures) {
    for (const JobFuture& f : list) EXPECT_TRUE(f.done());
  }
  EXPECT_EQ(bridge.count("unlinked"), 1u);
}

}  // namespace
}  // namespace pivotta::testing
