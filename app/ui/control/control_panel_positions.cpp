// The CONTROL tab's stored positions P1-P6 and the floating rig panel. A
// position lives in the units' own pose slots, so a click stores where every
// unit is now or sends every unit there, SET arms storing, a right click offers
// to clear one slot (with the later ones the units drop with it) or all six,
// and the units' answers come back through the hub as `stored` and
// `move_done`. The rig panel is made at its first toggle and placed inside the
// window near its right edge, shown again where it was last (pulled back onto
// the screen), hidden with the joystick released; it mirrors the tab while
// visible, and its controls lead to the tab's handlers. The decisions are
// app/control/positions; this file reads the owner's tables, asks, sends and
// logs. GUI thread only.
#include <algorithm>
#include <set>

#include <QApplication>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStringList>
#include <QStyle>
#include <QVariant>

#include "app/control/pose_slot_watcher.h"
#include "app/control/positions.h"
#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/ui/control/control_panel.h"
#include "app/units/gear.h"
#include "app/units/ask_guard.h"
#include "app/units/held_units.h"
#include "app/core/hub_guard.h"
#include "app/ui/control/joy_pad.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/control/rig_panel.h"

namespace pivotta {

namespace {

// Sets a text property that the style sheet tests and has the style apply it
// again, only when the value changes (a re-polish recomputes the widget).
void set_look(QWidget* w, const char* name, const QString& value) {
  if (w->property(name).toString() == value) return;
  w->setProperty(name, value);
  w->style()->unpolish(w);
  w->style()->polish(w);
}

// The same units on the same links, in the same order.
bool same_links(const std::vector<PoseLink>& now, const std::vector<PoseLink>& before) {
  return std::equal(now.begin(), now.end(), before.begin(), before.end(),
                    [](const PoseLink& a, const PoseLink& b) { return a.mac == b.mac && a.link == b.link; });
}

}  // namespace

// ---------------------------------------------------------------- P1-P6 and SET

void ControlPanel::wire_positions() {
  if (pos_group_ != nullptr) {
    connect(pos_group_, &QButtonGroup::idClicked, this, [this](int id) { on_position_clicked(id); });
  }
  for (QPushButton* b : pos_buttons_) {
    connect(b, &QPushButton::customContextMenuRequested, this, [this, b](const QPoint& pt) { on_pos_menu(b, pt); });
  }
  if (btn_set_ != nullptr) {
    keep_width_for(btn_set_, QStringLiteral("PICK A SLOT"));
    connect(btn_set_, &QPushButton::toggled, this, [this](bool on) { on_set_toggled(on); });
  }
  for (QSlider* s : {sl_speed_, sl_accel_}) {
    if (s != nullptr) connect(s, &QSlider::valueChanged, this, [this] { on_move_sliders(); });
  }

  BridgeSignals& hub = d_.bridge->hub();
  const HubLog log = d_.log;
  on_hub(hub, &BridgeSignals::stored, this, log, "Reporting a stored position",
         [this](const std::string& mac, std::int64_t slot, bool ok) { on_stored(mac, slot, ok); });
  on_hub(hub, &BridgeSignals::move_done, this, log, "Reporting a move to a stored position",
         [this](const std::string& mac, std::int64_t slot, const std::string& outcome) {
           on_move_done(mac, slot, outcome);
         });
  // A unit whose link ended is no longer awaited by any move.
  on_hub(hub, &BridgeSignals::unlinked, this, log, "Forgetting the moves of an ended link",
         [this](const std::string& mac, const std::string&) { forget_pending(pending_moves_, mac); });

  update_position_buttons();
}

std::vector<PoseLink> ControlPanel::pose_links() const { return pivotta::pose_links(tables().axis_map, tables().links); }

SlotState ControlPanel::slot_state(std::int64_t slot) const {
  return pivotta::slot_state(pose_links(), tables().link_status, slot);
}

void ControlPanel::update_position_buttons() {
  if (pos_buttons_.empty() || btn_set_ == nullptr) return;
  const std::vector<PoseLink> links = pose_links();
  const bool ok = !links.empty() && !d_.busy.busy();
  const auto states = slot_states(links, tables().link_status);
  for (std::size_t slot = 0; slot < pos_buttons_.size() && slot < states.size(); ++slot) {
    QPushButton* b = pos_buttons_[slot];
    set_look(b, "stored", states[slot].full ? QStringLiteral("true") : QStringLiteral("false"));
    b->setEnabled(ok);
  }
  btn_set_->setEnabled(ok);
  refresh_move_row();
  // SET never stays armed over buttons that cannot be used.
  if (!ok && btn_set_->isChecked()) btn_set_->setChecked(false);
  sync_rig_panel();
}

void ControlPanel::on_set_toggled(bool on) {
  btn_set_->setText(on ? QStringLiteral("PICK A SLOT") : QStringLiteral("SET"));
  for (QPushButton* b : pos_buttons_) {
    // Re-applied every time, so the border changes at once.
    b->setProperty("armed", on ? QStringLiteral("true") : QStringLiteral("false"));
    b->style()->unpolish(b);
    b->style()->polish(b);
  }
  if (on) d_.log("SET is on: click P1-P6 to store where the units are now.", std::string(C_WARN));
  sync_rig_panel();
}

void ControlPanel::on_position_clicked(std::int64_t slot) {
  if (slot < 0 || slot >= POSE_SLOTS) return;
  const std::vector<PoseLink> links = pose_links();
  const bool armed = btn_set_ != nullptr && btn_set_->isChecked();
  std::vector<std::string> missing;
  for (const std::string& mac : missing_units(links, tables().link_status, slot)) missing.push_back(d_.gear.display(mac));
  const double speed = d_.prefs.real("move_speed");
  const double accel = d_.prefs.real("move_accel");
  const PoseSlotWatcher* watcher = pose_watcher_.get();
  const std::size_t keys = watcher != nullptr ? watcher->key_count() : 0;
  const ClickPlan plan = click_plan(slot, !links.empty(), d_.busy.busy(), armed, slot_state(slot), keys, missing, speed, accel);
  switch (plan.kind) {
    case ClickKind::nothing:
      return;
    case ClickKind::store_armed:
      // SET goes off before anything else, whatever the answer below.
      btn_set_->setChecked(false);
      [[fallthrough]];
    case ClickKind::store_empty:
    case ClickKind::store_all:
      // Every unit the question spoke of stores, or none (a slot on some units
      // only cannot be moved to), and none under a run started meanwhile: a
      // unit that linked while the box was open would be left out of the slot.
      if (plan.question && !d_.asking.about(held_links(links))
                                .keeping([this, &links] { return same_links(pose_links(), links); })
                                .confirm(plan.question->title, plan.question->text)) {
        return;
      }
      for (const PoseLink& pl : links) pl.link->store(slot);
      d_.log(plan.line, "");
      return;
    case ClickKind::go: {
      std::set<std::string> macs;
      for (const PoseLink& pl : links) macs.insert(pl.mac);
      pending_moves_[slot] = std::move(macs);
      for (const PoseLink& pl : links) pl.link->go(slot, speed, accel);
      d_.log(plan.line, "");
      return;
    }
  }
}

void ControlPanel::on_stored(const std::string& mac, std::int64_t slot, bool ok) {
  if (closing_) return;
  const ColouredLine line = stored_line(d_.gear.display(mac), slot, ok);
  d_.log(line.text, line.colour);
  if (PoseSlotWatcher* watcher = ok ? pose_watcher_.get() : nullptr) watcher->p_stored(slot);
}

void ControlPanel::on_move_done(const std::string& mac, std::int64_t slot, const std::string& outcome) {
  if (closing_) return;
  for (const ColouredLine& line : move_answer(pending_moves_, mac, d_.gear.display(mac), slot, outcome)) {
    d_.log(line.text, line.colour);
  }
}

void ControlPanel::on_pos_menu(QPushButton* button, const QPoint& pt) {
  if (button == nullptr) return;
  const std::int64_t slot = button->property("slot").toInt();
  if (slot < 0 || slot >= POSE_SLOTS) return;
  const std::vector<PoseLink> links = pose_links();
  if (links.empty() || d_.busy.busy()) return;
  const std::vector<std::int64_t> later = later_held(slot, slot_states(links, tables().link_status));
  const QPoint at = button->mapToGlobal(pt);
  // The menu and the question each run an event loop of their own: nothing is
  // cleared when a unit the question spoke of is gone, or under a run started
  // meanwhile.
  const Questions ask = d_.asking.about(held_links(links));
  // The units may have reported, or linked, while the menu was open.
  const auto question_for = [&](std::size_t chosen) {
    return chosen == 0 ? clear_question(slot, later_held(slot, slot_states(pose_links(), tables().link_status)))
                       : clear_all_question();
  };
  const std::optional<std::size_t> choice = ask.menu(clear_entries(slot, later), {at.x(), at.y()},
                                                     [&](std::size_t chosen) { return question_for(chosen).title; });
  if (!choice || *choice > 1) return;
  const auto qn = question_for(*choice);
  if (!ask.confirm(qn.title, qn.text)) return;
  // The pose links taken afresh: a unit that linked while a box was open
  // clears too, or it would keep its copy of the slot and GO to it would be refused.
  for (const PoseLink& pl : pose_links()) {
    if (*choice == 0) {
      pl.link->clear(slot);
    } else {
      pl.link->clear_all();
    }
  }
  if (PoseSlotWatcher* watcher = pose_watcher_.get()) watcher->p_cleared(*choice == 0 ? std::optional<std::int64_t>(slot) : std::nullopt);
}

HeldUnits ControlPanel::held_links(const std::vector<PoseLink>& links) const {
  HeldUnits held(d_.gear);
  for (const PoseLink& pl : links) held.hold_link(pl.mac, pl.link);
  return held;
}

void ControlPanel::on_move_sliders() {
  d_.prefs.set("move_speed", sl_speed_->value() / 100.0);
  d_.prefs.set("move_accel", sl_accel_->value() / 100.0);
  lb_speed_->setText(QStringLiteral("%1 %").arg(sl_speed_->value()));
  lb_accel_->setText(QStringLiteral("%1 %").arg(sl_accel_->value()));
}

void ControlPanel::clear_pending_positions() {
  pending_moves_.clear();
  if (btn_set_ != nullptr && btn_set_->isChecked()) btn_set_->setChecked(false);
}

// ---------------------------------------------------------------- the floating rig panel

RigPanel* ControlPanel::rig_panel() const { return rig_panel_.data(); }

void ControlPanel::toggle_rig_panel() {
  if (rig_panel_ == nullptr) {
    RigPanel::Hooks hooks{
        .position_clicked = [this](std::int64_t slot) { on_position_clicked(slot); },
        .position_menu = [this](QPushButton* b, const QPoint& pt) { on_pos_menu(b, pt); },
        .set_clicked = [this](bool checked) {
          if (btn_set_ != nullptr) btn_set_->setChecked(checked);
        },
        .stop = [this] { d_.stop(); },
        .focus_check = [this] { focus_check(); },
        .closed = [this] { release_jog(std::string()); },
    };
    rig_panel_ = new RigPanel(window(), std::move(hooks));
    // The panel's pads are the CONTROL pads: whatever drives the units from those hears these.
    if (pad_xy_ != nullptr) {
      connect(rig_panel_->pad_xy, &JoyPad::moved, pad_xy_, &JoyPad::moved);
      connect(rig_panel_->pad_xy, &JoyPad::released, pad_xy_, &JoyPad::released);
    }
    if (pad_s_ != nullptr) {
      connect(rig_panel_->pad_s, &JoyPad::moved, pad_s_, &JoyPad::moved);
      connect(rig_panel_->pad_s, &JoyPad::released, pad_s_, &JoyPad::released);
    }
    polish_buttons(rig_panel_);
    const QRect g = window()->frameGeometry();
    const int pw = std::max(rig_panel_->sizeHint().width(), rig_panel_->minimumSizeHint().width());
    rig_panel_->move(g.right() - pw - 40, g.top() + 120);
  }
  if (rig_panel_->isVisible()) {
    rig_panel_->hide();
    release_jog(std::string());
    return;
  }
  rig_panel_->sync(*pad_xy_, *pad_s_, pos_buttons_, *btn_set_);
  rig_panel_->show();
  keep_on_screen(rig_panel_);
  rig_panel_->raise();
}

void ControlPanel::keep_on_screen(QWidget* w) {
  QScreen* screen = window()->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect f = w->frameGeometry();
  const QPoint to = pivotta::keep_on_screen(f, screen->availableGeometry());
  if (to != f.topLeft()) w->move(to);
}

void ControlPanel::sync_rig_panel() {
  if (rig_panel_ == nullptr || !rig_panel_->isVisible()) return;
  if (pad_xy_ == nullptr || pad_s_ == nullptr || btn_set_ == nullptr) return;
  rig_panel_->sync(*pad_xy_, *pad_s_, pos_buttons_, *btn_set_);
}

void ControlPanel::update_rig_readout() {
  if (rig_panel_ == nullptr || !rig_panel_->isVisible()) return;
  QStringList parts;
  for (std::string_view axis : LOGICAL) {
    const std::string logical(axis);
    const auto place = tables().axis_map.find(logical);
    if (place == tables().axis_map.end() || tables().link_info.count(place->second.mac) == 0) continue;
    const auto readout = readouts_.find(logical);
    if (readout == readouts_.end()) continue;
    parts << QString::fromStdString(logical) + " " + readout->second->text();
  }
  rig_panel_->lb_pos->setText(parts.join(QStringLiteral("   ")));
}

void ControlPanel::focus_check() {
  QWidget* act = QApplication::activeWindow();
  if (act != nullptr && (act == window() || act == rig_panel_)) return;
  // A joystick held while the program is in the background must stop; with no
  // jog sending, a focus change does nothing and logs nothing.
  release_jog("The window lost focus -- joystick stopped.");
}

}  // namespace pivotta
