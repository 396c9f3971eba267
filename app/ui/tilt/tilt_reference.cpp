#include "app/ui/tilt/tilt_reference.h"

#include <cmath>
#include <utility>

#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/jobs/move_limits.h"
#include "app/ui/tilt/tilt_limits_dialog.h"
#include "app/units/ask_guard.h"
#include "app/units/gear.h"
#include "app/units/held_units.h"
#include "app/units/unit_queries.h"

namespace pivotta {

namespace {

const Json* member(const Json* obj, const char* key) {
  if (obj == nullptr || !obj->is_object()) return nullptr;
  const auto it = obj->find(key);
  return it == obj->end() ? nullptr : &*it;
}

}  // namespace

TiltReference::TiltReference(Deps deps) : d_(std::move(deps)) {}

TiltReference::~TiltReference() { delete dlg_.data(); }

// ---------------------------------------------------------------- the TILT axis and its reference

std::optional<AxisPlace> TiltReference::tilt_unit() const {
  const auto it = d_.gear.tables().axis_map.find("TILT");
  if (it == d_.gear.tables().axis_map.end()) return std::nullopt;
  return it->second;
}

std::pair<std::string, double> TiltReference::tilt_frame(const std::string& mac) const {
  return pivotta::tilt_frame(d_.gear.tables(), mac);
}

Json TiltReference::ref_for(const std::string& mac) const { return pivotta::ref_for(d_.gear.tables(), d_.gear.store(), mac); }

Json TiltReference::tilt_ref() const {
  const std::optional<AxisPlace> tu = tilt_unit();
  return tu ? ref_for(tu->mac) : Json::object();
}

std::optional<double> TiltReference::tilt_raw() const {
  const std::optional<AxisPlace> tu = tilt_unit();
  if (!tu) return std::nullopt;
  const auto status = d_.gear.tables().link_status.find(tu->mac);
  if (status == d_.gear.tables().link_status.end()) return std::nullopt;
  const std::optional<double>* value = entry_of(status->second.pos, tu->sdk);
  if (value == nullptr || !*value || !std::isfinite(**value)) return std::nullopt;
  return *value;
}

double TiltReference::tilt_margin() const {
  const std::optional<AxisPlace> tu = tilt_unit();
  if (!tu) return pivotta::tilt_margin(false, false, "tilt", Json());
  const auto link = d_.gear.tables().links.find(tu->mac);
  const bool head_places = link != d_.gear.tables().links.end() && link->second && numeric_ok(*link->second, tu->sdk);
  // A link that is no rig carries the tuning of its own unit under the axis's name.
  const Json* profile = member(member(d_.gear.store().find(tu->mac), "profile"), tu->sdk.c_str());
  return pivotta::tilt_margin(true, head_places, tu->sdk, profile != nullptr ? *profile : Json());
}

std::optional<PitchBand> TiltReference::tilt_pitch_limits() const {
  return pivotta::tilt_pitch_limits(tilt_ref(), tilt_margin());
}

std::string TiltReference::tilt_ref_text(bool short_form) const {
  return pivotta::tilt_ref_text(tilt_unit().has_value(), tilt_ref(), tilt_margin(), short_form);
}

double TiltReference::tilt_head_step(double pitch_step) const {
  return pivotta::tilt_head_step(pitch_step, tilt_ref());
}

std::optional<PitchMap> TiltReference::tilt_map() const {
  const std::optional<AxisPlace> tu = tilt_unit();
  if (!tu) return std::nullopt;
  const auto link = d_.gear.tables().links.find(tu->mac);
  if (link == d_.gear.tables().links.end() || !link->second) return std::nullopt;
  // One snapshot of the link's last reading: raw and unwrapped from one update.
  return pitch_map(ref_for(tu->mac), link->second->unwrap_record(tu->sdk));
}

double TiltReference::pitch_of(const std::string& mac, double raw) const {
  return pivotta::pitch_of(ref_for(mac), raw);
}

double TiltReference::pano_focal() const { const FocalSource* focal = focal_.get();
  return focal != nullptr ? focal->focal() : 0.0; }

bool TiltReference::clear_tilt_ref() {
  const std::string title = "Clear tilt limits";
  // The TILT head is held across the question: limits are cleared only on the
  // head the question was asked about, and never under a run started meanwhile.
  // The head's link is held, so its drop ends the press with the gone line;
  // TILT served otherwise after the answer (by another head, by none, or by
  // one where there was none) has a line of its own.
  const std::optional<AxisPlace> asked_on = tilt_unit();
  HeldUnits held(d_.gear);
  if (asked_on) {
    if (std::shared_ptr<ILink> link = d_.gear.link_of(asked_on->mac)) held.hold_link(asked_on->mac, std::move(link));
  }
  if (!d_.asking.about(std::move(held))
           .confirm(title, "Forget the level and the tilt limits? Panorama will not start until they are set again.")) {
    return false;
  }
  if (tilt_unit() != asked_on) {
    d_.log(title + ": the tilt head changed while the question was open -- nothing was done.", std::string(C_WARN));
    return true;
  }
  set_tilt_ref("clear");
  return true;
}

// ---------------------------------------------------------------- teaching

void TiltReference::set_tilt_ref(const std::string& key) {
  const std::optional<AxisPlace> tu = tilt_unit();
  if (!tu) {
    d_.log(std::string(CONNECT_TILT_FIRST), std::string(C_WARN));
    return;
  }
  const auto [owner, sign] = tilt_frame(tu->mac);
  const TeachResult taught =
      teach_tilt_ref(d_.gear.store().read(owner).tilt_ref, key,
                     {.reading = tilt_raw(), .sign = sign, .focal = pano_focal(), .wall = d_.clock->wall()});
  for (const TiltLine& line : taught.lines) d_.log(line.text, line.colour);
  if (!taught.record) return;
  d_.gear.set_tilt_ref(owner, *taught.record);
  // A store that cannot be written keeps its old file; the change stays in
  // memory and goes with the next save that works, which the user must know.
  if (d_.gear.save_store().has_value()) d_.log(std::string(TILT_NOT_KEPT), std::string(C_RED));
  d_.gear.rebuild_axes();
}

// ---------------------------------------------------------------- the limits window

void TiltReference::open_tilt_limits() {
  if (dlg_ == nullptr) dlg_ = new TiltLimitsDialog(*this, d_.window);
  dlg_->show();
  dlg_->raise();
  dlg_->activateWindow();
}

void TiltReference::close_window() {
  if (dlg_ != nullptr) dlg_->close();
}

}  // namespace pivotta
