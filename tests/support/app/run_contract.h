#pragma once
// What every Run owes the tab that holds it, as a typed GoogleTest suite that
// runs on any run type through the interface alone: a run built but not
// started is idle (not done, no folder or session, joined at once) and STOP before START
// is only remembered; STOP while the run waits on a unit job ends it with one
// done report "stopped", and neither a second START nor one after the end
// starts it again; a run let go of while it waits asks itself to stop and ends
// on its own, reporting "stopped".
//
// A run type joins the suite through a subject type with:
//   static constexpr const char* DONE;    the hub signal of its done report
//   static std::shared_ptr<Run> make(RunWorld& world);
//                                         a run on the world's clock, hub and
//                                         links, writing under world.out, whose
//                                         first step waits on a unit job
// and is instantiated with
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, RunContract, ::testing::Types<Subject>);
//
// The world's links answer no job: the run's first job waits until STOP. The
// cases act from the clock's advance hook, on the run's thread, once a link
// holds a job; the test's thread waits only on the hub's recording and on
// latches that hook sets. Inside a fixture `Run` names GoogleTest's
// Test::Run, so the interface is named in full there.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/run.h"
#include "daderuvid/concurrency.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta::testing {

// The units, hub, clock and output folder a run of the contract is built on.
struct RunWorld {
  RunWorld() {
    second->script([](LinkScript& s) {
      s.mac = "02:5A:11:00:0A:02";
      s.epoch = "contract.2";
    });
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  // Two units: the first a head (its "pan" axis), the second a tilt head or slider.
  std::shared_ptr<ScriptedLink> first = std::make_shared<ScriptedLink>(clock);
  std::shared_ptr<ScriptedLink> second = std::make_shared<ScriptedLink>(clock);
  TempDir out;

  bool holds_a_job() const { return !first->jobs().empty() || !second->jobs().empty(); }
};

template <class Subject>
class RunContract : public ::testing::Test {
 protected:
  // What the advance hook shares with the test: it may outlive the test's
  // frame when the run's thread has been let go.
  struct Latches {
    daderuvid::Signal waiting;   // a link holds the run's job
    daderuvid::Signal released;  // the hook may return
  };

  ~RunContract() override { world_.clock->on_advance({}); }

  std::size_t done_reports() const { return world_.bridge->count(Subject::DONE); }
  std::string last_done() const {
    const auto calls = world_.bridge->calls(Subject::DONE);
    return calls.empty() ? "(no done)" : calls.back().args[0].template get<std::string>();
  }
  // A folder the run reports is one it made under the output folder, and the
  // session it noted is that folder.
  void expect_own_folder(const ::pivotta::Run& run) const {
    const std::optional<std::filesystem::path> folder = run.folder();
    if (!folder) return;
    EXPECT_TRUE(std::filesystem::is_directory(*folder)) << *folder;
    EXPECT_EQ(folder->parent_path(), world_.out.path()) << *folder;
    const std::optional<RunFolder> session = run.session();
    ASSERT_TRUE(session.has_value()) << *folder;
    EXPECT_EQ(session->path(), *folder);
    EXPECT_TRUE(session->here()) << *folder;
  }

  RunWorld world_;
};

TYPED_TEST_SUITE_P(RunContract);

TYPED_TEST_P(RunContract, ARunNotStartedIsIdleAndRemembersAStop) {
  const std::shared_ptr<::pivotta::Run> run = TypeParam::make(this->world_);
  EXPECT_FALSE(run->done());
  EXPECT_FALSE(run->cancelled());
  EXPECT_EQ(run->folder(), std::nullopt);
  EXPECT_FALSE(run->session().has_value());
  EXPECT_TRUE(run->join_for(0.0)) << "a run never started counts as ended";
  run->cancel();
  EXPECT_TRUE(run->cancelled());
  EXPECT_FALSE(run->done()) << "STOP alone sends no report";
  EXPECT_TRUE(run->join_for(0.0));
  EXPECT_EQ(this->done_reports(), 0u);
  EXPECT_FALSE(this->world_.holds_a_job());
}

TYPED_TEST_P(RunContract, StopWhileAJobIsHeldEndsTheRunOnceAndForGood) {
  const std::shared_ptr<::pivotta::Run> run = TypeParam::make(this->world_);
  this->world_.clock->on_advance([world = &this->world_, target = run.get()](double) {
    if (world->holds_a_job() && !target->cancelled()) target->cancel();
  });
  run->start();
  run->start();
  ASSERT_TRUE(this->world_.bridge->wait_for(TypeParam::DONE, 1, 60.0));
  EXPECT_TRUE(run->join_for(INFINITY));
  EXPECT_TRUE(run->done());
  EXPECT_TRUE(run->cancelled());
  EXPECT_EQ(this->last_done(), "stopped");
  this->expect_own_folder(*run);
  // A START after the end starts no thread: the join would wait for its report.
  run->start();
  EXPECT_TRUE(run->join_for(INFINITY));
  EXPECT_EQ(this->done_reports(), 1u) << "one run, one done report";
}

TYPED_TEST_P(RunContract, ARunLetGoWhileItWaitsStopsItselfAndReports) {
  std::shared_ptr<::pivotta::Run> run = TypeParam::make(this->world_);
  const auto latches = std::make_shared<typename TestFixture::Latches>();
  this->world_.clock->on_advance([world = &this->world_, latches](double) {
    if (latches->waiting.is_set() || !world->holds_a_job()) return;
    latches->waiting.set();
    // Held here, on the run's thread, while the test lets go of the run.
    (void)latches->released.wait(60.0);
  });
  run->start();
  ASSERT_TRUE(latches->waiting.wait(60.0));
  run.reset();
  latches->released.set();
  ASSERT_TRUE(this->world_.bridge->wait_for(TypeParam::DONE, 1, 60.0));
  EXPECT_EQ(this->last_done(), "stopped");
}

REGISTER_TYPED_TEST_SUITE_P(RunContract, ARunNotStartedIsIdleAndRemembersAStop,
                            StopWhileAJobIsHeldEndsTheRunOnceAndForGood, ARunLetGoWhileItWaitsStopsItselfAndReports);

}  // namespace pivotta::testing
