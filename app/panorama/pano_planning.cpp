/*
 * Holds the decisions and texts behind the panorama form, from the entered values to the end of a
 * run. pano_plan_of makes a plan from the form, and pano_replan derives rows, shots, coverage,
 * time and the messages that block or warn. The start and resume functions check the connected
 * hardware again and word the questions and log lines, while stopped_sessions searches a folder
 * for runs that can be carried on. During a run, pano_readout translates progress reports into
 * display values. Apart from the folder search and the saved settings, results depend on the
 * arguments passed in.
 */
#include "app/panorama/pano_planning.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/core/atomic_file.h"
#include "app/core/form_text.h"
#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/run_texts.h"
#include "app/core/session_files.h"
#include "app/core/text_case.h"
#include "app/core/tilt_ref.h"
#include "app/motion/axis_model.h"
#include "app/panorama/rows.h"
#include "app/panorama/shot_order.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

std::string whole(double x) { return pyfmt::fixed(x, 0); }
std::string signed_whole(double x) { return pyfmt::fixed_signed(x, 0); }
std::string general(double x) { return pyfmt::g(x, 6); }

// The focal length a tilt reference was taught with: a number, or a text that
// reads as one; none when missing or empty.
std::optional<double> ref_focal(const Json& ref) {
  // No result means the focal length is unknown, and the callers then leave out the lens
  // comparison instead of reporting a change.
  if (!ref.is_object()) return std::nullopt;
  const auto it = ref.find("focal");
  if (it == ref.end()) return std::nullopt;
  if (it->is_number()) {
    const double f = it->get<double>();
    return std::isfinite(f) ? std::optional<double>(f) : std::nullopt;
  }
  if (it->is_string()) return real_number(it->get<std::string>());
  return std::nullopt;
}

// Unlike ref_focal, this does not accept a number stored as text.
std::optional<double> number_at(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

std::optional<std::int64_t> whole_at(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  // A float counts when it has no fraction and is small enough to be exact in a double: 2.0 gives
  // 2, and 2.5 gives none.
  if (it->is_number_float()) {
    const double v = it->get<double>();
    if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 9e15) return static_cast<std::int64_t>(v);
  }
  return std::nullopt;
}

std::string text_at(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string limits_colour(std::string_view c) { return std::string(c); }

}  // namespace

// ---------------------------------------------------------------- the plan

PanoPlan pano_plan_of(const PanoForm& f, const Json& ref, const PitchLimits& limits) {
  PanoPlan p;
  p.focal = f.focal;
  p.sensor = f.sensor;
  p.sw = f.sw;
  p.sh = f.sh;
  p.mount = f.mount;
  p.lens = f.lens;
  // The form holds a percentage and the plan a fraction, so 30 becomes 0.3. save_pano_prefs is
  // handed the percentage separately for the same reason.
  p.overlap = static_cast<double>(f.overlap) / 100.0;
  // Without known limits the plan still needs a pitch range, so it uses -30 to +30 degrees, the
  // same as the defaults of PanoPlan.
  p.pmin = limits ? limits->first : -30.0;
  p.pmax = limits ? limits->second : 30.0;
  p.zenith = f.zenith;
  p.nadir = f.nadir;
  p.pitch0 = 0.0;
  p.rows = f.rows;
  p.pan_right = f.pan_right;
  const bool ok = tilt_ref_ok(ref);
  // A reference that tilt_ref_ok rejects is not put into the plan. A filled tilt_ref therefore
  // means it passed that check when the plan was made.
  p.tilt_ref = ok ? std::optional<Json>(ref) : std::nullopt;
  // The direction comes from the reference: up counts as positive when the sign for tilting down
  // is negative. Without a usable reference it is taken as true.
  p.tilt_up = ok ? tilt_down_sign(ref) < 0.0 : true;
  p.precise = f.precise;
  p.bracket = f.bracket;
  p.frames = f.frames;
  p.ev = f.ev;
  p.order = f.order;
  p.engine = f.engine;
  // Trimmed here so that a field holding only blanks counts as empty in the start checks.
  p.watch = trimmed(f.watch);
  p.wait = f.wait;
  p.settle = f.settle;
  p.out_folder = trimmed(f.out_folder);
  p.session = trimmed(f.session);
  // The session name must not be empty, so a blank field falls back to the plan's default name.
  if (p.session.empty()) p.session = "pano";
  return p;
}

double camera_pitch_now(const Json& ref, const std::optional<double>& raw) {
  // Level is the answer whenever the raw position cannot be converted: no reading, a reading that
  // is not finite, or a reference that does not pass.
  if (!raw || !std::isfinite(*raw) || !tilt_ref_ok(ref)) return 0.0;
  return pitch_of(ref, *raw);
}

// ---------------------------------------------------------------- the re-plan

PanoReplan pano_replan(const PanoPlan& p, const ReplanFacts& f) {
  PanoReplan r;
  const std::string& eng = p.engine;
  const Json& ref = f.ref;
  const bool ref_ok = tilt_ref_ok(ref);

  // The tilt limits label.
  const std::optional<double> taught_focal = ref_focal(ref);
  // The order of the cases matters. Without a tilt head the limits play no part, and a lens
  // comparison makes sense only once there is a usable reference.
  if (!f.has_pitch) {
    r.limits_text = "No tilt head connected: one row at the camera's start tilt, no tilt limits needed.";
  } else if (!ref_ok) {
    r.limits_text = "Not set -- START is locked until the level and the lowest tilt are set.";
    r.limits_colour = limits_colour(C_WARN);
  } else if (taught_focal && std::abs(*taught_focal - p.focal) > 0.05) {
    // A difference of up to 0.05 mm counts as the same lens: 24 against 24.04 passes, 24 against
    // 24.1 does not. A reference without a focal length does not get here.
    r.limits_text = "Set with a " + general(*taught_focal) + " mm lens; the lens is now " + general(p.focal) +
                    " mm. Set the lowest tilt again (or keep it for this lens) before START.";
    r.limits_colour = limits_colour(C_WARN);
  } else {
    r.limits_text = f.ref_text;
    r.limits_colour = limits_colour(C_TEAL);
  }

  // The camera rows and the bracketing.
  r.show_watch = eng == "watch";
  r.show_card = eng == "card";
  // The fields are shown for both kinds of bracket, since frames and EV matter even when the
  // camera does the stepping itself.
  r.bracket_fields = p.bracket != "none";
  if (p.bracket == "shutter" && eng != "dcc") {
    r.bracket_hint =
        "Stepping the shutter needs digiCamControl. With a watch folder or the shutter cable, use the camera's own "
        "bracketing.";
  } else if (p.bracket == "shutter") {
    r.bracket_hint =
        "Set the camera to Manual (M) with the middle exposure and Auto ISO off; the tool changes only the shutter "
        "speed (aperture and ISO stay fixed, as an HDR needs) and puts it back afterwards.";
  } else if (p.bracket == "aeb") {
    r.bracket_hint =
        "Set AEB / BKT on the camera (single-frame drive) so it brackets the SHUTTER SPEED only: aperture fixed (M "
        "or A mode) and Auto ISO off -- a changing aperture or ISO changes the depth of field or the noise between "
        "frames and shows up in the HDR. digiCamControl and the shutter cable fire once per frame; with a watch "
        "folder, fire the bracket yourself at each position.";
  }

  // Field of view and rows.
  const Lens lens = lens_of(p.lens);
  r.lens = p.lens;
  r.fov = mounted_fov(p.focal, p.sw, p.sh, p.mount, lens);
  // The full grid is planned with a tilt head, and also with nothing linked at all, so that the
  // form can preview a plan before any unit is connected.
  if (f.has_pitch || !f.any_linked) {
    // With a tilt head the nadir shot is left out of the rows when the limits do not reach it, and
    // the blocker further down explains why. Without one the tick is taken as it is.
    const bool nadir = p.nadir && (!f.has_pitch || nadir_possible(p.pmin));
    if (p.rows != 0) {
      // Setting centre also marks the plan as centred, and the note in the text below depends on
      // it. The automatic grid leaves it empty.
      r.centre = f.has_pitch ? f.pitch_now : 0.0;
      r.rows = fixed_rows(r.fov, p.overlap, p.pmin, p.pmax, p.rows, *r.centre, p.zenith, nadir, lens);
    } else {
      r.rows = plan_grid(r.fov, p.overlap, p.pmin, p.pmax, p.zenith, nadir, lens);
    }
  } else {
    // Linked units without a tilt axis: one row at the start pitch. Rows chosen
    // by hand do not apply, so nothing is centred and the follow timer rests.
    const double n = std::ceil(360.0 / (2.0 * half_extent(p.pitch0, r.fov, lens) * (1.0 - p.overlap)));
    // The count is the full circle divided by the step that remains after overlap, rounded up. If
    // half_extent gives 30 degrees and the overlap is 0.3, the step is 60 * 0.7 = 42 and 360 / 42
    // = 8.57 gives 9 positions. At least one position is kept.
    r.rows = {Row{p.pitch0, std::max<std::int64_t>(1, static_cast<std::int64_t>(n)), "row"}};
  }
  // Shots are made from the rows, and coverage from the shots, so the figures shown describe the
  // positions that would really be taken.
  r.shots = shot_list(r.rows);
  r.cover = coverage(r.shots, r.fov, 1500, lens);

  // Time.
  const std::int64_t n_frames = p.bracket == "none" ? 1 : p.frames;
  // Left empty until a model has been built, because constructing one for the connected axis may
  // throw.
  std::optional<Model> tuned;
  if (f.has_yaw) {
    try {
      tuned.emplace(f.yaw_sdk, f.yaw_profile);
    } catch (const std::exception&) {
      // An axis the model does not know times like an untuned pan axis.
    }
  }
  // Runs both when no pan axis is connected and when its model could not be built, so the estimate
  // below always has a model.
  if (!tuned) tuned.emplace("pan");
  r.seconds = pano_seconds(r.shots, n_frames, p.settle, eng == "watch", *tuned);

  std::string note;
  // The tilt is quoted only when there is a head to read it from. Otherwise centre is merely a
  // placeholder of 0, and the text says that the tilt will be taken on connecting.
  if (r.centre && f.has_pitch) {
    note = " (centred on the camera's tilt now, " + signed_whole(*r.centre) + "°: aim, then START)";
  } else if (r.centre) {
    note = " (centred on the tilt the camera has when you connect)";
  }
  const auto n_shots = static_cast<std::int64_t>(r.shots.size());
  // Photos are positions times frames: 24 positions with 3 frames give 72. The time is converted
  // from seconds to whole minutes.
  r.text = "Lens " + whole(r.fov.h) + "° x " + whole(r.fov.v) + "° as mounted. " + rows_text(r.rows, note) + ". " +
           std::to_string(n_shots) + " positions x " + std::to_string(n_frames) + " frame(s) = " +
           std::to_string(n_shots * n_frames) + " photos, about " + whole(r.seconds / 60.0) + " min. ";
  const double frac = r.cover.fraction;
  const double lo = r.cover.lowest;
  const double hi = r.cover.highest;
  // Coverage above 99.5 % counts as the full sphere. The warnings below use the same limit, so
  // they cannot contradict this sentence.
  if (frac > 0.995) {
    r.text += "Covers the full sphere.";
  } else {
    r.text += "Covers pitch " + signed_whole(lo) + "° to " + signed_whole(hi) + "° (" + whole(frac * 100.0) +
              " % of the sphere).";
  }

  // Warnings and blockers.
  if (f.any_linked && !f.has_pitch) {
    r.text += f.turntable_head ? " " + *f.turntable_head +
                                     " is used as Turntable, so no tilt: one row at the start pitch. START offers "
                                     "to use it as Tilt."
                               : std::string(" No tilt ZudaREZ connected: one row at the start pitch.");
  } else if (f.has_pitch && !ref_ok) {
    // While the reference is missing, this is the only tilt message: the others compare limits
    // that are not known yet.
    r.blockers.push_back("Set the tilt limits first (level and lowest tilt).");
  } else if (f.has_pitch) {
    // Can happen although both limits were taught, since the safety margins move them towards each
    // other.
    if (p.pmin > p.pmax) {
      r.blockers.push_back(
          "The tilt limits are too close together: inside their safety margins no pitch is left (lowest " +
          signed_whole(p.pmin) + "°, highest " + signed_whole(p.pmax) +
          "°). Set the lowest and the highest tilt further apart.");
    }
    // Uses the planned rows, so a choice of fewer rows can be enough to lift this blocker.
    if (needs_highest(p, r.rows, ref)) {
      // The other way out is a plan that does not go up: no zenith shot, and
      // no row above the pitch that needs the highest tilt.
      double top = -90.0;
      for (const Row& row : r.rows) {
        // Zenith and nadir shots are left out, as they depend on their own ticks and not on the
        // number of rows.
        if (row.kind == "row") top = std::max(top, row.pitch);
      }
      const bool high_rows = top > UP_NEEDS_HIGHEST;
      const std::string fewer = "choose fewer Rows, so that none is above " + signed_whole(UP_NEEDS_HIGHEST) + "°";
      // Names just the changes that help. With Zenith ticked and a row at 45 degrees both are
      // needed; with the top row at 20 degrees unticking Zenith is enough.
      const std::string other = p.zenith && high_rows ? "untick Zenith and " + fewer
                                : p.zenith            ? std::string("untick Zenith")
                                                      : fewer;
      r.blockers.push_back(
          "Set the highest tilt too: tilt the camera UP by hand to the highest safe angle and SET HIGHEST. It "
          "confirms which way is up before the camera tilts towards the zenith (or " +
          other + ").");
    }
    // Tests the tick in the plan and not the local nadir flag, which is already false in this case
    // and would hide the reason.
    if (p.nadir && !nadir_possible(p.pmin)) {
      r.blockers.push_back("Nadir shot not possible with your tilt limits: the camera can only tilt down to " +
                           signed_whole(p.pmin) + "°, and a nadir needs " + whole(NADIR_MAX_PITCH) +
                           "° or lower. Untick Nadir (shoot it by hand), or set the lowest tilt again if the rig "
                           "really allows more.");
    }
    if (p.pmin > 0.0) {
      r.warnings.push_back("The lens can't tilt below level here: the lowest row is at " + signed_whole(p.pmin) +
                           "°.");
    }
    // Needs all three conditions, so a wide lens that reaches the zenith from a lower camera pitch
    // gives no warning.
    if (p.zenith && frac <= 0.995 && hi < 85.0) {
      r.warnings.push_back("Zenith is ticked, but the highest tilt stops the top row at " + signed_whole(p.pmax) +
                           "°: the sky above " + signed_whole(hi) + "° is not covered.");
    }
    // The last degree above straight down is tolerated, so a lowest edge of -89.5 degrees brings
    // no message.
    if (frac <= 0.995 && lo > -89.0) {
      r.warnings.push_back("Below " + signed_whole(lo) +
                           "° is out of reach with this lowest tilt: shoot a nadir by hand if you need it.");
    }
  }
  return r;
}

// ---------------------------------------------------------------- START

std::vector<std::string> pano_start_problems(const PanoPlan& p, const StartFacts& f) {
  // Collects problems instead of stopping at the first, so that the user sees in one go what is
  // left to do. An empty list means START may go ahead.
  std::vector<std::string> out;
  if (!f.has_yaw) out.emplace_back("No pan head: connect a ZudaREZ used as Pan (or Turntable).");
  if (p.out_folder.empty()) out.emplace_back("Choose an output folder.");
  if (p.engine == "watch" && (p.watch.empty() || !f.watch_ok)) {
    out.emplace_back("Choose the folder the camera software saves into.");
  }
  if (p.bracket == "shutter" && p.engine != "dcc") out.emplace_back("Stepping the shutter needs digiCamControl.");
  if (f.has_pitch) {
    const std::optional<double> taught = ref_focal(f.ref);
    // The tilt problems form a chain that reports the first one that applies, because solving it
    // may change or remove the next.
    if (!tilt_ref_ok(f.ref)) {
      out.emplace_back(
          "Set the tilt limits by hand first (SET TILT LIMITS): the level and the lowest tilt the lens can reach "
          "without touching the rig.");
    } else if (needs_highest(p, rows_of_shots(f.shots), f.ref)) {
      out.emplace_back(
          "Set the highest tilt too (tilt the camera UP by hand, SET HIGHEST): it confirms which way is up before "
          "the camera tilts towards the zenith.");
    } else if (p.nadir && !nadir_possible(p.pmin)) {
      out.push_back("Nadir shot not possible with your tilt limits (down to " + signed_whole(p.pmin) +
                    "° only; a nadir needs " + whole(NADIR_MAX_PITCH) +
                    "° or lower). Untick Nadir, or set the lowest tilt again.");
    } else if (taught && std::abs(*taught - p.focal) > 0.05) {
      out.push_back("The lens changed (" + general(*taught) + " mm when the lowest tilt was set, " +
                    general(p.focal) +
                    " mm now). Set the lowest tilt again, or keep it for this lens, in SET TILT LIMITS.");
    }
  }
  // The lines are moved out of the temporary list and come last, after the problems with the
  // setup.
  for (std::string& line : start_battery_problems(f.batteries)) out.push_back(std::move(line));
  return out;
}

std::string pano_start_question(const std::vector<Shot>& shots, bool nadir, const Json& ref) {
  double lo = 0.0, hi = 0.0;
  if (!shots.empty()) {
    // Compares camera pitch only. The list is known not to be empty here, so both iterators can be
    // read.
    const auto [a, b] = std::minmax_element(shots.begin(), shots.end(),
                                            [](const Shot& x, const Shot& y) { return x.pitch < y.pitch; });
    lo = a->pitch;
    hi = b->pitch;
  }
  const std::optional<double> lowest = number_at(ref, "lowest");
  // The lowest tilt is stored as a raw position and has to be converted to camera pitch. Without
  // both numbers the text shows 0.
  const double lowest_pitch = lowest && number_at(ref, "level") ? pitch_of(ref, *lowest) : 0.0;
  return "The camera will tilt from " + signed_whole(lo) + "° to " + signed_whole(hi) + "°" +
         (nadir ? " -- the NADIR shot goes down that far" : "") + " (camera pitch; the lowest tilt you set is " +
         signed_whole(lowest_pitch) +
         "°) and pan all the way round.\n\nBefore you press OK, tilt down to the lowest row by hand or joystick and "
         "check the lens and cable clear the rig with room to spare. Is everything clear?";
}

std::vector<Row> rows_of_shots(const std::vector<Shot>& shots) {
  std::vector<Row> rows;
  std::set<std::int64_t> seen;
  for (const Shot& s : shots) {
    // insert tells whether the row number is new, so the first shot of each row supplies its
    // pitch, count and kind. Rows come out in shooting order, which need not be the order of their
    // numbers.
    if (seen.insert(s.row).second) rows.push_back(Row{s.pitch, s.row_n, s.kind});
  }
  return rows;
}

std::string pano_start_log(const std::vector<Shot>& shots, const PanoPlan& p, bool centred) {
  return "Panorama started: " + std::to_string(shots.size()) + " positions in " + rows_text(rows_of_shots(shots)) +
         " -- " +
         (p.rows != 0 && centred ? "rows as chosen, on the camera's tilt" : "rows from the lens and the tilt limits") +
         ", bracket " + p.bracket + (p.bracket == "none" ? std::string() : " x" + std::to_string(p.frames)) +
         ", camera: " + p.engine + ".";
}

// A plan without a bracket may still carry a frame count such as 3, so the count is ignored in
// that case.
std::int64_t bracket_size(const PanoPlan& p) { return p.bracket != "none" ? p.frames : 1; }

// Clamped before the cast, so the value fits an int: 1 gives 3, 5 stays 5 and 12 gives 9.
int strip_keep(std::int64_t bracket) { return static_cast<int>(std::clamp<std::int64_t>(bracket, 3, 9)); }

// ---------------------------------------------------------------- RESUME

PanoSearch stopped_sessions(const std::string& out_field) {
  // Looks one level deep for folders with a session record and sorts each into one of three fates:
  // passed over silently, listed with a reason, or offered for resuming. A folder is passed over
  // when it is plainly no stopped panorama, and listed when it may be one but cannot be carried
  // on.
  const std::string field = trimmed(out_field);
  std::error_code ec;
  // An empty field means the current folder.
  const fs::path out = field.empty() ? fs::current_path(ec) : path_from_utf8(field);
  if (ec) return {};
  std::vector<std::pair<fs::file_time_type, StoppedPano>> found;
  std::vector<std::pair<fs::file_time_type, std::string>> not_offered;
  std::vector<std::string> refused;
  fs::directory_iterator it(out, ec);
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return {};
    // A separate error code keeps trouble with a single entry apart from the state of the
    // directory walk.
    std::error_code sub;
    if (!it->is_directory(sub) || sub) continue;
    const fs::path file = it->path() / PANO_SESSION_JSON;
    LoadedJson loaded = load_json_file(file);
    if (loaded.state == FileState::missing) continue;
    if (loaded.state == FileState::unreadable) {
      // If the time cannot be read, the call returns the smallest file time, so the line sorts to
      // the end.
      const fs::file_time_type when = fs::last_write_time(file, sub);
      not_offered.emplace_back(when, not_offered_line(it->path(), unreadable_record_reason(PANO_SESSION_JSON,
                                                                                          loaded.problem)));
      continue;
    }
    Json meta = std::move(loaded.value);
    if (text_at(meta, "kind") != "panorama") continue;
    // The key may be present in an unfinished run, so its value decides. Null, false, 0, an empty
    // text and an empty list or record count as not finished; any other value drops the session.
    if (const auto fin = meta.find("finished"); fin != meta.end()) {
      const bool empty = fin->is_null() || (fin->is_boolean() && !fin->get<bool>()) ||
                         (fin->is_string() && fin->get<std::string>().empty()) ||
                         ((fin->is_array() || fin->is_object()) && fin->empty()) ||
                         (fin->is_number() && fin->get<double>() == 0.0);
      if (!empty) continue;
    }
    const auto shots = meta.find("shots");
    // Without shots there is nothing to carry on. A value of some other wrong kind passes here and
    // is refused by shots_from_json below.
    if (shots == meta.end() || shots->is_null() || ((shots->is_array() || shots->is_object() || shots->is_string()) &&
                                                    shots->empty())) {
      continue;
    }
    const fs::file_time_type when = fs::last_write_time(file, sub);
    if (sub) return {};
    // The record moves into the result at this point, so the code below has to read it through
    // stopped.meta.
    StoppedPano stopped{it->path(), std::move(meta), {}, 0};
    PanoCheck check;
    try {
      // A record without a plan is handed on as an empty one, which makes from_json throw and
      // leads to the catch below.
      const PanoPlan plan = PanoPlan::from_json(stopped.meta.contains("plan") ? stopped.meta["plan"] : Json::object());
      check = check_stopped_pano(stopped.folder, stopped.meta, plan, shots_from_json(stopped.meta["shots"]));
    } catch (const std::exception&) {
      // A record RESUME cannot carry on: offered when its log reads, and RESUME
      // says what is wrong with the record.
      check = PanoCheck{};
      // Only the log is examined on this path. The done set stays empty, so such a session is
      // offered with 0 positions done.
      check.log = read_pano_log(stopped.folder, stopped.meta);
      check.problem = check.log.problem();
    }
    if (!check.problem.empty()) {
      not_offered.emplace_back(when, not_offered_line(stopped.folder, check.problem));
      continue;
    }
    // Collected only after the problem check, so rows left out of a log are reported only for
    // sessions that are offered.
    refused.insert(refused.end(), check.log.refused.begin(), check.log.refused.end());
    // The resume keeps no torn last line: the run writes the log again from
    // the frames it is given.
    if (check.log.torn) refused.push_back(cut_short_line(stopped.folder / PANO_LOG, *check.log.torn));
    // The frames are moved last, once nothing below needs the log any more.
    stopped.frames = std::move(check.log.frames);
    stopped.done = static_cast<std::int64_t>(check.done.size());
    found.emplace_back(when, std::move(stopped));
  }
  // Compares only the times, since the sessions themselves have no order. With the stable sort,
  // entries of equal time stay in the order they were found.
  const auto newest = [](const auto& a, const auto& b) { return a.first > b.first; };
  std::stable_sort(found.begin(), found.end(), newest);
  std::stable_sort(not_offered.begin(), not_offered.end(), newest);
  PanoSearch result;
  for (auto& [when, s] : found) result.sessions.push_back(std::move(s));
  for (auto& [when, line] : not_offered) result.not_offered.push_back(std::move(line));
  result.refused = std::move(refused);
  return result;
}

std::int64_t done_positions(const std::vector<FrameRow>& frames, std::int64_t bracket) {
  // The bracket is raised to at least 1 before the cast. A negative number would become a huge
  // unsigned one and leave no position complete.
  return static_cast<std::int64_t>(complete_positions(frames, static_cast<std::size_t>(std::max<std::int64_t>(1, bracket))).size());
}

std::vector<std::string> pano_resume_problems(const std::vector<Shot>& stored, const ResumeFacts& f) {
  std::vector<std::string> out;
  if (!f.has_yaw) out.emplace_back("No pan head connected.");
  // Distinct pitches show whether the head has to move at all. A panorama with one pitch can be
  // resumed with the pan head alone.
  std::set<double> pitches;
  for (const Shot& s : stored) pitches.insert(s.pitch);
  if (pitches.size() > 1 && !f.has_pitch) {
    out.emplace_back("This panorama has several rows: connect the tilt head as before.");
  }
  for (const BatteryUnit& u : f.batteries) {
    // A missing or non-finite reading is no problem here; a unit is reported only when it states
    // less than 10 %.
    if (const auto pct = u.status.battery; pct && std::isfinite(*pct) && *pct < 10.0) {
      out.push_back(u.display + " battery is at " + pyfmt::fixed(*pct, 0) + " %.");
    }
    // The members of a linked rig: their own readings, as every START checks them.
    StatusReport members = u.status;
    // The unit's own reading has been judged just above. It is cleared in the copy so that it is
    // not reported a second time.
    members.battery.reset();
    for (std::string& line : start_battery_problems({{u.display, members}})) out.push_back(std::move(line));
  }
  return out;
}

std::string pano_resume_question(const std::string& name, std::int64_t done, std::size_t total) {
  return "Carry on " + name + ": " + std::to_string(done) + " of " + std::to_string(total) +
         " positions were shot before it stopped.\n\nThe rest are shot in the same folder, from the same start "
         "position (the units remember where they are, also after a power cut). This only works if the tripod and "
         "the rig have not been moved. Carry on?";
}

std::string pano_resume_log(const std::string& name, std::int64_t done, std::size_t total) {
  return "Panorama resumed: " + name + ", " + std::to_string(done) + " of " + std::to_string(total) +
         " positions already shot.";
}

// ---------------------------------------------------------------- the run's reports

PanoReadout pano_readout(const Json& d, const std::vector<Shot>& shots) {
  PanoReadout r;
  const std::string phase = text_at(d, "phase");
  const std::string text = text_at(d, "text");
  if (phase == "info" || phase == "warn") {
    // Messages go to the log alone and return early, so position, bar and state keep showing the
    // current step.
    r.log = {text, phase == "warn" ? std::string(C_WARN) : std::string()};
    return r;
  }
  const auto total = static_cast<std::int64_t>(shots.size());
  if (const std::optional<std::int64_t> idx = whole_at(d, "index")) {
    // In the "shot" phase the index is the number of shots done; in other phases it is the
    // zero-based shot in hand. So 4 while moving and 5 after the shot both show as "5 / 24".
    const std::int64_t shown = std::min(total, *idx + (phase == "shot" ? 0 : 1));
    r.position = std::to_string(shown) + " / " + std::to_string(total);
    if (phase == "shot") {
      r.bar = *idx;
      // The pair holds the shots done and the current one. After the last shot of 24 it is (24,
      // -1), since no next shot exists.
      r.map = {{*idx, *idx < total ? *idx : -1}};
    } else {
      r.map = {{*idx, *idx}};
    }
  }
  // A row of 0 is treated like a missing one and leaves the row display unset.
  if (const std::optional<std::int64_t> row = whole_at(d, "row"); row && *row != 0) {
    std::map<std::int64_t, std::string> kinds;
    std::set<std::int64_t> real;
    for (const Shot& s : shots) {
      kinds[s.row] = s.kind;
      // Ordinary rows are gathered in their own set, so zenith and nadir do not count in the
      // total.
      if (s.kind == "row") real.insert(s.row);
    }
    const auto k = kinds.find(*row);
    const std::string kind = k == kinds.end() ? "row" : k->second;
    if (kind != "row") {
      r.row = ascii_upper(kind);
    } else if (!real.empty()) {
      // Shows the rank among ordinary rows and not the stored number. If row 1 is the zenith and
      // rows 2 to 4 are ordinary, row 3 reads "2 / 3". A number that is not in the shot list gives
      // "--".
      const auto at = real.find(*row);
      r.row = at == real.end() ? std::string("--")
                               : std::to_string(std::distance(real.begin(), at) + 1) + " / " +
                                     std::to_string(real.size());
    }
  }
  // The record test is repeated after the lookup so that the iterator is read only when it came
  // from a real search.
  if (const auto eta = d.is_object() ? d.find("eta") : d.end(); d.is_object() && eta != d.end() && eta->is_number()) {
    r.eta = eta_text(eta->get<double>());
  }
  // An empty text leaves the state unset, so it does not ask for a blank line.
  if (!text.empty()) r.state = text;
  r.restyle = true;
  r.amber = phase == "wait";
  return r;
}

std::string pano_frame_label(const std::string& path) {
  const std::string stem = path.empty() ? std::string() : path_to_utf8(path_from_utf8(path).stem());
  // Searches from the end, because the session name may hold "_r" too. "my_room_r02_p013_b1.jpg"
  // becomes "r02 p013 b1"; a name without the mark is shown whole.
  const auto at = stem.rfind("_r");
  if (at == std::string::npos) return stem;
  std::string label = "r" + stem.substr(at + 2);
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}

PanoEnding pano_ending(const std::string& why, const std::string& folder,
                       const std::optional<std::string>& photos_in, bool on_card) {
  // An empty reason means the run finished. The card case has to come first, since the general
  // text would say that the photos are already in a folder.
  if (why.empty() && on_card) {
    // The projects name the photos the card import will copy into the session.
    return {"Finished. The photos are on the camera's card: File > Import Card Photos brings them in.",
            "Panorama finished: pano_log.csv, a Papywizard XML for PTGui and a Hugin project are in " + folder +
                "; the photos are on the camera's card -- bring them in with File > Import Card Photos.",
            std::string(C_TEAL), true};
  }
  if (why.empty()) {
    return {"Finished. PTGui: File > Import Papywizard (the .papywizard.xml). Hugin: open the .pto.",
            photos_in ? "Panorama finished: pano_log.csv, a Papywizard XML for PTGui and a Hugin project are in " +
                            folder + "; the photos are in " + *photos_in + "."
                      : "Panorama finished: photos, pano_log.csv, a Papywizard XML for PTGui and a Hugin project "
                        "are in " +
                            folder + ".",
            std::string(C_TEAL), true};
  }
  // Stopping by hand gets the warning colour, and any other reason the colour for errors.
  return {"Ended: " + why, "Panorama ended: " + why_hint(why) + ".",
          std::string(why == "stopped" ? C_WARN : C_RED), false};
}

std::pair<int, int> first_split_sizes(int height) {
  const int h = std::max(240, height);
  // The upper part gets 72 %, rounded down, and the lower part the remainder, so the two always
  // add up to the height. The minimum of 240 splits into 172 and 68.
  const int top = static_cast<int>(h * 0.72);
  return {top, h - top};
}

// ---------------------------------------------------------------- settings

void save_pano_prefs(Prefs& prefs, const PanoPlan& p, std::int64_t overlap_pct) {
  // Writes the form's values under their own keys. tilt_ref and tilt_up are not among them,
  // because pano_plan_of derives both from the tilt reference.
  prefs.set("pano_focal", p.focal);
  prefs.set("pano_sensor", p.sensor);
  prefs.set("pano_sw", p.sw);
  prefs.set("pano_sh", p.sh);
  prefs.set("pano_mount", p.mount);
  prefs.set("pano_lens", p.lens);
  // Stored as the percentage of the form; p.overlap holds the fraction and would be read back as
  // less than one percent.
  prefs.set("pano_overlap", overlap_pct);
  prefs.set("pano_pmin", p.pmin);
  prefs.set("pano_pmax", p.pmax);
  prefs.set("pano_zenith", p.zenith);
  prefs.set("pano_nadir", p.nadir);
  prefs.set("pano_pitch0", p.pitch0);
  prefs.set("pano_rows", p.rows);
  prefs.set("pano_precise", p.precise);
  prefs.set("pano_pan_right", p.pan_right);
  prefs.set("pano_bracket", p.bracket);
  prefs.set("pano_frames", p.frames);
  prefs.set("pano_ev", p.ev);
  prefs.set("pano_order", p.order);
  prefs.set("pano_engine", p.engine);
  prefs.set("pano_watch", p.watch);
  prefs.set("pano_wait", p.wait);
  prefs.set("pano_settle", p.settle);
  prefs.set("pano_session", p.session);
  prefs.set("pano_out", p.out_folder);
}

}  // namespace pivotta
