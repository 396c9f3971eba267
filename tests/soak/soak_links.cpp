// The links half: the simulated world's three units on unit links, as the window
// makes them (the link factory with the program's stored-position routines),
// while the simulator's named faults are given to the units every second or so.
// The soak runs in rounds: each round links the units either one by one or as
// one rig (the pan head with the slider and the tilt head), makes random calls
// on the links (jog, release, stored positions, STOP, jobs) until a link ends,
// then quits every link of the round and waits for its end.
//
// A link that neither links nor fails within Watch::HANG_S, a job whose future
// is not settled by then, and a link thread still running when the round's
// links are joined, are hangs. A job's failure is expected (the fault may end
// it); one that is not a standard exception is not.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/worker_set.h"
#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "tests/soak/soak.h"
#include "tests/support/app/sim_link_support.h"

namespace pivotta::soak {
namespace {

bool standard_exception(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The hub of the soak's links: counts, per unit, how often a link linked and
// how often one ended (unlinked, or failed to link); everything else is only
// counted.
class CountingBridge final : public BridgeSink {
 public:
  std::int64_t linked_count(const std::string& mac) const { return count_of(linked_, mac); }
  std::int64_t ended_count(const std::string& mac) const { return count_of(ended_, mac); }
  std::int64_t reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

  void linked(const std::string& mac, const Json&) override { bump(linked_, mac); }
  void link_failed(const std::string& mac, const std::string&) override { bump(ended_, mac); }
  void unlinked(const std::string& mac, const std::string&) override { bump(ended_, mac); }

  void scan_done(const ScanRows&, const std::string&) override { report(); }
  void status(const std::string&, const Json&) override { report(); }
  void log(const std::string&, const std::string&) override { report(); }
  void stored(const std::string&, std::int64_t, bool) override { report(); }
  void move_done(const std::string&, std::int64_t, const std::string&) override { report(); }
  void job_done(const std::string&, const std::string&, const Json&) override { report(); }
  void tune_step(const std::string&, const std::string&) override { report(); }
  void run_progress(const Json&) override { report(); }
  void run_photo(const std::string&, const Bytes&) override { report(); }
  void run_done(const std::string&) override { report(); }
  void run_pause(const std::string&) override { report(); }
  void export_progress(std::int64_t, std::int64_t, const std::string&) override { report(); }
  void export_done(const std::string&, const Json&) override { report(); }
  void pano_progress(const Json&) override { report(); }
  void pano_photo(const std::string&, const Bytes&) override { report(); }
  void pano_done(const std::string&) override { report(); }
  void stack_progress(const Json&) override { report(); }
  void stack_photo(const std::string&, const Bytes&) override { report(); }
  void stack_done(const std::string&) override { report(); }
  void update_result(const Json&, bool) override { report(); }
  void motion_pos(const Json&) override { report(); }
  void motion_progress(const Json&) override { report(); }
  void motion_photo(const std::string&, const Bytes&) override { report(); }
  void motion_done(const std::string&) override { report(); }
  void motion_pause(const std::string&) override { report(); }
  void engine_status(const std::string&, bool, const std::string&) override { report(); }
  void card_import(const Json&) override { report(); }

 private:
  using Counts = std::map<std::string, std::int64_t>;
  std::int64_t count_of(const Counts& counts, const std::string& mac) const {
    std::lock_guard lock(mutex_);
    const auto it = counts.find(mac);
    return it == counts.end() ? 0 : it->second;
  }
  void bump(Counts& counts, const std::string& mac) {
    std::lock_guard lock(mutex_);
    ++counts[mac];
  }
  void report() {
    std::lock_guard lock(mutex_);
    ++reports_;
  }

  mutable std::mutex mutex_;  // guards the three below
  Counts linked_;
  Counts ended_;
  std::int64_t reports_ = 0;
};

// One link of a round and what the soak waits for from it.
struct RoundLink {
  std::shared_ptr<ILink> link;
  std::string mac;
  double started = 0.0;
  std::int64_t linked_before = 0;
  std::int64_t ended_before = 0;
  bool hang_counted = false;
};

struct PendingJob {
  JobFuture future;
  double submitted;
  bool hang_counted = false;
};

class Links {
 public:
  explicit Links(const HalfOptions& options)
      : options_(options),
        sim_(std::make_shared<SimBackend>(SimOptions{.clock = options.clock, .seed = options.seed})),
        make_(link_factory({.backend = sim_,
                            .clock = options.clock,
                            .workers = workers_,
                            .routines = testing::job_routines()})),
        dice_(options.seed + 3) {}

  void run() {
    const ClockRef& clock = options_.clock;
    const double deadline = clock->now() + options_.seconds;
    Watch& watch = options_.watchdog.watch(options_.figures, "links");
    std::thread faulter([&] { fault(deadline); });
    bool first = true;
    while (clock->now() < deadline) {
      start_round(first);
      first = false;
      while (clock->now() < deadline && !any_ended()) {
        one_call(watch);
        check_hangs();
        clock->sleep(dice_.between(0.02, 0.15));
      }
      end_round(watch);
    }
    faulter.join();
  }

 private:
  void start_round(bool first) {
    const ScanRows rows = sim_->world().scan();
    std::vector<std::pair<Json, std::string>> units;
    if (dice_.chance(0.3)) {
      // The pan head with the slider and the tilt head as its modules.
      Json rig = rows[0].to_json();
      rig["link_with"] = Json::array({rows[2].mac, rows[1].mac});
      units.emplace_back(rig, "Rig");
    } else {
      for (const ScanRow& row : rows) units.emplace_back(row.to_json(), row.name);
    }
    const double now = options_.clock->now();
    for (const auto& [unit, display] : units) {
      RoundLink r{.link = make_(unit, display, bridge_), .mac = unit["mac"].get<std::string>(), .started = now};
      r.linked_before = bridge_->linked_count(r.mac);
      r.ended_before = bridge_->ended_count(r.mac);
      if (!first) options_.figures.reconnects.fetch_add(1);
      r.link->start();
      round_.push_back(std::move(r));
    }
  }

  bool any_ended() const {
    for (const RoundLink& r : round_) {
      if (bridge_->ended_count(r.mac) > r.ended_before) return true;
    }
    return false;
  }

  void one_call(Watch& watch) {
    RoundLink& r = round_[static_cast<std::size_t>(dice_.below(static_cast<int>(round_.size())))];
    ILink& link = *r.link;
    Figures& f = options_.figures;
    const std::int64_t slot = dice_.below(6);
    const auto no_failure = [](const std::exception_ptr&) { return false; };
    switch (dice_.below(9)) {
      case 0:
      case 1: {
        const auto axes = link.axes();
        if (axes.empty()) return;
        auto axis = axes.begin();
        std::advance(axis, dice_.below(static_cast<int>(axes.size())));
        return call(watch, f, "jog", [&] { link.set_jog({{axis->first, dice_.between(-0.8, 0.8)}}); }, no_failure);
      }
      case 2:
        return call(watch, f, "release", [&] { link.release(); }, no_failure);
      case 3:
        return call(watch, f, "store", [&] { link.store(slot); }, no_failure);
      case 4:
        return call(watch, f, "go", [&] { link.go(slot, dice_.between(0.2, 1.0), dice_.between(0.0, 0.5)); },
                    no_failure);
      case 5:
        return call(watch, f, "clear", [&] { link.clear(slot); }, no_failure);
      case 6:
        if (!dice_.chance(0.2)) return;
        return call(watch, f, "stop_all", [&] { link.stop_all(); }, no_failure);
      default:
        return call(watch, f, "submit", [&] {
          JobFuture future = link.submit("soak", [](ILink&, UnitDevice& dev) {
            dev.refresh();
            return Json(dev.is_connected());
          });
          jobs_.push_back({.future = std::move(future), .submitted = options_.clock->now()});
        }, no_failure);
    }
  }

  // Settled jobs leave the list (their failure counted); a link that has not
  // linked, and a job not settled, by Watch::HANG_S are hangs.
  void check_hangs() {
    const double now = options_.clock->now();
    Figures& f = options_.figures;
    for (auto it = jobs_.begin(); it != jobs_.end();) {
      if (it->future.done()) {
        try {
          it->future.get();
        } catch (...) {
          (standard_exception(std::current_exception()) ? f.failures : f.unexpected).fetch_add(1);
        }
        it = jobs_.erase(it);
        continue;
      }
      if (!it->hang_counted && now - it->submitted > Watch::HANG_S) {
        it->hang_counted = true;
        f.hangs.fetch_add(1);
        std::fprintf(stderr, "hang: links: a job has waited %.0f s\n", now - it->submitted);
      }
      ++it;
    }
    for (RoundLink& r : round_) {
      const bool answered = bridge_->linked_count(r.mac) > r.linked_before || bridge_->ended_count(r.mac) > r.ended_before;
      if (answered || r.hang_counted || now - r.started <= Watch::HANG_S) continue;
      r.hang_counted = true;
      f.hangs.fetch_add(1);
      std::fprintf(stderr, "hang: links: %s has neither linked nor failed in %.0f s\n", r.mac.c_str(),
                   now - r.started);
    }
  }

  // Every link of the round quits; their threads must end, and every job they
  // were given must be answered.
  void end_round(Watch& watch) {
    for (const RoundLink& r : round_) call(watch, options_.figures, "quit", [&] { r.link->quit(); }, standard_exception);
    const std::vector<std::string> left = workers_->join_within(*options_.clock, Watch::HANG_S, 1.0);
    for (const std::string& name : left) {
      options_.figures.hangs.fetch_add(1);
      std::fprintf(stderr, "hang: links: the thread %s did not end after quit\n", name.c_str());
    }
    for (PendingJob& job : jobs_) job.future.wait_for(1.0);
    check_hangs();
    for (const PendingJob& job : jobs_) {
      if (job.hang_counted) continue;
      options_.figures.hangs.fetch_add(1);
      std::fprintf(stderr, "hang: links: a job was not answered after its link quit\n");
    }
    jobs_.clear();
    round_.clear();
  }

  void fault(double deadline) {
    Dice dice(options_.seed + 4);
    const ClockRef& clock = options_.clock;
    SimFaults& faults = sim_->faults();
    const ScanRows rows = sim_->world().scan();
    while (clock->now() < deadline) {
      clock->sleep(dice.between(0.3, 2.0));
      const std::string& mac = rows[static_cast<std::size_t>(dice.below(static_cast<int>(rows.size())))].mac;
      switch (dice.below(9)) {
        case 0:
          faults.drop(mac, dice.between(0.0, 3.0));
          break;
        case 1:
          faults.stall(mac, dice.chance(0.5));
          break;
        case 2:
          faults.freeze_readings(mac, dice.chance(0.5));
          break;
        case 3:
          faults.fail_store(mac, dice.below(6));
          break;
        case 4:
          faults.refuse_pose_move(mac, "the soak refuses the move");
          break;
        case 5:
          faults.battery(mac, dice.between(3.0, 100.0));
          break;
        case 6:
          faults.refuse_connect(mac, 1, "the soak refuses the connection");
          break;
        default:
          faults.clear(mac);
          break;
      }
      options_.figures.faults.fetch_add(1);
    }
  }

  const HalfOptions& options_;
  const std::shared_ptr<WorkerSet> workers_ = std::make_shared<WorkerSet>();
  const std::shared_ptr<CountingBridge> bridge_ = std::make_shared<CountingBridge>();
  const std::shared_ptr<SimBackend> sim_;
  const LinkFactory make_;
  Dice dice_;
  std::vector<RoundLink> round_;
  std::vector<PendingJob> jobs_;
};

}  // namespace

void run_links(const HalfOptions& options) { Links(options).run(); }

}  // namespace pivotta::soak
