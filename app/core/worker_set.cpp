/*
 * Runs each body on its own thread and tracks it by a Worker record whose ended signal is the
 * thread's last act. The set and the threads share one State, so a thread can still record its
 * death after the set is gone. Ended workers are joined on the next start or at closing, which
 * waits on the signals within a budget and then joins or names what is left.
 */
#include "app/core/worker_set.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "app/core/clock_member.h"
#include "app/core/helpers.h"
#include "daderuvid/concurrency.h"
#include "platform/thread_name.h"

namespace pivotta {

struct WorkerSet::Worker {
  explicit Worker(std::string n) : name(std::move(n)) {}

  const std::string name;
  // Set once the body and any death report are done; from then on a join waits only for the thread
  // to unwind.
  daderuvid::Signal ended;
  std::thread thread;
};

struct WorkerSet::State {
  std::mutex mutex;  // guards what follows
  std::vector<std::shared_ptr<Worker>> workers;
  std::vector<Death> deaths;
  std::shared_ptr<const DeathReport> report;
};

WorkerSet::WorkerSet() : state_(std::make_shared<State>()) {}

WorkerSet::~WorkerSet() {
  std::vector<std::shared_ptr<Worker>> workers;
  {
    std::lock_guard lock(state_->mutex);
    workers.swap(state_->workers);
  }
  // A std::thread destroyed while joinable calls std::terminate, so each one is either joined or
  // detached before its record goes. A detached thread keeps its own Worker and State alive
  // through its captures.
  for (const auto& worker : workers) {
    if (!worker->thread.joinable()) continue;
    if (worker->ended.is_set()) {
      worker->thread.join();
    } else {
      // Its body holds what it uses; the process is ending.
      worker->thread.detach();
    }
  }
}

void WorkerSet::start(std::string name, std::function<void()> body) {
  // A worker may call start itself: its own ended signal is not set while its body runs, so it
  // never tries to join itself.
  reap_finished();
  auto worker = std::make_shared<Worker>(std::move(name));
  // Enlisted on the starting thread, before the new one exists; the new thread then adopts this
  // membership as its first step.
  ClockMemberRef member = enlist_thread(worker->name);
  std::lock_guard lock(state_->mutex);
  // The thread is made under the lock, so join_within never sees a worker
  // whose thread is not set yet.
  worker->thread = std::thread([state = state_, worker, member = std::move(member), body = std::move(body)] {
    adopt_thread(member);
    platform::set_current_thread_name(worker->name);
    if (std::optional<std::string> error = guarded(worker->name, body)) {
      const Death death{worker->name, *error};
      std::shared_ptr<const DeathReport> report;
      {
        // A body that fails at once waits here until start has released the same mutex, by which
        // time its worker is in the list.
        std::lock_guard inner(state->mutex);
        state->deaths.push_back(death);
        report = state->report;
      }
      // Called without the lock, from a copied pointer, so the report may itself use the set, and
      // replacing it meanwhile does not destroy the one running. It is guarded too, so that ended
      // is still set when the report throws.
      if (report && *report) guarded(worker->name + " death report", [&] { (*report)(death); });
    }
    worker->ended.set();
  });
  state_->workers.push_back(std::move(worker));
}

void WorkerSet::on_death(DeathReport report) {
  auto shared = std::make_shared<const DeathReport>(std::move(report));
  std::lock_guard lock(state_->mutex);
  state_->report = std::move(shared);
}

std::vector<std::string> WorkerSet::running() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> out;
  for (const auto& worker : state_->workers) {
    if (!worker->ended.is_set()) out.push_back(worker->name);
  }
  return out;
}

std::vector<WorkerSet::Death> WorkerSet::deaths() const {
  std::lock_guard lock(state_->mutex);
  return state_->deaths;
}

void WorkerSet::reap_finished() {
  std::vector<std::shared_ptr<Worker>> finished;
  {
    std::lock_guard lock(state_->mutex);
    auto& workers = state_->workers;
    // The stable partition keeps the remaining workers in start order, which running() promises.
    const auto split = std::stable_partition(workers.begin(), workers.end(),
                                             [](const auto& worker) { return !worker->ended.is_set(); });
    finished.assign(split, workers.end());
    workers.erase(split, workers.end());
  }
  // Joined outside the lock: an ended worker may still be leaving its body.
  for (const auto& worker : finished) {
    if (worker->thread.joinable()) worker->thread.join();
  }
}

std::vector<std::string> WorkerSet::join_within(const Clock& clock, double total, double each) {
  return join_within(clock, total, each, nullptr);
}

std::vector<std::string> WorkerSet::join_within(const Clock& clock, double total, double each,
                                                const std::function<bool(const std::string& name)>& ahead) {
  // The waits below run on a copy, without the lock: a dying worker needs the mutex to record its
  // death before it can signal its end.
  std::vector<std::shared_ptr<Worker>> snapshot;
  {
    std::lock_guard lock(state_->mutex);
    snapshot = state_->workers;
  }
  if (ahead) {
    std::stable_partition(snapshot.begin(), snapshot.end(), [&](const auto& worker) { return ahead(worker->name); });
  }
  // With total 5 and each 1, three workers that never end are waited for 5, 1 and 1 seconds, as
  // the remainder falls to 0 and then to -1.
  const double deadline = clock.now() + total;
  const double least = each > 0.0 ? each : 0.0;
  for (const auto& worker : snapshot) {
    if (worker->ended.is_set()) continue;
    // What is left of the budget, but never less than `each`: a worker after
    // one that used the whole budget still gets its moment to end.
    clock.wait(worker->ended, std::max(least, deadline - clock.now()));
  }
  reap_finished();
  // Read from the current list rather than the snapshot, so a worker started during the waiting is
  // named as well.
  return running();
}

void WorkerSet::join_or_quick_exit(const Clock& clock, double total, double each,
                                   const std::function<void(const std::vector<std::string>&)>& report,
                                   int exit_code) {
  const std::vector<std::string> left = join_within(clock, total, each);
  if (left.empty()) return;
  // Guarded so that a report that throws cannot keep the process from ending; quick_exit then runs
  // no destructors of static or local objects.
  if (report) guarded("closing", [&] { report(left); });
  std::quick_exit(exit_code);
}

}  // namespace pivotta
