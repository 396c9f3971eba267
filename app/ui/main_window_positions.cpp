// The CONTROL tab's stored positions P1-P6: a position lives in the units' own
// pose slots, so a click stores where every unit is now or sends every unit
// there, SET arms storing, a right click offers to clear one slot (with the
// later ones the units drop with it) or all six, and the units' answers come
// back through the hub as `stored` and `move_done`. The rig panel's copies of
// the buttons lead here too. The decisions are app/control/positions; this file
// reads the window's tables, asks, sends and logs. GUI thread only.
#include <set>

#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVariant>

#include "app/control/pose_slot_watcher.h"
#include "app/control/positions.h"
#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/ui/main_window.h"
#include "app/ui/rig_panel.h"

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

}  // namespace

void MainWindow::wire_positions() {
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

  BridgeSignals& hub = bridge_->hub();
  connect(&hub, &BridgeSignals::stored, this,
          [this](const std::string& mac, std::int64_t slot, bool ok) { on_stored(mac, slot, ok); });
  connect(&hub, &BridgeSignals::move_done, this, [this](const std::string& mac, std::int64_t slot,
                                                        const std::string& outcome) { on_move_done(mac, slot, outcome); });
  // A unit whose link ended is no longer awaited by any move.
  connect(&hub, &BridgeSignals::unlinked, this,
          [this](const std::string& mac, const std::string&) { forget_pending(pending_moves_, mac); });

  // ---- the rig panel: the RIG CONTROL button and Ctrl+J
  connect(btn_rigpanel_, &QPushButton::clicked, this, [this] { toggle_rig_panel(); });
  for (QAction* a : actions()) {
    if (a->text() == QLatin1String("Rig control")) connect(a, &QAction::triggered, this, [this] { toggle_rig_panel(); });
  }

  update_position_buttons();
}

std::vector<PoseLink> MainWindow::pose_links() const { return pivotta::pose_links(tables_.axis_map, tables_.links); }

SlotState MainWindow::slot_state(std::int64_t slot) const {
  return pivotta::slot_state(pose_links(), tables_.link_status, slot);
}

void MainWindow::update_position_buttons() {
  if (pos_buttons_.empty() || btn_set_ == nullptr) return;
  const std::vector<PoseLink> links = pose_links();
  const bool ok = !links.empty() && !busy();
  const auto states = slot_states(links, tables_.link_status);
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

void MainWindow::on_set_toggled(bool on) {
  btn_set_->setText(on ? QStringLiteral("PICK A SLOT") : QStringLiteral("SET"));
  for (QPushButton* b : pos_buttons_) {
    // Re-applied every time, so the border changes at once.
    b->setProperty("armed", on ? QStringLiteral("true") : QStringLiteral("false"));
    b->style()->unpolish(b);
    b->style()->polish(b);
  }
  if (on) log("SET is on: click P1-P6 to store where the units are now.", std::string(C_WARN));
  sync_rig_panel();
}

void MainWindow::store_slot(std::int64_t slot) {
  for (const PoseLink& pl : pose_links()) pl.link->store(slot);
}

void MainWindow::on_position_clicked(std::int64_t slot) {
  if (slot < 0 || slot >= POSE_SLOTS) return;
  const std::vector<PoseLink> links = pose_links();
  const bool armed = btn_set_ != nullptr && btn_set_->isChecked();
  std::vector<std::string> missing;
  for (const std::string& mac : missing_units(links, tables_.link_status, slot)) missing.push_back(unit_display(mac));
  const double speed = prefs_.real("move_speed");
  const double accel = prefs_.real("move_accel");
  const std::size_t keys = pose_watcher_ != nullptr ? pose_watcher_->key_count() : 0;
  const ClickPlan plan = click_plan(slot, !links.empty(), busy(), armed, slot_state(slot), keys, missing, speed, accel);
  switch (plan.kind) {
    case ClickKind::nothing:
      return;
    case ClickKind::store_armed:
      // SET goes off before anything else, whatever the answer below.
      btn_set_->setChecked(false);
      [[fallthrough]];
    case ClickKind::store_empty:
    case ClickKind::store_all:
      if (plan.question && !ask(plan.question->title, plan.question->text)) return;
      store_slot(slot);
      log(plan.line, "");
      return;
    case ClickKind::go: {
      std::set<std::string> macs;
      for (const PoseLink& pl : links) macs.insert(pl.mac);
      pending_moves_[slot] = std::move(macs);
      for (const PoseLink& pl : links) pl.link->go(slot, speed, accel);
      log(plan.line, "");
      return;
    }
  }
}

void MainWindow::on_stored(const std::string& mac, std::int64_t slot, bool ok) {
  if (closing_) return;
  const ColouredLine line = stored_line(unit_display(mac), slot, ok);
  log(line.text, line.colour);
  if (ok && pose_watcher_ != nullptr) pose_watcher_->p_stored(slot);
}

void MainWindow::on_move_done(const std::string& mac, std::int64_t slot, const std::string& outcome) {
  if (closing_) return;
  for (const ColouredLine& line : move_answer(pending_moves_, mac, unit_display(mac), slot, outcome)) {
    log(line.text, line.colour);
  }
}

void MainWindow::on_pos_menu(QPushButton* button, const QPoint& pt) {
  if (button == nullptr) return;
  const std::int64_t slot = button->property("slot").toInt();
  if (slot < 0 || slot >= POSE_SLOTS) return;
  if (pose_links().empty() || busy()) return;
  const std::vector<std::int64_t> later = later_held(slot, slot_states(pose_links(), tables_.link_status));
  const QPoint at = button->mapToGlobal(pt);
  const std::optional<std::size_t> choice = services_.prompter->menu(clear_entries(slot, later), {at.x(), at.y()});
  if (!choice) return;
  if (*choice == 0) {
    // The units may have reported while the menu was open.
    const Question qn = clear_question(slot, later_held(slot, slot_states(pose_links(), tables_.link_status)));
    if (!ask(qn.title, qn.text)) return;
    for (const PoseLink& pl : pose_links()) pl.link->clear(slot);
    if (pose_watcher_ != nullptr) pose_watcher_->p_cleared(slot);
  } else if (*choice == 1) {
    const Question qn = clear_all_question();
    if (!ask(qn.title, qn.text)) return;
    for (const PoseLink& pl : pose_links()) pl.link->clear_all();
    if (pose_watcher_ != nullptr) pose_watcher_->p_cleared(std::nullopt);
  }
}

void MainWindow::on_move_sliders() {
  prefs_.set("move_speed", sl_speed_->value() / 100.0);
  prefs_.set("move_accel", sl_accel_->value() / 100.0);
  lb_speed_->setText(QStringLiteral("%1 %").arg(sl_speed_->value()));
  lb_accel_->setText(QStringLiteral("%1 %").arg(sl_accel_->value()));
}

void MainWindow::clear_pending_positions() {
  pending_moves_.clear();
  if (btn_set_ != nullptr && btn_set_->isChecked()) btn_set_->setChecked(false);
}

void MainWindow::positions_after_status() {
  update_position_buttons();
  update_rig_readout();
}

}  // namespace pivotta
