// The main window's tilt limits and CHECK RINGS: the TILT axis in use and its
// reference in the link's frame, teaching through the tilt limits window, the
// margin and pitch band, the tilt map and travel the TURNTABLE tab's rings read,
// and CHECK RINGS' moves to the tab's rings. The decisions are the pure
// functions of app/tilt; this file reads the window's tables and acts on their
// answers.
#include <cmath>
#include <utility>

#include <QPushButton>

#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/tilt_ref.h"
#include "app/jobs/goto_jobs.h"
#include "app/jobs/move_limits.h"
#include "app/ui/main_window.h"
#include "app/ui/run_page.h"
#include "app/ui/turntable_panel.h"
#include "app/units/unit_queries.h"

namespace pivotta {

namespace {

const Json* member(const Json* obj, const char* key) {
  if (obj == nullptr || !obj->is_object()) return nullptr;
  const auto it = obj->find(key);
  return it == obj->end() ? nullptr : &*it;
}

}  // namespace

// ---------------------------------------------------------------- the TILT axis and its reference

std::optional<AxisPlace> MainWindow::tilt_unit() const {
  const auto it = tables_.axis_map.find("TILT");
  if (it == tables_.axis_map.end()) return std::nullopt;
  return it->second;
}

std::pair<std::string, double> MainWindow::tilt_frame(const std::string& mac) const {
  return pivotta::tilt_frame(tables_, mac);
}

Json MainWindow::ref_for(const std::string& mac) const { return pivotta::ref_for(tables_, store_, mac); }

Json MainWindow::tilt_ref() const {
  const std::optional<AxisPlace> tu = tilt_unit();
  return tu ? ref_for(tu->mac) : Json::object();
}

std::optional<double> MainWindow::tilt_raw() const {
  const std::optional<AxisPlace> tu = tilt_unit();
  if (!tu) return std::nullopt;
  const auto status = tables_.link_status.find(tu->mac);
  if (status == tables_.link_status.end()) return std::nullopt;
  const Json* value = member(member(&status->second, "pos"), tu->sdk.c_str());
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double raw = value->get<double>();
  if (!std::isfinite(raw)) return std::nullopt;
  return raw;
}

double MainWindow::tilt_margin() const {
  const std::optional<AxisPlace> tu = tilt_unit();
  if (!tu) return pivotta::tilt_margin(false, false, "tilt", Json());
  const auto link = tables_.links.find(tu->mac);
  const bool head_places = link != tables_.links.end() && link->second && numeric_ok(*link->second, tu->sdk);
  // A link that is no rig carries the tuning of its own unit under the axis's name.
  const Json* profile = member(member(store_.find(tu->mac), "profile"), tu->sdk.c_str());
  return pivotta::tilt_margin(true, head_places, tu->sdk, profile != nullptr ? *profile : Json());
}

std::optional<PitchBand> MainWindow::tilt_pitch_limits() const {
  return pivotta::tilt_pitch_limits(tilt_ref(), tilt_margin());
}

std::string MainWindow::tilt_ref_text(bool short_form) const {
  return pivotta::tilt_ref_text(tilt_unit().has_value(), tilt_ref(), tilt_margin(), short_form);
}

double MainWindow::tilt_head_step(double pitch_step) const { return pivotta::tilt_head_step(pitch_step, tilt_ref()); }

std::optional<PitchMap> MainWindow::tilt_map() const {
  const std::optional<AxisPlace> tu = tilt_unit();
  if (!tu) return std::nullopt;
  const auto link = tables_.links.find(tu->mac);
  if (link == tables_.links.end() || !link->second) return std::nullopt;
  // One snapshot of the link's last reading: raw and unwrapped from one update.
  return pitch_map(ref_for(tu->mac), link->second->unwrap_record(tu->sdk));
}

TiltTravel MainWindow::tilt_travel() const {
  TiltTravel tilt;
  if (const std::optional<AxisPlace> tu = tilt_unit()) {
    tilt.has_tilt = true;
    tilt.ref = ref_for(tu->mac);
    const auto link = tables_.links.find(tu->mac);
    if (link != tables_.links.end() && link->second) {
      tilt.link = true;
      tilt.travel = move_limits(*link->second, tu->sdk);
      tilt.unwrap = link->second->unwrap_record(tu->sdk);
    }
  }
  return tilt;
}

double MainWindow::pitch_of(const std::string& mac, double raw) const { return pivotta::pitch_of(ref_for(mac), raw); }

// ---------------------------------------------------------------- teaching

void MainWindow::set_tilt_ref(const std::string& key) {
  const std::optional<AxisPlace> tu = tilt_unit();
  if (!tu) {
    log(std::string(CONNECT_TILT_FIRST), std::string(C_WARN));
    return;
  }
  const auto [owner, sign] = tilt_frame(tu->mac);
  Json& entry = store_.entry(owner);
  const TeachResult taught = teach_tilt_ref(
      entry["tilt_ref"], key, {.reading = tilt_raw(), .sign = sign, .focal = pano_focal(), .wall = services_.clock->wall()});
  for (const TiltLine& line : taught.lines) log(line.text, line.colour);
  if (!taught.record) return;
  entry["tilt_ref"] = *taught.record;
  // A store that cannot be written keeps its old file; the change is written
  // with the next save.
  (void)store_.save(services_.clock->wall());
  rebuild_axes();
  if (turntable_ != nullptr) turntable_->refresh_for_axes();
}

void MainWindow::open_tilt_limits() {
  if (tilt_dlg_ == nullptr) tilt_dlg_ = new TiltLimitsDialog(*this, this);
  tilt_dlg_->show();
  tilt_dlg_->raise();
  tilt_dlg_->activateWindow();
}

// ---------------------------------------------------------------- widgets that show the limits

void MainWindow::update_limits_button() {
  if (btn_tiltlim_ == nullptr) return;
  btn_tiltlim_->setVisible(tilt_unit().has_value());
  const LimitsButton look = limits_button(tilt_ref(), tilt_ref_text(true));
  btn_tiltlim_->setText(QString::fromStdString(look.text));
  btn_tiltlim_->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromStdString(look.colour)));
  btn_tiltlim_->setToolTip(QString::fromStdString(look.tooltip));
}

// ---------------------------------------------------------------- CHECK RINGS

void MainWindow::on_check_rings() {
  if (turntable_ == nullptr) return;
  const std::optional<RingKeys> plan = turntable_->ring_keys();
  if (!plan) return;
  const auto axis = [this](const char* logical) {
    RingAxis out;
    const auto place = tables_.axis_map.find(logical);
    if (place == tables_.axis_map.end()) return out;
    out.mapped = true;
    const auto link = tables_.links.find(place->second.mac);
    if (link == tables_.links.end() || !link->second) return out;
    out.link = true;
    if (const std::optional<UnwrapRecord> u = link->second->unwrap_record(place->second.sdk)) out.now = u->value;
    return out;
  };
  const CheckRingsInput in{.busy = busy(),
                           .plan = *plan,
                           .why = busy() ? std::string() : turntable_->rings_outside_limits(*plan),
                           .at_ring1 = turntable_->at_ring1(*plan),
                           .tilt = axis("TILT"),
                           .slide = axis("SLIDE")};
  const CheckRingsStep step = check_rings_step(ring_check_, in);
  for (const RingMove& move : step.moves) {
    const AxisPlace& place = tables_.axis_map.at(move.logical);
    const std::shared_ptr<ILink> link = tables_.links.at(place.mac);
    // The tilt head is the joystick's too: a pad still sending would fight the move.
    if (move.logical == "TILT") release_jog();
    // Its end comes back through the hub's job_done; the future is not kept.
    (void)link->submit("ring check", [sdk = place.sdk, target = move.target](ILink& l, UnitDevice& dev) {
      return job_goto(l, dev, sdk, target, true);
    });
  }
  for (const TiltLine& line : step.lines) log(line.text, line.colour);
  ring_check_ = step.check;
  if (!step.moves.empty()) turntable_->update_check_rings();
}

}  // namespace pivotta
