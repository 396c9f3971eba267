#pragma once
// Kill trials: many forked children run a writer at once, each ended with
// SIGKILL at a chosen write boundary or a little after it (a random moment),
// and a check of what a killed writer left in a folder: nothing empty, every
// JSON whole, every CSV line whole, every sidecar whole. A boundary is a write
// itself (the writers' seam, set_write_observer, passes each one), so the Nth
// boundary is the same write on every run, and a test states the order of a
// run's writes as steps and compares the folder a kill at each of them left
// with what those steps say. POSIX only (see forked_child.h); the checks run
// anywhere. No time is read: "a little after" is a number of yields of a
// second thread in the child.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "capture/capture_engines.h"
#include "tests/support/app/file_tree.h"  // file_contents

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

// While it lives, every write of a run's files passes `kill` (the writers'
// seam): the child ends right after the Nth write.
class KillAtWrites {
 public:
  explicit KillAtWrites(SelfKill& kill);
  ~KillAtWrites();
  KillAtWrites(const KillAtWrites&) = delete;
  KillAtWrites& operator=(const KillAtWrites&) = delete;
};

// A camera that fires at once and writes the photo whole at the target with
// ".jpg" added: the bytes of `source` with `tag` after them (the JPEG stays
// readable), so a test tells which run took a photo. Its write goes through
// the atomic writer, a boundary like any other. With leave_at(n) its nth shot
// writes the photo and then fails with a time-out: a photo that arrived after
// the run gave up on it, a file of the frame's name left behind.
class KillCamera final : public capture::CameraEngine {
 public:
  KillCamera(fs::path source, std::string tag, std::string kind = "dcc")
      : source_(std::move(source)), tag_(std::move(tag)), kind_(std::move(kind)) {}
  std::string kind() const override { return kind_; }
  capture::EngineStatus status() override { return {true, "ready", {}}; }
  void prepare(const fs::path&) override {}
  fs::path shoot(const capture::ShootRequest& request) override;
  void leave_at(int shot) { leave_at_ = shot; }

 private:
  fs::path source_;
  std::string tag_;
  std::string kind_;
  int shots_ = 0;
  int leave_at_ = 0;
};

// Whether the photo was written by the KillCamera with `tag`.
bool taken_by(const fs::path& photo, std::string_view tag);

// What a folder holds as a kill test compares it: the regular files directly
// in it, each CSV log's whole data rows and whether it ends in a torn line,
// and the session record's count of resumes and whether it is finished.
struct FolderState {
  std::set<std::string> files;
  std::map<std::string, std::size_t> rows;
  std::set<std::string> torn;
  std::size_t resumed = 0;
  bool finished = false;

  friend bool operator==(const FolderState&, const FolderState&) = default;
};
void PrintTo(const FolderState& state, std::ostream* out);
FolderState folder_state(const fs::path& dir);

// One write of a run (or one photo shown, which writes nothing), in the order
// the run must make them: one boundary each.
struct Step {
  enum class Kind { file, log, row, cut, record, shown };
  Kind kind = Kind::file;
  std::string name;
  std::size_t rows = 0;    // log: a log written whole with these data rows
  std::size_t resumed = 0;  // record: its count of resumes
  bool finished = false;    // record

  static Step file(std::string name) { return {Kind::file, std::move(name)}; }
  static Step log(std::string name, std::size_t rows) { return {Kind::log, std::move(name), rows}; }
  static Step row(std::string name) { return {Kind::row, std::move(name)}; }
  // A torn last line cut off.
  static Step cut(std::string name) { return {Kind::cut, std::move(name)}; }
  static Step record(std::size_t resumed = 0, bool finished = false, std::string name = "session.json") {
    return {Kind::record, std::move(name), 0, resumed, finished};
  }
  static Step shown() { return {Kind::shown, {}}; }
};

// `before` with the first `n` of `steps` done.
FolderState state_after(FolderState before, const std::vector<Step>& steps, std::size_t n);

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
// The one folder directly in `out` (a run's session folder); runtime_error
// unless there is exactly one.
fs::path only_folder(const fs::path& out);

}  // namespace pivotta::testing
