/*
 * Reads a key's curve type and writes keys and slot stamps as JSON, leaving out optional members
 * that are not set.
 */
#include "app/keyframes/motion_key.h"

namespace pivotta {

Interp interp_of(const std::optional<std::string>& text) noexcept {
  if (text == "smooth") return Interp::SMOOTH;
  if (text == "linear") return Interp::LINEAR;
  return Interp::EASE;
}

Json SlotStamp::to_json() const {
  Json out = Json::object();
  out["slot"] = slot ? Json(*slot) : Json(nullptr);
  out["sess"] = sess.to_json();
  if (at) out["at"] = at->to_json();
  return out;
}

Json MotionKey::to_json() const {
  Json out = Json::object();
  out["t"] = t;
  out["v"] = v.to_json();
  if (interp) out["interp"] = *interp;
  if (w) out["w"] = *w;
  if (sess) out["sess"] = sess->to_json();
  if (rt) out["rt"] = rt->to_json();
  if (extra.is_object()) {
    for (const auto& [name, value] : extra.items()) {
      // An optional member this key lacks is not in `out`, so its name is tested too; otherwise an
      // extra "w" would pass for the key's own weight.
      if (!out.contains(name) && name != "interp" && name != "w" && name != "sess" && name != "rt")
        out[name] = value;
    }
  }
  return out;
}

}  // namespace pivotta
