// The main window's CONTROL tab and status strip: the tab's two columns and its
// cards (POSITION with the readout rows and the MOVE row, MANUAL CONTROL with
// the pads, lock buttons, joystick speed and mute box, STORED POSITIONS with
// P1-P6, SET and the move sliders), the strip's battery and name per connected
// unit, its blink tick, and the status reports that write the readouts. The
// decisions are the pure functions of app/control; this file builds the widgets
// and applies the answers. GUI thread only.
#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

#include "app/control/readouts.h"
#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/core/time_text.h"
#include "app/ui/status_battery.h"
#include "app/ui/unit_card.h"
#include "app/ui/joy_pad.h"
#include "app/ui/layout_helpers.h"
#include "app/ui/main_window.h"
#include "app/ui/no_scroll.h"
#include "app/units/link_events.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

namespace pyfmt = daderuvid::pyfmt;

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QPushButton* small_button(const QString& caption, const QString& tip = {}) {
  auto* b = new QPushButton(caption);
  b->setObjectName("small");
  if (!tip.isEmpty()) b->setToolTip(tip);
  return b;
}

// A stored fraction as a slider's whole percent, an exact half to the even neighbour.
int percent_of(double fraction) { return static_cast<int>(pyfmt::round_int(fraction * 100.0)); }

std::optional<double> number(const Json& obj, const std::string& key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

}  // namespace

// The labelled slider row of the CONTROL tab and the other tabs' sliders.
QFrame* slider_row(const QString& name, QSlider* slider, QLabel* value_label) {
  auto* row = new QFrame;
  row->setObjectName("fieldrow");
  auto* lay = new QHBoxLayout(row);
  lay->setContentsMargins(14, 2, 10, 2);
  auto* label = new QLabel(name.toUpper());
  label->setObjectName("fieldname");
  label->setFixedWidth(150);
  lay->addWidget(label);
  lay->addWidget(slider, 1);
  value_label->setObjectName("value");
  value_label->setFixedWidth(52);
  value_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lay->addWidget(value_label);
  return row;
}

// ---------------------------------------------------------------- the tab

QWidget* MainWindow::build_control_tab(QWidget* units_card) {
  auto* page = new QWidget;
  auto* lay = new QHBoxLayout(page);
  lay->setContentsMargins(0, 8, 0, 0);
  lay->setSpacing(10);

  auto* left = new QWidget;
  left->setMinimumWidth(500);
  auto* left_lay = new QVBoxLayout(left);
  left_lay->setContentsMargins(0, 0, 0, 0);
  left_lay->setSpacing(10);
  // The unit list keeps the height its cards need; the readouts take what is left.
  if (units_card != nullptr) left_lay->addWidget(units_card, 0);
  left_lay->addWidget(build_readouts_card(), 0);
  left_lay->addStretch(1);

  auto* right = new QWidget;
  auto* right_lay = new QVBoxLayout(right);
  right_lay->setContentsMargins(0, 0, 0, 0);
  right_lay->setSpacing(10);
  right_lay->addWidget(build_control_card(), 1);
  right_lay->addWidget(build_positions_card());

  lay->addWidget(left, 11);
  lay->addWidget(right, 10);
  return page;
}

QGroupBox* MainWindow::build_readouts_card() {
  auto* box = new QGroupBox(QStringLiteral("POSITION"));
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(4);

  readouts_.clear();
  readout_rows_.clear();
  for (std::string_view axis : LOGICAL) {
    const std::string key(axis);
    auto* value = new QLabel(QStringLiteral("--"));
    value->setObjectName("readout");
    value->setTextFormat(Qt::PlainText);
    QFrame* row = field_row(q(axis), value, q(axis_unit(axis)));
    readouts_[key] = value;
    readout_rows_[key] = row;
    lay->addWidget(row);
  }
  const auto row_layout = [this](const char* axis) { return static_cast<QHBoxLayout*>(readout_rows_.at(axis)->layout()); };

  btn_tiltlim_ = small_button(QStringLiteral("LIMITS..."));
  connect(btn_tiltlim_, &QPushButton::clicked, this, [this] { open_tilt_limits(); });
  row_layout("TILT")->insertWidget(1, btn_tiltlim_);

  btn_unwind_.clear();
  for (const char* axis : {"TURN", "PAN"}) {
    QPushButton* b = small_button(
        QStringLiteral("UNWIND"),
        QStringLiteral("Turn the head back the way it came, to where it was when the tool connected, so a cable on it "
                       "unwinds."));
    b->setStyleSheet(QStringLiteral("color:%1;").arg(q(C_WARN)));
    b->setProperty("logical", QString::fromLatin1(axis));
    b->hide();
    row_layout(axis)->insertWidget(1, b);
    btn_unwind_[axis] = b;
  }

  zero_.clear();
  btn_zero_.clear();
  btn_zero_clear_.clear();
  for (const char* axis : {"TURN", "PAN", "SLIDE"}) {
    QPushButton* clear = small_button(QStringLiteral("CLEAR"), QStringLiteral("Show the unit's own value again."));
    clear->setProperty("logical", QString::fromLatin1(axis));
    clear->hide();
    row_layout(axis)->insertWidget(1, clear);
    QPushButton* zero = small_button(
        QStringLiteral("ZERO"),
        QStringLiteral("Make this position read 0, so the readout shows how far the axis has moved from here. Press "
                       "again to zero at the new position."));
    zero->setProperty("logical", QString::fromLatin1(axis));
    row_layout(axis)->insertWidget(1, zero);
    btn_zero_[axis] = zero;
    btn_zero_clear_[axis] = clear;
  }

  auto* cb = new NoScrollComboBox;
  cb->setToolTip(QStringLiteral("The axis to move."));
  cb->setFixedWidth(116);
  cb_moveby_ = cb;
  auto* sp = new NoScrollDoubleSpinBox;
  sp->setRange(-720.0, 720.0);
  sp->setDecimals(2);
  sp->setSingleStep(1.0);
  sp->setValue(0.0);
  sp->setMinimumWidth(96);
  sp->setAlignment(Qt::AlignCenter);
  sp_moveby_ = sp;
  lb_moveby_unit_ = new QLabel(QStringLiteral("°"));
  lb_moveby_unit_->setObjectName("unit");
  lb_moveby_unit_->setFixedWidth(24);
  btn_moveby_ = small_button(
      QStringLiteral("GO"),
      QStringLiteral("A precise move BY this amount, or TO this reading. TILT is in pitch degrees: + looks up, - looks "
                     "down. STOP stops it."));

  auto* move_row = new QFrame;
  move_row->setObjectName("fieldrow");
  auto* mlay = new QHBoxLayout(move_row);
  mlay->setSpacing(6);
  auto* move_name = new QLabel(QStringLiteral("MOVE"));
  move_name->setObjectName("fieldname");
  mlay->addWidget(move_name, 1);
  move_mode_ = new QButtonGroup(this);
  move_mode_->setExclusive(true);
  btn_mode_.clear();
  const std::pair<const char*, const char*> modes[] = {
      {"by", "BY: move by the amount, from where the axis is now."},
      {"to", "TO: move to this reading -- the number the readout shows (from ZERO when zeroed; PITCH for TILT). TO 0 "
             "goes back to zero."}};
  for (const auto& [key, tip] : modes) {
    QPushButton* b = small_button(QString::fromLatin1(key).toUpper(), QString::fromUtf8(tip));
    b->setCheckable(true);
    b->setChecked(std::string_view(key) == "by");
    b->setFixedWidth(42);
    move_mode_->addButton(b);
    btn_mode_[key] = b;
    mlay->addWidget(b);
  }
  mlay->addWidget(cb_moveby_);
  mlay->addWidget(sp_moveby_);
  mlay->addWidget(lb_moveby_unit_);
  mlay->addWidget(btn_moveby_);
  lay->addWidget(move_row);

  for (const auto& [axis, row] : readout_rows_) row->layout()->setContentsMargins(14, 3, 10, 3);
  move_row->layout()->setContentsMargins(14, 3, 10, 3);
  return box;
}

QGroupBox* MainWindow::build_control_card() {
  auto* box = new QGroupBox(QStringLiteral("MANUAL CONTROL"));
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(10);

  auto* pads = new QHBoxLayout;
  pads->setSpacing(14);
  pad_xy_ = new JoyPad(QStringLiteral("TURN\nTILT"), QStringLiteral("xy"));
  pad_s_ = new JoyPad(QStringLiteral("SLIDE"), QStringLiteral("x"));
  for (JoyPad* pad : {pad_xy_, pad_s_}) {
    pad->setMinimumSize(170, 170);
    pads->addWidget(pad, 1);
  }
  lay->addLayout(pads, 1);

  auto* locks = new QHBoxLayout;
  locks->setSpacing(4);
  lock_group_ = new QButtonGroup(this);
  lock_buttons_.clear();
  const std::string joy_lock = prefs_.value("joy_lock").is_string() ? prefs_.text("joy_lock") : "xy";
  const std::pair<const char*, const char*> keys[] = {{"xy", "BOTH AXES"}, {"x", "PAN ONLY"}, {"y", "TILT ONLY"}};
  for (const auto& [key, caption] : keys) {
    QPushButton* b = small_button(QString::fromLatin1(caption));
    b->setCheckable(true);
    b->setProperty("lock", QString::fromLatin1(key));
    b->setChecked(joy_lock == key);
    b->setToolTip(
        QStringLiteral("Which axes the left pad moves. Tip: hold Shift while dragging to keep to the direction you "
                       "start in."));
    lock_group_->addButton(b);
    lock_buttons_[key] = b;
    locks->addWidget(b, 1);
  }
  // Exclusive only after the ticks are set: a stored lock that is none of the
  // three leaves all three unticked until one is clicked.
  lock_group_->setExclusive(true);
  lay->addLayout(locks);

  auto* jog = new NoScrollSlider(Qt::Horizontal);
  jog->setRange(2, 100);
  jog->setValue(percent_of(prefs_.real("jog_max")));
  sl_jog_ = jog;
  lb_jog_ = new QLabel;
  lay->addWidget(slider_row(QStringLiteral("JOYSTICK SPEED"), sl_jog_, lb_jog_));

  chk_mute_ = new QCheckBox(QStringLiteral("Mute the units' beeps"));
  chk_mute_->setChecked(prefs_.boolean("mute_beeps"));
  lay->addWidget(chk_mute_);
  return box;
}

QGroupBox* MainWindow::build_positions_card() {
  auto* box = new QGroupBox(QStringLiteral("STORED POSITIONS"));
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(8);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  pos_buttons_.clear();
  pos_group_ = new QButtonGroup(this);
  pos_group_->setExclusive(false);
  for (std::int64_t slot = 0; slot < POSE_SLOTS; ++slot) {
    auto* b = new QPushButton(QStringLiteral("P%1").arg(slot + 1));
    b->setObjectName("position");
    b->setProperty("stored", QStringLiteral("false"));
    b->setProperty("slot", static_cast<int>(slot));
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    b->setMinimumHeight(46);
    b->setMinimumWidth(50);
    pos_group_->addButton(b, static_cast<int>(slot));
    pos_buttons_.push_back(b);
    buttons->addWidget(b, 1);
  }
  btn_set_ = new QPushButton(QStringLiteral("SET"));
  btn_set_->setObjectName("set");
  btn_set_->setCheckable(true);
  btn_set_->setMinimumHeight(46);
  btn_set_->setMinimumWidth(96);
  btn_set_->setToolTip(QStringLiteral("Turn on, then click a position to store where the connected units are now."));
  buttons->addSpacing(8);
  buttons->addWidget(btn_set_);
  lay->addLayout(buttons);

  auto* hint = new QLabel(QStringLiteral(
      "Click to move there. SET, then a position, stores it; right-click to clear. Kept on the units (the phone app "
      "shares them)."));
  hint->setObjectName("hint");
  hint->setWordWrap(true);
  lay->addWidget(hint);

  auto* speed = new NoScrollSlider(Qt::Horizontal);
  speed->setRange(5, 100);
  speed->setValue(percent_of(prefs_.real("move_speed")));
  sl_speed_ = speed;
  lb_speed_ = new QLabel;
  auto* accel = new NoScrollSlider(Qt::Horizontal);
  accel->setObjectName("red");
  accel->setRange(5, 100);
  accel->setValue(percent_of(prefs_.real("move_accel")));
  sl_accel_ = accel;
  lb_accel_ = new QLabel;
  lay->addWidget(slider_row(QStringLiteral("MOVE SPEED"), sl_speed_, lb_speed_));
  lay->addWidget(slider_row(QStringLiteral("ACCELERATION"), sl_accel_, lb_accel_));
  // Until the sliders' handler is connected, the labels show the values they start at.
  for (const auto& [slider, label] : {std::pair{sl_jog_, lb_jog_}, {sl_speed_, lb_speed_}, {sl_accel_, lb_accel_}}) {
    label->setText(QStringLiteral("%1 %").arg(slider->value()));
  }
  return box;
}

// ---------------------------------------------------------------- the status strip

void MainWindow::rebuild_strip() {
  if (strip_layout_ == nullptr) return;
  while (QLayoutItem* item = strip_layout_->takeAt(0)) {
    if (QWidget* w = item->widget(); w != nullptr && w != strip_state_) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  glyphs_.clear();
  strip_labels_.clear();
  const std::vector<std::string> shown = strip_units(tables_.link_info, tables_.rig_links);
  const int width = strip_label_width(shown.size());
  for (const std::string& mac : shown) {
    auto* glyph = new StatusBattery(strip_);
    auto* label = new QLabel(q(unit_display(mac)), strip_);
    label->setObjectName("strip");
    label->setTextFormat(Qt::PlainText);
    label->setFixedWidth(width);
    strip_layout_->addWidget(glyph);
    strip_layout_->addWidget(label);
    glyphs_[mac] = glyph;
    strip_labels_[mac] = label;
    apply_status_to_strip(mac);
  }
  strip_layout_->addStretch(1);
  strip_state_->setText(q(strip_state_text(services_.simulate, shown.size(), !tables_.links.empty())));
  strip_layout_->addWidget(strip_state_);
}

void MainWindow::apply_status_to_strip(const std::string& mac) {
  const auto g = glyphs_.find(mac);
  const auto l = strip_labels_.find(mac);
  if (g == glyphs_.end() || l == strip_labels_.end()) return;
  StatusBattery* glyph = g->second;
  QLabel* label = l->second;
  const Json st = unit_status(mac);
  const std::optional<double> b = number(st, "battery");
  glyph->set_percent(b);

  const std::string pct = percent_text(b);
  const std::string busy = st.contains("busy") && st["busy"].is_string() ? st["busy"].get<std::string>() : "";
  const bool moving = busy_moving(busy);
  const std::string display = unit_display(mac);
  label->ensurePolished();
  const QFontMetrics fm(label->font());
  const int room = std::max(20, label->width() - fm.horizontalAdvance(q(pct)) - 4);
  label->setText(fm.elidedText(q(display).toUpper(), Qt::ElideRight, room) + q(pct));

  std::string note;
  if (b) {
    last_batt_[mac] = {*b, local_time_text(services_.clock->wall(), "%H:%M")};
  } else if (rig_member_set(tables_.rig_links).contains(mac)) {
    const auto last = last_batt_.find(mac);
    note = battery_note(last == last_batt_.end() ? std::nullopt : std::optional(last->second));
  }
  label->setToolTip(q(display + (moving ? "  -- moving" : "") + note));
  glyph->setToolTip(note.empty() ? QString() : q(note.substr(1)));
  label->setStyleSheet(q(strip_label_style(b, moving, StatusBattery::blink_on)));
}

void MainWindow::blink_tick() {
  StatusBattery::blink_on = !StatusBattery::blink_on;
  std::vector<std::string> macs;
  for (const auto& [mac, glyph] : glyphs_) macs.push_back(mac);
  for (const std::string& mac : macs) {
    const std::optional<double> b = number(unit_status(mac), "battery");
    if (!b || *b >= 10.0) continue;
    apply_status_to_strip(mac);
    if (const auto g = glyphs_.find(mac); g != glyphs_.end()) g->second->update();
  }
  // The unit cards' glyphs blink in the same phase.
  for (const auto& [mac, card] : cards_) {
    if (card->batt != nullptr) card->batt->update();
  }
}

// ---------------------------------------------------------------- status reports

std::optional<double> MainWindow::zero_of(const std::string& logical) const {
  const auto it = zero_.find(logical);
  if (it == zero_.end()) return std::nullopt;
  return it->second;
}

void MainWindow::on_status(const std::string& mac, const Json& st) {
  tables_.link_status[mac] = st;
  if (st.is_object()) {
    // A rig's head passes on its members' charges.
    if (const auto mb = st.find("module_battery"); mb != st.end() && mb->is_object()) {
      const auto rig = tables_.rig_links.find(mac);
      for (const auto& [sdk, pct] : mb->items()) {
        if (rig == tables_.rig_links.end()) break;
        std::string member;
        if (sdk == "slide") member = rig->second.slide;
        if (sdk == "tilt" && rig->second.tilt) member = *rig->second.tilt;
        if (member.empty()) continue;
        tables_.link_status[member] = Json{{"battery", pct}, {"busy", st.value("busy", Json(""))}};
        apply_status_to_strip(member);
      }
    }
    const Json pos = st.contains("pos") && st["pos"].is_object() ? st["pos"] : Json::object();
    const Json wound = st.contains("wound") && st["wound"].is_object() ? st["wound"] : Json::object();
    for (const auto& [logical, place] : tables_.axis_map) {
      if (place.mac != mac || !pos.contains(place.sdk)) continue;
      const std::optional<double> p = number(pos, place.sdk);
      const std::optional<double> zero = zero_of(logical);
      std::optional<double> upos = p;
      if (zero && p) {
        if (const auto link = tables_.links.find(mac); link != tables_.links.end() && link->second) {
          // The unwrapped reading, so a zeroed axis counts whole turns.
          if (const auto rec = link->second->unwrap_record(place.sdk)) upos = rec->value;
        }
      }
      const ReadoutText r =
          readout_text(logical, p, number(wound, place.sdk), zero, logical == "TILT" ? ref_for(mac) : Json::object(), upos);
      const auto label = readouts_.find(logical);
      if (label == readouts_.end()) continue;
      if (r.wound_far) {
        label->second->setStyleSheet(*r.wound_far ? q("color:" + std::string(C_WARN) + ";") : QString());
        if (const auto b = btn_unwind_.find(logical); b != btn_unwind_.end()) {
          b->second->setVisible(*r.wound_far);
          b->second->setEnabled(!busy());
        }
      }
      label->second->setText(q(r.text));
    }
  }
  apply_status_to_strip(mac);
  // ---- stored positions and the rig panel's readout line
  positions_after_status();
}

}  // namespace pivotta
