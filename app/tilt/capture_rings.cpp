/*
 * Turns the RINGS fields into a plan, then answers from that plan what the camera tilts are,
 * whether they fit the travel and where the next CHECK RINGS press goes. ring_plan_keys comes
 * first, since the other steps read its RingKeys; the text from rings_outside_limits then reaches
 * check_rings_step as the reason to refuse or turn back. Camera pitch serves the texts, head
 * angles serve limits and moves, and a PitchMap converts between them. What lasts between presses
 * is the RingCheck, which the caller keeps and replaces with the one each step returns.
 */
#include "app/tilt/capture_rings.h"

#include <algorithm>
#include <cmath>

#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {

// A signed number with `digits` decimals whose rounded zero shows as plus zero.
std::string signed_text(double x, int digits) {
  // A small negative can round to text such as "-0.0". When only the minus, zeros and the point
  // are left, the sign is flipped: -0.04 at one decimal reads "+0.0", while -0.06 stays "-0.1".
  std::string s = pyfmt::fixed_signed(x, digits);
  if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s[0] = '+';
  return s;
}

std::string degrees(double x) { return signed_text(x, 1) + "°"; }

Json or_null(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

const char* const SET_LIMITS_FIRST =
    "Set the tilt limits first (CONTROL tab, TILT row): the rings tilt the camera. Or set Tilt per ring to 0.";

}  // namespace

Json RingKeys::to_json() const {
  Json out = Json::object();
  out["rings"] = rings;
  out["tilt_step"] = tilt_step;
  out["tilt_step_head"] = tilt_step_head;
  out["slide_step"] = slide_step;
  out["tilt_ring1"] = or_null(tilt_ring1);
  out["tilt_ring1_head"] = or_null(tilt_ring1_head);
  return out;
}

std::optional<double> ring1_pitch(const RingForm& form) {
  if (!form.has_tilt || !tilt_ref_ok(form.tilt_ref)) return std::nullopt;
  // The negated test also turns a NaN in the field into "not set".
  if (!(form.ring1 > RING1_AS_IS + 0.01)) return std::nullopt;
  return form.ring1;
}

RingKeys ring_plan_keys(const RingForm& form) {
  RingKeys out;
  out.rings = form.rings;
  if (form.has_tilt) {
    out.tilt_step = form.tilt;
    out.tilt_step_head = tilt_head_step(form.tilt, form.tilt_ref);
  }
  if (form.has_slide) out.slide_step = form.slide;
  out.tilt_ring1 = ring1_pitch(form);
  // Without a map the pitch stays set but has no head angle, so code that moves the head or checks
  // its travel must test tilt_ring1_head, not tilt_ring1.
  if (out.tilt_ring1 && form.map) out.tilt_ring1_head = form.map->u_of(*out.tilt_ring1);
  return out;
}

bool at_ring1(const RingKeys& plan, const std::optional<PitchMap>& map) {
  if (!plan.tilt_ring1_head || !map) return true;
  return std::fabs(map->u0 - *plan.tilt_ring1_head) <= RING1_AT_TOL;
}

std::string ring_tilts(const RingKeys& plan, const std::optional<PitchMap>& map,
                       const std::optional<RingCheck>& check) {
  if (!map || (plan.rings < 2 && !plan.tilt_ring1)) return {};
  double q1 = 0.0;
  std::string word;
  // Once a check has moved the camera, its present angle is no longer ring 1, so the angle saved
  // when the check started is preferred to the one now. A set pitch goes before both.
  if (plan.tilt_ring1) {
    q1 = *plan.tilt_ring1;
    word = "set";
  } else if (check && check->tilt) {
    q1 = map->pitch(*check->tilt);
    word = "where CHECK RINGS started";
  } else {
    q1 = map->pitch(map->u0);
    word = "the camera now";
  }
  const double step = plan.tilt_step;
  std::string out = "Ring tilts: ";
  for (std::int64_t i = 1; i <= plan.rings; ++i) {
    // Each ring is counted from ring 1 and rounded by itself, so rounding errors do not add up
    // from ring to ring.
    const double q = pyfmt::round(q1 + static_cast<double>(i - 1) * step, 1);
    out += std::to_string(i) + " at " + degrees(q);
    out += i == 1 ? " (" + word + ")" : "";
    out += i < plan.rings ? ", " : ".";
  }
  return out;
}

std::string rings_outside_limits(const RingKeys& plan, const TiltTravel& tilt,
                                 const std::optional<RingCheck>& check) {
  if (!tilt.has_tilt) return {};
  // With no set Ring 1 angle and no tilt between rings the head never has to move, so missing
  // limits must not block the plan.
  if (!plan.tilt_ring1_head && (plan.tilt_step_head == 0.0 || plan.rings < 2)) return {};
  if (!tilt_ref_ok(tilt.ref)) return SET_LIMITS_FIRST;
  if (!tilt.link || !tilt.travel || !tilt.unwrap) return {};
  const Limits& travel = *tilt.travel;
  const bool from_check = !plan.tilt_ring1_head && check && check->tilt;
  const double first = plan.tilt_ring1_head ? *plan.tilt_ring1_head
                       : from_check         ? *check->tilt
                                            : tilt.unwrap->value;
  // The rings are evenly spaced, so when the first and last are inside the travel those between
  // are too. From 10 head degrees, 3 rings at 15 end at 40.
  const double last = first + static_cast<double>(plan.rings - 1) * plan.tilt_step_head;
  const auto inside = [&](double u) { return travel.low <= u && u <= travel.high; };
  if (inside(first) && inside(last)) return {};

  // Dereferencing is allowed because the reference and the reading, the two things pitch_map
  // needs, were both tested above.
  const PitchMap map = *pitch_map(tilt.ref, tilt.unwrap);
  double a = map.pitch(travel.low);
  double b = map.pitch(travel.high);
  // Pitch falls as the head angle rises when dn is +1.0, which reverses the ends: with u0 and q0
  // at 0, a travel of -30 to 40 gives pitches 30 and -40.
  if (b < a) std::swap(a, b);
  const std::string usable =
      "the usable " + degrees(a) + " to " + degrees(b) + " (the tilt limits less a safety margin)";
  const std::string place = plan.tilt_ring1_head ? "your Ring 1 tilt"
                            : from_check         ? "where CHECK RINGS started"
                                                 : "the camera's tilt now";
  if (!inside(first)) {
    const std::string advice = plan.tilt_ring1_head
                                   ? "Set a Ring 1 tilt inside that range"
                                   : "Set a Ring 1 tilt inside that range, or joystick the camera to the first "
                                     "ring's framing";
    return "Ring 1 (" + place + ") is at " + degrees(map.pitch(first)) + ", outside " + usable + ". " + advice +
           ", then CHECK RINGS.";
  }
  return "Ring " + std::to_string(plan.rings) + " would tilt the camera to " + degrees(map.pitch(last)) +
         " (ring 1, " + place + ", is at " + degrees(map.pitch(first)) + "), outside " + usable +
         ". Tilt per ring: + tilts up, - down. Use fewer rings, a smaller tilt per ring, or start from another tilt.";
}

std::optional<double> pitch_now(const std::optional<PitchMap>& map) {
  if (!map) return std::nullopt;
  // Rounding -0.04 gives minus zero, which equals 0.0, so the next line swaps it for plain zero.
  const double q = pyfmt::round(map->pitch(map->u0), 1);
  return q == 0.0 ? 0.0 : q;
}

Ring1Now ring1_now(const std::optional<PitchMap>& map) {
  const std::optional<double> q = pitch_now(map);
  if (!q) {
    return {std::nullopt,
            {"Ring 1 tilt: set the tilt limits first (CONTROL tab, SET LIMITS) and connect the tilt head.",
             std::string(C_WARN)}};
  }
  // Never onto AS IT IS, the field's lowest value.
  const double value = std::clamp(*q, pyfmt::round(RING1_AS_IS + 0.1, 1), 90.0);
  return {value, {"Ring 1 tilt set to the camera's tilt now: " + degrees(*q) + ".", std::string(C_TEAL)}};
}

bool ring_tick_refreshes(bool busy, bool turntable_shown, std::optional<double> pitch,
                         std::optional<double> seen) {
  // Exact comparison works because both pitches are already rounded. None differs from any number,
  // so gaining or losing the tilt map refreshes too.
  return !busy && turntable_shown && pitch != seen;
}

CheckRingsStep check_rings_step(const std::optional<RingCheck>& check, const CheckRingsInput& in) {
  // The result starts with the old check, so each early return below leaves it unchanged.
  CheckRingsStep out{{}, check, {}};
  if (in.busy) return out;
  const RingKeys& p = in.plan;
  const std::optional<double> set1 = p.tilt_ring1_head;
  if (!set1 && (p.rings < 2 || (p.tilt_step_head == 0.0 && p.slide_step == 0.0))) {
    out.lines.push_back({"CHECK RINGS: set 2 or more rings with a tilt or slider step per ring, or a Ring 1 tilt.",
                         std::string(C_WARN)});
    return out;
  }
  const bool under_way = check && check->k != 1;
  bool back = false;
  // With no check under way a bad plan is simply refused. Part way through, the rig stands away
  // from ring 1, so the press is still used to bring it back.
  if (!in.why.empty()) {
    if (!under_way) {
      out.lines.push_back({"CHECK RINGS: " + in.why, std::string(C_RED)});
      return out;
    }
    out.lines.push_back({"CHECK RINGS: " + in.why + " Going back to ring 1 first.", std::string(C_WARN)});
    back = true;
  }
  // On the first press with a set Ring 1 tilt, the camera must reach that tilt before ring 2 makes
  // sense.
  if (set1 && !check && !in.at_ring1) back = true;

  RingCheck rc;
  if (check) {
    rc = *check;
  } else {
    // The first press saves where each connected axis stands; later presses measure from these
    // positions, and the way back to ring 1 uses them.
    if (in.tilt.mapped && in.tilt.link) rc.tilt = in.tilt.now;
    if (in.slide.mapped && in.slide.link) rc.slide = in.slide.now;
  }
  // With 3 rings, presses go to 2, 3 and then 1. The >= also covers a Rings field lowered during a
  // check: at ring 4 with 2 rings left, the next is 1.
  const std::int64_t nxt = back || rc.k >= p.rings ? 1 : rc.k + 1;
  const double rings_on = static_cast<double>(nxt - 1);

  std::vector<std::string> said;
  struct Axis {
    const char* logical;
    const char* word;
    double step;
    double shown;
    const char* unit;
    const RingAxis& axis;
    std::optional<double>& ring1;
  };
  // ring1 refers into rc, so a start written through it in the loop is also kept in the returned
  // check.
  Axis axes[] = {{"TILT", "tilt", p.tilt_step_head, p.tilt_step, "°", in.tilt, rc.tilt},
                 {"SLIDE", "slide", p.slide_step, p.slide_step, " cm", in.slide, rc.slide}};
  for (Axis& a : axes) {
    const bool tilt = a.logical == std::string_view("TILT");
    if (tilt && set1 && a.axis.mapped) {
      // A set tilt replaces the saved start, and is moved to even when the tilt step is zero.
      a.ring1 = set1;
    } else if (a.step == 0.0 || !a.axis.mapped || !a.ring1) {
      continue;
    }
    if (!a.axis.link) continue;
    // Targets count from ring 1, not from the present position, so positioning errors do not build
    // up. Ring 1 at 12.0 with a step of 15.0 puts ring 3 at 42.0.
    out.moves.push_back({a.logical, *a.ring1 + rings_on * a.step});
    if (tilt && p.tilt_ring1) {
      said.push_back("tilt " + degrees(*p.tilt_ring1 + rings_on * a.shown));
    } else {
      said.push_back(std::string(a.word) + " " + signed_text(rings_on * a.shown, 2) + a.unit + " from ring 1");
    }
  }
  if (out.moves.empty()) return out;

  rc.k = nxt;
  // Arriving at ring 1 ends the check, so the next press saves fresh start positions.
  out.check = nxt == 1 ? std::nullopt : std::optional<RingCheck>(rc);
  std::string joined;
  for (const std::string& s : said) joined += (joined.empty() ? "" : ", ") + s;
  out.lines.push_back({"CHECK RINGS: to ring " + std::to_string(nxt) + " (" + joined + ") -- check the framing." +
                           (nxt == 1 ? " Back at ring 1: START begins here." : ""),
                       std::string(C_TEAL)});
  return out;
}

std::string check_rings_text(const std::optional<RingCheck>& check, std::int64_t rings, bool ring1_set,
                             bool at_ring1) {
  const std::int64_t k = check ? check->k : 1;
  // This must stay the same rule as in check_rings_step, or the button would name a ring the press
  // does not go to.
  const std::int64_t nxt = k >= rings ? 1 : k + 1;
  if (!check && ring1_set && !at_ring1) return "CHECK RINGS: GO TO RING 1";
  return "CHECK RINGS: GO TO RING " + std::to_string(nxt) + (nxt == 1 ? " (back to the start)" : "");
}

}  // namespace pivotta
