/*
 * Turns the motion form into a plan, keeps its frame count, shoot time and clip length in step,
 * and works out what the tab shows and allows for it. plan_from fills the plan that plan_line and
 * save_prefs take; derive settles the timing fields against one another. For moves the units play,
 * the keys go through rt_plan, whose segments yield the warnings, the blocks, the speeds and the
 * need to stretch. A continuous timelapse first has its key times scaled to the shoot time by
 * run_keys. No state is kept between calls.
 */
#include "app/keyframes/motion_plan.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "app/core/constants.h"
#include "app/core/form_text.h"
#include "app/keyframes/clock_text.h"
#include "app/keyframes/curves.h"
#include "app/keyframes/key_store.h"
#include "app/keyframes/pose_timing.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// A non-finite value is replaced first, because a NaN would pass through the clamp; infinity too
// ends at `lo`, not `hi`. Rounding comes before clamping so that it can't push the result past a
// limit.
double clamp_round(double x, double lo, double hi, int digits) {
  if (!std::isfinite(x)) x = lo;
  return std::clamp(pyfmt::round(x, digits), lo, hi);
}

// The clamp is done on the double, since converting one outside the integer's range is undefined.
// A fraction is dropped.
std::int64_t clamp_frames(double x) {
  if (!std::isfinite(x)) return FRAMES_MIN;
  return static_cast<std::int64_t>(std::clamp(x, static_cast<double>(FRAMES_MIN), static_cast<double>(FRAMES_MAX)));
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the matches would not run out.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

Json MotionPlan::to_json() const {
  Json j = Json::object();
  j["mode"] = mode;
  j["frames"] = frames;
  j["interval"] = interval;
  j["plan_by"] = plan_by;
  j["shoot_s"] = shoot_s;
  j["fps"] = fps;
  j["settle"] = settle;
  j["precise"] = precise;
  j["lead"] = lead;
  j["rt_engine"] = rt_engine;
  j["profiles"] = profiles.is_object() ? profiles : Json::object();
  j["engine"] = engine;
  j["watch"] = watch;
  j["wait"] = wait;
  j["out_folder"] = out_folder;
  j["session"] = session;
  return j;
}

MotionPlan plan_from(const MotionForm& form, const Json& profiles, const Json& motion_wait) {
  MotionPlan p;
  p.mode = form.mode;
  p.frames = form.frames;
  p.interval = form.interval;
  p.plan_by = form.plan_by;
  // Worked out from the frames and the interval, not from the typed shoot time: 241 frames every 5
  // s give 1200.0 s.
  p.shoot_s = pyfmt::round(shoot_seconds(form.frames, form.interval), 1);
  p.fps = form.fps > 0 ? form.fps : 25;
  p.settle = form.settle;
  p.precise = form.positioning == "precise";
  p.lead = form.lead;
  p.rt_engine = form.rt_engine;
  p.profiles = profiles.is_object() ? profiles : Json::object();
  p.engine = form.engine;
  p.watch = trimmed(form.watch);
  // The default stays for a setting that is no number or not finite. An integer is taken as it is,
  // and the clamp below keeps any other number within what the conversion can hold.
  p.wait = 120;
  if (motion_wait.is_number_integer()) {
    p.wait = motion_wait.get<std::int64_t>();
  } else if (motion_wait.is_number() && std::isfinite(motion_wait.get<double>())) {
    // A whole number as the setting is converted: toward zero.
    p.wait = static_cast<std::int64_t>(std::trunc(std::clamp(motion_wait.get<double>(), -1e15, 1e15)));
  }
  p.out_folder = trimmed(form.out);
  p.session = trimmed(form.session);
  if (p.session.empty()) p.session = "move";
  return p;
}

// ---------------------------------------------------------------- timing

bool timed(const std::string& mode) noexcept { return mode == "timelapse" || mode == "ctimelapse"; }

// The time from the first photo to the last: n photos have n - 1 gaps, so 13 photos every 5 s take
// 60 s, and one photo or none takes 0 s.
double shoot_seconds(std::int64_t frames, double interval) noexcept {
  return static_cast<double>(std::max<std::int64_t>(0, frames - 1)) * interval;
}

// `plan_by` names the field that leads; the frame count is found from it first, then the fields
// that follow are found from the count. Editing the frames in a timed mode makes them lead.
TimingFields derive(TimingFields f, bool frames_edited) {
  const bool is_timed = timed(f.mode);
  if (frames_edited && is_timed && f.plan_by != "frames") f.plan_by = "frames";
  const double iv = f.interval;
  const std::int64_t fps = f.fps > 0 ? f.fps : 25;
  if (is_timed && iv > 0) {
    if (f.plan_by == "shoot") {
      // The small addition makes up for division errors: 0.3 / 0.1 comes out just under 3 and
      // would lose a photo. The 1 added counts the photo at the start, so 62 s at 5 s gives 13
      // photos.
      f.frames = clamp_frames(std::max(2.0, std::floor(f.shoot / iv + 0.000001) + 1.0));
    } else if (f.plan_by == "clip") {
      // A half goes to the even count in the default rounding mode: 2.5 s at 25 fps is 62.5, hence
      // 62 frames.
      f.frames = clamp_frames(std::max(2.0, std::nearbyint(f.clip * static_cast<double>(fps))));
    }
  }
  // Must come before the two fields below, which are worked out from the count as limited.
  f.frames = std::clamp(f.frames, FRAMES_MIN, FRAMES_MAX);
  const std::int64_t n = f.frames;
  // A leading shoot time is left as typed, even when it is no whole number of intervals. Without
  // an interval it can't set the frame count, so it is recomputed like a field that follows.
  if (is_timed && (f.plan_by != "shoot" || iv <= 0)) {
    f.shoot = clamp_round(shoot_seconds(n, iv), 0.0, SHOOT_MAX, 1);
  }
  if (!is_timed || f.plan_by != "clip" || iv <= 0) {
    f.clip = clamp_round(static_cast<double>(n) / static_cast<double>(fps), CLIP_MIN, CLIP_MAX, 1);
  }
  return f;
}

// How many seconds of shooting one second of the keyed move takes: keys 20 s long and 241 photos
// every 5 s give 1200 / 20 = 60. None for untimed modes, fewer than two keys, or a zero length on
// either side. The negated comparisons turn away NaN as well.
std::optional<double> clock_scale(const std::string& mode, std::int64_t frames, double interval,
                                  const MotionKeys& keys) {
  if (!timed(mode) || keys.size() < 2 || !(interval > 0)) return std::nullopt;
  const double L = motion_length(keys);
  const double S = shoot_seconds(frames, interval);
  if (!(L > 0) || !(S > 0)) return std::nullopt;
  return S / L;
}

// None means the keys are to be used at their own times. At a scale of 60 a key at 7.5 s moves to
// 450 s; positions and the other members stay as they are.
std::optional<MotionKeys> run_keys(const std::string& mode, std::int64_t frames, double interval,
                                   const MotionKeys& keys) {
  if (mode != "ctimelapse") return std::nullopt;
  const auto scale = clock_scale(mode, frames, interval, keys);
  if (!scale) return std::nullopt;
  MotionKeys out = keys;
  for (MotionKey& k : out) k.t = pyfmt::round(k.t * *scale, 3);
  return out;
}

// Other members of `prefs` are kept, unless it is no object and has to be started afresh. The
// shoot and clip values are the fields' own, not `p.shoot_s`, so a typed time that is no whole
// number of intervals is kept.
void save_prefs(Json& prefs, const MotionPlan& p, const MotionKeys& keys, double shoot_field,
                double clip_field) {
  if (!prefs.is_object()) prefs = Json::object();
  prefs["motion_keys"] = store_keys(keys);
  prefs["motion_mode"] = p.mode;
  prefs["motion_frames"] = p.frames;
  prefs["motion_plan_by"] = p.plan_by;
  prefs["motion_shoot_s"] = shoot_field;
  prefs["motion_clip_s"] = clip_field;
  prefs["motion_fps"] = p.fps;
  prefs["motion_interval"] = p.interval;
  prefs["motion_settle"] = p.settle;
  prefs["motion_precise"] = p.precise;
  prefs["motion_lead"] = p.lead;
  prefs["motion_rt_engine"] = p.rt_engine;
  prefs["motion_engine"] = p.engine;
  prefs["motion_watch"] = p.watch;
  prefs["motion_out"] = p.out_folder;
  prefs["motion_session"] = p.session;
}

// ---------------------------------------------------------------- plan line

std::string shoot_line(const MotionPlan& p, double shoot_field, double now_of_day) {
  const std::int64_t n = p.frames;
  const double iv = p.interval;
  const std::int64_t fps = p.fps > 0 ? p.fps : 25;
  const std::string clip = pyfmt::fixed(static_cast<double>(n) / static_cast<double>(fps), 1) + " s of video at " +
                           std::to_string(fps) + " fps";
  if (iv <= 0) return fmt::format("{} photos, as fast as the gear allows; {}.", n, clip);
  const double S = shoot_seconds(n, iv);
  // `now_of_day` is in seconds since midnight, and the remainder carries the end into the next
  // day: 23:50 plus 1200 s is 87000, which leaves 600, shown as 00:10.
  double end = std::fmod(std::floor(now_of_day + S), 86400.0);
  // Guards the integer conversion below against values it can't take.
  if (!std::isfinite(end) || end < 0) end = 0;
  const auto mins = static_cast<std::int64_t>(end) / 60;
  const std::string at = fmt::format("{:02d}:{:02d}", mins / 60, mins % 60);
  std::string line = fmt::format("{} photos, one every {}, over {} -- ends about {} if started now; {}.", n,
                                 fmt_clock(iv), fmt_span(S), at, clip);
  // With 62 s typed and an interval of 5 s, the 13th photo falls at 60 s; the 2 s difference is
  // explained here, while less than half a second is passed over.
  if (p.plan_by == "shoot" && std::fabs(shoot_field - S) >= 0.5) {
    line += " (The last photo is at " + fmt_clock(S) + ": the shoot time is not a whole number of intervals.)";
  }
  return line;
}

// The place of the name in the list is its rank: PAN 0, TURN 4, TILT 9, SLIDE 14. Names not found
// there get -1 and sort first.
int rig_sort_key(const std::string& axis) noexcept {
  if (axis.empty()) return 0;
  const auto at = std::string_view("PAN TURN TILT SLIDE").find(axis);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

std::string start_caption(const std::string& mode) {
  if (mode == "stopmotion") return "START STOP MOTION";
  if (mode == "ctimelapse") return "START CONTINUOUS TIMELAPSE";
  if (mode == "realtime") return "PLAY MOVE";
  return "START TIMELAPSE";
}

// The row and switch flags are set before any early return, so they hold even when there are too
// few keys to plan with. After that, moves played by the units and stepped runs take separate
// branches.
MotionPlanLine plan_line(const MotionPlan& p, const MotionKeys& keys, const MotionUnits& units,
                         const std::string& finest, double shoot_field, double now_of_day) {
  MotionPlanLine out;
  const bool stepped = p.mode == "timelapse" || p.mode == "stopmotion";
  const bool is_timed = timed(p.mode);
  const bool by_units = p.mode == "ctimelapse" || (p.mode == "realtime" && p.rt_engine == "units");
  const bool rt = p.mode == "realtime";

  out.settle_row = out.pos_row = stepped;
  out.frames_row = out.fps_row = stepped || is_timed;
  out.int_row = out.by_row = out.shoot_row = out.clip_row = is_timed;
  out.shoot_on = p.plan_by == "shoot" || p.interval <= 0;
  out.clip_on = !is_timed || p.plan_by == "clip";
  // Without an interval derive can't find the count from another field, so the frames are on
  // whatever `plan_by` says.
  out.frames_on = !is_timed || p.plan_by == "frames" || p.interval <= 0;
  out.watch_row = p.engine == "watch" && !rt;
  out.card_row = p.engine == "card" && !rt;
  out.engine_on = !rt;
  out.preview = by_units || stepped;
  out.start_caption = start_caption(p.mode);

  const std::size_t n = keys.size();
  double L = motion_length(keys);
  if (n < 2) {
    out.text = "Add at least two keys.";
    return out;
  }
  if (p.mode == "ctimelapse" && p.interval <= 0) {
    out.text = "A continuous timelapse takes a photo every interval: set one.";
    out.blocks.push_back("Set an interval (a photo every ...).");
    return out;
  }
  if (by_units) {
    // The plan must be made from the scaled times, or a continuous timelapse would be checked at
    // the speed of its keys instead of that of the shoot. In real-time mode run_keys gives none
    // and the keys serve as they are.
    auto stretched = run_keys(p.mode, p.frames, p.interval, keys);
    const MotionKeys& play = stretched && !stretched->empty() ? *stretched : keys;
    L = motion_length(play);
    const RtPlan plan = rt_plan(play, units.units, units.rig);
    RtProblems probs = rt_problems(plan);
    out.warns = std::move(probs.warnings);
    out.blocks = std::move(probs.blocks);
    for (const RtSegment& seg : plan) {
      // A segment needs stretching when its shortest possible time exceeds the time between its
      // keys; the margin absorbs rounding.
      if (seg.min_T > seg.T + 0.000001) out.stretch = true;
    }
    if (p.mode == "ctimelapse") {
      // run_keys fits the keys to the shoot time, so the advice here is a longer shoot instead of
      // STRETCH. The sentence must match the one in the blocks exactly; where it doesn't, the
      // block keeps its old wording.
      out.stretch = false;
      for (std::string& b : out.blocks) {
        replace_all(b, "Use STRETCH, or drag the keys further apart.", "Give it a longer shoot time.");
      }
    }
    if (n > RT_SLOTS.size()) {
      out.blocks.push_back(fmt::format("The units' own moves can use up to {} keys.", RT_SLOTS.size()));
    }
    // The highest speed per axis over the segments it plays as a pose move, in the order the axes
    // first appear. Speeds are fractions: 0.35 in one segment and 0.6 in another show as 60%.
    std::vector<std::pair<std::string, double>> speeds;
    for (const RtSegment& seg : plan) {
      for (const auto& [axis, ap] : seg.axes) {
        if (ap.how != RtHow::POSE) continue;
        auto it = std::find_if(speeds.begin(), speeds.end(), [&](const auto& e) { return e.first == axis; });
        if (it == speeds.end()) {
          speeds.emplace_back(axis, std::max(0.0, ap.speed));
        } else {
          it->second = std::max(it->second, ap.speed);
        }
      }
    }
    std::string sp;
    for (const auto& [axis, s] : speeds) {
      if (!sp.empty()) sp += ", ";
      sp += axis + " " + pyfmt::fixed(s * 100.0, 0) + "%";
    }
    std::vector<std::string> rig(units.rig.begin(), units.rig.end());
    // Puts the axes in rig_sort_key's order for the sentence; names of equal rank keep the order
    // they came in.
    std::stable_sort(rig.begin(), rig.end(),
                     [](const std::string& a, const std::string& b) { return rig_sort_key(a) < rig_sort_key(b); });
    const std::string Ltext = pyfmt::fixed(L, 1);
    if (!rig.empty()) {
      std::string joined;
      for (const std::string& a : rig) joined += (joined.empty() ? "" : " and ") + a;
      out.text = fmt::format("A {} s move through {} keys, run by the linked rig: {} move as one", Ltext, n, joined);
      out.text += sp.empty() ? "." : " (" + sp + " of top speed).";
      const bool outside = std::any_of(speeds.begin(), speeds.end(), [&](const auto& e) {
        return std::find(rig.begin(), rig.end(), e.first) == rig.end();
      });
      if (outside) out.text += " Units outside the rig are timed to finish with it.";
    } else {
      out.text = fmt::format("A {} s move through {} keys, run by the units themselves (timed to finish together)",
                             Ltext, n);
      out.text += sp.empty() ? "." : ": " + sp + " of their top speed.";
    }
    if (p.mode == "ctimelapse") {
      // Finds the opening words composed above by their exact text, so a change to either
      // sentence's start must be made here too.
      replace_all(out.text, "A " + Ltext + " s move", "A " + fmt_span(L) + " move");
      out.text += " " + shoot_line(p, shoot_field, now_of_day) + " Use short exposures (the rig is moving).";
      if (p.engine == "watch") {
        out.warns.push_back(
            "With a watch folder you fire the camera yourself -- digiCamControl or No camera suit a continuous "
            "timelapse.");
      }
    }
    return out;
  }
  if (p.mode == "timelapse") {
    out.text = fmt::format("Step and shoot through {} keys. ", n) + shoot_line(p, shoot_field, now_of_day);
  } else if (p.mode == "stopmotion") {
    const std::int64_t fps = p.fps > 0 ? p.fps : 25;
    // The part of the move between two photos: 20 s over 101 frames is 0.20 s. The lower bound of
    // 1 avoids a division by zero for a single frame.
    const double per = L / static_cast<double>(std::max<std::int64_t>(1, p.frames - 1));
    out.text = fmt::format(
        "{} frames along {} s of keyframed move ({} s of the move per frame), {} s of video at {} fps. The run waits "
        "for CONTINUE before each photo.",
        p.frames, pyfmt::fixed(L, 1), pyfmt::fixed(per, 2),
        pyfmt::fixed(static_cast<double>(p.frames) / static_cast<double>(fps), 1), fps);
  } else {
    return out;  // a real-time move played by no one the tab offers: nothing to tell
  }
  if (!finest.empty()) {
    out.warns.push_back(finest +
                        " -- finer than the gear can place, so those axes hold and then step. Fewer frames give a "
                        "steadier move.");
  }
  // Two seconds on top of the settle time are allowed for: with a settle of 1.5 s, an interval of
  // 3 s warns and one of 3.5 s does not. An interval of 0 sets no pace and is exempt.
  if (p.mode == "timelapse" && p.interval > 0 && p.interval < p.settle + 2.0) {
    out.warns.push_back("An interval of " + fmt_clock(p.interval) +
                        " leaves little time to move, settle and shoot -- frames may come later than planned.");
  }
  return out;
}

// Lists the axes whose average travel per frame is finer than a fixed step for their unit; empty
// when there are none. Without assigned axes, those found in the keys are taken in the order they
// first appear.
std::string finest_steps(const MotionKeys& keys, std::int64_t frames, const std::vector<std::string>& assigned) {
  if (keys.size() < 2 || frames < 2) return {};
  std::vector<std::string> axes = assigned;
  if (axes.empty()) {
    for (const MotionKey& k : keys) {
      for (const auto& [axis, value] : k.v) {
        if (std::find(axes.begin(), axes.end(), axis) == axes.end()) axes.push_back(axis);
      }
    }
  }
  const Curves curves = motion_curves(keys, axes);
  const double L = motion_length(keys);
  std::string out;
  for (const auto& [axis, curve] : curves) {
    // Adds up the distance over 200 equal slices, so a pan out by 30° and back counts as about 60°
    // and not as 0.
    double travel = 0.0;
    for (int i = 0; i < 200; ++i) {
      const double a = curve.value(L * i / 200.0).value_or(0.0);
      const double b = curve.value(L * (i + 1) / 200.0).value_or(0.0);
      travel += std::fabs(b - a);
    }
    // An average over the gaps between frames: 4° over 101 frames is 0.04° each, below the 0.08°
    // limit, so the axis is named.
    const double step = travel / static_cast<double>(frames - 1);
    const std::string unit(axis_unit(axis));
    const double res = unit == "°" ? 0.08 : 0.02;
    const double eps = sdk_axis(axis == "SLIDE" ? "slide" : "pan").eps;
    // An axis that hardly moves over the whole run is meant to stand still, so its tiny steps are
    // not reported.
    if (travel < std::max(res, 2.0 * eps)) continue;
    if (step > 0 && step < res) {
      if (!out.empty()) out += ", ";
      out += axis + " moves " + pyfmt::fixed(step, 3) + unit + " a frame";
    }
  }
  return out;
}

// Actions that read or move the gear need a link and no run under way. Deleting a key and
// stretching change just the keys, so they work without a link; playing and previewing also need
// two keys and no block.
MotionButtons button_states(bool busy, bool linked, std::size_t keys, bool selected, bool blocked) {
  const bool ok = linked && !busy;
  MotionButtons b;
  b.set_start = b.set_end = b.add = ok;
  b.update = ok && selected;
  b.del = !busy && selected;
  b.go_to = ok && selected;
  b.go_start = ok && keys >= 1;
  b.play = b.preview = ok && keys >= 2 && !blocked;
  b.stretch = !busy;
  return b;
}

std::optional<Stretched> stretch_keys(const MotionKeys& keys, const MotionUnits& units) {
  if (keys.size() < 2) return std::nullopt;
  const MotionKeys stretched = rt_stretch(keys, rt_plan(keys, units.units, units.rig));
  Stretched out{keys, {}};
  // The times alone are taken over, so every other member stays as it was in the caller's keys.
  for (std::size_t i = 0; i < out.keys.size() && i < stretched.size(); ++i) out.keys[i].t = stretched[i].t;
  out.log = "Move stretched from " + pyfmt::fixed(motion_length(keys), 1) + " s to " +
            pyfmt::fixed(motion_length(stretched), 1) + " s so every unit can keep up.";
  return out;
}

// None with fewer than two keys. The plan is made at the keys' own times, not scaled by run_keys,
// so a continuous timelapse is previewed without taking as long as its shoot.
std::optional<Preview> preview_of(const MotionKeys& keys, const std::string& mode, const MotionUnits& units,
                                  const std::vector<std::string>& assigned) {
  if (keys.size() < 2) return std::nullopt;
  Preview out;
  const Curves curves = motion_curves(keys, assigned);
  if (!curves.empty()) {
    // The move to the start goes to each curve's value at time 0, with 0 standing in where a curve
    // has none there.
    AxisValues start;
    for (const auto& [axis, curve] : curves) start.set(axis, curve.value(0.0).value_or(0.0));
    out.first = std::make_pair(std::string("Preview: first to the start"), std::move(start));
  }
  if (mode != "realtime") {
    const RtPlan plan = rt_plan(keys, units.units, units.rig);
    const bool short_seg =
        std::any_of(plan.begin(), plan.end(), [](const RtSegment& s) { return s.min_T > s.T + 0.000001; });
    if (short_seg) {
      // Set when at least one segment is too short for the gear; otherwise `out.keys` stays none.
      // The stretch is made on a copy, leaving the caller's keys alone.
      out.keys = rt_stretch(keys, plan);
      const std::string wording = mode == "ctimelapse"   ? "continuous timelapse"
                                  : mode == "stopmotion" ? "stop motion"
                                                         : mode;
      out.log = "Preview of the path: " + pyfmt::fixed(motion_length(*out.keys), 1) +
                " s (the keys are closer in time than the gear can move; the " + wording + " itself is not changed).";
    }
  }
  return out;
}

}  // namespace pivotta
