// The status strip: its row of batteries and names, what a report changes in
// it, and the low batteries' blink.
#include "app/ui/gear/status_strip.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

#include "app/control/readouts.h"
#include "app/core/time_text.h"
#include "app/ui/gear/blink_phase.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/gear/status_battery.h"
#include "app/units/gear.h"
#include "app/units/link_events.h"

namespace pivotta {

StatusStrip::StatusStrip(const Gear& gear, ClockRef clock, bool simulate, BlinkPhase& blink, QWidget* parent)
    : QFrame(parent), gear_(gear), clock_(std::move(clock)), simulate_(simulate) {
  setObjectName("strip");
  layout_ = new QHBoxLayout(this);
  layout_->setContentsMargins(12, 6, 12, 6);
  layout_->setSpacing(18);
  state_ = new QLabel(QStringLiteral("NOT CONNECTED"), this);
  state_->setObjectName("stripteal");
  // The state stands at the row's right end until units fill the row.
  layout_->addStretch(1);
  layout_->addWidget(state_);

  // A change of links or axes can alter which units the row shows, so it is built anew. A status
  // report changes one unit's entry in place.
  connect(&gear, &Gear::links_changed, this, [this] { rebuild(); });
  connect(&gear, &Gear::member_status_changed, this, [this](const std::string& mac) { show_status(mac); });
  connect(&gear, &Gear::status_changed, this, [this](const std::string& mac) { show_status(mac); });
  connect(&gear, &Gear::axes_changed, this, [this] { rebuild(); });
  connect(&blink, &BlinkPhase::ticked, this, [this] { blink_tick(); });
}

void StatusStrip::rebuild() {
  // Deleting a layout item leaves its widget alive, so the glyphs and labels are detached and
  // deleted separately. The state label is the one widget spared, as it goes back in at the end.
  while (QLayoutItem* item = layout_->takeAt(0)) {
    if (QWidget* w = item->widget(); w != nullptr && w != state_) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  glyphs_.clear();
  labels_.clear();
  const UnitTables& tables = gear_.tables();
  const std::vector<std::string> shown = strip_units(tables.link_info, tables.rig_links);
  const int width = strip_label_width(shown.size());
  for (const std::string& mac : shown) {
    auto* glyph = new StatusBattery(this);
    glyph->setProperty("mac", q(mac));
    auto* label = new QLabel(q(gear_.display(mac)), this);
    label->setObjectName("strip");
    label->setProperty("mac", q(mac));  // which unit it shows, for the window's tests
    label->setTextFormat(Qt::PlainText);
    // The width is fixed before show_status runs, because the name is cut to fit it.
    label->setFixedWidth(width);
    layout_->addWidget(glyph);
    layout_->addWidget(label);
    glyphs_[mac] = glyph;
    labels_[mac] = label;
    // Comes after both map entries, since show_status finds the glyph and label through them and
    // would otherwise return without doing anything.
    show_status(mac);
  }
  layout_->addStretch(1);
  state_->setText(q(strip_state_text(simulate_, shown.size(), !tables.links.empty())));
  layout_->addWidget(state_);
}

void StatusStrip::show_status(const std::string& mac) {
  const auto g = glyphs_.find(mac);
  const auto l = labels_.find(mac);
  if (g == glyphs_.end() || l == labels_.end()) return;
  StatusBattery* glyph = g->second;
  QLabel* label = l->second;
  const StatusReport st = gear_.status(mac);
  const std::optional<double> b = st.battery;
  glyph->set_percent(b);

  const std::string pct = percent_text(b);
  const bool moving = busy_moving(st.busy);
  const std::string display = gear_.display(mac);
  label->ensurePolished();
  const QFontMetrics fm(label->font());
  // Just the name is cut; the percent text is appended whole. A label 150 wide with a percent text
  // of 40 leaves 106 for the name, and a very narrow label still grants it 20. The font is
  // measured after polishing, so that the style sheet's font counts.
  const int room = std::max(20, label->width() - fm.horizontalAdvance(q(pct)) - 4);
  label->setText(fm.elidedText(q(display).toUpper(), Qt::ElideRight, room) + q(pct));

  std::string note;
  // Each known reading is stored with the time of day. When a rig member has none, the stored one
  // goes into the tooltip note. The store is not emptied by a rebuild, so the last reading
  // outlives the widgets that showed it.
  if (b) {
    last_batt_[mac] = {*b, local_time_text(clock_->wall(), "%H:%M")};
  } else if (rig_member_set(gear_.tables().rig_links).contains(mac)) {
    const auto last = last_batt_.find(mac);
    note = battery_note(last == last_batt_.end() ? std::nullopt : std::optional(last->second));
  }
  label->setToolTip(q(display + (moving ? "  -- moving" : "") + note));
  // The glyph's tooltip drops the note's first character. The test for an empty note has to come
  // first, as substr(1) throws on an empty string.
  glyph->setToolTip(note.empty() ? QString() : q(note.substr(1)));
  const QString style = q(strip_label_style(b, moving, StatusBattery::blink_on));
  // Setting a style sheet makes Qt style the label again even if the text is the same, so it is
  // set just when it differs.
  if (label->styleSheet() != style) label->setStyleSheet(style);
}

void StatusStrip::blink_tick() {
  // The addresses are copied first, so the loop does not depend on the map staying unchanged while
  // show_status runs.
  std::vector<std::string> macs;
  for (const auto& [mac, glyph] : glyphs_) macs.push_back(mac);
  for (const std::string& mac : macs) {
    const std::optional<double> b = gear_.status(mac).battery;
    // A battery at exactly 10 % does not blink, the same limit as in the glyph. For those below
    // it, show_status gives the label the style of the new phase.
    if (!b || *b >= 10.0) continue;
    show_status(mac);
    if (const auto g = glyphs_.find(mac); g != glyphs_.end()) g->second->update();
  }
}

}  // namespace pivotta
