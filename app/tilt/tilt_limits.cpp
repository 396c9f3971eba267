/*
 * Builds the tilt record one taught value at a time and derives margins, pitch bands, angle
 * conversions and widget texts from it. teach_tilt_ref is the writer: the level has to come before
 * either limit, and a new level discards limits measured from the old one. The other functions
 * only read the record, and tilt_ref_ok decides for them whether it can be used or they must fall
 * back to head degrees, a hint or no value. pitch_map and tilt_head_step use the same down sign,
 * so single steps and whole positions agree in direction.
 */
#include "app/tilt/tilt_limits.h"

#include <algorithm>
#include <cmath>

#include "app/core/constants.h"
#include "app/core/errors.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/core/time_text.h"
#include "app/link/travel.h"
#include "app/motion/axis_model.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// Gives none for a record that is no map, a missing key, a value that is not a number, or one that
// is not finite, so callers have a single case to handle.
std::optional<double> number_at(const Json& ref, const char* key) {
  if (!ref.is_object()) return std::nullopt;
  const auto it = ref.find(key);
  if (it == ref.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

TiltLine warn(std::string text) { return {std::move(text), std::string(C_WARN)}; }
TiltLine teal(std::string text) { return {std::move(text), std::string(C_TEAL)}; }

// An empty record tells the caller to keep what is stored, unlike the empty map that "clear"
// returns.
TeachResult refused(std::string text) { return {std::nullopt, {warn(std::move(text))}}; }

// A camera pitch as the state text shows it: signed, no decimals.
std::string whole_pitch(double pitch) { return pyfmt::fixed_signed(pitch, 0); }

}  // namespace

TeachResult teach_tilt_ref(const Json& stored, std::string_view key, const TeachInput& in) {
  const bool limit = key == "lowest" || key == "highest";
  if (key != "level" && !limit && key != "focal" && key != "clear") {
    throw ValueError("no such tilt limit: " + std::string(key));
  }
  Json rec = stored.is_object() ? stored : Json::object();
  if (key == "clear") return {Json::object(), {warn("Tilt limits cleared.")}};
  // Keeping the lens changes no angle, so it is handled before a reading is required.
  if (key == "focal") {
    rec["focal"] = in.focal;
    return {rec, {teal("Tilt limits kept for the " + pyfmt::g(in.focal, 6) + " mm lens.")}};
  }
  if (!in.reading || !std::isfinite(*in.reading)) return refused("The tilt head has not reported its angle yet.");
  // The sign brings the link's reading into the head's own frame, the one the record is stored in:
  // 12.0 from a link that reads the negation becomes -12.0.
  const double raw = in.sign * *in.reading;
  const std::optional<double> level = number_at(rec, "level");
  double d = 0.0;
  if (limit) {
    if (!level) return refused("Set the level first: level the camera, then SET LEVEL.");
    // The size of this offset shows whether the limit is far enough from level, and its sign shows
    // the side.
    d = wrap180(raw - *level);
    if (std::fabs(d) < TILT_REF_MIN) {
      return refused("That is within " + pyfmt::g(TILT_REF_MIN, 6) + "° of level -- tilt further before setting the " +
                     std::string(key) + " tilt.");
    }
    const char* other = key == "highest" ? "lowest" : "highest";
    // Two offsets on the same side of level have a positive product. With one limit 40 from level,
    // a new one at 10 gives 400 and is refused, while -10 gives -400 and passes. If the other
    // limit is not set, there is nothing to compare.
    if (const std::optional<double> o = number_at(rec, other); o && d * wrap180(*o - *level) > 0.0) {
      return refused("The " + std::string(key) + " tilt must be on the other side of level from the " + other +
                     " -- tilt the camera the other way.");
    }
  }
  // Limits measured from an old level mean nothing against a new one; a level
  // of the wrong kind is an old level too.
  if (key == "level" && rec.contains("level")) {
    rec.erase("lowest");
    rec.erase("highest");
  }
  rec[std::string(key)] = pyfmt::round(raw, 3);
  rec["when"] = local_time_text(in.wall, ISO_FORMAT);
  // The lens is recorded with the lowest tilt, and keep_lens_shown later compares against it.
  if (key == "lowest") rec["focal"] = in.focal;

  TeachResult out{rec, {}};
  out.lines.push_back(teal(key == "level" ? "Level set." : key == "lowest" ? "Lowest tilt set." : "Highest tilt set."));
  // Tested on the updated record, so teaching the second limit can make a lowest tilt usable that
  // was too close to level by itself.
  const bool ok = tilt_ref_ok(rec);
  // This is advice, not a refusal: the lowest tilt is still returned for storing.
  if (key == "lowest" && !ok) {
    out.lines.push_back(warn("The lowest tilt is only " + pyfmt::fixed(std::fabs(d), 1) +
                             "° from level -- too close to tell which way is down. Tilt the camera UP at least " +
                             pyfmt::g(TILT_DIR_MIN, 6) +
                             "° and SET HIGHEST to settle it. Until then the tilt limits are not used."));
  } else if (limit && ok) {
    out.lines.push_back(warn("Check the direction now: tilt the camera UP a little by hand -- the PITCH readout must go "
                             "UP (+). If it goes down, set the limits again."));
  }
  return out;
}

double tilt_margin(bool has_tilt, bool head_places, std::string_view sdk, const Json& profile) {
  // The order matters: a head that places the tilt itself is settled before sdk and profile are
  // looked at, so a model is built only in the last case.
  if (!has_tilt) return LIMIT_MARGIN_MIN;
  if (head_places) return LIMIT_MARGIN_RIG;
  const Model model(sdk, profile);
  return taught_margin(model);
}

std::optional<PitchBand> tilt_pitch_limits(const Json& ref, double margin) {
  if (!tilt_ref_ok(ref)) return std::nullopt;
  const double m = margin + PITCH_CLEARANCE;
  PitchBand band;
  // Relies on tilt_ref_ok having accepted the record, which must then hold a lowest number. With a
  // margin of 3.0, m is 3.25 and a taught lowest of -40 becomes -36.75.
  band.lowest = pitch_of(ref, *number_at(ref, "lowest")) + m;
  if (const std::optional<double> hi = number_at(ref, "highest")) {
    // A taught highest of 50 becomes 46.75 with the same margin. Without one, the band keeps its
    // default top, with no margin taken off.
    band.highest = std::min(TOP_PITCH, pitch_of(ref, *hi) - m);
  }
  return band;
}

std::string tilt_ref_text(bool has_tilt, const Json& ref, double margin, bool short_form) {
  if (!has_tilt) return "No tilt head connected.";
  if (!tilt_ref_ok(ref)) {
    std::string have;
    // The hints follow the order of teaching. When both numbers are there and the record is still
    // unusable, the last hint takes it that the lowest is too close to level.
    if (!number_at(ref, "level")) {
      have = "Not set.";
    } else if (!number_at(ref, "lowest")) {
      have = "Level set; now set the lowest tilt.";
    } else {
      have = "The lowest tilt is close to level, so the tool can't yet tell which way is down: also tilt the camera UP "
             "at least " +
             pyfmt::g(TILT_DIR_MIN, 6) + "° and SET HIGHEST.";
    }
    if (short_form) return "Tilt limits: " + have;
    return "Tilt limits: " + have + " Panorama needs at least the level and the lowest tilt.";
  }
  const std::string lo = whole_pitch(pitch_of(ref, *number_at(ref, "lowest")));
  const std::optional<double> hi = number_at(ref, "highest");
  const std::string hi_t = hi ? "highest " + whole_pitch(pitch_of(ref, *hi)) + "°" : "highest not set";
  const std::string direction = tilt_down_sign(ref) > 0.0 ? "head angle up = camera down" : "head angle up = camera up";
  if (short_form) return "Tilt limits: lowest " + lo + "°, " + hi_t + " (" + direction + ").";
  std::string lens;
  // A focal length of 0.0 was stored without a lens to name, so it is left out of the text.
  if (const std::optional<double> focal = number_at(ref, "focal"); focal && *focal != 0.0) {
    lens = ", set with a " + pyfmt::g(*focal, 6) + " mm lens";
  }
  return "Level set. Lowest " + lo + "°, " + hi_t + " (camera pitch; " + direction + lens + "). Moves keep " +
         pyfmt::fixed(margin, 1) + "° inside these limits.";
}

double tilt_head_step(double pitch_step, const Json& ref) {
  if (!tilt_ref_ok(ref)) return pitch_step;
  // Matches the slope of PitchMap: when the head angle grows as the camera looks down, 15 degrees
  // up is -15 head degrees.
  return -tilt_down_sign(ref) * pitch_step;
}

std::optional<PitchMap> pitch_map(const Json& ref, const std::optional<UnwrapRecord>& unwrap) {
  if (!unwrap || !tilt_ref_ok(ref)) return std::nullopt;
  // Both anchors come from one unwrap record, so they describe the same moment. With u0 370, q0
  // -10 and dn 1.0, an unwrapped 380 is a pitch of -20.
  return PitchMap{unwrap->value, pitch_of(ref, unwrap->raw), tilt_down_sign(ref)};
}

TiltLabels tilt_labels(bool has_tilt, const Json& ref) {
  TiltLabels out;
  const bool usable = tilt_ref_ok(ref);
  out.ring1_enabled = has_tilt && usable;
  if (!out.ring1_enabled) {
    out.ring1_tip = "Set the tilt limits first (CONTROL tab, SET LIMITS): Ring 1 tilt is in camera degrees.";
  }
  // The label depends on the reference alone, as tilt_head_step does, so it names the unit in
  // which the step will be taken.
  if (usable) {
    out.tilt_label = "TILT PER RING (+ UP)";
    out.tilt_tip = "Camera degrees: + tilts the camera up, - down (from the tilt limits' level)";
  } else {
    out.tilt_label = "TILT PER RING (HEAD)";
    out.tilt_tip = "The head's own degrees -- set the tilt limits (CONTROL tab) to use camera degrees, + = up";
  }
  return out;
}

LimitsButton limits_button(const Json& ref, const std::string& short_text) {
  const bool ok = tilt_ref_ok(ref);
  return {ok ? "LIMITS SET" : "SET LIMITS...", std::string(ok ? C_TEAL_LT : C_WARN),
          short_text + "  Click to set the level and the lowest / highest safe tilt by hand."};
}

std::string tilt_readout(std::optional<double> raw, const Json& ref) {
  if (!raw || !std::isfinite(*raw)) return "NO TILT HEAD";
  const std::string head = pyfmt::fixed(*raw, 2) + "°";
  // The readout grows as teaching goes on: the head angle alone, then the offset from level in the
  // head's own direction, and a camera pitch once the record can tell up from down.
  const std::optional<double> level = number_at(ref, "level");
  if (tilt_ref_ok(ref)) return head + "   PITCH " + pyfmt::fixed_signed(pitch_of(ref, *raw), 1) + "°";
  if (level) return head + "   FROM LEVEL " + pyfmt::fixed_signed(wrap180(*raw - *level), 1) + "°";
  return head;
}

bool keep_lens_shown(const Json& ref, double focal) {
  const std::optional<double> kept = number_at(ref, "focal");
  // A record without a kept lens never asks. Kept at 24, a focal length of 24.03 counts as the
  // same lens and 35 does not.
  return tilt_ref_ok(ref) && kept && std::fabs(*kept - focal) > 0.05;
}

}  // namespace pivotta
