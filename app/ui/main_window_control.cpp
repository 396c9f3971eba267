// The main window's CONTROL tab and status strip: the tab's two columns and its
// cards (POSITION with the readout rows and the MOVE row, MANUAL CONTROL with
// the pads, lock buttons, joystick speed and mute box, STORED POSITIONS with
// P1-P6, SET and the move sliders), the strip's battery and name per connected
// unit, its blink tick, and the status reports that write the readouts. The
// decisions are the pure functions of app/control; this file builds the widgets
// and applies the answers. GUI thread only.
#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QSignalBlocker>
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

#include "app/control/jog.h"
#include "app/control/moves.h"
#include "app/control/readings.h"
#include "app/control/readouts.h"
#include "app/core/helpers.h"
#include "app/core/ilink.h"
#include "app/jobs/small_jobs.h"
#include "app/ui/run_page.h"
#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/core/time_text.h"
#include "app/ui/status_battery.h"
#include "app/ui/tilt_reference.h"
#include "app/ui/tuning_panel.h"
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
  connect(btn_tiltlim_, &QPushButton::clicked, this, [this] { tilt_->open_tilt_limits(); });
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
  cb->setObjectName("move_axis");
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
  sp->setObjectName("move_amount");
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
    label->setProperty("mac", q(mac));  // which unit it shows, for the window's tests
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
  if (const auto card = cards_.find(mac); card != cards_.end()) card->second->set_battery(b);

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
      const std::optional<double> zero = logical == "TILT" ? std::nullopt : zero_of(logical);
      // The continuous reading, so a zeroed axis counts whole turns.
      const std::optional<double> continuous = pivotta::upos(st, place.sdk);
      const ReadoutText r = readout_text(logical, p, number(wound, place.sdk), zero,
                                         logical == "TILT" ? tilt_->ref_for(mac) : Json::object(), continuous);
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
  // ---- the MOVE row, ZERO and CLEAR follow every report
  refresh_move_row();
  // ---- stored positions and the rig panel's readout line
  positions_after_status();
}

// ---------------------------------------------------------------- wiring

void MainWindow::wire_control() {
  connect(pad_xy_, &JoyPad::moved, this, [this](double x, double y) { on_xy_moved(x, y); });
  connect(pad_xy_, &JoyPad::released, this, [this] { on_xy_released(); });
  connect(pad_s_, &JoyPad::moved, this, [this](double x, double y) { on_s_moved(x, y); });
  connect(pad_s_, &JoyPad::released, this, [this] { on_s_released(); });
  connect(lock_group_, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* b) { on_lock(b); });
  for (QSlider* slider : {sl_jog_, sl_speed_, sl_accel_}) {
    connect(slider, &QSlider::valueChanged, this, [this] { on_sliders(); });
  }
  connect(chk_mute_, &QCheckBox::toggled, this, [this](bool on) { on_mute(on); });

  const auto logical_of = [](QPushButton* b) { return b->property("logical").toString().toStdString(); };
  for (const auto& [axis, b] : btn_zero_) {
    connect(b, &QPushButton::clicked, this, [this, b = b, logical_of] { on_zero(logical_of(b)); });
  }
  for (const auto& [axis, b] : btn_zero_clear_) {
    connect(b, &QPushButton::clicked, this, [this, b = b, logical_of] { on_zero_clear(logical_of(b)); });
  }
  for (const auto& [axis, b] : btn_unwind_) {
    connect(b, &QPushButton::clicked, this, [this, b = b, logical_of] { on_unwind(logical_of(b)); });
  }
  connect(cb_moveby_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { on_moveby_axis(); });
  connect(btn_moveby_, &QPushButton::clicked, this, [this] { on_move_by(); });

  job_router_.add("move by", [this](const std::string& mac, const std::string&, const Json& result) {
    moveby_done(mac, result);
  });
  job_router_.add_prefix("unwind", [this](const std::string& mac, const std::string&, const Json& result) {
    if (const auto line = unwind_failure(unit_display(mac), result)) log(*line, std::string(C_RED));
  });

  on_sliders();
  refresh_move_row();
  // The units' joystick drive needs a fresh command about every 100 ms while a
  // pad is held, also while the knob stands still.
  jog_timer_ = services_.scheduler->every(0.1, [self = QPointer<MainWindow>(this)] {
    if (self) self->jog_tick();
  });
}

// ---------------------------------------------------------------- the pads and the jog

void MainWindow::on_xy_moved(double x, double y) { jog_.xy_moved(x, y); }

void MainWindow::on_xy_released() {
  jog_.xy_released();
  jog_tick();
}

void MainWindow::on_s_moved(double x, double /*y*/) { jog_.s_moved(x); }

void MainWindow::on_s_released() {
  jog_.s_released();
  jog_tick();
}

void MainWindow::on_lock(QAbstractButton* button) {
  if (button == nullptr) return;
  prefs_.set("joy_lock", button->property("lock").toString().toStdString());
  rebuild_axes();
}

void MainWindow::jog_tick() {
  JogInputs in;
  // Idle ticks read nothing: they only clear the latch, or release once after driving.
  if (jog_.held()) {
    in.axis_map = &tables_.axis_map;
    for (const auto& [mac, link] : tables_.links) {
      in.links.push_back(mac);
      if (tables_.link_info.find(mac) != tables_.link_info.end()) in.linked.insert(mac);
    }
    in.top = prefs_.real("jog_max");
    in.lock = prefs_.has("joy_lock") && prefs_.value("joy_lock").is_string() ? prefs_.text("joy_lock") : "xy";
    in.shift = services_.modifiers && services_.modifiers->shift();
    in.busy = busy();
    in.tilt_ref = tilt_->tilt_ref();
  }
  const JogAction action = pivotta::jog_tick(jog_, in);
  if (action.kind == JogAction::Kind::release_all) {
    // Established or still connecting: a snapshot, so a nested change cannot disturb the walk.
    for (const auto& link : links()) link->release();
  } else if (action.kind == JogAction::Kind::send) {
    for (const auto& [mac, speeds] : action.sends) {
      const auto link = tables_.links.find(mac);
      if (link != tables_.links.end() && link->second) link->second->set_jog(speeds);
    }
  }
}

void MainWindow::release_jog() { release_jog(std::string()); }

void MainWindow::release_jog(const std::string& why) {
  if (!jog_.release()) return;
  for (const auto& link : links()) link->release();
  if (!why.empty()) log(why, std::string(C_WARN));
}

void MainWindow::on_sliders() {
  if (sl_jog_ == nullptr) return;
  prefs_.set("jog_max", slider_fraction(sl_jog_->value()));
  lb_jog_->setText(q(percent_label(sl_jog_->value())));
  if (lb_accel_ == nullptr) return;
  prefs_.set("move_speed", slider_fraction(sl_speed_->value()));
  prefs_.set("move_accel", slider_fraction(sl_accel_->value()));
  lb_speed_->setText(q(percent_label(sl_speed_->value())));
  lb_accel_->setText(q(percent_label(sl_accel_->value())));
}

void MainWindow::on_mute(bool on) {
  prefs_.set("mute_beeps", on);
  save_settings();
  // A link still connecting keeps the choice too: it mutes its unit once
  // connected, and the queued setting follows.
  for (const auto& link : links()) link->set_mute(on);
}

// ---------------------------------------------------------------- readings and zero points

std::optional<double> MainWindow::upos_of(const std::string& mac, const std::string& sdk) const {
  return pivotta::upos(unit_status(mac), sdk);
}

std::optional<double> MainWindow::zero_of(const std::string& logical) {
  const auto it = zero_.find(logical);
  if (it == zero_.end()) return std::nullopt;
  std::optional<AxisPlace> place;
  if (const auto p = tables_.axis_map.find(logical); p != tables_.axis_map.end()) place = p->second;
  std::optional<std::string> epoch;
  if (const auto link = tables_.links.find(it->second.mac); link != tables_.links.end() && link->second) {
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

std::optional<double> MainWindow::axis_view_of(const std::string& logical, const std::string& mac,
                                               std::optional<double> raw) {
  if (logical == "TILT") return axis_view(logical, raw, std::nullopt, tilt_->ref_for(mac));
  return axis_view(logical, raw, zero_of(logical), Json::object());
}

void MainWindow::on_zero(const std::string& logical) {
  const auto place = tables_.axis_map.find(logical);
  if (place == tables_.axis_map.end()) return;
  const AxisPlace where = place->second;
  const std::optional<double> raw = upos_of(where.mac, where.sdk);
  const auto link = tables_.links.find(where.mac);
  if (!raw || link == tables_.links.end() || !link->second) return;
  zero_[logical] = ZeroPoint{where.mac, where.sdk, link->second->epoch(), *raw};
  if (const auto b = btn_zero_clear_.find(logical); b != btn_zero_clear_.end()) b->second->show();
  log(zero_line(logical), std::string(C_TEAL));
  on_status(where.mac, unit_status(where.mac));
}

void MainWindow::on_zero_clear(const std::string& logical) {
  zero_.erase(logical);
  if (const auto b = btn_zero_clear_.find(logical); b != btn_zero_clear_.end()) b->second->hide();
  const auto place = tables_.axis_map.find(logical);
  if (place == tables_.axis_map.end()) return;
  const std::string mac = place->second.mac;
  on_status(mac, unit_status(mac));
}

// ---------------------------------------------------------------- MOVE BY / TO

void MainWindow::refresh_moveby_axes() {
  if (cb_moveby_ == nullptr) return;
  const QString current = cb_moveby_->currentText();
  QStringList items;
  for (const std::string& axis : move_axes(tables_.axis_map)) items << q(axis);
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

void MainWindow::on_moveby_axis() {
  if (cb_moveby_ == nullptr || sp_moveby_ == nullptr) return;
  const QString text = cb_moveby_->currentText();
  const MoveField f = move_field(text.isEmpty() ? std::nullopt : std::optional(text.toStdString()));
  sp_moveby_->setDecimals(f.decimals);
  sp_moveby_->setRange(f.low, f.high);
  sp_moveby_->setSingleStep(f.step);
  lb_moveby_unit_->setText(q(f.unit));
  update_moveby_button();
}

void MainWindow::update_moveby_button() {
  if (btn_moveby_ == nullptr || cb_moveby_ == nullptr) return;
  const std::string axis = cb_moveby_->currentText().toStdString();
  btn_moveby_->setEnabled(!moveby_pending_ && !busy() && !axis.empty() &&
                          tables_.axis_map.find(axis) != tables_.axis_map.end());
}

void MainWindow::refresh_move_row() {
  if (btn_moveby_ == nullptr) return;
  refresh_moveby_axes();
  update_moveby_button();
  for (const auto& [axis, b] : btn_zero_) b->setEnabled(tables_.axis_map.find(axis) != tables_.axis_map.end());
  for (const auto& [axis, b] : btn_zero_clear_) b->setVisible(zero_of(axis).has_value());
}

void MainWindow::on_move_by() {
  const std::string axis = cb_moveby_ != nullptr ? cb_moveby_->currentText().toStdString() : std::string();
  const auto place = tables_.axis_map.find(axis);
  if (axis.empty() || place == tables_.axis_map.end() || busy() || moveby_pending_) return;
  const AxisPlace where = place->second;
  const double value = sp_moveby_->value();
  const bool to = btn_mode_.at("to")->isChecked();
  const auto found = tables_.links.find(where.mac);
  const std::optional<double> raw = upos_of(where.mac, where.sdk);
  if (found == tables_.links.end() || !found->second || !raw) return;
  const std::shared_ptr<ILink> link = found->second;

  MoveAsk ask{axis, value, to, *raw, std::nullopt, Json::object()};
  if (axis == "TILT") {
    ask.tilt_ref = tilt_->ref_for(where.mac);
  } else {
    ask.zero = zero_of(axis);
  }
  const MovePlan plan = plan_move(ask);
  if (!plan.warning.empty()) {
    log(plan.warning, std::string(C_WARN));
    return;
  }
  if (!plan.go) return;

  release_jog(std::string());
  moveby_pending_ = MovePending{where.mac, axis, plan.change, to ? std::optional(value) : std::nullopt};
  update_moveby_button();
  log(plan.line, std::string(C_TEAL));
  set_busy_ui();
  JobFuture future = link->submit("move by", [sdk = where.sdk, delta = plan.delta](ILink& l, UnitDevice& dev) {
    return job_move_by(l, dev, sdk, delta);
  });
  // A link that has just ended refuses at once and reports nothing: the move
  // ends here, or the window would stay busy for good.
  if (future.refused()) {
    std::string why = "the unit disconnected";
    try {
      (void)future.get();
    } catch (const std::exception& e) {
      why = e.what();
    }
    moveby_done(where.mac, Json{{"error", why}});
  }
}

void MainWindow::moveby_done(const std::string& mac, const Json& result) {
  // Only the moving unit's own result (or its unlink) ends the move.
  if (!moveby_pending_ || moveby_pending_->mac != mac) return;
  const MovePending pending = *moveby_pending_;
  moveby_pending_.reset();
  update_moveby_button();
  const MoveEnd end = move_end(pending, result, pending.logical == "TILT" ? tilt_->ref_for(mac) : Json::object());
  log(end.line, end.colour);
  if (end.measured) check_landings();
  set_busy_ui();
}

// ---------------------------------------------------------------- UNWIND

void MainWindow::on_unwind(const std::string& logical) {
  const auto place = tables_.axis_map.find(logical);
  if (place == tables_.axis_map.end() || busy()) return;
  const AxisPlace where = place->second;
  const auto found = tables_.links.find(where.mac);
  if (found == tables_.links.end() || !found->second) return;
  const std::shared_ptr<ILink> link = found->second;
  const std::optional<UnwindTarget> target = link->unwind_target(where.sdk);
  if (!target || !unwind_due(target->turned)) return;
  if (!ask("Unwind", unwind_question(logical, target->turned))) return;
  release_jog(std::string());
  log(unwind_line(logical, target->turned), std::string(C_TEAL));
  JobFuture future = link->submit("unwind " + logical, [sdk = where.sdk](ILink& l, UnitDevice& dev) {
    return job_unwind(l, dev, sdk);
  });
  if (future.refused()) {
    try {
      (void)future.get();
    } catch (const std::exception& e) {
      if (const auto line = unwind_failure(unit_display(where.mac), Json{{"error", e.what()}})) {
        log(*line, std::string(C_RED));
      }
    }
  }
}

// ---------------------------------------------------------------- STOP

void MainWindow::on_stop() {
  jog_.stop();
  clear_pending_positions();
  // Before the links: the queue is empty when their "stopped" results come back.
  if (tuning_panel_ != nullptr) tuning_panel_->stop_tuning();
  stop_capture();
  for (RunPage* page : {pano_, motion_, stack_}) {
    if (page != nullptr) page->cancel();
  }
  // A snapshot: stop_all may report "stopped" results here, on this thread, and
  // their handlers may change the tables. Each link on its own, so one that
  // fails never keeps STOP from the others.
  for (const auto& link : links()) {
    try {
      link->stop_all();
    } catch (const std::exception& e) {
      log(link->display() + ": STOP could not reach the unit -- " + describe_error(e), std::string(C_RED));
    } catch (...) {
      log(link->display() + ": STOP could not reach the unit.", std::string(C_RED));
    }
  }
  if (btn_set_ != nullptr && btn_set_->isChecked()) btn_set_->setChecked(false);
  log("STOP.", std::string(C_RED));
  set_busy_ui();
}

}  // namespace pivotta
