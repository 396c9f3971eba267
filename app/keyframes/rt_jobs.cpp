// The pose-slot jobs, the pause of the status polling and the glide.
#include "app/keyframes/rt_jobs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "app/core/abort.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/jobs/job_support.h"
#include "app/jobs/store_checked.h"
#include "app/jobs/stored_positions.h"
#include "app/keyframes/pose_timing.h"

namespace pivotta {

namespace {

constexpr double WAIT_STEP_S = 0.005;    // the wait for a send or start time looks this often
constexpr double GLIDE_RATE_S = 0.5;     // a glide's speed counts on at least this long a move
// Floor on a glide's drive time. Without it a short segment with a long run-on could ask for a
// drive of zero or negative length.
constexpr double GLIDE_MIN_DRIVE_S = 0.3;

bool holds(const std::vector<std::int64_t>& slots, std::int64_t slot) {
  return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

Json slot_list(const std::vector<std::int64_t>& slots) {
  Json out = Json::array();
  for (const std::int64_t s : slots) out.push_back(s);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- pose slots

Json job_slots(ILink&, UnitDevice& dev, const std::string&, const std::vector<std::int64_t>& clear) {
  // Sorts a copy, since the caller's list is const: {1, 4, 2} is worked through as 4, 2, 1.
  std::vector<std::int64_t> order = clear;
  std::sort(order.begin(), order.end(), std::greater<>());
  for (const std::int64_t slot : order) {
    // An unreadable list counts as empty, so the slot is skipped rather than cleared blind.
    // Because the list is taken afresh, a slot named twice is not cleared again once the unit no
    // longer lists it.
    const std::vector<std::int64_t> held = try_or([&] { return dev.stored_slots(); }, std::vector<std::int64_t>{});
    if (holds(held, slot)) try_or([&] { dev.clear(slot); });
  }
  // No fallback value here, unlike in the loop: a failed reading has to stay distinct from a unit
  // that holds nothing, null against [].
  const auto stored = try_or([&] { return dev.stored_slots(); });
  Json out = Json::object();
  out["stored"] = stored ? slot_list(*stored) : Json(nullptr);
  return out;
}

Json job_slot_poses(ILink&, UnitDevice& dev, const std::string& sdk, const std::vector<std::int64_t>& slots) {
  // One reading of the list serves the whole loop, as nothing here stores or clears a slot.
  const std::vector<std::int64_t> held = try_or([&] { return dev.stored_slots(); }, std::vector<std::int64_t>{});
  const std::string field(sdk_axis(sdk).field);
  Json poses = Json::object();
  for (const std::int64_t slot : slots) {
    std::optional<double> value;
    if (holds(held, slot)) {
      const auto pose = try_or([&] { return dev.pose_in_slot(slot); }, std::optional<daderuvid::RigPose>{});
      if (pose) {
        value = pose_value(*pose, field);
        // The other angle is taken as it stands, with no change of sign. A slide has no such
        // substitute and stays null.
        if (!value && sdk == "pan") value = pose->tilt_deg;
        if (!value && sdk == "tilt") value = pose->pan_deg;
      }
    }
    poses[std::to_string(slot)] = value ? Json(*value) : Json(nullptr);
  }
  Json out = Json::object();
  out["poses"] = std::move(poses);
  return out;
}

Json job_store_key(ILink& link, UnitDevice& dev, const std::string& sdk, std::int64_t slot) {
  const bool ok = store_checked(link, dev, slot);
  dev.read_position();
  const std::optional<std::int64_t> here = try_or([&] { return current_slot(dev); }, std::optional<std::int64_t>{});
  const auto status = try_or([&] { return dev.status(); });
  // A missing status does not end the job: the link is still asked, with no raw value, because it
  // may answer with its last known position.
  const std::optional<double> raw = status ? pose_value(*status, sdk_axis(sdk).field) : std::nullopt;
  const std::optional<double> pos = link.unwrapped(sdk, raw);
  Json out = Json::object();
  out["ok"] = ok;
  out["here"] = here ? Json(*here) : Json(nullptr);
  out["pos"] = pos ? Json(*pos) : Json(nullptr);
  return out;
}

// ---------------------------------------------------------------- status polling

void pause_status(ILink& link, UnitDevice& dev, bool pause) {
  // The flag changes ahead of the session check, so it is right even for a unit without a session.
  // Setting it before the polling stops also keeps the link's readings watch from acting on a
  // poller that has just been halted.
  link.set_status_paused(pause);
  // A session query that throws counts as no session.
  if (!try_or([&] { return dev.has_session(); }, false)) return;
  if (pause) {
    try_or([&] { dev.stop_polling(); });
  } else {
    try_or([&] { dev.start_polling(); });
  }
}

// Only references are kept, so the link and the unit must outlive the guard. Guards do not nest:
// the destructor restores no earlier state but resumes polling outright, which would end an outer
// guard's pause early.
PauseStatus::PauseStatus(ILink& link, UnitDevice& dev) : link_(link), dev_(dev) {
  pause_status(link_, dev_, true);
}

PauseStatus::~PauseStatus() {
  // A destructor is noexcept by default, so an exception leaving it would terminate the program,
  // for instance while an Abort unwinds the job.
  try {
    pause_status(link_, dev_, false);
  } catch (...) {
    // the flag is the link's own and never throws; the unit's calls are guarded
  }
}

// ---------------------------------------------------------------- the stored-pose move's tolerances

double pose_reached(const std::string& sdk) {
  return axis_figure(POSE_REACHED, sdk).value_or(PRECISE_ACCEPT);
}

double pose_near(const std::string& sdk) {
  // Slide gives 0.15, pan and tilt 0.3. For an axis in neither table both functions return
  // PRECISE_ACCEPT, so its near band has no width beyond the arrival tolerance.
  return axis_figure(POSE_NEAR, sdk).value_or(pose_reached(sdk));
}

// ---------------------------------------------------------------- the stored-pose move

Json job_pose_move(ILink& link, UnitDevice& dev, const std::string& sdk, const PoseMoveArgs& args) {
  const std::string label = link.label_for(sdk);
  const ModelRef model = link.model_for(sdk);
  Mover m(link, dev, sdk, label, model, link.clock());
  const Clock& clock = *link.clock();
  // Short sleeps instead of one long one let STOP end the wait quickly. The command goes out at
  // the first look at or after t_send, so it can be late by one step plus the time a report takes.
  while (clock.now() < args.t_send) {
    if (link.stop_requested()) throw Abort("stopped");
    link.report_maybe(dev);
    clock.sleep(WAIT_STEP_S);
  }
  // The position is read before the clock, so the time spent reading it does not count towards the
  // move that t_cmd stamps.
  const std::optional<double> p0 = m.pos();
  const daderuvid::MoveStyle style{.speed = args.speed, .acceleration = args.accel, .loop = false};
  const double t_cmd = clock.now();
  try {
    keypose_move(link, dev, args.slot, style, {.prefer_start = args.start});
  } catch (const std::exception& e) {
    // The refusal uses key names of the watch's record, so a caller can read "reached" or "final"
    // from either. The position is read again here rather than reusing p0.
    Json out = Json::object();
    out["t_move"] = nullptr;
    out["t_end"] = nullptr;
    out["final"] = r3_json(m.pos());
    out["samples"] = Json::array();
    out["t_cmd"] = t_cmd;
    out["reached"] = false;
    out["error"] = describe_error(e);
    return out;
  }
  // Created only once the command has gone through, so a refused move leaves the polling
  // untouched. The guard lives until the watch has returned its record or thrown, and then polling
  // resumes.
  PauseStatus paused(link, dev);
  return watch_pose_move(link, dev, sdk, m, label, *model,
                         {.slot = args.slot,
                          .speed = args.speed,
                          .accel = args.accel,
                          .t_cmd = t_cmd,
                          .p0 = p0,
                          .expect_s = args.expect_s,
                          .target = args.target});
}

// ---------------------------------------------------------------- the glide

GlidePlan glide_plan(const Model& model, double dist, double seconds) {
  // A distance of 2 over 4 s gives a rate of 0.5. Over 0.2 s the floor of 0.5 s applies and the
  // rate is 4, not 10, so a very short segment does not demand a violent push.
  const double rate = std::fabs(dist) / std::max(GLIDE_RATE_S, seconds);
  const double sp = std::max(MIN_SPEED, model.speed_for(rate));
  const double side = dist >= 0.0 ? 1.0 : -1.0;
  // The axis starts late by the latency and coasts on after the stop, so the drive is shifted by
  // both. With 2 s, a run-on of 0.3 and a latency of 0.4 it is 2.1 s; with 0.2 s and a run-on of
  // 0.5 it would be 0.1 and is raised to 0.3.
  const double max_s = std::max(GLIDE_MIN_DRIVE_S, seconds - model.run_on(sp, side) + model.latency);
  return {side * sp, max_s};
}

Json job_glide(ILink& link, UnitDevice& dev, const std::string& sdk, double dist, double t_go, double seconds) {
  const ModelRef model = link.model_for(sdk);
  Mover m(link, dev, sdk, link.label_for(sdk), model, link.clock(), link.limits_for(sdk, std::nullopt));
  const Clock& clock = *link.clock();
  while (clock.now() < t_go) {
    if (link.stop_requested()) throw Abort("stopped");
    link.report_maybe(dev);
    clock.sleep(WAIT_STEP_S);
  }
  // Read after the wait, so the record shows where the axis stood when the glide began, not when
  // the job was queued.
  const std::optional<double> start = m.pos();
  const GlidePlan plan = glide_plan(*model, dist, seconds);
  m.drive(plan.speed, plan.max_s);
  // The settled position is needed here, because the plan counts on the axis running on after the
  // drive ends.
  const std::optional<double> final = m.settled_pos();
  Json out = Json::object();
  out["final"] = r3_json(final);
  out["start"] = r3_json(start);
  return out;
}

}  // namespace pivotta
