// Time-lapse and stop-motion: the keyed move cut into evenly spaced frames, the
// rig stepped to each with every axis at once, a photo per frame, paced by the
// interval or paused until CONTINUE; the move record, the per-frame log and a
// sidecar beside every photo.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/card/card_engine.h"
#include "app/core/abort.h"
#include "app/core/helpers.h"
#include "app/core/paths.h"
#include "app/core/session_files.h"
#include "app/jobs/goto_jobs.h"
#include "app/keyframes/directions.h"
#include "app/keyframes/motion_run_rules.h"
#include "app/keyframes/motion_run_state.h"
#include "capture/errors.h"

namespace pivotta {

namespace {

double plan_number(const Json& plan, const char* key, double fallback) {
  const auto it = plan.find(key);
  if (it == plan.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

void MotionRunState::stepped(bool pause_each) {
  // 1. curves, length, frames
  std::vector<std::string> names;
  for (const auto& [name, a] : axes) names.push_back(name);
  const Curves curves = motion_curves(keys, names);
  const double length = motion_length(keys);
  const double frames = plan_number(plan, "frames", 0.0);
  // At least two frames, because the frame time below divides by n - 1. The clamp comes before the
  // cast so that a huge plan value stays within the integer's range.
  const std::int64_t n = std::max<std::int64_t>(2, static_cast<std::int64_t>(std::clamp(frames, 0.0, 1e9)));
  const double interval = plan_number(plan, "interval", 0.0);
  const double settle = plan_number(plan, "settle", 0.0);
  const bool precise = json_true(plan, "precise");

  // 2-4. the session folder: always a new one, never the working folder
  const std::string out = json_text(plan, "out_folder");
  // Thrown before a folder is made or an axis moved, so a plan without an output folder leaves
  // nothing behind.
  if (out.empty()) throw Abort("Choose an output folder.");
  const fs::path dir = create_new_folder(path_from_utf8(out), motion_folder_name(plan, std::nullopt, clock->wall()));
  set_folder(dir);
  note_session(dir);
  const std::string stem = motion_stem(plan);

  // 5. the camera
  if (engine) watch = run_watch_folder(engine->kind(), json_text(plan, "watch"));
  // Repeated before each step that uses the folder, since it may be moved between any two of them.
  check_folder();
  if (engine) engine->prepare(dir);

  // 6. the move record
  check_folder();
  write_move_json(dir, move_record(mode, plan, keys));

  // 7-8. the run start, the log
  const double run_start = clock->now();
  check_folder();
  MotionLog log(dir);

  // 9.
  std::map<std::string, double> gains;
  // The gains last for the whole run: step_pose reads one per axis and corrects it from what the
  // step reports.
  for (const auto& [name, c] : curves) gains[name] = 1.0;
  double prev_t = 0.0;
  double first_photo = 0.0;

  for (std::int64_t i = 0; i < n; ++i) {
    // The first frame falls on 0 and the last on the full length: 12 s in 5 frames gives 0, 3, 6,
    // 9 and 12.
    const double t = length * static_cast<double>(i) / static_cast<double>(n - 1);
    AxisValues targets;
    for (const auto& [name, c] : curves) {
      // An axis whose curve has no value at this time is left out, and step_pose then submits
      // nothing for it.
      if (const std::optional<double> v = c.value(t)) targets.set(name, *v);
    }
    say(Json{{"frame", i}, {"total", n}, {"text", fmt::format("Frame {} of {}: moving", i + 1, n)}});

    RunResults results;
    if (i == 0) {
      AxisValues start;
      for (const auto& [name, d] : start_directions(curves, length)) start.set(name, d);
      // The first frame has no step before it, so it is a full goto, precise whatever the plan
      // says, and leaves the gains untouched.
      results = goto_pose(targets, true, start);
    } else {
      AxisValues travel;
      // The direction is taken over the stretch from the last frame's time to this one, so prev_t
      // may move on only after this.
      for (const auto& [name, c] : curves) travel.set(name, travel_direction(c, prev_t, t, length));
      results = step_pose(targets, travel, precise, i == n - 1, gains);
    }
    prev_t = t;

    // Settling comes before the pacing below, so in a paced run it uses up part of the interval
    // instead of lengthening it.
    if (settle > 0.0) sleep(settle);

    if (pause_each) {
      pause(fmt::format("Frame {} of {}: set up the scene, then press CONTINUE to shoot.", i + 1, n));
    } else if (interval > 0.0) {
      if (i == 0) {
        first_photo = clock->now();
      } else {
        // Each frame is due at a time counted from the first photo, so delays do not add up: at 10
        // s, frame index 3 is due 30 s after it. A late frame goes at once, and the next ones can
        // catch up.
        sleep(std::max(0.0, first_photo + static_cast<double>(i) * interval - clock->now()));
      }
    }

    const std::optional<fs::path> photo = shoot(i);

    Json target_cell = Json::object();
    for (const auto& [name, v] : targets) target_cell[name] = r3(v);
    Json measured = Json::object();
    Json how = Json::object();
    std::vector<std::pair<std::string, std::optional<double>>> positions;
    for (const auto& [name, r] : results) {
      std::optional<double> fin;
      if (r.is_object() && r.contains("final") && r["final"].is_number()) fin = r["final"].get<double>();
      // An axis that reported no final position is logged as null, not as its target.
      measured[name] = fin ? Json(*fin) : Json(nullptr);
      positions.emplace_back(name, fin);
      const bool held = json_true(r, "held");
      const bool nudged = json_true(r, "nudged");
      how[name] = held ? "held" : nudged ? "nudge" : "move";
    }
    // The photo and its sidecar are whole on disk before the row that says
    // the frame exists: a kill between them leaves an unlogged photo, never a
    // logged one without its sidecar.
    took(photo);
    // A frame without a photo skips the sidecar and the message to the window but still gets its
    // row in the log.
    if (photo) {
      check_folder();
      sync_photo(*photo);
      write_xmp_sidecar(*photo, motion_sidecar_fields(mode, i + 1, t, positions));
      if (!is_card(photo)) {
        const std::vector<std::string> previews = capture::preview_jpegs(*photo);
        bridge->motion_photo(path_to_utf8(*photo),
                             previews.empty() ? Bytes() : std::make_shared<const std::string>(previews.front()));
      }
    }
    check_folder();
    log.write(i + 1, t, photo, target_cell, measured, now_iso(), how);

    // The elapsed time includes the waits for CONTINUE, so a stop-motion estimate follows the
    // user's own pace.
    const double eta = stepped_eta(n, i + 1, clock->now() - run_start, pause_each ? 0.0 : interval);
    say(Json{{"frame", i + 1}, {"total", n}, {"eta", eta}, {"text", fmt::format("Frame {} of {} done", i + 1, n)}});
  }
  // The end line says the frames are in the watch folder: every one logged.
  if (watch) watch->check_all();
}

RunResults MotionRunState::step_pose(const AxisValues& target_pose, const AxisValues& travel, bool precise,
                                     bool final, std::map<std::string, double>& gains) {
  RunFutures futs;
  for (const auto& [name, target] : target_pose) {
    const MotionAxis* a = axis(name);
    // An axis with no connected unit, or a target that is not finite, is skipped and has no entry
    // in the results.
    if (!a || !std::isfinite(target)) continue;
    const std::string sdk = a->sdk;
    const double* tr = travel.find(name);
    const double dir = tr ? *tr : 0.0;
    const auto g = gains.find(name);
    const double gain = g == gains.end() ? 1.0 : g->second;
    // The job may run after this pass of the loop has ended, so it takes copies of its values. All
    // axes are submitted before the wait below, which lets them move together.
    futs.emplace_back(name, a->link->submit("step " + name, [=](ILink& link, UnitDevice& dev) {
      return job_step(link, dev, sdk, target, dir, precise, final, gain);
    }));
  }
  const RunResults results = wait(futs);
  for (const auto& [name, r] : results) {
    if (!r.is_object() || !r.contains("gain") || !r["gain"].is_number()) continue;
    const auto g = gains.find(name);
    const double before = g == gains.end() ? 1.0 : g->second;
    // Half old, half reported, so one odd step cannot swing the gain: 1.0 with a reported 1.6
    // gives 1.3, and with a reported 5 the mean of 3 is cut to 2.5. When wait throws, no gain
    // changes.
    gains[name] = std::max(0.4, std::min(2.5, 0.5 * before + 0.5 * r["gain"].get<double>()));
  }
  return results;
}

void MotionRunState::pause(const std::string& text) {
  // Drops a CONTINUE left from before this pause, which would end it at once. Clearing after the
  // message has gone out could wipe a quick answer to it.
  resume_.clear();
  paused_ = true;
  try {
    bridge->motion_pause(text);
  } catch (...) {
    // the pause still waits for CONTINUE or STOP
  }
  while (!clock->wait(resume_, MOTION_PAUSE_SLICE_S)) {
  }
  paused_ = false;
  // CONTINUE and STOP both wake the wait through the same signal; the cancel flag, which cancel()
  // sets before the signal, tells them apart.
  if (cancelled()) throw capture::CaptureCancelled("stopped");
}

std::optional<fs::path> MotionRunState::shoot(std::int64_t i) {
  if (!engine) {
    sleep(MOTION_NO_CAMERA_S);
    return std::nullopt;
  }
  const capture::Cancelled stop = [this] { return cancelled(); };
  const std::string kind = engine->kind();
  if (kind == "dcc" || kind == "card") {
    const std::optional<fs::path> dir = folder();
    // stepped() has set the folder by now. Frame numbers in file names count from 1, as in the
    // log.
    const fs::path target = dir.value_or(fs::path()) / path_from_utf8(motion_photo_stem(motion_stem(plan), i + 1));
    check_folder();
    return engine->shoot({.target = target, .autofocus = false, .timeout = MOTION_SHOOT_TIMEOUT_S, .cancelled = stop});
  }
  // With the other kinds the user fires the camera, and the run waits to collect one photo. If
  // none comes back, the frame goes on without one.
  say(Json{{"text", fmt::format("Frame {}: fire the camera now", i + 1)}, {"wait", true}});
  check_folder();
  const std::vector<fs::path> photos =
      engine->collect({.count = 1, .timeout = plan_number(plan, "wait", 0.0), .cancelled = stop});
  if (photos.empty()) return std::nullopt;
  return photos.front();
}

}  // namespace pivotta
