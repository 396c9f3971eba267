#pragma once
// What the run tests share to answer a run's unit jobs: the run submits jobs to
// scripted links and waits on their futures through the virtual clock, and at
// every step of the clock the test's responder is asked, per link and in submit
// order, about each job not answered yet. It settles the job, fails it, or holds
// it, and with it that link's later jobs, for a later step. And the end of a run
// as its tests wait for it: the hub's done report, then the run's thread.
//
// Thread-safe: the clock's hook runs on whichever thread waits.

#include <cmath>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/run.h"
#include "app/core/values.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta::testing {

// What a responder does with one submitted job.
struct Reply {
  std::optional<Json> result;         // settles it
  std::exception_ptr error = {};      // fails it
  static Reply hold() { return {}; }  // leaves it for a later step
};

// `link` is the name the test gave the link; `nth` counts the jobs of that name
// on that link answered so far.
using Responder = std::function<Reply(const std::string& link, const std::string& job, std::size_t nth)>;

using NamedLinks = std::vector<std::pair<std::string, ScriptedLink*>>;

class ReplyLoop {
 public:
  struct Options {
    // A job whose future is settled already (a run that gave up on it, a link
    // serving it) is passed over without asking, and not counted.
    bool skip_settled = false;
  };

  ReplyLoop() = default;
  explicit ReplyLoop(Options options) : options_(options) {}

  // Asks `respond` about every job of `links` not answered yet, link by link.
  void drive(const NamedLinks& links, const Responder& respond);
  // The jobs submitted so far stay unanswered (their run is gone).
  void forget_pending(const NamedLinks& links);
  // Forgets what was answered and counted: after replacing a link.
  void renew();

 private:
  const Options options_{};
  std::mutex mutex_;  // guards what follows
  std::map<std::string, std::size_t> settled_;  // by link: the first job not answered
  std::map<std::string, std::size_t> nth_;      // by "link/job"
};

// Starts `run` and waits for its end: `done_signal` reported once on `bridge`,
// then its thread. The report's text ("(no done)" without one). The hub's report
// comes just before the thread ends; the join without limit waits for that for real.
inline std::string run_to_end(RecordingBridge& bridge, Run& run, const std::string& done_signal) {
  run.start();
  EXPECT_TRUE(bridge.wait_for(done_signal, 1, 60.0));
  EXPECT_TRUE(run.join_for(INFINITY));
  const std::vector<BridgeCall> done = bridge.calls(done_signal);
  EXPECT_EQ(done.size(), 1u);
  return done.empty() ? "(no done)" : done.back().args[0].get<std::string>();
}

}  // namespace pivotta::testing
