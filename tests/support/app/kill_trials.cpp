/*
 * Kills a writing process at chosen points and describes what it left on disk. kill_trials lays
 * out the points with a folder for each, and run_in_children runs a body for each trial in a
 * forked child. A SelfKill counts calls of pass(), which KillAtWrites ties to the write observer,
 * and raises SIGKILL at the chosen one. folder_state reads a folder into the same form that
 * state_after computes from a list of steps, and torn_files lists what is not whole.
 */
#include "tests/support/app/kill_trials.h"

#include <algorithm>
#include <csignal>
#include <deque>
#include <memory>
#include <random>
#include <stdexcept>

#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/core/write_seam.h"
#include "capture/errors.h"
#include "tests/support/app/forked_child.h"

namespace pivotta::testing {

// Without a spin pass() raises the signal itself, so no thread is made; with at 0 or less nothing
// is killed at all. Otherwise the thread sleeps until go_, yields spin times while the writer goes
// on, and then ends the whole process, so the kill lands somewhere after the boundary.
SelfKill::SelfKill(int at, int spin) : at_(at), spin_(spin) {
  if (at_ <= 0 || spin_ <= 0) return;
  killer_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    reached_.wait(lock, [this] { return go_ || quit_; });
    if (quit_) return;
    lock.unlock();
    for (int i = 0; i < spin_; ++i) std::this_thread::yield();
    std::raise(SIGKILL);
  });
}

SelfKill::~SelfKill() {
  if (!killer_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // Needed when the boundary was never reached: the thread would wait for ever, and join() with
    // it. A thread already past its wait does not look at quit_ again, so the process is still
    // killed during the join.
    quit_ = true;
  }
  reached_.notify_all();
  killer_.join();
}

void SelfKill::pass() {
  // Equality makes the kill happen for one call only: with at_ = 3 the first two calls return
  // here, and so do those after the third.
  if (at_ <= 0 || ++passed_ != at_) return;
  // SIGKILL cannot be caught, so this does not return and the caller gets no further.
  if (spin_ <= 0) std::raise(SIGKILL);
  {
    std::lock_guard lock(mutex_);
    go_ = true;
  }
  reached_.notify_all();
}

KillAtWrites::KillAtWrites(SelfKill& kill) {
  // The observer holds a reference, so kill must outlive this object. The destructor sets an empty
  // observer, not the one that was there before.
  set_write_observer([&kill](const fs::path&) { kill.pass(); });
}

KillAtWrites::~KillAtWrites() { set_write_observer({}); }

fs::path KillCamera::shoot(const capture::ShootRequest& request) {
  if (request.cancelled && request.cancelled()) throw capture::CaptureCancelled("stopped");
  fs::path photo = *request.target;
  photo += ".jpg";
  write_file_atomic(photo, read_file_bytes(source_) + tag_);
  // The photo is already written when this throws, so the caller sees a time-out while the whole
  // file lies in the folder. A cancelled request, by contrast, throws before anything is written.
  if (++shots_ == leave_at_) throw capture::CaptureTimeout("the photo came after the camera's time-out");
  return photo;
}

bool taken_by(const fs::path& photo, std::string_view tag) {
  try {
    return read_file_bytes(photo).ends_with(tag);
  } catch (const std::exception&) {
    return false;
  }
}

void PrintTo(const FolderState& state, std::ostream* out) {
  *out << "{files:";
  for (const std::string& f : state.files) *out << " " << f;
  *out << "; rows:";
  for (const auto& [name, n] : state.rows) *out << " " << name << "=" << n << (state.torn.count(name) ? "+torn" : "");
  *out << "; resumed " << state.resumed << (state.finished ? ", finished" : "") << "}";
}

FolderState folder_state(const fs::path& dir) {
  FolderState state;
  for (const std::string& name : file_names(dir)) {
    state.files.insert(name);
    if (!name.ends_with(".csv")) continue;
    const std::string text = read_file_bytes(dir / name);
    // Only text up to the last line feed is counted; anything after it marks the file as torn.
    // "a,b\r\n1,2\r\n3" gives one row, since the header is left out, and a torn mark.
    const std::size_t end = text.find_last_of('\n');
    const std::string whole = end == std::string::npos ? std::string() : text.substr(0, end + 1);
    if (whole.size() != text.size()) state.torn.insert(name);
    std::size_t rows = 0;
    const std::vector<CsvRow> parsed = parse_csv(whole);
    for (std::size_t r = 1; r < parsed.size(); ++r) rows += parsed[r].empty() ? 0 : 1;
    state.rows[name] = rows;
  }
  if (state.files.count("session.json")) {
    const LoadedJson record = load_json_file(dir / "session.json");
    // A record that does not load as an object leaves resumed and finished as FolderState starts
    // them.
    if (record.state == FileState::ok && record.value.is_object()) {
      const auto resumed = record.value.find("resumed");
      if (resumed != record.value.end() && resumed->is_array()) state.resumed = resumed->size();
      state.finished = record.value.contains("finished");
    }
  }
  return state;
}

// Works on its own copy and applies the first n steps: n = 0 gives the state back unchanged, and
// an n beyond the list applies them all. A log step sets the row count outright, while a row step
// adds one to it.
FolderState state_after(FolderState state, const std::vector<Step>& steps, std::size_t n) {
  for (std::size_t i = 0; i < n && i < steps.size(); ++i) {
    const Step& step = steps[i];
    switch (step.kind) {
      case Step::Kind::file:
        state.files.insert(step.name);
        break;
      case Step::Kind::log:
        state.files.insert(step.name);
        state.rows[step.name] = step.rows;
        state.torn.erase(step.name);
        break;
      case Step::Kind::row:
        ++state.rows[step.name];
        break;
      case Step::Kind::cut:
        state.torn.erase(step.name);
        break;
      case Step::Kind::record:
        state.files.insert(step.name);
        state.resumed = step.resumed;
        state.finished = step.finished;
        break;
      case Step::Kind::shown:
        break;
    }
  }
  return state;
}

std::string KillTrial::name() const {
  return "trial " + std::to_string(index) + " (boundary " + std::to_string(at) +
         (spin > 0 ? ", " + std::to_string(spin) + " yields after" : std::string(", exactly")) + ")";
}

// One trial exactly at each boundary comes first, then the random ones: 4 boundaries and 2 random
// trials give indexes 0 to 5. boundaries and max_spin must be at least 1 even when random is 0,
// because the distributions are built from them.
std::vector<KillTrial> kill_trials(const fs::path& root, int boundaries, int random, unsigned seed, int max_spin) {
  std::vector<KillTrial> trials;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> at(1, boundaries);
  std::uniform_int_distribution<int> spin(1, max_spin);
  const auto add = [&](int boundary, int yields) {
    KillTrial t;
    t.index = static_cast<int>(trials.size());
    t.at = boundary;
    t.spin = yields;
    t.folder = root / ("t" + std::to_string(t.index));
    fs::create_directories(t.folder);
    trials.push_back(std::move(t));
  };
  for (int b = 1; b <= boundaries; ++b) add(b, 0);
  for (int r = 0; r < random; ++r) {
    // Drawn in a statement of its own: C++ does not fix the order in which arguments are
    // evaluated, so two draws inside one call could give other trials for the same seed.
    const int b = at(rng);
    add(b, spin(rng));
  }
  return trials;
}

void run_in_children(const std::vector<KillTrial>& trials, const std::function<void(const KillTrial&)>& body,
                     int parallel) {
  std::deque<std::unique_ptr<ForkedChild>> alive;
  // The body is not handed the tick, so wait_ticks(1) blocks until the child's end closes the
  // pipe, and each child runs to its own end. The oldest is waited for first, even if a later one
  // is done sooner.
  const auto reap_one = [&alive] {
    while (alive.front()->wait_ticks(1)) {
    }
    alive.front()->kill_now();  // reaps it; it ended already
    alive.pop_front();
  };
  for (const KillTrial& trial : trials) {
    if (static_cast<int>(alive.size()) >= parallel) reap_one();
    alive.push_back(std::make_unique<ForkedChild>([&body, trial](const ForkedChild::Tick&) { body(trial); }));
  }
  while (!alive.empty()) reap_one();
}

std::vector<std::string> torn_files(const fs::path& folder, bool leftovers, bool run_formats) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const fs::path& file = it->path();
    const std::string name = file.filename().string();
    const std::string ext = file.extension().string();
    if (ext == ".tmp" || ext == ".part") {
      if (!leftovers) out.push_back(name + ": an interrupted write's leftover");
      continue;
    }
    const std::string text = read_file_bytes(file);
    if (text.empty()) {
      out.push_back(name + ": empty");
      continue;
    }
    if (ext == ".json" && load_json_file(file).state != FileState::ok) out.push_back(name + ": not whole JSON");
    if (!run_formats) continue;
    if (ext == ".xmp" && !text.ends_with("<?xpacket end=\"w\"?>\n")) out.push_back(name + ": a torn sidecar");
    if (ext == ".csv") {
      if (!text.ends_with("\r\n")) out.push_back(name + ": its last line has no line end");
      const std::vector<CsvRow> rows = parse_csv(text);
      // rows[0] is read only inside this loop, which needs at least two rows to run.
      for (std::size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].size() != rows[0].size()) {
          out.push_back(name + ": row " + std::to_string(r) + " has " + std::to_string(rows[r].size()) +
                        " fields, the header " + std::to_string(rows[0].size()));
        }
      }
    }
  }
  return out;
}

std::vector<std::string> file_names(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) out.push_back(it->path().filename().string());
  }
  // A directory is listed in no set order; sorting lets two lists be compared.
  std::sort(out.begin(), out.end());
  return out;
}

// Files beside the folder do not count, nor do folders further down.
fs::path only_folder(const fs::path& out) {
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(out)) {
    if (e.is_directory()) folders.push_back(e.path());
  }
  if (folders.size() != 1) {
    throw std::runtime_error(std::to_string(folders.size()) + " folders in " + out.string() + ", not one");
  }
  return folders.front();
}

}  // namespace pivotta::testing
