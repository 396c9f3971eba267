// WorkerSet: every thread the application starts, unit links and runs included,
// is started here. Each body runs guarded: an exception that leaves it is
// logged, kept as the worker's death and reported to whoever listens, and the
// thread still ends. Closing joins the workers within one time budget and names
// those that did not end; the caller then ends the process at once
// (join_or_quick_exit), since a thread left running may still touch what closing
// destroys.
//
// Any thread may start workers and read the set; the death report runs on the
// dying worker's thread. join_within reads and waits through the Clock it is
// given. Finished workers are joined as new ones start, so a long session does
// not pile up threads.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/clock.h"

namespace pivotta {

class WorkerSet {
 public:
  // A worker that ended by an exception: its name and the wording of the error.
  struct Death {
    std::string name;
    std::string error;

    friend bool operator==(const Death&, const Death&) = default;
  };
  using DeathReport = std::function<void(const Death&)>;

  WorkerSet();
  // Joins the workers that have ended; one still running is let go, never waited for.
  ~WorkerSet();
  WorkerSet(const WorkerSet&) = delete;
  WorkerSet& operator=(const WorkerSet&) = delete;

  // Runs `body` on a new thread named `name` (the system sees at most its first
  // 15 bytes).
  void start(std::string name, std::function<void()> body);
  // Called on the dying worker's thread for every death from now on.
  void on_death(DeathReport report);

  // The workers still running, in the order they were started.
  std::vector<std::string> running() const;
  // Every worker that ended by an exception, in the order they died.
  std::vector<Death> deaths() const;

  // Waits for every worker to end, each in turn, for what is left of `total`
  // seconds on `clock` (counted from the call) but at least `each` seconds;
  // joins those that ended and returns the names of those still running (empty
  // when all ended). Three workers that never end cost total + 2 * each.
  std::vector<std::string> join_within(const Clock& clock, double total, double each);
  // The same, waiting first for the workers `ahead` picks (in their order), then
  // for the others, all within the one budget.
  std::vector<std::string> join_within(const Clock& clock, double total, double each,
                                       const std::function<bool(const std::string& name)>& ahead);
  // join_within, and when a worker is left: `report` gets the names, then the
  // process ends at once with std::quick_exit(exit_code).
  void join_or_quick_exit(const Clock& clock, double total, double each,
                          const std::function<void(const std::vector<std::string>&)>& report,
                          int exit_code = 0);

 private:
  struct Worker;
  // Shared with every worker's body, which may outlive the set.
  struct State;
  void reap_finished();

  std::shared_ptr<State> state_;
};

}  // namespace pivotta
