// The CONTROL tab's pads and jog, zero points, MOVE BY / TO and UNWIND: the
// pads' deflections become jog speeds every 100 ms, ZERO makes a reading 0,
// GO plans a precise move and sends it as one job, UNWIND turns a wound head
// back. The decisions are the pure functions of app/control; this file reads
// the owner's tables, asks, sends and logs. GUI thread only.
#include <exception>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVariant>

#include "app/control/readouts.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/jobs/small_jobs.h"
#include "app/ui/control/control_panel.h"
#include "app/units/gear.h"
#include "app/ui/seams/landing_check.h"
#include "app/units/ask_guard.h"
#include "app/units/held_units.h"
#include "app/units/link_events.h"
#include "app/ui/widgets/qtext.h"

namespace pivotta {

// ---------------------------------------------------------------- the pads and the jog

void ControlPanel::on_xy_moved(double x, double y) { jog_.xy_moved(x, y); }

void ControlPanel::on_xy_released() {
  jog_.xy_released();
  jog_tick();
}

void ControlPanel::on_s_moved(double x, double /*y*/) { jog_.s_moved(x); }

void ControlPanel::on_s_released() {
  jog_.s_released();
  jog_tick();
}

void ControlPanel::on_lock(QAbstractButton* button) {
  if (button == nullptr) return;
  d_.prefs.set("joy_lock", button->property("lock").toString().toStdString());
  d_.gear.rebuild_axes();
}

void ControlPanel::jog_tick() {
  JogInputs in;
  // Idle ticks read nothing: they only clear the latch, or release once after driving.
  if (jog_.held()) {
    in.axis_map = &tables().axis_map;
    for (const auto& [mac, link] : tables().links) {
      in.links.push_back(mac);
      if (tables().link_info.find(mac) != tables().link_info.end()) in.linked.insert(mac);
    }
    in.top = d_.prefs.real("jog_max");
    in.lock = d_.prefs.has("joy_lock") && d_.prefs.value("joy_lock").is_string() ? d_.prefs.text("joy_lock") : "xy";
    in.shift = (d_.modifiers != nullptr && d_.modifiers->shift());
    in.busy = d_.busy.busy();
    in.tilt_ref = d_.tilt.tilt_ref();
  }
  const JogAction action = pivotta::jog_tick(jog_, in);
  if (action.kind == JogAction::Kind::release_all) {
    // Established or still connecting: a snapshot, so a nested change cannot disturb the walk.
    for (const auto& link : d_.gear.links()) link->release();
  } else if (action.kind == JogAction::Kind::send) {
    for (const auto& [mac, speeds] : action.sends) {
      const auto link = tables().links.find(mac);
      if (link != tables().links.end() && link->second) link->second->set_jog(speeds);
    }
  }
}

void ControlPanel::release_jog(const std::string& why) {
  if (!jog_.release()) return;
  for (const auto& link : d_.gear.links()) link->release();
  if (!why.empty()) d_.log(why, std::string(C_WARN));
}

void ControlPanel::on_sliders() {
  if (sl_jog_ == nullptr) return;
  d_.prefs.set("jog_max", slider_fraction(sl_jog_->value()));
  lb_jog_->setText(q(percent_label(sl_jog_->value())));
  if (lb_accel_ == nullptr) return;
  d_.prefs.set("move_speed", slider_fraction(sl_speed_->value()));
  d_.prefs.set("move_accel", slider_fraction(sl_accel_->value()));
  lb_speed_->setText(q(percent_label(sl_speed_->value())));
  lb_accel_->setText(q(percent_label(sl_accel_->value())));
}

void ControlPanel::on_mute(bool on) {
  d_.prefs.set("mute_beeps", on);
  d_.save_settings();
  // A link still connecting keeps the choice too: it mutes its unit once
  // connected, and the queued setting follows.
  for (const auto& link : d_.gear.links()) link->set_mute(on);
}

// ---------------------------------------------------------------- readings and zero points

std::optional<double> ControlPanel::upos_of(const std::string& mac, const std::string& sdk) const {
  return pivotta::upos(d_.gear.status(mac), sdk);
}

std::optional<double> ControlPanel::zero_of(const std::string& logical) {
  const auto it = zero_.find(logical);
  if (it == zero_.end()) return std::nullopt;
  std::optional<AxisPlace> place;
  if (const auto p = tables().axis_map.find(logical); p != tables().axis_map.end()) place = p->second;
  std::optional<std::string> epoch;
  if (const auto link = tables().links.find(it->second.mac); link != tables().links.end() && link->second) {
    epoch = link->second->epoch();
  }
  switch (zero_state(it->second, place, epoch)) {
    case ZeroState::live:
      return it->second.raw;
    case ZeroState::dormant:
      return std::nullopt;
    case ZeroState::dead:
      break;
  }
  // The continuous count it was taken on has started again: it never applies again.
  zero_.erase(logical);
  return std::nullopt;
}

std::optional<double> ControlPanel::axis_view_of(const std::string& logical, const std::string& mac,
                                               std::optional<double> raw) {
  if (logical == "TILT") return axis_view(logical, raw, std::nullopt, d_.tilt.ref_for(mac));
  return axis_view(logical, raw, zero_of(logical), Json::object());
}

void ControlPanel::on_zero(const std::string& logical) {
  const auto place = tables().axis_map.find(logical);
  if (place == tables().axis_map.end()) return;
  const AxisPlace where = place->second;
  const std::optional<double> raw = upos_of(where.mac, where.sdk);
  const auto link = tables().links.find(where.mac);
  if (!raw || link == tables().links.end() || !link->second) return;
  zero_[logical] = ZeroPoint{where.mac, where.sdk, link->second->epoch(), *raw};
  if (const auto b = btn_zero_clear_.find(logical); b != btn_zero_clear_.end()) b->second->show();
  d_.log(zero_line(logical), std::string(C_TEAL));
  on_status(where.mac, d_.gear.status(where.mac));
}

void ControlPanel::on_zero_clear(const std::string& logical) {
  zero_.erase(logical);
  if (const auto b = btn_zero_clear_.find(logical); b != btn_zero_clear_.end()) b->second->hide();
  const auto place = tables().axis_map.find(logical);
  if (place == tables().axis_map.end()) return;
  const std::string mac = place->second.mac;
  on_status(mac, d_.gear.status(mac));
}

// ---------------------------------------------------------------- MOVE BY / TO

void ControlPanel::refresh_moveby_axes() {
  if (cb_moveby_ == nullptr) return;
  const QString current = cb_moveby_->currentText();
  QStringList items;
  for (const std::string& axis : move_axes(tables().axis_map)) items << q(axis);
  QStringList shown;
  for (int i = 0; i < cb_moveby_->count(); ++i) shown << cb_moveby_->itemText(i);
  // Unchanged: the field keeps its settings and value across the frequent refreshes.
  if (shown == items) return;
  {
    const QSignalBlocker quiet(cb_moveby_);
    cb_moveby_->clear();
    cb_moveby_->addItems(items);
    if (const int at = cb_moveby_->findText(current); at >= 0) cb_moveby_->setCurrentIndex(at);
  }
  // The list moved the choice to another axis (a role change, a unit gone): an
  // amount typed for the old axis would move the new one, so it goes. The
  // user's own pick in the box keeps the amount: they see what they chose.
  if (cb_moveby_->currentText() != current && sp_moveby_ != nullptr) sp_moveby_->setValue(0.0);
  on_moveby_axis();
}

void ControlPanel::on_moveby_axis() {
  if (cb_moveby_ == nullptr || sp_moveby_ == nullptr) return;
  const QString text = cb_moveby_->currentText();
  const MoveField f = move_field(text.isEmpty() ? std::nullopt : std::optional(text.toStdString()));
  sp_moveby_->setDecimals(f.decimals);
  sp_moveby_->setRange(f.low, f.high);
  sp_moveby_->setSingleStep(f.step);
  lb_moveby_unit_->setText(q(f.unit));
  update_moveby_button();
}

void ControlPanel::update_moveby_button() {
  if (btn_moveby_ == nullptr || cb_moveby_ == nullptr) return;
  const std::string axis = cb_moveby_->currentText().toStdString();
  btn_moveby_->setEnabled(!moveby_pending_ && !d_.busy.busy() && !axis.empty() &&
                          tables().axis_map.find(axis) != tables().axis_map.end());
}

void ControlPanel::refresh_move_row() {
  if (btn_moveby_ == nullptr) return;
  refresh_moveby_axes();
  update_moveby_button();
  for (const auto& [axis, b] : btn_zero_) b->setEnabled(tables().axis_map.find(axis) != tables().axis_map.end());
  for (const auto& [axis, b] : btn_zero_clear_) b->setVisible(zero_of(axis).has_value());
}

void ControlPanel::on_move_by() {
  const std::string axis = cb_moveby_ != nullptr ? cb_moveby_->currentText().toStdString() : std::string();
  const auto place = tables().axis_map.find(axis);
  if (axis.empty() || place == tables().axis_map.end() || d_.busy.busy() || moveby_pending_) return;
  const AxisPlace where = place->second;
  const double value = sp_moveby_->value();
  const bool to = btn_mode_.at("to")->isChecked();
  const auto found = tables().links.find(where.mac);
  const std::optional<double> raw = upos_of(where.mac, where.sdk);
  if (found == tables().links.end() || !found->second || !raw) return;
  const std::shared_ptr<ILink> link = found->second;

  MoveAsk ask{axis, value, to, *raw, std::nullopt, Json::object()};
  if (axis == "TILT") {
    ask.tilt_ref = d_.tilt.ref_for(where.mac);
  } else {
    ask.zero = zero_of(axis);
  }
  const MovePlan plan = plan_move(ask);
  if (!plan.warning.empty()) {
    d_.log(plan.warning, std::string(C_WARN));
    return;
  }
  if (!plan.go) return;

  release_jog(std::string());
  moveby_pending_ = MovePending{where.mac, axis, plan.change, to ? std::optional(value) : std::nullopt};
  update_moveby_button();
  d_.log(plan.line, std::string(C_TEAL));
  d_.busy.refresh();
  JobFuture future = link->submit("move by", [sdk = where.sdk, delta = plan.delta](ILink& l, UnitDevice& dev) {
    return job_move_by(l, dev, sdk, delta);
  });
  // A link that has just ended refuses at once and reports nothing: the move
  // ends here, or the window would stay busy for good.
  if (future.refused()) moveby_done(where.mac, Json{{"error", future.refusal()}});
}

void ControlPanel::moveby_done(const std::string& mac, const Json& result) {
  // Only the moving unit's own result (or its unlink) ends the move.
  if (!moveby_pending_ || moveby_pending_->mac != mac) return;
  const MovePending pending = *moveby_pending_;
  moveby_pending_.reset();
  update_moveby_button();
  const MoveEnd end = move_end(pending, result, pending.logical == "TILT" ? d_.tilt.ref_for(mac) : Json::object());
  d_.log(end.line, end.colour);
  if (LandingCheck* check = end.measured ? landing_check_.get() : nullptr) check->check_landings();
  d_.busy.refresh();
}

// ---------------------------------------------------------------- UNWIND

void ControlPanel::on_unwind(const std::string& logical) {
  const auto place = tables().axis_map.find(logical);
  if (place == tables().axis_map.end() || d_.busy.busy()) return;
  const AxisPlace where = place->second;
  const auto found = tables().links.find(where.mac);
  if (found == tables().links.end() || !found->second) return;
  const std::shared_ptr<ILink> link = found->second;
  std::optional<UnwindTarget> target = link->unwind_target(where.sdk);
  if (!target || !unwind_due(target->turned)) return;
  // The question's own event loop may unlink the unit or start a run meanwhile.
  HeldUnits held(d_.gear);
  held.hold_axis(logical, where, link);
  if (!d_.asking.about(std::move(held)).confirm("Unwind", unwind_question(logical, target->turned))) return;
  target = link->unwind_target(where.sdk);
  if (!target || !unwind_due(target->turned)) return;
  release_jog(std::string());
  d_.log(unwind_line(logical, target->turned), std::string(C_TEAL));
  JobFuture future = link->submit("unwind " + logical, [sdk = where.sdk](ILink& l, UnitDevice& dev) {
    return job_unwind(l, dev, sdk);
  });
  if (future.refused()) {
    if (const auto line = unwind_failure(d_.gear.display(where.mac), Json{{"error", future.refusal()}})) {
      d_.log(*line, std::string(C_RED));
    }
  }
}

void ControlPanel::unwind_done(const std::string& mac, const Json& result) {
  if (const auto line = unwind_failure(d_.gear.display(mac), result)) d_.log(*line, std::string(C_RED));
}

}  // namespace pivotta
