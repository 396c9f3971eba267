// CardEngine: the camera engine of kind "card", which fires the camera through
// the shutter-cable port of every connected unit that has one. The photo stays
// on the camera's memory card; in its place the run is given a placeholder, the
// target's name with ".card" appended, and one row per shot goes to the
// session's shot log "card_shots.csv" with the moment the signal went out. The
// card import later finds each photo on the card by that time.
//
//   CardEngine engine(links, clock, {.wait_s = prefs.real("card_wait")});
//   engine.prepare(session);                                  // the shot log's header, once
//   fs::path photo = engine.shoot({.target = session / "pot_r01_s003", .cancelled = stop});
//   // photo == session / "pot_r01_s003.card"
//
// Every command to a unit goes through its link as the job "shutter"
// (job_fire_shutter), which the link runs on its own thread; the engine itself
// never calls a unit.
//
// Threads: an engine is used by the one thread that calls it (a run's worker,
// or the test photo's short-lived worker); the shutter job runs on each link's
// thread and keeps the signal length it asked on the link (ILink::card_hold).
// Time: the Clock given at construction: the monotonic time for the wait after
// each photo (in 0.05 s slices, each asking the run's cancel test) and, through
// the futures, for the wait on each link; the shutter job stamps the send time
// with the wall time of its link's clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/core/ilink.h"
#include "app/core/session_files.h"
#include "app/core/unit_device.h"
#include "capture/capture_engines.h"

namespace pivotta {

namespace fs = std::filesystem;

// The shot log of a session folder.
inline constexpr std::string_view CARD_LOG = "card_shots.csv";
// The shot log's columns.
inline constexpr std::string_view CARD_LOG_FIELDS[] = {"photo", "fired_at", "epoch"};
// The shutter signal's length asked of each unit, seconds.
inline constexpr double CARD_HOLD_S = 0.25;
// The wait after each photo before the run moves on (setting `card_wait`), seconds.
inline constexpr double CARD_WAIT_DEFAULT = 1.5;
// How long fire() waits for each link's job, seconds.
inline constexpr double CARD_FIRE_TIMEOUT = 10.0;
// The slice of the wait after a photo between two looks at the cancel test.
inline constexpr double CARD_WAIT_SLICE = 0.05;
// The failure of a unit whose device library offers no shutter signal.
inline constexpr std::string_view CARD_SDK_HINT =
    "the daderuvid SDK installed with this build has no shutter signal (it needs daderuvid 0.1.4 or newer)";
// The job label the shutter job is submitted under.
inline constexpr std::string_view CARD_JOB = "shutter";

struct CardEngineOptions {
  double wait_s = CARD_WAIT_DEFAULT;  // raised to 0 when negative
  double hold_s = CARD_HOLD_S;
};

class CardEngine final : public capture::CameraEngine {
 public:
  // `links` in the order given, empty entries left out. ValueError without a clock.
  CardEngine(std::vector<std::shared_ptr<ILink>> links, ClockRef clock, CardEngineOptions options = {});

  std::string kind() const override { return "card"; }
  // Whether there is a link to fire through; sends nothing.
  capture::EngineStatus status() override;
  // Takes the session folder, makes it (with its parents) and writes the shot
  // log's header when the folder has no log; an existing log keeps its rows,
  // a last line cut short by a crash trimmed. OsError when the folder or the
  // header cannot be written.
  void prepare(const fs::path& folder) override;
  // One shutter signal from every link: the job goes to every link first, then
  // each link's result is awaited up to `timeout` seconds in turn. The earliest
  // send time of the links that sent it; Abort when none did ("no unit is
  // connected to fire the shutter" without links, else "the shutter signal
  // could not be sent: " and the first link's failure).
  double fire(double timeout = CARD_FIRE_TIMEOUT);
  // Fires (with fire()'s own time-out; the request's autofocus and timeout are
  // not used), counts the shot, appends its row to the shot log when prepared,
  // waits wait_s on the clock asking `cancelled` between slices
  // (CaptureCancelled "stopped") and returns the placeholder: the target with
  // ".card" appended to its name, or "photo_<count, four digits>.card" in the
  // session folder (the current folder before prepare()).
  fs::path shoot(const capture::ShootRequest& request) override;

  const std::vector<std::shared_ptr<ILink>>& links() const noexcept { return links_; }
  double wait_s() const noexcept { return wait_s_; }
  double hold_s() const noexcept { return hold_s_; }
  const std::optional<fs::path>& folder() const noexcept { return folder_; }
  // Photos fired through shoot() since the engine was made.
  std::int64_t fired() const noexcept { return fired_; }
  // The session's shots: the rows its shot log held when prepared (a stopped
  // run's, carried on by this one) and those fired since; fired() before prepare().
  std::int64_t session_shots() const noexcept { return logged_ + fired_; }

 private:
  void append_row(const std::string& stem, double at) const;
  void wait_after(const capture::Cancelled& cancelled) const;

  std::vector<std::shared_ptr<ILink>> links_;
  ClockRef clock_;
  double wait_s_;
  double hold_s_;
  std::optional<fs::path> folder_;
  std::int64_t fired_ = 0;
  std::int64_t logged_ = 0;  // shot rows the log held when prepared
};

// The shutter job, run on a link's thread: CARD_SDK_HINT (Abort) for a unit
// without shutter calls; the signal length asked when the link's card_hold is
// not `hold_s` (a refusal logged in the warning colour, asked only once either
// way); the send time read from the link's clock's wall time; one signal.
// {"at": time}.
Json job_fire_shutter(ILink& link, UnitDevice& dev, double hold_s);

// Whether `photo` names a placeholder: its text ends with ".card", exact case.
bool is_card(const std::optional<fs::path>& photo);
// The stem of a photo or placeholder: the final name without ".card" when it
// ends so, else without its last extension ("pot_r01_s003.card" and
// "pot_r01_s003.jpg" give "pot_r01_s003", "a.b.jpg" "a.b", ".card" "").
std::string card_stem(const fs::path& photo);

// The shot log's times of a send time (seconds since the epoch): local
// "YYYY-MM-DDTHH:MM:SS.mmm" with the milliseconds cut, and fixed three decimals.
std::string card_fired_at(double at);
std::string card_epoch(double at);

}  // namespace pivotta
