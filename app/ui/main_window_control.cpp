// The main window's status strip and STOP: the strip's battery and name per
// connected unit, its blink tick, what the CONTROL tab asks of the window, and
// the one STOP that halts everything. GUI thread only.
#include <algorithm>
#include <exception>

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

#include "app/control/readouts.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "app/core/palette.h"
#include "app/core/time_text.h"
#include "app/ui/control_panel.h"
#include "app/ui/main_window.h"
#include "app/ui/run_page.h"
#include "app/ui/status_battery.h"
#include "app/ui/tilt_reference.h"
#include "app/ui/tuning_panel.h"
#include "app/ui/turntable_panel.h"
#include "app/ui/unit_card.h"
#include "app/units/gear.h"
#include "app/units/link_events.h"

namespace pivotta {

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// ---------------------------------------------------------------- the status strip

void MainWindow::rebuild_strip() {
  if (strip_layout_ == nullptr) return;
  // takeAt hands over the layout item but not its widget, so both are disposed of here. The state
  // label is spared and added again at the end.
  while (QLayoutItem* item = strip_layout_->takeAt(0)) {
    if (QWidget* w = item->widget(); w != nullptr && w != strip_state_) {
      w->hide();
      w->setParent(nullptr);
      // Deletion waits for the event loop, in case this rebuild was reached from one of the
      // widget's own events.
      w->deleteLater();
    }
    delete item;
  }
  // Both maps hold plain pointers to the widgets just discarded, so they are emptied before
  // anything can look a unit up.
  glyphs_.clear();
  strip_labels_.clear();
  const UnitTables& tables = gear_->tables();
  const std::vector<std::string> shown = strip_units(tables.link_info, tables.rig_links);
  // One width for all labels, chosen from how many units share the strip.
  const int width = strip_label_width(shown.size());
  for (const std::string& mac : shown) {
    auto* glyph = new StatusBattery(strip_);
    glyph->setProperty("mac", q(mac));
    auto* label = new QLabel(q(unit_display(mac)), strip_);
    label->setObjectName("strip");
    label->setProperty("mac", q(mac));  // which unit it shows, for the window's tests
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(width);
    strip_layout_->addWidget(glyph);
    strip_layout_->addWidget(label);
    glyphs_[mac] = glyph;
    strip_labels_[mac] = label;
    // Comes after both map entries are set, because the call returns early when either is absent.
    // It also replaces the label's first text with the shortened one.
    apply_status_to_strip(mac);
  }
  strip_layout_->addStretch(1);
  strip_state_->setText(q(strip_state_text(services_.simulate, shown.size(), !tables.links.empty())));
  strip_layout_->addWidget(strip_state_);
}

void MainWindow::apply_status_to_strip(const std::string& mac) {
  const auto g = glyphs_.find(mac);
  const auto l = strip_labels_.find(mac);
  // A unit without a strip entry is left alone entirely, its card's battery included.
  if (g == glyphs_.end() || l == strip_labels_.end()) return;
  StatusBattery* glyph = g->second;
  QLabel* label = l->second;
  const StatusReport st = unit_status(mac);
  const std::optional<double> b = st.battery;
  glyph->set_percent(b);
  if (const auto card = cards_.find(mac); card != cards_.end()) card->second->set_battery(b);

  const std::string pct = percent_text(b);
  const bool moving = busy_moving(st.busy);
  const std::string display = unit_display(mac);
  // Applies the style sheet's font before measuring; otherwise the widths below could come from
  // another font.
  label->ensurePolished();
  const QFontMetrics fm(label->font());
  // The percentage is measured first and the name gets what is left: a 120 wide label with a 30
  // wide percentage leaves 86. The floor of 20 keeps the room positive when the label is narrow.
  const int room = std::max(20, label->width() - fm.horizontalAdvance(q(pct)) - 4);
  // Only the name is shortened; the percentage is added afterwards and so is not replaced by the
  // ellipsis.
  label->setText(fm.elidedText(q(display).toUpper(), Qt::ElideRight, room) + q(pct));

  std::string note;
  if (b) {
    // Stored for each shown unit with a charge, but read back only for a rig member whose charge
    // is missing from its latest report.
    last_batt_[mac] = {*b, local_time_text(services_.clock->wall(), "%H:%M")};
  } else if (rig_member_set(gear_->tables().rig_links).contains(mac)) {
    const auto last = last_batt_.find(mac);
    note = battery_note(last == last_batt_.end() ? std::nullopt : std::optional(last->second));
  }
  label->setToolTip(q(display + (moving ? "  -- moving" : "") + note));
  // Drops the note's first character, which follows the name in the label's tooltip. The test for
  // empty is needed, since substr(1) throws on an empty string.
  glyph->setToolTip(note.empty() ? QString() : q(note.substr(1)));
  const QString style = q(strip_label_style(b, moving, StatusBattery::blink_on));
  // Setting a style sheet makes Qt restyle the label, so an unchanged one is not set again.
  if (label->styleSheet() != style) label->setStyleSheet(style);
}

void MainWindow::blink_tick() {
  // The phase is shared by the strip and the cards, so it flips once, before anything is redrawn.
  StatusBattery::blink_on = !StatusBattery::blink_on;
  std::vector<std::string> macs;
  // The addresses are copied and each glyph is looked up again below, so no iterator into the map
  // is held across the status call.
  for (const auto& [mac, glyph] : glyphs_) macs.push_back(mac);
  for (const std::string& mac : macs) {
    const std::optional<double> b = unit_status(mac).battery;
    // Only a known charge under 10 blinks: 9.9 is redrawn, 10.0 is not.
    if (!b || *b >= 10.0) continue;
    apply_status_to_strip(mac);
    // The phase has changed even if the charge has not, so the repaint is asked for outright.
    if (const auto g = glyphs_.find(mac); g != glyphs_.end()) g->second->update();
  }
  // The unit cards' glyphs blink in the same phase.
  for (const auto& [mac, card] : cards_) {
    if (card->batt != nullptr) card->batt->update();
  }
}

// ---------------------------------------------------------------- what the CONTROL tab asks

bool MainWindow::shift_held() const { return services_.modifiers && services_.modifiers->shift(); }

std::optional<std::size_t> MainWindow::menu(const std::vector<std::string>& entries, ScreenPoint at) {
  return services_.prompter->menu(entries, at);
}

void MainWindow::release_jog() {
  if (control_ != nullptr) control_->release_jog(std::string());
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The event arrives on gaining and on losing activation; only the loss matters here.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    // After the activation settles: the rig panel may be the window that became active.
    later(0.0, [this] {
      if (control_ != nullptr) control_->focus_check();
    });
  }
}

// ---------------------------------------------------------------- STOP

void MainWindow::on_stop() {
  if (control_ != nullptr) control_->stop();
  // Before the links: the queue is empty when their "stopped" results come back.
  if (tuning_panel_ != nullptr) tuning_panel_->stop_tuning();
  if (turntable_ != nullptr) turntable_->cancel();
  // A page that has not been made is null and has no run to cancel.
  for (RunPage* page : {pano_, motion_, stack_}) {
    if (page != nullptr) page->cancel();
  }
  // Follows the cancels, so the runs have been told to end before the links are stopped.
  gear_->stop_links();
  log("STOP.", std::string(C_RED));
  set_busy_ui();
}

}  // namespace pivotta
