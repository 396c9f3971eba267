// The CONTROL tab's page and groups: the two columns (the window's YOUR GEAR
// box and POSITION on the left, MANUAL CONTROL and STORED POSITIONS on the
// right), the status reports that write the readouts, and the refresh after
// the logical axes were assigned anew. The decisions are the pure functions of
// app/control and app/units; this file builds the widgets and applies the
// answers. GUI thread only.
#include "app/ui/control/control_panel.h"
#include "app/units/gear.h"
#include "app/ui/gear/gear_box.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QVariant>

#include "app/control/readouts.h"
#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/tilt/tilt_limits.h"
#include "app/ui/control/joy_pad.h"
#include "app/core/helpers.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/control/rig_panel.h"
#include "app/units/axis_assignment.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {

namespace pyfmt = daderuvid::pyfmt;


QPushButton* small_button(const QString& caption, const QString& tip = {}) {
  auto* b = new QPushButton(caption);
  b->setObjectName("small");
  if (!tip.isEmpty()) b->setToolTip(tip);
  return b;
}

// A stored fraction as a slider's whole percent, an exact half to the even neighbour.
int percent_of(double fraction) { return static_cast<int>(pyfmt::round_int(fraction * 100.0)); }

// A column never narrower than `least`, nor than its groups need: a plain
// minimum width would let the page squeeze the groups' rows over each other.
class Column final : public QWidget {
 public:
  Column(int least, QWidget* parent) : QWidget(parent), least_(least) {}
  QSize minimumSizeHint() const override {
    QSize hint = QWidget::minimumSizeHint();
    hint.setWidth(std::max(hint.width(), least_));
    return hint;
  }

 private:
  int least_;
};

// A readout's value. Its text is centred, so a label narrower than its text
// loses both ends, the sign first (-27.25 read as 27.25): a layout never gives
// it less than the widest text it has shown, measured in its own font, nor less
// than the least width its row sets for a value. The widest is kept as the
// text changes, so the row does not jump as the axis moves.
class ReadoutValue final : public QLabel {
 public:
  ReadoutValue() : QLabel(QStringLiteral("--")) {}
  // The least width set on the label becomes its floor; the text's own width decides above it.
  void keep_floor() {
    floor_ = minimumWidth();
    setMinimumWidth(0);
  }
  QSize minimumSizeHint() const override {
    const QSize own = QLabel::minimumSizeHint();
    widest_ = std::max({widest_, floor_, own.width()});
    return {widest_, own.height()};
  }

 private:
  int floor_ = 0;
  mutable int widest_ = 0;  // the widest text laid out yet
};

// The pads' row. A pad is drawn round in whatever room it gets; its wish to be
// as high as it is wide stops here, or a wide column would grow the group
// until the stored positions below it are pushed out of sight.
class PadsRow final : public QWidget {
 public:
  bool hasHeightForWidth() const override { return false; }
};

}  // namespace

// ---------------------------------------------------------------- the tab

ControlPanel::ControlPanel(Deps deps, GearBox* gear_box, QWidget* parent)
    : QWidget(parent), d_(std::move(deps)) {
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 8, 0, 0);
  lay->setSpacing(10);

  auto* left = new Column(500, this);
  auto* left_lay = new QVBoxLayout(left);
  left_lay->setContentsMargins(0, 0, 0, 0);
  left_lay->setSpacing(10);
  // The unit list keeps the height its tiles need; the readouts take what is left.
  gear_box_ = gear_box;
  if (gear_box != nullptr) left_lay->addWidget(gear_box, 0);
  left_lay->addWidget(build_readouts_group(left), 0);
  left_lay->addStretch(1);

  auto* right = new QWidget(this);
  auto* right_lay = new QVBoxLayout(right);
  right_lay->setContentsMargins(0, 0, 0, 0);
  right_lay->setSpacing(10);
  right_lay->addWidget(build_control_group(right), 1);
  right_lay->addWidget(build_positions_group(right));

  lay->addWidget(left, 11);
  lay->addWidget(right, 10);
}

ControlPanel::~ControlPanel() {
  // The rig panel goes with the tab: its hooks reach into the tab.
  delete rig_panel_.data();
}

QGroupBox* ControlPanel::build_readouts_group(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("POSITION"), parent);
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(4);

  readouts_.clear();
  readout_rows_.clear();
  for (std::string_view axis : LOGICAL) {
    const std::string key(axis);
    auto* value = new ReadoutValue;
    value->setObjectName("readout");
    value->setTextFormat(Qt::PlainText);
    QFrame* row = field_row(q(axis), value, q(axis_unit(axis)), box);
    value->keep_floor();
    readouts_[key] = value;
    readout_rows_[key] = row;
    lay->addWidget(row);
  }
  const auto row_layout = [this](const char* axis) { return static_cast<QHBoxLayout*>(readout_rows_.at(axis)->layout()); };

  btn_tiltlim_ = small_button(QStringLiteral("LIMITS..."));
  connect(btn_tiltlim_, &QPushButton::clicked, this, [this] { d_.tilt.open_tilt_limits(); });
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

QGroupBox* ControlPanel::build_control_group(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("MANUAL CONTROL"), parent);
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(10);

  auto* pads_row = new PadsRow;
  // The group shows through, as it does around the other rows.
  pads_row->setObjectName("pads");
  pads_row->setStyleSheet(QStringLiteral("QWidget#pads { background: transparent; }"));
  auto* pads = new QHBoxLayout(pads_row);
  pads->setContentsMargins(0, 0, 0, 0);
  pads->setSpacing(14);
  pad_xy_ = new JoyPad(QStringLiteral("TURN\nTILT"), QStringLiteral("xy"));
  pad_s_ = new JoyPad(QStringLiteral("SLIDE"), QStringLiteral("x"));
  for (JoyPad* pad : {pad_xy_, pad_s_}) {
    pad->setMinimumSize(170, 170);
    pads->addWidget(pad, 1);
  }
  lay->addWidget(pads_row, 1);

  auto* locks = new QHBoxLayout;
  locks->setSpacing(4);
  lock_group_ = new QButtonGroup(this);
  lock_buttons_.clear();
  const std::string joy_lock = d_.prefs.value("joy_lock").is_string() ? d_.prefs.text("joy_lock") : "xy";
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
  jog->setValue(percent_of(d_.prefs.real("jog_max")));
  sl_jog_ = jog;
  lb_jog_ = new QLabel;
  lay->addWidget(slider_row(QStringLiteral("JOYSTICK SPEED"), sl_jog_, lb_jog_, box));

  chk_mute_ = new QCheckBox(QStringLiteral("Mute the units' beeps"), box);
  chk_mute_->setChecked(d_.prefs.boolean("mute_beeps"));
  lay->addWidget(chk_mute_);
  return box;
}

QGroupBox* ControlPanel::build_positions_group(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("STORED POSITIONS"), parent);
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(8);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  pos_buttons_.clear();
  pos_group_ = new QButtonGroup(this);
  pos_group_->setExclusive(false);
  for (std::int64_t slot = 0; slot < POSE_SLOTS; ++slot) {
    auto* b = new QPushButton(QStringLiteral("P%1").arg(slot + 1), box);
    b->setObjectName("position");
    b->setProperty("stored", QStringLiteral("false"));
    b->setProperty("slot", static_cast<int>(slot));
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    b->setMinimumHeight(46);
    // The style's least width for buttons would make the row too wide for the
    // page at the window's least width; 50 px holds "P6".
    b->setStyleSheet(QStringLiteral("min-width: 0px;"));
    b->setMinimumWidth(50);
    pos_group_->addButton(b, static_cast<int>(slot));
    pos_buttons_.push_back(b);
    buttons->addWidget(b, 1);
  }
  btn_set_ = new QPushButton(QStringLiteral("SET"), box);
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
      "shares them)."),
      box);
  hint->setObjectName("hint");
  hint->setWordWrap(true);
  lay->addWidget(hint);

  auto* speed = new NoScrollSlider(Qt::Horizontal);
  speed->setRange(5, 100);
  speed->setValue(percent_of(d_.prefs.real("move_speed")));
  sl_speed_ = speed;
  lb_speed_ = new QLabel;
  auto* accel = new NoScrollSlider(Qt::Horizontal);
  accel->setObjectName("red");
  accel->setRange(5, 100);
  accel->setValue(percent_of(d_.prefs.real("move_accel")));
  sl_accel_ = accel;
  lb_accel_ = new QLabel;
  lay->addWidget(slider_row(QStringLiteral("MOVE SPEED"), sl_speed_, lb_speed_, box));
  lay->addWidget(slider_row(QStringLiteral("ACCELERATION"), sl_accel_, lb_accel_, box));
  // Until the sliders' handler is connected, the labels show the values they start at.
  for (const auto& [slider, label] : {std::pair{sl_jog_, lb_jog_}, {sl_speed_, lb_speed_}, {sl_accel_, lb_accel_}}) {
    label->setText(QStringLiteral("%1 %").arg(slider->value()));
  }
  return box;
}

// ---------------------------------------------------------------- status reports

void ControlPanel::on_status(const std::string& mac, const StatusReport& st) {
  for (const auto& [logical, place] : tables().axis_map) {
    const std::optional<double>* p = entry_of(st.pos, place.sdk);
    if (place.mac != mac || p == nullptr) continue;
    const std::optional<double> zero = logical == "TILT" ? std::nullopt : zero_of(logical);
    // The continuous reading, so a zeroed axis counts whole turns.
    const std::optional<double> continuous = pivotta::upos(st, place.sdk);
    const double* wound = entry_of(st.wound, place.sdk);
    const ReadoutText r = readout_text(logical, *p, wound != nullptr ? std::optional(*wound) : std::nullopt, zero,
                                       logical == "TILT" ? d_.tilt.ref_for(mac) : Json::object(), continuous);
    const auto label = readouts_.find(logical);
    if (label == readouts_.end()) continue;
    if (r.wound_far) {
      const QString style = *r.wound_far ? q("color:" + std::string(C_WARN) + ";") : QString();
      if (label->second->styleSheet() != style) label->second->setStyleSheet(style);
      if (const auto b = btn_unwind_.find(logical); b != btn_unwind_.end()) {
        b->second->setVisible(*r.wound_far);
        b->second->setEnabled(!d_.busy.busy());
      }
    }
    label->second->setText(q(r.text));
  }
  // ---- the MOVE row, ZERO and CLEAR follow every report
  refresh_move_row();
  // ---- stored positions and the rig panel's readout line
  update_position_buttons();
  update_rig_readout();
}

// ---------------------------------------------------------------- the axes assigned anew

const UnitTables& ControlPanel::tables() const { return d_.gear.tables(); }

void ControlPanel::busy_changed() {
  // The tiles are held while busy, and the unit buttons follow.
  if (gear_box_ != nullptr) {
    gear_box_->refresh_tiles();
    gear_box_->update_buttons();
  }
  axes_changed();
}

void ControlPanel::axes_changed() {
  std::set<std::string> has;
  refresh_for_axes(d_.gear.axes_in_use());
  update_position_buttons();
}

void ControlPanel::refresh_for_axes(const std::set<std::string>& has) {
  // The pads and the lock buttons.
  std::string lock = d_.prefs.has("joy_lock") && d_.prefs.value("joy_lock").is_string() ? d_.prefs.text("joy_lock") : "xy";
  const PadSetup pads = pad_setup(has, lock, d_.busy.busy());
  if (pad_xy_ != nullptr) {
    pad_xy_->set_label(q(pads.xy_label));
    pad_xy_->set_axes(q(pads.xy_axes));
    pad_xy_->setEnabled(pads.xy_enabled);
    pad_xy_->update();
  }
  if (pad_s_ != nullptr) {
    pad_s_->set_label(q(pads.s_label));
    pad_s_->set_axes(q(pads.s_axes));
    pad_s_->setEnabled(pads.s_enabled);
    pad_s_->update();
  }
  if (const auto x = lock_buttons_.find("x"); x != lock_buttons_.end()) x->second->setText(q(pads.x_lock_caption));
  for (const auto& [key, button] : lock_buttons_) button->setEnabled(pads.locks_enabled);

  // The readout rows.
  for (const ReadoutRow& row : readout_rows(has)) {
    const auto frame = readout_rows_.find(row.logical);
    if (frame == readout_rows_.end()) continue;
    frame->second->setVisible(row.visible);
    frame->second->setEnabled(row.enabled);
    if (row.reset) {
      if (const auto label = readouts_.find(row.logical); label != readouts_.end()) label->second->setText("--");
    }
  }
  update_limits_button();
  // ---- the MOVE row, ZERO and CLEAR
  refresh_move_row();
}

void ControlPanel::update_limits_button() {
  if (btn_tiltlim_ == nullptr) return;
  btn_tiltlim_->setVisible(d_.gear.axis_place("TILT").has_value());
  const LimitsButton look = limits_button(d_.tilt.tilt_ref(), d_.tilt.tilt_ref_text(true));
  btn_tiltlim_->setText(QString::fromStdString(look.text));
  btn_tiltlim_->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromStdString(look.colour)));
  btn_tiltlim_->setToolTip(QString::fromStdString(look.tooltip));
}

// ---------------------------------------------------------------- what the window tells the tab

void ControlPanel::on_unlinked(const std::string& mac, const std::string& reason) {
  if (!closing_ && moveby_pending_ && moveby_pending_->mac == mac) {
    moveby_done(mac, Json{{"error", "the unit disconnected (" + reason + ")"}});
  }
}

void ControlPanel::stop() {
  jog_.stop();
  clear_pending_positions();
}

void ControlPanel::close_down() {
  closing_ = true;
  jog_timer_.reset();
  if (chk_mute_ != nullptr) d_.prefs.set("mute_beeps", chk_mute_->isChecked());
}

// ---------------------------------------------------------------- wiring

void ControlPanel::wire(JobDoneRouter& router) {
  wire_control();
  wire_positions();
  router.add("move by", [this](const std::string& mac, const std::string&, const Json& result) {
    moveby_done(mac, result);
  });
  router.add_prefix("unwind", [this](const std::string& mac, const std::string&, const Json& result) {
    unwind_done(mac, result);
  });
  // The strip and the YOUR GEAR box hear the gear first (connected as they
  // were built). A move by or to of a unit whose link ended ends with it,
  // before the gear logs the unit's own line.
  connect(&d_.gear, &Gear::status_changed, this,
          [this](const std::string& mac) { on_status(mac, d_.gear.status(mac)); });
  connect(&d_.gear, &Gear::unlinked, this,
          [this](const std::string& mac, const std::string& reason) { on_unlinked(mac, reason); });
}

void ControlPanel::wire_control() {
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

  on_sliders();
  refresh_move_row();
  // The units' joystick drive needs a fresh command about every 100 ms while a
  // pad is held, also while the knob stands still.
  jog_timer_ = d_.scheduler.every(0.1, [self = QPointer<ControlPanel>(this)] {
    if (self) self->jog_tick();
  });
}

}  // namespace pivotta
