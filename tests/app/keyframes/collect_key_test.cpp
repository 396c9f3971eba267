// Collecting a motion key over scripted links whose jobs the test answers as
// they are submitted: reads before waits, one store per unit, the waits and
// their time limits, the faults that become null or "ok" false, the one
// motion_pos record, and the keypos worker.

#include "tests/support/app/scripted_link.h"
// (keep this order)
#include "app/keyframes/collect_key.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "app/core/abort.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/recording_bridge.h"

namespace pivotta::testing {
namespace {

// A scripted link that hands each submitted job to the test at once.
class AnsweringLink final : public ScriptedLink {
 public:
  using Answer = std::function<void(AnsweringLink& link, std::size_t index, const std::string& name)>;
  // The lambda holds mac by reference, so it is valid only while this constructor runs.
  AnsweringLink(ClockRef clock, std::string mac, Answer answer) : ScriptedLink(std::move(clock)), answer_(std::move(answer)) {
    script([&](LinkScript& s) { s.mac = std::move(mac); });
  }
  // The job count taken before the base call is the index of the new job. If the list did not
  // grow, as on a link that refused the job, there is nothing to answer. The answer runs before
  // the future is returned, so a job settled there is already done when the caller first waits on
  // it.
  JobFuture submit(const std::string& name, Job job) override {
    const std::size_t before = jobs().size();
    JobFuture future = ScriptedLink::submit(name, std::move(job));
    if (jobs().size() > before && answer_) answer_(*this, before, name);
    return future;
  }

 private:
  Answer answer_;
};

// Answers "where" with `pos` and "store key" with `stored`.
AnsweringLink::Answer answers(double pos, bool stored = true) {
  // Captures by value, because the link keeps this function long after answers() has returned.
  return [=](AnsweringLink& link, std::size_t i, const std::string& name) {
    if (name == "where") link.settle(i, {{"pos", pos}});
    if (name == "store key") link.settle(i, {{"ok", stored}, {"here", 0}, {"pos", pos}});
  };
}

class CollectKey : public ::testing::Test {
 protected:
  std::shared_ptr<AnsweringLink> link(const std::string& mac, AnsweringLink::Answer answer) {
    return std::make_shared<AnsweringLink>(clock, mac, std::move(answer));
  }
  // Runs the collection on the test's own thread and hands back its one motion_pos record.
  // Recorded calls add up, so a test that collects twice must clear the bridge in between. With no
  // record it returns a null Json, which keeps back() off an empty vector.
  Json collect(CollectKeyArgs args) {
    collect_key_now(bridge, args);
    const auto emitted = bridge.calls("motion_pos");
    EXPECT_EQ(emitted.size(), 1u);
    return emitted.empty() ? Json() : emitted.back().args[0];
  }
  static std::vector<std::string> names(const ScriptedLink& l) {
    std::vector<std::string> out;
    for (const auto& j : l.jobs()) out.push_back(j.name);
    return out;
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  RecordingBridge bridge;
};

TEST_F(CollectKey, ALinkedRigIsReadPerAxisAndStoresOnce) {
  const auto rig = link("AA", answers(12.5));
  // All three axes share one link, so the unit gets three reads but a single store, submitted
  // after the reads.
  const Json r = collect({.links = {{"PAN", rig, "pan"}, {"TILT", rig, "tilt"}, {"SLIDE", rig, "slide"}},
                          .slot = 2,
                          .request_id = 7});
  EXPECT_EQ(r.dump(), R"({"PAN":12.5,"TILT":12.5,"SLIDE":12.5,"_rt":{"slot":2,"ok":true,"id":7}})");
  EXPECT_EQ(names(*rig), (std::vector<std::string>{"where", "where", "where", "store key"}));
}

TEST_F(CollectKey, EveryReadIsSubmittedBeforeAnyIsAwaited) {
  std::vector<std::string> order;
  // Notes each job but leaves it pending, so nothing can finish until the clock hook settles it.
  // who is copied because the inner function outlives the call that made it.
  const auto quiet = [&](const std::string& who) {
    return [&, who](AnsweringLink&, std::size_t, const std::string& name) { order.push_back(who + " " + name); };
  };
  const auto a = link("AA", quiet("a"));
  const auto b = link("BB", quiet("b"));
  // Runs when the wait moves the virtual clock. Pushing "waiting" makes the size 3, so the hook
  // answers once. Had PAN been awaited before SLIDE was submitted, nothing would settle it in time
  // and the record below would not hold 1.0 for it.
  clock->on_advance([&](double) {
    if (order.size() == 2 && a->jobs().size() == 1) {
      order.push_back("waiting");
      a->settle(0, {{"pos", 1.0}});
      b->settle(0, {{"pos", 2.0}});
    }
  });
  const Json r = collect({.links = {{"PAN", a, "pan"}, {"SLIDE", b, "slide"}}, .slot = std::nullopt});
  // The hook refers to locals of this test, so it is removed before they go.
  clock->on_advance({});
  EXPECT_EQ(order, (std::vector<std::string>{"a where", "b where", "waiting"}));
  EXPECT_EQ(r.dump(), R"({"PAN":1.0,"SLIDE":2.0,"_rt":{"slot":null,"ok":false,"id":0}})")
      << "no slot: nothing stored";
}

TEST_F(CollectKey, WhatIsStoredAndWhatOkSays) {
  // One row per outcome: rt is the expected "_rt" text and stores the number of store jobs over
  // both links. Without a slot "ok" is false, while store = false with a slot gives true with no
  // job sent.
  struct Case {
    const char* name;
    std::optional<std::int64_t> slot;
    bool store;
    bool first_stores;
    std::string rt;
    std::size_t stores;
  };
  const std::vector<Case> cases{
      {"two units store", 0, true, true, R"({"slot":0,"ok":true,"id":0})", 2},
      {"the units already hold it", 3, false, true, R"({"slot":3,"ok":true,"id":0})", 0},
      {"no slot", std::nullopt, true, true, R"({"slot":null,"ok":false,"id":0})", 0},
      {"one store fails", 1, true, false, R"({"slot":1,"ok":false,"id":0})", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge.clear();
    const auto head = link("AA", answers(40.0, c.first_stores));
    const auto slider = link("CC", answers(3.5));
    const Json r = collect({.links = {{"PAN", head, "pan"}, {"SLIDE", slider, "slide"}}, .slot = c.slot, .store = c.store});
    EXPECT_EQ(r.at("_rt").dump(), c.rt);
    EXPECT_EQ(r.at("PAN"), 40.0);
    EXPECT_EQ(r.at("SLIDE"), 3.5);
    // Each link has one read, so of four submits two are reads and the other two are stores.
    EXPECT_EQ(head->count("submit") + slider->count("submit") - 2, c.stores);
  }
}

TEST_F(CollectKey, AFailedStoreStillWaitsForTheOtherUnitsStore) {
  const auto head = link("AA", answers(40.0, false));
  std::size_t late_store = 0;
  // Answers the read at once but only remembers the index of the store: the read is job 0 and the
  // store job 1. The clock hook settles it 5 s later.
  const auto slider = link("CC", [&](AnsweringLink& l, std::size_t i, const std::string& name) {
    if (name == "where") l.settle(i, {{"pos", 3.5}});
    if (name == "store key") late_store = i;
  });
  const double t0 = clock->now();
  clock->on_advance([&](double t) {
    if (t >= t0 + 5.0) slider->settle(late_store, {{"ok", true}});
  });
  const Json r = collect({.links = {{"PAN", head, "pan"}, {"SLIDE", slider, "slide"}}, .slot = 1});
  clock->on_advance({});
  EXPECT_EQ(r.at("_rt").at("ok"), false);
  // The head's refusal is known at once, so 5 s can only come from the slider. Staying under 6 s
  // shows that the wait ended soon after its answer.
  EXPECT_GE(clock->now() - t0, 5.0) << "the slider's store was awaited";
  EXPECT_LT(clock->now() - t0, 6.0);
}

TEST_F(CollectKey, SlowFailedAndRefusedReadsAreNullAndAStoreTimesOut) {
  // Four ways to have no position: a read that is never answered, one that fails, a link that is
  // already dead, and an answer without "pos". Each becomes null, and none keeps the record from
  // being sent.
  const auto slow = link("AA", [](AnsweringLink&, std::size_t, const std::string&) {});
  const auto failing = link("BB", [](AnsweringLink& l, std::size_t i, const std::string& name) {
    if (name == "where") l.fail(i, std::make_exception_ptr(Abort("stopped")));
  });
  const auto gone = link("CC", answers(1.0));
  gone->die("link lost");
  const auto empty = link("DD", [](AnsweringLink& l, std::size_t i, const std::string&) { l.settle(i, Json::object()); });
  const double t0 = clock->now();
  const Json r = collect({.links = {{"PAN", slow, "pan"}, {"TILT", failing, "tilt"}, {"SLIDE", gone, "slide"},
                                    {"TURN", empty, "pan"}},
                          .slot = std::nullopt});
  EXPECT_EQ(r.dump(), R"({"PAN":null,"TILT":null,"SLIDE":null,"TURN":null,"_rt":{"slot":null,"ok":false,"id":0}})");
  // Three of the four faults are known at once, so the total is one read limit and the limits do
  // not add up.
  EXPECT_NEAR(clock->now() - t0, KEY_READ_WAIT_S, 0.05) << "only the slow read was waited for";
  EXPECT_FALSE(slow->jobs()[0].future.done()) << "the read is not withdrawn";

  bridge.clear();
  // The read succeeds here and the store is never answered, so the whole elapsed time is the store
  // limit.
  const auto no_store = link("EE", [](AnsweringLink& l, std::size_t i, const std::string& name) {
    if (name == "where") l.settle(i, {{"pos", 2.0}});
  });
  const double t1 = clock->now();
  const Json s = collect({.links = {{"PAN", no_store, "pan"}}, .slot = 0});
  EXPECT_EQ(s.at("_rt").at("ok"), false);
  EXPECT_NEAR(clock->now() - t1, KEY_STORE_WAIT_S, 0.05);
}

// A slot with no unit to store on counts as "ok" true, since no store failed; a missing slot would
// make it false.
TEST_F(CollectKey, NoAxesStillEmitsTheSlotRecord) {
  EXPECT_EQ(collect({.links = {}, .slot = 1, .request_id = 3}).dump(), R"({"_rt":{"slot":1,"ok":true,"id":3}})");
}

TEST_F(CollectKey, RunsOnAKeyposWorkerThatEnds) {
  WorkerSet workers;
  const auto rig = link("AA", answers(5.0));
  std::vector<std::string> running;
  collect_key(workers, bridge, {.links = {{"PAN", rig, "pan"}}, .slot = 0, .request_id = 9});
  // The record comes from another thread, so the test must wait for it before reading the calls.
  ASSERT_TRUE(bridge.wait_for("motion_pos", 1));
  EXPECT_EQ(bridge.calls("motion_pos")[0].args[0].dump(), R"({"PAN":5.0,"_rt":{"slot":0,"ok":true,"id":9}})");
  // Joining a real thread needs real time. The link answers inside submit, so the worker is not
  // left waiting on the virtual clock, which nobody advances here.
  const auto left = workers.join_within(*real_clock(), 5.0, 1.0);
  EXPECT_TRUE(left.empty());
  EXPECT_TRUE(workers.deaths().empty());
}

}  // namespace
}  // namespace pivotta::testing
