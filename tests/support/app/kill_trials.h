#pragma once
// Kill trials: many forked children run a writer at once, each ended with
// SIGKILL at a chosen write boundary or a little after it (a random moment),
// and a check of what a killed writer left in a folder: nothing empty, every
// JSON whole, every CSV line whole, every sidecar whole. POSIX only (see
// forked_child.h); the checks run anywhere. No time is read: "a little after"
// is a number of yields of a second thread in the child.

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture_engines.h"

namespace pivotta::testing {

namespace fs = std::filesystem;

// Counts the write boundaries a child passes (pass() from any thread); at
// boundary `at` (from 1; 0: never) the process ends with SIGKILL, at once when
// `spin` is 0, else from a second thread after `spin` yields, while the writer
// goes on.
class SelfKill {
 public:
  SelfKill(int at, int spin);
  ~SelfKill();
  SelfKill(const SelfKill&) = delete;
  SelfKill& operator=(const SelfKill&) = delete;

  void pass();

 private:
  int at_;
  int spin_;
  std::atomic<int> passed_{0};
  std::mutex mutex_;
  std::condition_variable reached_;
  bool go_ = false;
  bool quit_ = false;
  std::thread killer_;
};

// A camera that fires at once and marks two write boundaries: before the shot
// (what the run wrote up to its camera) and once the photo is whole at the
// target with ".jpg" added (a copy of `source`, through its ".tmp").
class BoundaryCamera final : public capture::CameraEngine {
 public:
  BoundaryCamera(fs::path source, std::function<void()> passed, std::string kind = "dcc")
      : source_(std::move(source)), passed_(std::move(passed)), kind_(std::move(kind)) {}
  std::string kind() const override { return kind_; }
  capture::EngineStatus status() override { return {true, "ready", {}}; }
  void prepare(const fs::path&) override {}
  fs::path shoot(const capture::ShootRequest& request) override;

 private:
  fs::path source_;
  std::function<void()> passed_;
  std::string kind_;
};

// One trial: where its child is killed and the folder it writes into.
struct KillTrial {
  int index = 0;
  int at = 0;    // the boundary (from 1)
  int spin = 0;  // 0: exactly there
  fs::path folder;
  std::string name() const;
};

// A trial killed exactly at each boundary 1 .. `boundaries`, then `random`
// trials killed 1 .. `max_spin` yields after a boundary drawn at random
// (seeded: the same trials every time), each with its own new folder
// "t<index>" under `root`.
std::vector<KillTrial> kill_trials(const fs::path& root, int boundaries, int random, unsigned seed,
                                   int max_spin = 3000);

// Runs `body(trial)` in a forked child for every trial, up to `parallel`
// children alive at once, and returns once each has ended (killed, or done).
void run_in_children(const std::vector<KillTrial>& trials, const std::function<void(const KillTrial&)>& body,
                     int parallel = 8);

// What is torn in `folder` and below: an empty file, a ".json" that does not
// parse, a ".csv" whose last line has no line end or whose rows are not all
// as wide as its header, an ".xmp" without its closing packet. With
// `leftovers` false a ".tmp" or ".part" file counts too. With `run_formats`
// false (other programs' formats, such as an export's) the CSV and sidecar
// checks are left out. One text per fault.
std::vector<std::string> torn_files(const fs::path& folder, bool leftovers, bool run_formats = true);

// The names of the regular files directly in `folder`, sorted.
std::vector<std::string> file_names(const fs::path& folder);

}  // namespace pivotta::testing
