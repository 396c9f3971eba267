/*
 * Holds the program's settings as one JSON object and guards the kind of each known value. The
 * default tables serve as the schema: a default's JSON kind decides what a file or a caller may
 * put under its key. load_prefs reads the file, from_file_value fits its values over a copy of the
 * defaults, and the result is bound to its file so that save can write it back. Loading is lenient
 * and keeps the default for a value that does not fit, whereas set and the typed getters throw
 * ValueError.
 */
#include "app/core/prefs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/core/form_text.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

// The way a number is written here matters: `settle` is 1.0 and so takes fractions, while `shots`
// is 1 and so is held as a whole number. Changing a default's kind changes what is accepted from
// existing files.
Json general_defaults() {
  Json d = Json::object();
  d["window_max"] = true;
  d["jog_max"] = 0.3;
  d["move_speed"] = 0.3;
  d["move_accel"] = 0.25;
  d["link_rig"] = true;
  d["link_explained"] = false;
  d["stops"] = 24;
  d["direction"] = 1;
  d["precise"] = true;
  d["settle"] = 1.0;
  d["shots"] = 1;
  d["rings"] = 1;
  d["tilt_step"] = 15.0;
  d["slide_step"] = 2.0;
  d["engine"] = "dcc";
  d["autofocus"] = false;
  d["watch_folder"] = "";
  d["watch_timeout"] = 120;
  d["out_folder"] = "";
  d["session"] = "turntable";
  d["tune_slider_ends"] = true;
  d["pan_range"] = 30.0;
  d["mask_pass"] = false;
  d["geo_distance"] = 60.0;
  d["geo_height"] = 15.0;
  d["geo_pitch"] = -10.0;
  d["geo_plate_cw"] = true;
  d["geo_tilt_up"] = true;
  d["geo_slide"] = "up";
  d["lens_focal"] = 0.0;
  d["lens_sensor"] = 0.0;
  d["export_images"] = "";
  d["mask_offset"] = 0;
  d["mask_grow"] = 6;
  d["viewer_width"] = 1280;
  d["export_rc"] = true;
  d["export_ms"] = true;
  d["export_colmap"] = false;
  d["export_viewer"] = true;
  d["last_session"] = "";
  d["photo_howto_open"] = true;
  d["update_check"] = true;
  d["update_last"] = 0.0;
  d["mute_beeps"] = false;
  d["return_to_start"] = true;
  d["joy_lock"] = "xy";
  d["alternate"] = true;
  d["auto_scan"] = true;
  return d;
}

// The shutter-cable engine's keys; card_wait is its default wait after each photo.
Json card_defaults() {
  Json d = Json::object();
  d["card_wait"] = 1.5;
  d["card_last_session"] = "";
  d["card_last_source"] = "";
  return d;
}

Json make_pano_prefs() {
  Json d = Json::object();
  d["pano_focal"] = 24.0;
  d["pano_sensor"] = "ff";
  d["pano_sw"] = 36.0;
  d["pano_sh"] = 24.0;
  d["pano_mount"] = "portrait_cw";
  d["pano_lens"] = "rect";
  d["pano_overlap"] = 30;
  d["pano_pmin"] = -70.0;
  d["pano_pmax"] = 80.0;
  d["pano_zenith"] = true;
  d["pano_nadir"] = false;
  d["pano_pitch0"] = 0.0;
  d["pano_rows"] = 0;
  d["pano_precise"] = false;
  d["pano_pan_right"] = true;
  d["pano_bracket"] = "none";
  d["pano_frames"] = 3;
  d["pano_ev"] = 2.0;
  d["pano_order"] = "zero_first";
  d["pano_engine"] = "dcc";
  d["pano_watch"] = "";
  d["pano_wait"] = 120;
  d["pano_settle"] = 1.0;
  d["pano_session"] = "pano";
  d["pano_out"] = "";
  return d;
}

Json make_motion_prefs() {
  Json d = Json::object();
  d["motion_keys"] = Json::array();
  d["motion_mode"] = "timelapse";
  d["motion_frames"] = 120;
  d["motion_plan_by"] = "shoot";
  d["motion_shoot_s"] = -1.0;
  d["motion_clip_s"] = -1.0;
  d["motion_fps"] = 25;
  d["motion_interval"] = 5.0;
  d["motion_settle"] = 0.5;
  d["motion_precise"] = false;
  d["motion_lead"] = 0.0;
  d["motion_engine"] = "dcc";
  d["motion_watch"] = "";
  d["motion_rt_engine"] = "units";
  d["motion_follow"] = false;
  d["motion_wait"] = 120;
  d["motion_out"] = "";
  d["motion_session"] = "move";
  return d;
}

Json make_stack_prefs() {
  Json d = Json::object();
  d["stack_near_mm"] = 50.0;
  d["stack_far_mm"] = 70.0;
  d["stack_step_by"] = "lens";
  d["stack_step_mm"] = 1.0;
  d["stack_count"] = 20;
  d["stack_mag"] = 0.5;
  d["stack_fnum"] = 8.0;
  d["stack_sensor"] = "apsc_n";
  d["stack_overlap"] = 30;
  d["stack_settle"] = 2.0;
  d["stack_engine"] = "dcc";
  d["stack_watch"] = "";
  d["stack_wait"] = 120;
  d["stack_session"] = "stack";
  d["stack_out"] = "";
  d["stack_return"] = true;
  return d;
}

Json assemble_defaults() {
  Json d = general_defaults();
  // The groups are laid over the general table, so a repeated key would silently take the later
  // group's value. The prefixes card_, pano_, motion_ and stack_ keep them apart.
  for (const Json& group : {card_defaults(), pano_prefs(), motion_prefs(), stack_prefs()}) {
    for (const auto& [key, value] : group.items()) d[key] = value;
  }
  return d;
}

// These keys may load as NaN or infinity because from_file_value clamps them afterwards. Its
// clamping loop names the same three, and the two lists must stay equal.
bool is_speed(std::string_view key) { return key == "jog_max" || key == "move_speed" || key == "move_accel"; }

// A text holding a whole number: optional sign, decimal digits, spaces around.
std::optional<std::int64_t> integer_text(std::string_view text) {
  text = trim_view(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Only digits may follow the single sign, so "+-5", "12.0" and a lone "-" are refused.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative range reaches one further than the positive: "-9223372036854775808" has the
  // magnitude max + 1, which is allowed only with a minus sign. Negating it as unsigned avoids
  // signed overflow.
  if (magnitude > max + (negative ? 1 : 0)) return std::nullopt;
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

// A text holding a decimal number (exponent, "inf" and "nan" included), spaces around.
std::optional<double> real_text(std::string_view text) {
  text = trim_view(text);
  // std::from_chars accepts a minus sign but no plus, so a leading plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must have been read, so "1.5x" is refused instead of passing as 1.5.
  if (end != text.data() + text.size()) return std::nullopt;
  // A number too large for a double, such as "1e999", is refused and not turned into an infinity.
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// The upper bound is 2^63 itself and is excluded, because the largest whole number, 2^63 - 1, has
// no exact double; -2^63 has one and is let through. 2.9 gives 2 and -2.9 gives -2.
std::optional<std::int64_t> integer_of_real(double v) {
  // Cut toward zero; a value beyond the whole-number range cannot be held.
  if (!std::isfinite(v) || v >= 9.2233720368547758e18 || v < -9.2233720368547758e18) return std::nullopt;
  return static_cast<std::int64_t>(std::trunc(v));
}

std::optional<std::int64_t> as_integer(const Json& v) {
  // The JSON library counts unsigned numbers as integers too, so they are ruled out here and
  // checked against the signed range below, where a plain conversion could wrap to a negative
  // number.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) return integer_of_real(v.get<double>());
  return std::nullopt;
}

// The file's value in the default's kind, or empty to keep the default.
// `non_finite` lets NaN and infinities through (for the clamped speeds).
std::optional<Json> loaded_value(const Json& def, const Json& v, bool non_finite) {
  if (def.is_boolean()) return v.is_boolean() ? std::optional<Json>(v) : std::nullopt;
  if (def.is_number_integer()) {
    if (v.is_boolean()) return std::nullopt;
    // Text must be a whole number, while a JSON real is cut: for a default of 24, "30" gives 30,
    // 30.7 gives 30, and the text "30.7" keeps 24.
    if (v.is_string()) {
      if (auto i = integer_text(v.get_ref<const std::string&>())) return Json(*i);
      return std::nullopt;
    }
    if (auto i = as_integer(v)) return Json(*i);
    return std::nullopt;
  }
  // A whole number in the file is stored as a double, so 2 under `settle` becomes 2.0 and the
  // entry keeps its default's kind. A boolean leaves x empty and is refused.
  if (def.is_number_float()) {
    std::optional<double> x;
    if (v.is_number()) x = v.get<double>();
    if (v.is_string()) x = real_text(v.get_ref<const std::string&>());
    if (!x || (!non_finite && !std::isfinite(*x))) return std::nullopt;
    return Json(*x);
  }
  if (def.is_string()) return v.is_string() ? std::optional<Json>(v) : std::nullopt;
  if (def.is_array()) return v.is_array() ? std::optional<Json>(v) : std::nullopt;
  return std::nullopt;
}

std::string kind_text(const Json& v) {
  if (v.is_boolean()) return "true or false";
  if (v.is_number_integer()) return "a whole number";
  if (v.is_number_float()) return "a number";
  if (v.is_string()) return "text";
  if (v.is_array()) return "a list";
  if (v.is_null()) return "nothing";
  return "a table";
}

std::string quoted(std::string_view key) { return daderuvid::pyfmt::repr(key); }

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// the language makes that first call safe across threads. The three tables below work alike.
const Json& pano_prefs() {
  static const Json table = make_pano_prefs();
  return table;
}

const Json& motion_prefs() {
  static const Json table = make_motion_prefs();
  return table;
}

const Json& stack_prefs() {
  static const Json table = make_stack_prefs();
  return table;
}

const Json& pref_defaults() {
  static const Json table = assemble_defaults();
  return table;
}

// Starting from a full copy of the defaults means every known key can be read, whatever the file
// held.
Prefs::Prefs() : values_(pref_defaults()) {}

Prefs Prefs::from_file_value(const Json& file_value) {
  Prefs prefs;
  if (!file_value.is_object()) return prefs;
  // Walks the known keys and not the file's, so entries without a default are not taken over. Each
  // value is judged alone: one bad entry keeps its default and the others still load.
  for (auto& [key, def] : prefs.values_.items()) {
    const auto found = file_value.find(key);
    if (found == file_value.end()) continue;
    if (auto v = loaded_value(def, *found, is_speed(key))) def = std::move(*v);
  }
  for (const char* key : {"jog_max", "move_speed", "move_accel"}) {
    // max first, then min: NaN becomes the lower bound, an infinity the upper.
    const double x = prefs.values_[key].get<double>();
    // The argument order counts. std::max returns its first argument when the comparison is false,
    // so max(SPEED_MIN, NaN) is SPEED_MIN; swapped, NaN would survive it and the outer std::min
    // would make it SPEED_MAX.
    prefs.values_[key] = std::min(SPEED_MAX, std::max(SPEED_MIN, x));
  }
  return prefs;
}

bool Prefs::has(std::string_view key) const { return values_.contains(key); }

// The reference points into the stored settings, so copy the value if it has to outlast a later
// set.
const Json& Prefs::value(std::string_view key) const {
  const auto found = values_.find(key);
  if (found == values_.end()) throw KeyError(quoted(key));
  return *found;
}

bool Prefs::boolean(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_boolean()) throw ValueError(fmt::format("setting {} holds {}, not true or false", quoted(key), kind_text(v)));
  return v.get<bool>();
}

std::int64_t Prefs::integer(std::string_view key) const {
  const Json& v = value(key);
  // The stored kind must match, so even 2.0 is refused here; real, by contrast, takes whole
  // numbers as well.
  if (!v.is_number_integer()) throw ValueError(fmt::format("setting {} holds {}, not a whole number", quoted(key), kind_text(v)));
  if (auto i = as_integer(v)) return *i;
  // Reached only by an unsigned value above the signed range, which set can store under a key that
  // has no default.
  throw ValueError(fmt::format("setting {} is too large", quoted(key)));
}

double Prefs::real(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_number()) throw ValueError(fmt::format("setting {} holds {}, not a number", quoted(key), kind_text(v)));
  return v.get<double>();
}

std::string Prefs::text(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_string()) throw ValueError(fmt::format("setting {} holds {}, not text", quoted(key), kind_text(v)));
  return v.get<std::string>();
}

const Json& Prefs::list(std::string_view key) const {
  const Json& v = value(key);
  if (!v.is_array()) throw ValueError(fmt::format("setting {} holds {}, not a list", quoted(key), kind_text(v)));
  return v;
}

void Prefs::set(std::string_view key, Json v) {
  const Json& defaults = pref_defaults();
  const auto def = defaults.find(key);
  // A key without a default has no kind to check against, so its value is stored just as given.
  if (def == defaults.end()) {
    values_[std::string(key)] = std::move(v);
    return;
  }
  std::optional<Json> fitted;
  if (def->is_boolean() && v.is_boolean()) fitted = std::move(v);
  if (def->is_number_integer() && v.is_number() && !v.is_boolean()) {
    // A real is cut toward zero, so 24.9 is stored as 24. NaN, infinities and values out of range
    // leave `fitted` empty and end in the exception below.
    if (auto i = as_integer(v)) fitted = Json(*i);
  }
  if (def->is_number_float() && v.is_number() && !v.is_boolean()) fitted = Json(v.get<double>());
  if (def->is_string() && v.is_string()) fitted = std::move(v);
  if (def->is_array() && v.is_array()) fitted = std::move(v);
  // `v` is moved from only where `fitted` was set, so it is still intact for the message. Throwing
  // before the assignment leaves the old value in place.
  if (!fitted) {
    throw ValueError(fmt::format("setting {} takes {}, not {}", quoted(key), kind_text(*def), kind_text(v)));
  }
  values_[std::string(key)] = std::move(*fitted);
}

// The caller supplies the clock time, and a reported failure comes back as a value for it to
// handle.
std::optional<OsError> Prefs::save(double wall_seconds) { return file_.save(values_, wall_seconds); }

// A file whose content is no JSON object still gives usable settings, namely the defaults, bound
// to the same path. The state and problem found while loading go along with the binding.
Prefs load_prefs(const fs::path& path) {
  const LoadedJson loaded = load_json_file(path);
  Prefs prefs = Prefs::from_file_value(loaded.value);
  prefs.bind(UserFile(path, loaded.state, loaded.problem));
  return prefs;
}

}  // namespace pivotta
