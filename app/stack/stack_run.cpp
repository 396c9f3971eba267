#include "app/stack/stack_run.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "app/card/card_engine.h"
#include "app/core/abort.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/identity.h"
#include "app/core/paths.h"
#include "app/core/run_folder.h"
#include "app/core/run_waits.h"
#include "app/core/session_files.h"
#include "app/core/time_text.h"
#include "app/jobs/goto_jobs.h"
#include "app/runs/xmp_sidecar.h"
#include "daderuvid/concurrency.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

struct StackRun::State {
  StackRun::Setup setup;
  std::atomic<bool> cancel_{false};
  daderuvid::Signal ended;  // stack_done was sent

  // Guards folder_, rows_, moved_mm_, the resume's done and the writes of session.
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> folder_;
  std::vector<StackRow> rows_;
  std::optional<double> moved_mm_;
  // The session folder as it was made or opened: set by the run's thread under
  // mutex_ (note_session), read there without it and by other threads under it.
  std::optional<RunFolder> session;
  void note_session(const std::filesystem::path& dir) {
    RunFolder noted(dir);
    std::lock_guard lock(mutex_);
    session = std::move(noted);
  }

  bool cancelled() const { return cancel_.load(); }
  std::filesystem::path folder() const {
    std::lock_guard lock(mutex_);
    return folder_.value_or(std::filesystem::path());
  }
  std::string now_text() const { return local_time_text(setup.clock->wall(), ISO_FORMAT); }
  std::string stem() const { return safe_name(setup.plan.session, "stack"); }

  // The thread's body: the move or the stack, then exactly one stack_done.
  void run();
  void stack();
  Json wait(const JobFuture& future) {
    return wait_run_job(future, [this] { return cancelled(); }, {setup.link});
  }
  void sleep(double seconds) {
    pause_run(*setup.clock, seconds, [this] { return cancelled(); });
  }
  // One precise slider move to `mm`, approached from `approach`'s side.
  Json go_to(double mm, double approach);
  // Photo `i` of `total`; none without a camera or when the watch folder gave none.
  std::optional<std::filesystem::path> shoot(std::size_t i, std::size_t total);
  void say(Json fields) { setup.bridge->stack_progress(fields); }
  // The watch folder the photos are collected from (the run's thread only);
  // none for another camera.
  std::optional<WatchFolder> watch;
  // The Abort of folder_lost_text when the session folder is no longer the one
  // opened, or WatchFolder::lost() when the watch folder or its logged photos are not.
  void check_folder() const {
    session->check();
    if (watch) watch->check();
  }
  // A logged photo's sidecar and, unless it stays on the camera's card, its preview.
  void publish(const StackRow& row, std::size_t total);
};

namespace {

// The measured end of a slider move in mm: the job's "final" (cm) times 10.
std::optional<double> final_mm(const Json& moved) {
  if (const auto f = moved.find("final"); f != moved.end() && f->is_number()) return f->get<double>() * 10.0;
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- the object

StackRun::StackRun(Setup setup) : state_(std::make_shared<State>()) {
  if (!setup.bridge) throw ValueError("A focus stack run needs a signal hub");
  if (!setup.link) throw ValueError("A focus stack run needs the slider's link");
  if (!setup.clock) throw ValueError("A focus stack run needs a clock");
  state_->setup = std::move(setup);
  thread_ = std::make_unique<RunThread>(state_->ended, [state = state_.get()] { state->cancel_ = true; });
}

StackRun::~StackRun() = default;

void StackRun::start() {
  thread_->start("stack", [state = state_] { state->run(); });
}

void StackRun::cancel() { state_->cancel_ = true; }

bool StackRun::cancelled() const { return state_->cancelled(); }

bool StackRun::join_for(double seconds) { return thread_->join_for(*state_->setup.clock, seconds); }

bool StackRun::done() const { return state_->ended.is_set(); }

std::optional<std::filesystem::path> StackRun::folder() const {
  std::lock_guard lock(state_->mutex_);
  return state_->folder_;
}

std::optional<RunFolder> StackRun::session() const {
  std::lock_guard lock(state_->mutex_);
  return state_->session;
}

std::vector<StackRow> StackRun::rows() const {
  std::lock_guard lock(state_->mutex_);
  return state_->rows_;
}

std::optional<StackResume> StackRun::resume() const {
  std::lock_guard lock(state_->mutex_);
  return state_->setup.resume;
}

std::optional<double> StackRun::moved_mm() const {
  std::lock_guard lock(state_->mutex_);
  return state_->moved_mm_;
}

const capture::CameraEngine* StackRun::engine() const { return state_->setup.engine.get(); }

bool StackRun::lone_move() const { return state_->setup.goto_mm.has_value(); }

// ---------------------------------------------------------------- the thread

void StackRun::State::run() {
  std::string text;
  try {
    if (setup.goto_mm) {
      const std::optional<double> at = final_mm(go_to(*setup.goto_mm, 0.0));
      {
        std::lock_guard lock(mutex_);
        moved_mm_ = at;
      }
      text = "moved";
    } else {
      stack();
    }
  } catch (...) {
    try {
      text = run_done_text(std::current_exception(), cancelled());
    } catch (...) {
      text = "RuntimeError: unknown error";
    }
  }
  try {
    setup.bridge->stack_done(text);
  } catch (...) {
    // a hub that fails cannot be told either
  }
  ended.set();
}

Json StackRun::State::go_to(double mm, double approach) {
  const std::string sdk = setup.sdk;
  const double target = mm / 10.0;
  return wait(setup.link->submit("move SLIDE", [sdk, target, approach](ILink& link, UnitDevice& dev) {
    return job_goto(link, dev, sdk, target, true,
                    {.approach = approach,
                     .reapproach = true,
                     .accept = 0.0,
                     .short_tol = STACK_SHORT_TOL_CM,
                     .over_tol = STACK_OVER_TOL_CM});
  }));
}

std::optional<std::filesystem::path> StackRun::State::shoot(std::size_t i, std::size_t total) {
  if (!setup.engine) {
    sleep(STACK_NO_CAMERA_S);
    return std::nullopt;
  }
  const capture::Cancelled stop = [this] { return cancelled(); };
  const std::string kind = setup.engine->kind();
  if (kind == "dcc" || kind == "card") {
    say(Json{{"phase", "shoot"}, {"text", fmt::format("Photo {} of {}", i + 1, total)}});
    const std::filesystem::path target = folder() / path_from_utf8(stem() + fmt::format("_{:03d}", i + 1));
    check_folder();
    return setup.engine->shoot(
        {.target = target, .autofocus = false, .timeout = STACK_SHOOT_TIMEOUT_S, .cancelled = stop});
  }
  say(Json{{"phase", "wait"}, {"text", fmt::format("Fire the camera now -- photo {} of {}", i + 1, total)}});
  check_folder();
  const std::vector<std::filesystem::path> photos =
      setup.engine->collect({.count = 1, .timeout = static_cast<double>(setup.plan.wait), .cancelled = stop});
  if (photos.empty()) return std::nullopt;
  return photos.front();
}

void StackRun::State::publish(const StackRow& row, std::size_t total) {
  const std::filesystem::path photo = path_from_utf8(row.path);
  const std::string tool = std::string(TOOL_NAME) + " " + std::string(VERSION);
  SidecarFields fields;
  for (const StackSidecarField& f : stack_sidecar_fields(tool, row, static_cast<std::int64_t>(total))) {
    if (f.value.is_number_integer()) {
      fields.push_back({f.key, f.value.get<std::int64_t>()});
    } else {
      fields.push_back({f.key, f.value.get<std::string>()});
    }
  }
  check_folder();
  sync_photo(photo);
  write_xmp_sidecar(photo, fields);
  // A placeholder of a photo still on the camera's card has nothing to show.
  if (is_card(photo)) return;
  const std::vector<std::string> previews = capture::preview_jpegs(photo);
  setup.bridge->stack_photo(row.path,
                            previews.empty() ? Bytes() : std::make_shared<const std::string>(previews.front()));
}

void StackRun::State::stack() {
  const StackPlan& plan = setup.plan;
  const std::optional<StackResume>& resume = setup.resume;

  // 1. the session folder; a stopped one is looked at again as it is now
  std::filesystem::path dir;
  std::optional<StackCheck> check;
  if (resume) {
    dir = resume->folder;
  } else {
    dir = create_new_folder(path_from_utf8(plan.out_folder),
                            stem() + "_" + local_time_text(setup.clock->wall(), STAMP_FORMAT));
  }
  {
    std::lock_guard lock(mutex_);
    folder_ = dir;
  }
  if (resume) {
    // What the folder says now, not what the search said before the question:
    // a log that does not read, or photos beyond the one frame a kill can
    // leave, and nothing is touched.
    check = check_stopped_stack(dir, stem());
    if (!check->problem.empty()) throw Abort(not_resumed_text(check->problem));
  }
  note_session(dir);

  // 2. the camera
  if (setup.engine) watch = run_watch_folder(setup.engine->kind(), plan.watch);
  // The end line speaks for every photo, those logged before the stop too:
  // they are looked for in the watch folder before anything moves, and
  // checked with the run's own from then on.
  if (resume && watch) watch->kept(check->photos);
  check_folder();
  if (setup.engine) setup.engine->prepare(dir);

  // 3. the positions and the stack's direction
  const std::vector<double>& positions = plan.positions;
  if (positions.empty()) throw ValueError("The focus stack has no positions");
  const double direction = positions.back() >= positions.front() ? 1.0 : -1.0;

  // 4. the session record; a new stack's log first, so that a folder with a
  // record always has its log
  Json meta;
  std::size_t start = 0;
  check_folder();
  if (!resume) {
    start_stack_log(dir);
    meta = stack_session_record(now_text(), plan.to_json(),
                                plan.engine == "watch" ? plan.watch : path_to_utf8(dir));
  } else {
    meta = resumed_session_record(resume->meta, now_text());
    start = static_cast<std::size_t>(std::clamp<std::int64_t>(check->done, 0,
                                                              static_cast<std::int64_t>(positions.size())));
    std::lock_guard lock(mutex_);
    setup.resume->done = static_cast<std::int64_t>(start);
  }
  check_folder();
  write_stack_record(dir, meta);

  // 5. the clock of the eta
  const std::size_t total = positions.size();
  const double t_start = setup.clock->now();

  // 6, 7. the log: a resumed one drops a torn last line and is appended to
  check_folder();
  CsvWriter log = open_stack_log(dir);

  // 8. the positions
  for (std::size_t i = start; i < total; ++i) {
    const double mm = positions[i];
    std::string what;
    if (i == 0) {
      what = "To the near end";
    } else if (resume && i == start) {
      what = "Back to photo " + std::to_string(i + 1);
    } else {
      what = "Step " + std::to_string(i) + " of " + std::to_string(total - 1);
    }
    say(Json{{"phase", "move"}, {"index", i}, {"text", what + ": " + pyfmt::fixed(mm, 2) + " mm"}});

    const std::optional<double> slide = final_mm(go_to(mm, direction));

    if (plan.settle > 0.0) sleep(plan.settle);
    const std::optional<std::filesystem::path> photo = shoot(i, total);

    // The photo and its sidecar are whole on disk before the row that says
    // the frame is done: a kill between them leaves a frame without a row,
    // which a resume shoots again, never a logged photo without its sidecar.
    const StackRow row = stack_row(photo, static_cast<std::int64_t>(i), mm, slide, positions.front(), now_text());
    if (photo) {
      if (watch) watch->took(*photo);
      publish(row, total);
    }
    check_folder();
    log.write_row(row.fields());
    {
      std::lock_guard lock(mutex_);
      rows_.push_back(row);
    }

    const double elapsed = setup.clock->now() - t_start;
    const double eta = static_cast<double>(total - i - 1) * elapsed / static_cast<double>(i + 1 - start);
    say(Json{{"phase", "shot"},
             {"index", i + 1},
             {"eta", eta},
             {"text", fmt::format("Photo {} of {} done", i + 1, total)}});
  }

  // 10. finished: the stack is complete even if the way back fails; the end
  // line says the photos are in the watch folder, so every one logged is
  meta["finished"] = now_text();
  if (watch) watch->check_all();
  check_folder();
  write_stack_record(dir, meta);

  // 11. back to the near end
  if (plan.return_near && total > 1) {
    say(Json{{"phase", "move"}, {"text", "Back to the near end: " + pyfmt::fixed(positions.front(), 2) + " mm"}});
    go_to(positions.front(), 0.0);
    if (watch) watch->check();
  }
}

}  // namespace pivotta
