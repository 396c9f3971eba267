/*
 * Turns the settings of a focus stack into positions, warnings and a summary, stores the result as
 * a plan, and finds stopped stacks that can be resumed. On a change of settings, the replan
 * computes the positions and collects what blocks the run apart from what merely deserves a
 * warning. The plan then freezes the settings with those positions, rounded, and goes to JSON in
 * the session record. The search reads such records back as raw JSON and sets the number of
 * planned positions against the frames the log accounts for. Nothing is kept between calls.
 */
#include "app/stack/stack_plan.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/session_files.h"
#include "app/core/sensors.h"
#include "app/stack/optics.h"
#include "app/stack/stack_files.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

constexpr double UNTUNED_PRECISION_MM = 0.5;
constexpr double TUNED_PRECISION_FLOOR_MM = 0.1;
constexpr double TUNED_ENDS_GRACE_MM = 0.05;
constexpr double PHOTO_OVERHEAD_S = 1.5;
constexpr double HINT_OVERLAP = 0.7;  // the 30 % overlap the soft-band warning suggests

double r4(double x) { return pyfmt::round(x, 4); }

std::string f2(double x) { return pyfmt::fixed(x, 2); }

// Minutes are not carried into hours: 125 gives "2:05" and 3725 gives "62:05".
std::string min_sec(std::int64_t secs) {
  return std::to_string(secs / 60) + ":" + (secs % 60 < 10 ? "0" : "") + std::to_string(secs % 60);
}

// ---- reading a stored plan

template <class T>
T entry(const Json& j, const char* key, T fallback) {
  // The type of the fallback decides which check applies. A missing key gives the fallback, but a
  // key that is present with null or another type throws, so a damaged plan is not quietly filled
  // with defaults.
  const auto it = j.find(key);
  if (it == j.end()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) throw ValueError(std::string("the plan's \"") + key + "\" is not true or false");
    return it->get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) throw ValueError(std::string("the plan's \"") + key + "\" is not a text");
    return it->get<std::string>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    // A whole number stored as a float is accepted: 12.0 reads as 12, while 12.5 is refused. The
    // finite test comes first because infinity equals its own truncation.
    if (!it->is_number_integer() && !(it->is_number_float() && std::isfinite(it->get<double>()) &&
                                      it->get<double>() == std::trunc(it->get<double>()))) {
      throw ValueError(std::string("the plan's \"") + key + "\" is not a whole number");
    }
    return it->is_number_integer() ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
  } else {
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
      throw ValueError(std::string("the plan's \"") + key + "\" is not a number");
    }
    return it->get<double>();
  }
}

}  // namespace

double stack_shot_s(std::string_view engine) {
  if (engine == "card") return 1.5;
  if (engine == "none") return 0.3;
  return 2.0;  // "dcc", "watch" and any other
}

std::pair<double, double> stack_sensor_wh(std::string_view key) {
  for (const Sensor& s : SENSORS) {
    if (s.key == key) return {s.width, s.height};
  }
  // An unknown key does not fail; the optics are then computed for a 23.5 x 15.6 mm sensor.
  return {23.5, 15.6};
}

// ---------------------------------------------------------------- the plan record

Json StackPlan::to_json() const {
  Json j = Json::object();
  j["near_mm"] = near_mm;
  j["far_mm"] = far_mm;
  j["step_by"] = step_by;
  j["step_mm"] = step_mm;
  j["count"] = count;
  j["mag"] = mag;
  j["fnum"] = fnum;
  j["sensor"] = sensor;
  j["overlap"] = overlap;
  j["settle"] = settle;
  j["engine"] = engine;
  j["watch"] = watch;
  j["wait"] = wait;
  // The key differs from the field name because return is a C++ keyword; from_json must read the
  // same key, or the setting would fall back to its default.
  j["return"] = return_near;
  j["out_folder"] = out_folder;
  j["session"] = session;
  j["positions"] = positions;
  return j;
}

StackPlan StackPlan::from_json(const Json& j) {
  // Fields the record lacks keep the defaults of StackPlan, and the first entry of a wrong type
  // throws, so a caller gets a complete plan or none.
  if (!j.is_object()) throw ValueError("the session record's \"plan\" is not a table");
  StackPlan p;
  p.near_mm = entry(j, "near_mm", p.near_mm);
  p.far_mm = entry(j, "far_mm", p.far_mm);
  p.step_by = entry(j, "step_by", p.step_by);
  p.step_mm = entry(j, "step_mm", p.step_mm);
  p.count = entry(j, "count", p.count);
  p.mag = entry(j, "mag", p.mag);
  p.fnum = entry(j, "fnum", p.fnum);
  p.sensor = entry(j, "sensor", p.sensor);
  p.overlap = entry(j, "overlap", p.overlap);
  p.settle = entry(j, "settle", p.settle);
  p.engine = entry(j, "engine", p.engine);
  p.watch = entry(j, "watch", p.watch);
  p.wait = entry(j, "wait", p.wait);
  p.return_near = entry(j, "return", p.return_near);
  p.out_folder = entry(j, "out_folder", p.out_folder);
  p.session = entry(j, "session", p.session);
  const auto pos = j.find("positions");
  // A null list is treated like a missing one and leaves the positions empty, unlike the entries
  // above, where null is an error.
  if (pos != j.end() && !pos->is_null()) {
    if (!pos->is_array()) throw ValueError("the plan's \"positions\" is not a list");
    for (const Json& v : *pos) {
      if (!v.is_number() || !std::isfinite(v.get<double>())) {
        throw ValueError("the plan's \"positions\" holds a value that is not a number");
      }
      p.positions.push_back(v.get<double>());
    }
  }
  return p;
}

// ---------------------------------------------------------------- planning

double stack_step_mm(const StackSettings& s) {
  if (s.step_by != "lens") return s.step_mm;
  const auto [w, h] = stack_sensor_wh(s.sensor);
  // The step is the part of the depth of field that is not shared with the next photo: 2 mm at 30
  // % overlap gives 1.4 mm. An overlap of 100 gives 0, which stack_position_count raises to its
  // smallest step.
  return stack_dof_mm(s.mag, s.fnum, w, h) * (1.0 - static_cast<double>(s.overlap) / 100.0);
}

double stack_precision_mm(const SlideFacts& slide) {
  // Without a slider, or with a numeric one, the fixed precision applies. Otherwise the largest
  // error times ten is used, with a floor: 0.02 gives 0.2 mm, and 0.005 gives 0.05, raised to 0.1
  // mm. An error of exactly 0 is taken as no measurement and gives 0.5 mm.
  if (!slide.slider || slide.numeric) return STACK_PRECISION_MM;
  if (slide.err_max && *slide.err_max != 0.0) return std::max(TUNED_PRECISION_FLOOR_MM, *slide.err_max * 10.0);
  return UNTUNED_PRECISION_MM;
}

// Problems with the range are returned as texts and not thrown, and the summary is built even when
// there are blockers, so the caller has to check blockers before it starts a run.
StackReplan stack_replan(const StackSettings& s, const SlideFacts& slide) {
  StackReplan r;
  const std::string& by = s.step_by;
  const std::string& eng = s.engine;
  r.show_overlap = by == "lens";
  r.show_step = by == "step";
  r.show_count = by == "count";
  r.show_watch = eng == "watch";
  r.show_card = eng == "card";

  const double near = s.near_mm;
  const double far = s.far_mm;
  const double span = std::fabs(far - near);
  // Each call fills one field of the spacing and leaves the other at 0; a count of 0 is what makes
  // the step rule apply.
  r.positions = by == "count" ? stack_positions(near, far, {.count = s.count})
                              : stack_positions(near, far, {.step_mm = stack_step_mm(s)});
  const auto n = static_cast<std::int64_t>(r.positions.size());
  // This is the real distance between photos, often smaller than the step asked for: 10 mm at
  // steps of 3 needs 4 steps, so 5 photos stand 2.5 mm apart. The warnings below are judged by it.
  const double step = n > 1 ? span / static_cast<double>(n - 1) : 0.0;
  r.spacing = step;

  if (span < STACK_MIN_SPAN_MM) r.blockers.push_back("Set a near end and a far end apart (SET NEAR HERE, SET FAR HERE).");
  if (n > STACK_MAX_PHOTOS) {
    r.blockers.push_back(std::to_string(n) + " photos: more than 999 -- use a larger step or a shorter range.");
  }

  const double prec = stack_precision_mm(slide);
  const auto [sw, sh] = stack_sensor_wh(s.sensor);
  const double dof = stack_dof_mm(s.mag, s.fnum, sw, sh);
  // At most one spacing warning is given, since the branches exclude each other. Depth of field
  // minus step is the overlap of two neighbours; a depth of 2 mm and a step of 1.4 mm leave 0.6
  // mm, which is too little when landings can be off by 0.8 mm.
  if (by == "lens" && n > 1) {
    if (dof - step < prec) {
      r.warnings.push_back("The photos overlap by " + f2(std::max(0.0, dof - step)) +
                           " mm, less than the slider's landings can be off (up to \u00b1" + f2(prec) +
                           " mm): raise the overlap or stop down a little. Beyond about 1:1 a macro rail is the "
                           "better tool.");
    }
  } else if (n > 1 && step > 0.0 && dof - step < prec) {
    // Counts the photos that steps of 70 % of the depth of field would need: a span of 20 mm with
    // a depth of 2 mm makes 20 / 1.4 = 14.3, so 15 steps and 16 photos. A depth of zero would give
    // a meaningless step, hence the 0.
    const std::int64_t k = dof > 0.0 ? stack_position_count(near, far, {.step_mm = dof * HINT_OVERLAP}) : 0;
    const std::string lead = by == "step" ? "Steps of" : std::to_string(n) + " photos make steps of";
    const std::string lens = "at " + pyfmt::g(s.mag, 6) + "x, f/" + pyfmt::g(s.fnum, 6);
    // From here on the photos leave gaps or just touch, even with perfect landings; below it they
    // do overlap, but by less than the landing error.
    if (step >= dof) {
      r.warnings.push_back(lead + " " + f2(step) + " mm, but each photo is sharp over only about " + f2(dof) +
                           " mm (" + lens + "): soft bands between the photos are likely. About " +
                           std::to_string(k) + " photos overlap them by 30 % -- or choose Step from: Lens.");
    } else {
      r.warnings.push_back("The photos overlap by " + f2(dof - step) + " mm (" + lens +
                           "), less than the slider's landings can be off (up to \u00b1" + f2(prec) +
                           " mm): use smaller steps or stop down a little.");
    }
  } else if (n > 1 && step < 2.0 * prec) {
    // Reached when the overlap is sufficient but two neighbours, each off by the full error
    // towards the other, could meet or swap places. At a precision of 0.5 mm that holds for steps
    // below 1 mm.
    r.warnings.push_back("Steps of " + f2(step) + " mm are close to how precisely the slider lands (up to \u00b1" +
                         f2(prec) + " mm): the stack may show soft bands.");
  }

  const double airy = stack_airy_um(s.mag, s.fnum);
  const double coc = stack_coc_um(sw, sh);
  const std::string sweet = fstop(stack_sweet_fnum(s.mag, sw, sh));
  const std::string_view verdict = stack_diffraction(s.mag, s.fnum, sw, sh);
  // A "mild" verdict gives no warning and shows up in the summary text alone.
  if (verdict == "limited") {
    r.warnings.push_back("At " + fstop(s.fnum) + " diffraction softens every photo (blur " + pyfmt::fixed(airy, 0) +
                         " \u00b5m; the depth of field allows " + pyfmt::fixed(coc, 0) + " \u00b5m): about " + sweet +
                         " or wider is sharper, with more photos.");
  }
  if (by == "lens" && s.mag > 1.2) {
    r.warnings.push_back(
        "Above 1:1 the depth of field is a fraction of a millimetre: a dedicated macro rail places those steps more "
        "finely.");
  }
  // The tuned limits are multiplied by ten to compare them with positions in millimetres. The
  // grace lets an end that is off by a rounding pass: with a low limit of 0, -0.04 is accepted and
  // -0.06 blocks the run. Taking the smaller and larger end makes the test independent of
  // direction.
  if (slide.slider && slide.limits) {
    const double low = slide.limits->low * 10.0;
    const double high = slide.limits->high * 10.0;
    if (std::min(near, far) < low - TUNED_ENDS_GRACE_MM || std::max(near, far) > high + TUNED_ENDS_GRACE_MM) {
      r.blockers.push_back("The range goes past the slider's tuned ends (" + pyfmt::fixed(low, 1) + " to " +
                           pyfmt::fixed(high, 1) + " mm).");
    }
  }

  // With the engine "card" and a settle time of 1 s a photo takes 1.5 + 1 + 1.5 = 4 s, so 20
  // photos make 80 s, shown as "1:20". Fractions of a second are cut off from the total.
  const double per_photo = PHOTO_OVERHEAD_S + s.settle + stack_shot_s(eng);
  r.seconds = static_cast<std::int64_t>(std::trunc(static_cast<double>(n) * per_photo));

  const std::string verdict_text = verdict == "sharp"  ? "sharp"
                                   : verdict == "mild" ? "slightly soft, which stacking and sharpening usually recover"
                                                       : "diffraction-limited";
  // The marked f-number is widened by the magnification: f/8 at 1x works as f/16.
  std::string optics = " Depth of field per photo about " + f2(dof) + " mm. At " + fstop(s.fnum) +
                       " the working aperture is " + fstop(s.fnum * (1.0 + s.mag)) + ": diffraction blur " +
                       pyfmt::fixed(airy, 0) + " \u00b5m of the " + pyfmt::fixed(coc, 0) + " \u00b5m allowed -- " +
                       verdict_text + ". Sharpest up to about " + sweet + ".";
  // The list appears in lens mode alone, because there the aperture sets the step and with it the
  // number of photos; a fixed step or count would give the same number at every stop. The span
  // test keeps it out while the ends are not yet set apart.
  if (by == "lens" && span >= STACK_MIN_SPAN_MM) {
    std::string list;
    for (double f : STACK_STOPS) {
      const double step_f = stack_dof_mm(s.mag, f, sw, sh) * (1.0 - static_cast<double>(s.overlap) / 100.0);
      const std::int64_t nf = stack_position_count(near, far, {.step_mm = step_f});
      const std::string_view v = stack_diffraction(s.mag, f, sw, sh);
      if (!list.empty()) list += " \u00b7 ";
      list += fstop(f) + " " + std::to_string(nf) +
              (v == "mild" ? " (slightly soft)" : v == "limited" ? " (diffraction)" : "");
    }
    optics += " Photos by aperture: " + list + ".";
  }
  r.text = std::string(slide.slider ? "" : "Connect a ZuvovaZUV (on its own or linked). ") + std::to_string(n) +
           " photos, " + f2(step) + " mm apart, across " + f2(span) + " mm of depth -- about " + min_sec(r.seconds) +
           " min." + optics + " The stack moves from near to far, every step the same way.";
  return r;
}

// The positions are taken as given and not computed again, so they should be the ones stack_replan
// returned for the same settings. In lens mode step_mm holds the computed step, not the value of
// the step field.
StackPlan stack_plan(const StackSettings& s, const std::vector<double>& positions) {
  StackPlan p;
  p.near_mm = s.near_mm;
  p.far_mm = s.far_mm;
  p.step_by = s.step_by;
  p.step_mm = r4(stack_step_mm(s));
  p.count = s.count;
  p.mag = s.mag;
  p.fnum = s.fnum;
  p.sensor = s.sensor;
  p.overlap = s.overlap;
  p.settle = s.settle;
  p.engine = s.engine;
  p.watch = s.watch;
  p.wait = s.wait;
  p.return_near = s.return_near;
  p.out_folder = s.out_folder;
  // The same fallback name is handed to safe_name in the search for stopped stacks, so a session
  // without a name is looked up under "stack" there as well.
  p.session = s.session.empty() ? "stack" : s.session;
  for (double v : positions) p.positions.push_back(r4(v));
  return p;
}

void save_stack_prefs(Prefs& prefs, const StackPlan& plan, double step_field) {
  prefs.set("stack_near_mm", plan.near_mm);
  prefs.set("stack_far_mm", plan.far_mm);
  prefs.set("stack_step_by", plan.step_by);
  // The step field is passed in separately because the plan's own step_mm may be the one computed
  // from the lens; storing that would replace the user's own step.
  prefs.set("stack_step_mm", step_field);
  prefs.set("stack_count", plan.count);
  prefs.set("stack_mag", plan.mag);
  prefs.set("stack_fnum", plan.fnum);
  prefs.set("stack_sensor", plan.sensor);
  prefs.set("stack_overlap", plan.overlap);
  prefs.set("stack_settle", plan.settle);
  prefs.set("stack_engine", plan.engine);
  prefs.set("stack_watch", plan.watch);
  prefs.set("stack_wait", plan.wait);
  prefs.set("stack_session", plan.session);
  prefs.set("stack_out", plan.out_folder);
  prefs.set("stack_return", plan.return_near);
}

// ---------------------------------------------------------------- stopped stacks

StackSearch stopped_stacks(const std::filesystem::path& out) {
  namespace fs = std::filesystem;
  // The time of the record travels with each stack for the sorting at the end, as the result
  // itself has no place for it.
  struct Found {
    StoppedStack stack;
    fs::file_time_type time;
  };
  std::vector<Found> found;
  std::vector<std::pair<fs::file_time_type, std::string>> lines;
  std::vector<std::pair<fs::file_time_type, std::string>> torn;
  try {
    std::error_code ec;
    for (fs::directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code dir_ec;
      if (!it->is_directory(dir_ec)) continue;
      const fs::path record = it->path() / path_from_utf8(STACK_SESSION_JSON);
      const LoadedJson loaded = load_json_file(record);
      if (loaded.state == FileState::missing) continue;
      if (loaded.state == FileState::unreadable) {
        // This overload reports a failure instead of throwing, so an unreadable record does not
        // end the search. If the time cannot be read either, it is the earliest possible value and
        // the line sorts last.
        const fs::file_time_type time = fs::last_write_time(record, dir_ec);
        lines.emplace_back(time, not_offered_line(it->path(), unreadable_record_reason(STACK_SESSION_JSON,
                                                                                      loaded.problem)));
        continue;
      }
      const Json* meta = &loaded.value;
      const auto kind = meta->find("kind");
      if (kind == meta->end() || *kind != STACK_KIND) continue;
      const auto fin = meta->find("finished");
      // Null, false, an empty text, an empty list and an empty table all count as not finished.
      // Anything else, even the number 0, marks the stack as done and skips it.
      if (fin != meta->end() && !fin->is_null() && !(fin->is_boolean() && !fin->get<bool>()) &&
          !(fin->is_string() && fin->get<std::string>().empty()) && !(fin->is_array() && fin->empty()) &&
          !(fin->is_object() && fin->empty())) {
        continue;
      }
      const auto plan = meta->find("plan");
      if (plan != meta->end() && !plan->is_null() && !plan->is_object()) continue;
      std::size_t positions = 0;
      std::string session;
      if (plan != meta->end() && plan->is_object()) {
        const auto pos = plan->find("positions");
        if (pos != plan->end() && pos->is_array()) positions = pos->size();
        const auto name = plan->find("session");
        if (name != plan->end() && name->is_string()) session = name->get<std::string>();
      }
      // A missing or null plan also ends up here. Without planned positions there is nothing to
      // measure progress against, so the folder is passed over without a line.
      if (positions == 0) continue;
      // The stem has to be the one the run named its photos with; under another stem the check
      // would not recognise unlogged photos and would miss that problem.
      const StackCheck check = check_stopped_stack(it->path(), safe_name(session, "stack"));
      const fs::file_time_type time = fs::last_write_time(record);  // throws: the whole search gives nothing
      if (!check.problem.empty()) {
        lines.emplace_back(time, not_offered_line(it->path(), check.problem));
        continue;
      }
      // A stack stopped after its last photo but before it was marked finished has nothing left to
      // shoot: 20 rows for 20 positions is not offered.
      if (check.done >= static_cast<std::int64_t>(positions)) continue;
      // A torn last line does not rule the stack out; it is reported and the stack is still
      // offered below.
      if (check.torn) torn.emplace_back(time, cut_short_line(it->path() / path_from_utf8(STACK_LOG), *check.torn));
      found.push_back({{it->path(), *meta, check.done}, time});
    }
    // A listing that broke off gives an empty result, as an exception does, and not a partial one.
    // An empty result can therefore mean a failed search as well as no stopped stacks.
    if (ec) return {};
  } catch (...) {
    return {};
  }
  // Newest first; the stable sort leaves entries of equal time in the order in which the folder
  // listing gave them.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.time > b.time; });
  const auto newest = [](const auto& a, const auto& b) { return a.first > b.first; };
  std::stable_sort(lines.begin(), lines.end(), newest);
  std::stable_sort(torn.begin(), torn.end(), newest);
  StackSearch result;
  for (Found& f : found) result.stacks.push_back(std::move(f.stack));
  for (auto& [time, line] : lines) result.not_offered.push_back(std::move(line));
  // The list named refused holds the notes on torn log lines, whose stacks are also in stacks;
  // those that cannot be resumed are in not_offered.
  for (auto& [time, line] : torn) result.refused.push_back(std::move(line));
  return result;
}

}  // namespace pivotta
