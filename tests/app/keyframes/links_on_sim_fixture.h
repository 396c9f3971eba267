#pragma once
// Real unit links on their own threads over the threaded simulator, on the
// stepped clock: the test's thread, the links' threads, the simulated units and
// any run a test starts take part in the clock, so time moves only while every
// one of them waits, and a run goes the same way every time. A test connects
// the units it needs; teardown ends the links and joins their workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/worker_set.h"
#include "app/jobs/goto_jobs.h"
#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/sim_link_support.h"
#include "tests/support/app/stepped_clock.h"

namespace pivotta::testing {

inline bool is_job(const BridgeCall& call, const std::string& mac, const std::string& name) {
  return call.signal == "job_done" && call.args[0] == mac && call.args[1] == name;
}

class LinksOnSteppedSim : public ::testing::Test {
 protected:
  static constexpr double JOB_WAIT_S = 120.0;

  LinksOnSteppedSim() { clock->take_part("test"); }
  ~LinksOnSteppedSim() override { clock->close(); }

  void TearDown() override {
    bridge->on_record(nullptr);
    for (const auto& link : links) link->quit();
    EXPECT_TRUE(workers->join_within(*clock, 120.0, 5.0).empty());
    EXPECT_TRUE(workers->deaths().empty());
  }

  // The link of the unit at `mac`, joined with the units of `with` into one
  // rig when there are any, started and connected.
  std::shared_ptr<ILink> connect(const std::string& mac, const std::vector<std::string>& with = {}) {
    const LinkFactory make =
        link_factory({.backend = sim, .clock = clock, .workers = workers, .routines = job_routines()});
    Json record;
    for (const ScanRow& row : sim->world().scan()) {
      if (row.mac == mac) record = row.to_json();
    }
    if (!with.empty()) record["link_with"] = with;
    const auto link = make(record, record.value("name", mac), bridge);
    links.push_back(link);
    link->start();
    EXPECT_TRUE(heard(*clock, *bridge, "linked", links.size())) << mac;
    return link;
  }

  // Runs a job on the link's thread and answers its result.
  Json run(ILink& link, const std::string& name, Job job) {
    const JobFuture f = link.submit(name, std::move(job));
    EXPECT_TRUE(f.wait_for(JOB_WAIT_S)) << name;
    return f.get();
  }

  Json go_to(ILink& link, const std::string& sdk, double target) {
    return run(link, "go to", [=](ILink& l, UnitDevice& d) { return job_goto(l, d, sdk, target, true); });
  }

  std::size_t jobs_done(const std::string& mac, const std::string& name) const {
    const auto calls = bridge->calls("job_done");
    return static_cast<std::size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const BridgeCall& c) { return is_job(c, mac, name); }));
  }

  const std::shared_ptr<SteppedClock> clock = SteppedClock::make();
  const std::shared_ptr<SimFaults> faults = std::make_shared<SimFaults>(clock);
  const std::shared_ptr<SimBackend> sim =
      std::make_shared<SimBackend>(SimOptions{.clock = clock, .seed = 11, .faults = faults});
  const std::shared_ptr<WorkerSet> workers = std::make_shared<WorkerSet>();
  const std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
  std::vector<std::shared_ptr<ILink>> links;
};

}  // namespace pivotta::testing
