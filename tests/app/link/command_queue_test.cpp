// The command queue alone: first in, first out, the deferral during a jog, and
// draining; then what the link's queueing operations put on it.

#include "app/link/command_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/abort.h"
#include "tests/app/link/link_fixture.h"

namespace pivotta::testing {
namespace {

// The slots of store records, in queue order (other records as -1).
std::vector<std::int64_t> store_slots(const std::vector<Command>& records) {
  std::vector<std::int64_t> out;
  for (const Command& c : records) {
    const auto* store = std::get_if<StoreCommand>(&c);
    out.push_back(store ? store->slot : -1);
  }
  return out;
}

TEST(CommandQueue, IsFirstInFirstOutAndADeferredRecordGoesToTheTail) {
  CommandQueue queue;
  EXPECT_EQ(queue.take_next(false), std::nullopt);
  EXPECT_EQ(queue.take_next(true), std::nullopt);
  for (const std::int64_t slot : {0, 1, 2}) queue.push(StoreCommand{slot});  // A, B, C
  EXPECT_EQ(queue.take_next(true), std::nullopt);
  EXPECT_EQ(queue.size(), 3U);
  const auto first = queue.take_next(false);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<StoreCommand>(*first).slot, 1);  // B, C, A after one deferral
  EXPECT_EQ(store_slots(queue.drain()), (std::vector<std::int64_t>{2, 0}));
  EXPECT_EQ(queue.size(), 0U);
  EXPECT_TRUE(queue.drain().empty());
}

// ---------------------------------------------------------------- the link's records

class LinkQueue : public LinkFixture {};

TEST_F(LinkQueue, TheWindowsCommandsAreQueuedInOrderAndMuteIsKept) {
  const auto link = make_link();
  link->set_mute(true);
  link->clear(3);
  link->clear_all();
  link->store(2);
  link->go(4, 0.5, 0.25);
  EXPECT_TRUE(link->mute());
  const std::vector<Command> records = link->commands().drain();
  ASSERT_EQ(records.size(), 5U);
  EXPECT_TRUE(std::get<BuzzerCommand>(records[0]).muted);
  EXPECT_EQ(std::get<ClearCommand>(records[1]).slot, 3);
  EXPECT_TRUE(std::holds_alternative<ClearAllCommand>(records[2]));
  EXPECT_EQ(std::get<StoreCommand>(records[3]).slot, 2);
  const auto& go = std::get<GoCommand>(records[4]);
  EXPECT_EQ(go.slot, 4);
  EXPECT_EQ(go.speed, 0.5);
  EXPECT_EQ(go.accel, 0.25);
  link->set_mute(false);
  EXPECT_FALSE(link->mute());
  EXPECT_FALSE(std::get<BuzzerCommand>(*link->commands().take_next(false)).muted);
}

TEST_F(LinkQueue, ASubmittedJobWaitsInTheQueueAndRunsWithTheLinkAndTheUnit) {
  const auto link = connected(HEAD_AXES);
  const auto dev = sim.connect(PAN_MAC);
  const JobFuture future = link->submit("where", [](ILink& l, UnitDevice& d) {
    return Json{{"mac", l.mac()}, {"pos", d.status().pose.pan_deg.value_or(0.0)}};
  });
  EXPECT_FALSE(future.done());
  EXPECT_FALSE(future.refused());
  auto record = link->commands().take_next(false);
  ASSERT_TRUE(record);
  auto& job = std::get<JobCommand>(*record);
  EXPECT_EQ(job.name, "where");
  job.future.set_result(job.job(*link, *dev));
  EXPECT_EQ(future.get(), (Json{{"mac", PAN_MAC}, {"pos", -12.0}}));
}

TEST_F(LinkQueue, StopFailsEveryQueuedJobReportsThemAndDropsTheRest) {
  const auto link = make_link();
  link->set_jog({{"pan", 0.3}});
  std::vector<JobFuture> futures;
  link->store(1);
  for (const char* name : {"goto", "step", "tune"}) {
    futures.push_back(link->submit(name, answer_one));
  }
  link->set_mute(true);
  link->go(2, 0.5, 0.5);
  // A job whose waiter gave up before STOP is dropped without a word.
  const JobFuture cancelled = link->submit("cancelled", answer_one);
  cancelled.set_exception(std::make_exception_ptr(Abort("given up")));
  // A record the link's thread defers during a jog is still in the queue.
  link->commands().take_next(true);

  link->stop_all();
  EXPECT_EQ(link->commands().size(), 0U);
  EXPECT_TRUE(link->stop_requested());
  EXPECT_FALSE(link->quitting());
  EXPECT_EQ(link->jog_reading().speeds, AxisSpeeds{});
  for (const JobFuture& f : futures) {
    ASSERT_TRUE(f.done());
    EXPECT_FALSE(f.refused());
    const auto failure = abort_of(f);
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "stopped");
    EXPECT_FALSE(failure->stall());
    EXPECT_EQ(failure->pos(), std::nullopt);
  }
  const auto done = bridge.calls("job_done");
  ASSERT_EQ(done.size(), 3U);
  EXPECT_EQ(done[0].args, Json::array({PAN_MAC, "goto", Json{{"error", "stopped"}}}));
  EXPECT_EQ(done[1].args, Json::array({PAN_MAC, "step", Json{{"error", "stopped"}}}));
  EXPECT_EQ(done[2].args, Json::array({PAN_MAC, "tune", Json{{"error", "stopped"}}}));
  EXPECT_EQ(bridge.calls().size(), 3U);  // nothing for the store, the beeps or the move

  // The link lives on: a job after STOP is queued again.
  EXPECT_FALSE(link->submit("again", answer_one).done());
  EXPECT_EQ(link->commands().size(), 1U);
}

TEST_F(LinkQueue, QuitStopsAndAsksTheThreadToEnd) {
  const auto link = make_link();
  const JobFuture f = link->submit("goto", answer_one);
  link->quit();
  EXPECT_TRUE(f.done());
  EXPECT_TRUE(link->quitting());
  EXPECT_TRUE(link->stop_requested());
  EXPECT_EQ(bridge.count("job_done"), 1U);
}

TEST_F(LinkQueue, AnEndedLinkRefusesEveryJobAtOnceNamingWhyItEnded) {
  const struct {
    std::string reason;
    std::string text;
  } cases[] = {
      {"the Bluetooth link was lost", "the unit disconnected (the Bluetooth link was lost)"},
      {"", "the unit disconnected (disconnected)"},
  };
  for (const auto& c : cases) {
    const auto link = make_link();
    const JobFuture queued = link->submit("goto", answer_one);
    link->end(c.reason);
    EXPECT_TRUE(queued.done());
    EXPECT_FALSE(queued.refused());  // queued before the end: failed "stopped"
    link->end("a second reason is not taken");
    bool ran = false;
    const JobFuture refused = link->submit("goto", [&ran](ILink&, UnitDevice&) {
      ran = true;
      return Json(1);
    });
    EXPECT_TRUE(refused.done());
    EXPECT_TRUE(refused.refused());
    const auto failure = abort_of(refused);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what(), c.text);
    EXPECT_FALSE(ran);
    EXPECT_EQ(link->commands().size(), 0U);
    EXPECT_TRUE(link->stop_requested());
  }
  // Only the two queued jobs were reported; refusals send nothing.
  EXPECT_EQ(bridge.count("job_done"), 2U);
}

}  // namespace
}  // namespace pivotta::testing
