// The MOTION tab's construction, the key editor's host, the linked timing
// fields, the plan line, the buttons and the settings.
#include "app/ui/motion/motion_panel.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/card/card_engine.h"
#include "app/core/bridge.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/core/time_text.h"
#include "app/core/unit_store.h"
#include "app/core/worker_set.h"
#include "app/keyframes/collect_key.h"
#include "app/keyframes/curves.h"
#include "app/keyframes/key_store.h"
#include "app/keyframes/motion_checks.h"
#include "app/keyframes/motion_tables.h"
#include "app/keyframes/pose_timing.h"
#include "app/keyframes/rt_jobs.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/film_strip.h"
#include "app/ui/motion/graph_editor.h"
#include "app/core/hub_guard.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/plan_line.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/widgets/run_group.h"
#include "app/ui/seams/busy_state.h"
#include "app/units/gear.h"
#include "app/ui/motion/time_spin.h"

namespace pivotta {

namespace {


// Stores each table row's key as the item's data, next to the label the user reads. select_data()
// and data_of() work on that key, so a label can be reworded without touching stored preferences,
// while a changed key no longer matches what was saved.
void fill(NoScrollComboBox* box, const auto& table) {
  for (const Choice& c : table) box->addItem(q(c.label), q(c.key));
}

// findData() gives -1 for a value the box does not hold, and max() turns that into 0. A preference
// that is missing or has an unknown key therefore selects the first entry instead of leaving the
// box blank, which makes the order of each table matter.
void select_data(NoScrollComboBox* box, const QVariant& data) { box->setCurrentIndex(std::max(0, box->findData(data))); }

// Reads the key that fill() stored, not the visible label. With no current item the data is an
// invalid QVariant, which comes out as an empty string.
std::string data_of(const NoScrollComboBox* box) { return box->currentData().toString().toStdString(); }

// The unit label a field row made for `row`; null when it has none.
QLabel* unit_label(QFrame* row) {
  // The search goes through all descendants, not just direct children, and matches on the object
  // name "unit". A row built without a unit text may have no such label, so callers must be ready
  // for null.
  for (QLabel* l : row->findChildren<QLabel*>()) {
    if (l->objectName() == "unit") return l;
  }
  return nullptr;
}

// The range has to be set before the value, because a QDoubleSpinBox clamps to the range it has at
// that moment. Its default upper limit is 99.99, so a stored 10800 s would be cut down if
// setValue() came first.
TimeSpin* time_spin(bool clock, double hi, double value) {
  auto* s = new TimeSpin(clock);
  s->setRange(0.0, hi);
  s->setValue(value);
  return s;
}

constexpr int GRAPH_MIN_H = 220;

// axes() keeps the gear's axes that are named here and drops the others. Plan, buttons, key
// capture and position adoption all start from axes(), so adding a name brings that axis into
// every one of them.
constexpr std::array<std::string_view, 4> MOVED_AXES{"TURN", "PAN", "TILT", "SLIDE"};

}  // namespace

// ---------------------------------------------------------------- construction

MotionPanel::MotionPanel(Deps deps, QWidget* parent) : QWidget(parent), d_(std::move(deps)) {
  const Prefs& p = d_.services.prefs;
  // The editor has to exist before the widgets are built, since build_playback() reads its keys to
  // work out a missing shoot time. It takes this panel as its host, so nothing that needs a widget
  // may be asked of the panel until the columns below are in place. Without a stored key list it
  // starts from an empty array.
  editor_ = std::make_unique<KeyEditor>(*this, d_.services.clock,
                                        restore_keys(p.has("motion_keys") ? p.value("motion_keys") : Json::array()));

  BridgeSignals& hub = d_.services.bridge->hub();
  const HubLog& log = d_.services.log;
  on_hub(hub, &BridgeSignals::motion_pos, this, log, "Showing the axes' positions",
         [this](const Json& pos) { editor_->on_pos(pos); });
  on_hub(hub, &BridgeSignals::motion_progress, this, log, "Showing the motion's progress",
         [this](const Json& d) { on_progress(d); });
  on_hub(hub, &BridgeSignals::motion_photo, this, log, "Showing the motion's photo",
         [this](const std::string& path, const Bytes& jpeg) { on_photo(path, jpeg); });
  on_hub(hub, &BridgeSignals::motion_done, this, log, "Ending the motion",
         [this](const std::string& why) { on_done(why); });
  on_hub(hub, &BridgeSignals::motion_pause, this, log, "Pausing the motion",
         [this](const std::string& text) { on_pause(text); });
  undo_key_ = new QShortcut(QKeySequence::Undo, this);
  // Limits Ctrl+Z to the time when the focus is in this panel or one of its children. The default
  // window-wide context would let the shortcut change motion keys while another part of the window
  // has the focus.
  undo_key_->setContext(Qt::WidgetWithChildrenShortcut);
  connect(undo_key_, &QShortcut::activated, this, [this] { editor_->undo(); });

  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(0, 8, 0, 0);
  top->setSpacing(12);
  // A builder handed to scroll_column(), which supplies the host widget. The closing stretch takes
  // up spare height, so the three group boxes stay together at the top instead of spreading out.
  const auto settings = [this](QWidget* host) {
    auto* column = new QWidget(host);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 6, 0);
    col->setSpacing(10);
    col->addWidget(build_keys(column));
    col->addWidget(build_playback(column));
    col->addWidget(build_camera(column));
    col->addStretch(1);
    return column;
  };
  // The stretch factors 9 and 12 share out the width: the settings column gets about 9/21, or 43
  // percent, and the graph column about 57 percent, as far as their minimum widths allow.
  top->addWidget(scroll_column(settings, 440, this), 9);
  top->addWidget(scroll_column([this](QWidget* host) { return build_graph(host); }, 0, this), 12);

  // Connections come after every widget exists and holds its restored value, so loading the
  // preferences sets off none of the field handlers. The list is then filled, and derive(false)
  // brings the linked timing fields into agreement, treating the frame count as restored rather
  // than typed.
  wire();
  editor_->rebuild_list();
  derive(false);
}

// The hub's connections end with the panel; a run's thread holds its own state.
MotionPanel::~MotionPanel() = default;

QWidget* MotionPanel::build_keys(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("KEYS"), parent);
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(6);
  list_ = new QListWidget(box);
  list_->setObjectName(QStringLiteral("keys"));
  list_->setMinimumHeight(110);
  lay->addWidget(list_);
  auto* grid = new QGridLayout;
  grid->setSpacing(6);
  const auto button = [box](const char* text, bool primary) {
    auto* b = new QPushButton(QString::fromUtf8(text), box);
    if (primary) b->setObjectName("primary");
    return b;
  };
  btn_sstart_ = button("SET START HERE", true);
  btn_send_ = button("SET END HERE", true);
  btn_add_ = button("ADD KEY", false);
  btn_upd_ = button("UPDATE KEY", false);
  btn_goto_ = button("GO TO KEY", false);
  btn_del_ = button("DELETE KEY", false);
  grid->addWidget(btn_sstart_, 0, 0);
  grid->addWidget(btn_send_, 0, 1);
  grid->addWidget(btn_add_, 1, 0);
  grid->addWidget(btn_upd_, 1, 1);
  grid->addWidget(btn_goto_, 2, 0);
  grid->addWidget(btn_del_, 2, 1);
  lay->addLayout(grid);

  auto* follow_row = new QHBoxLayout;
  chk_follow_ = new QCheckBox(QStringLiteral("Rig follows the playhead"), box);
  chk_follow_->setObjectName(QStringLiteral("follow"));
  chk_follow_->setToolTip(QStringLiteral(
      "When you let go of the playhead, the rig moves to that point of the move. Then ADD KEY makes an in-between "
      "key."));
  const Prefs& p = d_.services.prefs;
  // The checks run from left to right: the key must exist and hold a real boolean before it is
  // read as one, otherwise the box stays unticked. This happens before wire() connects the toggle,
  // so restoring the state does not write it back.
  chk_follow_->setChecked(p.has("motion_follow") && p.value("motion_follow").is_boolean() &&
                          p.boolean("motion_follow"));
  follow_row->addWidget(chk_follow_, 1);
  btn_undo_ = new QPushButton(QStringLiteral("UNDO"), box);
  btn_undo_->setObjectName(QStringLiteral("undo"));
  btn_undo_->setToolTip(QStringLiteral("Undo the last change of a key's time, curve or ease (Ctrl+Z)."));
  btn_undo_->setEnabled(false);
  follow_row->addWidget(btn_undo_);
  lay->addLayout(follow_row);

  lay->addWidget(hint_label(QStringLiteral(
      "Pose the rig by hand or with RIG CONTROL (top right, Ctrl+J), then SET START HERE; pose the end, then SET END "
      "HERE. Keys are the stored positions: K1 = P1, K2 = P2 ... ADD KEY at the playhead adds an in-between key; "
      "UPDATE re-captures the selected key."), box));

  // Starts as a plain seconds field. show() switches it between seconds and h:mm:ss, and changes
  // its tooltip and unit text along with it, whenever the editor's fields are refreshed.
  sp_key_time_ = time_spin(false, SHOOT_MAX, 0.0);
  sp_key_time_->setObjectName(QStringLiteral("key_time"));
  sp_key_time_->setSingleStep(1.0);
  row_key_time_ = field_row(QStringLiteral("Key time"), sp_key_time_, QStringLiteral("s"), box);
  row_key_time_->setToolTip(QStringLiteral(
      "When the selected key is reached: the time into the shoot (h:mm:ss) for a timelapse, seconds of the move "
      "otherwise."));
  // field_row() hands back just the frame, so the unit label is looked up once and kept for show()
  // to rewrite. It may be null, which show() checks for.
  lb_key_time_unit_ = unit_label(row_key_time_);
  lay->addWidget(row_key_time_);
  QFrame* interp_frame = field_frame(box);
  cb_interp_ = new NoScrollComboBox(interp_frame);
  fill(cb_interp_, INTERP);
  QFrame* row_interp = field_row(interp_frame, QStringLiteral("Curve"), cb_interp_);
  row_interp->setToolTip(QStringLiteral("How the move passes through the selected key."));
  lay->addWidget(row_interp);
  sl_ease_ = new NoScrollSlider(Qt::Horizontal);
  sl_ease_->setRange(5, 95);
  sl_ease_->setValue(5);
  lb_ease_ = new QLabel;
  QFrame* row_w = slider_row(QStringLiteral("Ease amount"), sl_ease_, lb_ease_, box);
  row_w->setToolTip(QStringLiteral("How gently the move slows into and out of the selected key."));
  lay->addWidget(row_w);
  return box;
}

QWidget* MotionPanel::build_playback(QWidget* parent) {
  const Prefs& p = d_.services.prefs;
  auto* box = new QGroupBox(QStringLiteral("PLAYBACK"), parent);
  box->setObjectName(QStringLiteral("playback"));
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(6);

  const std::string stored_mode = p.text("motion_mode");
  const std::int64_t frames = p.integer("motion_frames");
  const double interval = p.real("motion_interval");
  double shoot = p.real("motion_shoot_s");
  // A negative value marks a shoot time that was not stored, so one is worked out. The continuous
  // mode takes the length of the keys when there is one; otherwise it is the gaps between photos
  // that count. For example 37 frames at 300 s give 36 x 300 = 10800 s, or 3:00:00. The max()
  // keeps a frame count of 0 from giving a negative time.
  if (shoot < 0) {
    const double length = motion_length(editor_->keys());
    shoot = stored_mode == "ctimelapse" && length > 0 ? length
                                                      : std::max<double>(0.0, static_cast<double>(frames - 1)) * interval;
  }
  std::int64_t fps = p.integer("motion_fps");
  // This replacement must stay ahead of the clip length below, which divides by fps. A stored clip
  // of zero or less then becomes frames over frame rate: 250 frames at 25 fps make 10 s.
  if (fps == 0) fps = 25;
  double clip = p.real("motion_clip_s");
  if (clip <= 0) clip = static_cast<double>(frames) / static_cast<double>(fps);

  QFrame* mode_frame = field_frame(box);

  cb_mode_ = new NoScrollComboBox(mode_frame);
  cb_mode_->setObjectName(QStringLiteral("mode"));
  fill(cb_mode_, MOTION_MODES);
  select_data(cb_mode_, q(stored_mode));
  lay->addWidget(field_row(mode_frame, QStringLiteral("Mode"), cb_mode_));

  QFrame* by_frame = field_frame(box);

  cb_plan_by_ = new NoScrollComboBox(by_frame);
  cb_plan_by_->setObjectName(QStringLiteral("plan_by"));
  fill(cb_plan_by_, MOTION_PLAN_BY);
  select_data(cb_plan_by_, q(p.text("motion_plan_by")));
  cb_plan_by_->setToolTip(QStringLiteral(
      "What you set with the interval -- the rest follows. Shoot time for a sunset or a long, slow move (3:00:00, "
      "one photo every 0:05:00); Clip length for a set length of video; Frames for a set number of photos."));
  row_plan_by_ = field_row(by_frame, QStringLiteral("Plan by"), cb_plan_by_);
  lay->addWidget(row_plan_by_);

  sp_shoot_ = time_spin(true, SHOOT_MAX, shoot);
  sp_shoot_->setObjectName(QStringLiteral("shoot_time"));
  sp_shoot_->setToolTip(QStringLiteral(
      "How long the timelapse runs, h:mm:ss (or type 3h, 90m, 45s). The arrows change the part under the cursor."));
  row_shoot_ = field_row(QStringLiteral("Shoot time"), sp_shoot_, {}, box);
  lay->addWidget(row_shoot_);

  sp_interval_ = time_spin(true, INTERVAL_MAX, interval);
  sp_interval_->setObjectName(QStringLiteral("interval"));
  sp_interval_->setToolTip(QStringLiteral(
      "Time from one photo to the next, h:mm:ss (0:05:00 = five minutes; 0:00:02.5 = two and a half seconds; 0 = as "
      "fast as the gear allows). Leave time for the longest exposure."));
  row_interval_ = field_row(QStringLiteral("Interval"), sp_interval_, {}, box);
  lay->addWidget(row_interval_);

  sp_clip_length_ = real_spin(CLIP_MIN, CLIP_MAX, 1, clip);
  sp_clip_length_->setObjectName(QStringLiteral("clip_length"));
  sp_clip_length_->setSingleStep(1.0);
  sp_clip_length_->setToolTip(QStringLiteral("Seconds of finished video, at the frame rate below"));
  row_clip_length_ = field_row(QStringLiteral("Clip length"), sp_clip_length_, QStringLiteral("s"), box);
  lay->addWidget(row_clip_length_);

  QFrame* fps_frame = field_frame(box);

  cb_fps_ = new NoScrollComboBox(fps_frame);
  cb_fps_->setObjectName(QStringLiteral("frame_rate"));
  // The number itself goes in as the item's data, as an int, so that the lookup on the next line
  // can find it and derive() and plan() can read it back with toInt() without parsing the caption.
  // A stored rate that is not in MOTION_FPS falls back to the first entry.
  for (const std::int64_t f : MOTION_FPS) cb_fps_->addItem(QStringLiteral("%1 fps").arg(f), QVariant::fromValue<int>(static_cast<int>(f)));
  select_data(cb_fps_, QVariant::fromValue<int>(static_cast<int>(fps)));
  cb_fps_->setToolTip(
      QStringLiteral("The frame rate of the finished video: only for the clip length, nothing is shot differently"));
  row_fps_ = field_row(fps_frame, QStringLiteral("Frame rate"), cb_fps_);
  lay->addWidget(row_fps_);

  sp_frames_ = ispin(static_cast<int>(FRAMES_MIN), static_cast<int>(FRAMES_MAX), frames);
  sp_frames_->setObjectName(QStringLiteral("frames"));
  row_frames_ = field_row(QStringLiteral("Frames"), sp_frames_, {}, box);
  lay->addWidget(row_frames_);

  sp_settle_ = real_spin(0.0, 30.0, 1, p.real("motion_settle"));
  sp_settle_->setObjectName(QStringLiteral("settle"));
  sp_settle_->setSingleStep(1.0);
  sp_settle_->setToolTip(QStringLiteral("Wait this long after each move, before the photo"));
  row_settle_ = field_row(QStringLiteral("Settle"), sp_settle_, QStringLiteral("s"), box);
  lay->addWidget(row_settle_);

  QFrame* pos_frame = field_frame(box);

  cb_positioning_ = new NoScrollComboBox(pos_frame);
  cb_positioning_->setObjectName(QStringLiteral("positioning"));
  fill(cb_positioning_, MOTION_POSITIONING);
  // The preference is a boolean but the box works by position: false picks the first entry of
  // MOTION_POSITIONING and true the second. Reordering that table would silently swap the meaning
  // of what users have stored, even though plan() reads the choice by its key.
  cb_positioning_->setCurrentIndex(p.boolean("motion_precise") ? 1 : 0);
  cb_positioning_->setToolTip(QStringLiteral(
      "Smooth steps (recommended): each axis takes small timed nudges and never drives backwards; an axis that is "
      "ahead waits for the move. Precise every frame: each frame lands within the tuned accuracy -- slower, for stop "
      "motion or when every frame counts. The last frame always lands on the end key."));
  row_positioning_ = field_row(pos_frame, QStringLiteral("Positioning"), cb_positioning_);
  lay->addWidget(row_positioning_);

  QFrame* rt_frame = field_frame(box);

  cb_played_by_ = new NoScrollComboBox(rt_frame);
  cb_played_by_->setObjectName(QStringLiteral("played_by"));
  fill(cb_played_by_, RT_ENGINES);
  // Without a stored choice this asks for "units" by name, so the default does not depend on which
  // entry of RT_ENGINES comes first. A stored key that the table lacks still ends up on the first
  // entry.
  select_data(cb_played_by_, q(p.has("motion_rt_engine") ? p.text("motion_rt_engine") : std::string("units")));
  cb_played_by_->setToolTip(QStringLiteral(
      "The units' own moves: each unit gets a smooth move to the next key from its firmware, timed so they all "
      "finish together. Joystick follower: the tool steers every axis along the curve (gear that answers late moves "
      "in surges)."));
  row_played_by_ = field_row(rt_frame, QStringLiteral("Played by"), cb_played_by_);
  lay->addWidget(row_played_by_);

  sp_look_ahead_ = real_spin(0.0, 2.0, 2, p.real("motion_lead"));
  sp_look_ahead_->setObjectName(QStringLiteral("look_ahead"));
  sp_look_ahead_->setSingleStep(0.05);
  // Qt shows this text in place of the number when the field is at its minimum. Here that is 0.0,
  // so "Auto" is simply a look-ahead of zero, and raising the minimum would take that choice away.
  sp_look_ahead_->setSpecialValueText(QStringLiteral("Auto"));
  sp_look_ahead_->setToolTip(QStringLiteral(
      "How far ahead the joystick follower steers. Auto = each unit's own start delay from its tuning."));
  row_look_ahead_ = field_row(QStringLiteral("Look-ahead"), sp_look_ahead_, QStringLiteral("s"), box);
  lay->addWidget(row_look_ahead_);
  // Both rows stay hidden, and refresh() hides them again on every pass. Their fields are still
  // filled from the preferences and still read by plan(), so the stored values keep flowing into
  // the plan.
  row_played_by_->hide();
  row_look_ahead_->hide();

  // Created empty; refresh() writes the plan text, its warnings and its blocking reasons here.
  lb_mode_ = hint_label(QString(), box);
  lay->addWidget(lb_mode_);
  return box;
}

QWidget* MotionPanel::build_camera(QWidget* parent) {
  Prefs& p = d_.services.prefs;
  auto* box = new QGroupBox(QStringLiteral("CAMERA AND OUTPUT"), parent);
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(6);
  QFrame* engine_frame = field_frame(box);
  cb_engine_ = new NoScrollComboBox(engine_frame);
  cb_engine_->setObjectName(QStringLiteral("camera"));
  // The second argument is the engine key that plan() reads and that the stored preference is
  // matched against. The label is display text and carries no meaning for the code.
  cb_engine_->addItem(QStringLiteral("digiCamControl  (USB: Nikon, Canon...)"), QStringLiteral("dcc"));
  cb_engine_->addItem(QStringLiteral("Watch folder  (any camera brand)"), QStringLiteral("watch"));
  cb_engine_->addItem(q(CARD_ITEM.label), q(CARD_ITEM.key));
  cb_engine_->addItem(QStringLiteral("No camera  (motion only)"), QStringLiteral("none"));
  select_data(cb_engine_, q(p.text("motion_engine")));
  lay->addWidget(field_row(engine_frame, QStringLiteral("Camera"), cb_engine_));

  const std::string watch = p.text("motion_watch");
  // This tab's own folder wins when it has one; an empty value falls back to the general
  // watch_folder preference. The output folder below follows the same rule with out_folder.
  ed_watch_ = new QLineEdit(q(watch.empty() ? p.text("watch_folder") : watch));
  ed_watch_->setObjectName(QStringLiteral("watch"));
  ed_watch_->setPlaceholderText(QStringLiteral("Folder the camera software saves into"));
  watch_row_ = folder_row(ed_watch_, [this] { pick_folder(d_.services.asking, ed_watch_, "Watch folder"); }, box);
  lay->addWidget(watch_row_);

  const CardWaitRow card = card_wait_row(p);
  card_row_ = card.row;
  sp_card_wait_ = card.field;
  lay->addWidget(card_row_);

  const std::string out_folder = p.text("motion_out");
  ed_out_folder_ = new QLineEdit(q(out_folder.empty() ? p.text("out_folder") : out_folder));
  ed_out_folder_->setObjectName(QStringLiteral("out"));
  ed_out_folder_->setPlaceholderText(QStringLiteral("Folder for the move sessions"));
  lay->addWidget(folder_row(ed_out_folder_, [this] { pick_folder(d_.services.asking, ed_out_folder_, "Output folder"); }, box));

  ed_session_ = new QLineEdit(q(p.text("motion_session")), box);
  ed_session_->setPlaceholderText(QStringLiteral("Session name (used in file names)"));
  lay->addWidget(ed_session_);
  return box;
}

QWidget* MotionPanel::build_graph(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("GRAPH EDITOR"), parent);
  box->setObjectName(QStringLiteral("graph"));
  auto* lay = new QVBoxLayout(box);
  lay->setSpacing(8);
  split_ = new QSplitter(Qt::Vertical, box);
  // Keeps either pane from being dragged down to nothing, so the graph and the run pane with its
  // state text can always be found again.
  split_->setChildrenCollapsible(false);
  split_->setHandleWidth(7);
  graph_ = new GraphEditor;
  // Lower than the graph's own least height, so that with the run pane, the
  // buttons and START the tab still fits the window's smallest size.
  graph_->setMinimumHeight(GRAPH_MIN_H);
  split_->addWidget(graph_);
  auto* lower = new QWidget;
  lower->setObjectName(QStringLiteral("run_pane"));
  auto* ll = new QVBoxLayout(lower);
  ll->setContentsMargins(0, 0, 0, 0);
  ll->setSpacing(8);
  lb_values_ = new QLabel(lower);
  lb_values_->setObjectName("hint");
  ll->addWidget(lb_values_);
  pb_ = new QProgressBar(lower);
  // A range of 0 to 1 at value 0 draws an empty, idle bar. A range of 0 to 0 would make Qt show
  // its moving busy indicator instead.
  pb_->setRange(0, 1);
  pb_->setValue(0);
  pb_->setTextVisible(false);
  ll->addWidget(pb_);
  lb_state_ = state_label(lower);
  ll->addWidget(lb_state_);
  preview_ = new PreviewLabel(QStringLiteral("Last frame  (double-click to see it full size)"), lower);
  // The preview gives way in a short window, so the two-line state stays whole.
  preview_->setMinimumHeight(70);
  ll->addWidget(preview_, 1);
  strip_ = new FilmStrip;
  // The strip starts hidden and has the same stretch as the preview, so the preview has the spare
  // height to itself until the strip is shown.
  strip_->hide();
  ll->addWidget(strip_, 1);
  split_->addWidget(lower);
  split_->setStretchFactor(0, 1);
  split_->setStretchFactor(1, 1);
  lay->addWidget(split_, 1);

  auto* row = new QHBoxLayout;
  btn_start_pos_ = new QPushButton(QStringLiteral("GO TO START"), box);
  btn_continue_ = new QPushButton(QStringLiteral("CONTINUE"), box);
  btn_continue_->setObjectName("primary");
  btn_continue_->hide();
  btn_preview_ = new QPushButton(QStringLiteral("PREVIEW MOVE"), box);
  btn_preview_->setToolTip(QStringLiteral(
      "Play the move once without the camera. Each unit's real timing is learned, so the next run finishes together "
      "more closely."));
  btn_stretch_ = new QPushButton(QStringLiteral("STRETCH"), box);
  btn_stretch_->setToolTip(QStringLiteral("Spread the keys out so no unit has to move faster than it can."));
  btn_stretch_->hide();
  row->addWidget(btn_start_pos_);
  row->addWidget(btn_continue_);
  row->addWidget(btn_preview_);
  row->addWidget(btn_stretch_);
  lay->addLayout(row);
  // The caption is a starting value: refresh() replaces it with the one that fits the plan, and
  // update_buttons() decides whether the button can be pressed.
  btn_play_ = new QPushButton(QStringLiteral("START"), box);
  btn_play_->setObjectName("primary");
  btn_play_->setMinimumHeight(46);
  btn_play_->setToolTip(
      QStringLiteral("Run the move: a real-time move, timelapse or stop motion, as chosen under PLAYBACK."));
  lay->addWidget(btn_play_);
  return box;
}

// Joins the widgets to the key editor and to the panel's own handlers. The lambdas hold a
// reference to the KeyEditor object itself, so editor_ must not be replaced by another instance
// after this call. Key and graph edits go to the editor; timing fields go to derive(), which
// settles the linked numbers first.
void MotionPanel::wire() {
  KeyEditor& e = *editor_;
  connect(list_, &QListWidget::currentRowChanged, this, [&e](int row) { e.on_row(row); });
  connect(btn_sstart_, &QPushButton::clicked, this, [&e] { e.on_set_start(); });
  connect(btn_send_, &QPushButton::clicked, this, [&e] { e.on_set_end(); });
  connect(btn_add_, &QPushButton::clicked, this, [&e] { e.on_add(); });
  connect(btn_upd_, &QPushButton::clicked, this, [&e] { e.on_update(); });
  connect(btn_goto_, &QPushButton::clicked, this, [this] { on_goto(); });
  connect(btn_del_, &QPushButton::clicked, this, [&e] { e.on_delete(); });
  // This setting is stored the moment it is toggled, which is why save_prefs() leaves the
  // motion_follow key alone.
  connect(chk_follow_, &QCheckBox::toggled, this, [this](bool on) { d_.services.prefs.set("motion_follow", on); });
  connect(btn_undo_, &QPushButton::clicked, this, [&e] { e.undo(); });
  connect(sp_key_time_, &QDoubleSpinBox::valueChanged, this, [&e](double v) { e.on_key_time(v); });
  connect(cb_interp_, &QComboBox::currentIndexChanged, this,
          [this, &e](int) { e.on_interp(data_of(cb_interp_)); });
  connect(sl_ease_, &QSlider::valueChanged, this, [&e](int v) { e.on_weight(v); });

  connect(cb_mode_, &QComboBox::currentIndexChanged, this, [this](int) { derive(false); });
  connect(cb_plan_by_, &QComboBox::currentIndexChanged, this, [this](int) { derive(false); });
  for (QDoubleSpinBox* s : {static_cast<QDoubleSpinBox*>(sp_shoot_), static_cast<QDoubleSpinBox*>(sp_interval_),
                            static_cast<QDoubleSpinBox*>(sp_clip_length_)}) {
    // Shoot time, interval and clip length go through derive(), not straight to refresh(), because
    // changing one of them can shift the frame count or another linked field.
    connect(s, &QDoubleSpinBox::valueChanged, this, [this](double) { derive(false); });
  }
  connect(cb_fps_, &QComboBox::currentIndexChanged, this, [this](int) { derive(false); });
  // The frames field's own connection says that the frames were typed.
  connect(sp_frames_, &QSpinBox::valueChanged, this, [this](int) { derive(true); });
  // derive() returns at once while this flag is set. Clearing it here, after the timing
  // connections are made, lets the constructor's own derive() call and later edits through.
  deriving_ = false;
  // These choices take no part in the linked timing numbers: derive() does not read them. Working
  // out the plan line and the visible rows again is enough.
  for (QComboBox* c : {static_cast<QComboBox*>(cb_positioning_), static_cast<QComboBox*>(cb_played_by_),
                       static_cast<QComboBox*>(cb_engine_)}) {
    connect(c, &QComboBox::currentIndexChanged, this, [this](int) { refresh(); });
  }

  connect(graph_, &GraphEditor::selected, this, [&e](int i) { e.on_graph_select(i); });
  connect(graph_, &GraphEditor::keys_changed, this, [&e] { e.on_graph_changed(); });
  connect(graph_, &GraphEditor::playhead_moved, this, [&e](double t) { e.on_playhead(t); });
  connect(graph_, &GraphEditor::edit_started, this, [&e] { e.push_undo(); });
  connect(graph_, &GraphEditor::playhead_released, this, [&e](double t) { e.on_playhead_released(t); });
  connect(strip_, &FilmStrip::opened, this, [this](const QString& path, const QPixmap& pm) { open_frame(path, pm); });
  connect(btn_start_pos_, &QPushButton::clicked, this, [this] { on_go_start(); });
  connect(btn_continue_, &QPushButton::clicked, this, [this] { on_continue(); });
  connect(btn_preview_, &QPushButton::clicked, this, [this] { on_preview(); });
  connect(btn_stretch_, &QPushButton::clicked, this, [this] { on_stretch(); });
  connect(btn_play_, &QPushButton::clicked, this, [this] { on_play(); });
}

void MotionPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The split is made on the first show, since the splitter has no dependable height before the
  // panel is laid out. Later shows return here and keep whatever position the user dragged it to.
  if (split_set_) return;
  split_set_ = true;
  // The floor of 240 covers a splitter that still reports a tiny height. The second pane takes the
  // remainder, so an odd height loses nothing: 601 gives 300 and 301. QSplitter scales these sizes
  // to the space it really has, so it is the even ratio that counts.
  const int h = std::max(240, split_->height());
  split_->setSizes({h / 2, h - h / 2});
}

// ---------------------------------------------------------------- the key editor's host

MovedAxes MotionPanel::axes() const {
  MovedAxes out;
  for (const auto& [axis, place] : d_.services.gear.axis_places()) {
    if (std::find(MOVED_AXES.begin(), MOVED_AXES.end(), axis) == MOVED_AXES.end()) continue;
    out.push_back({axis, place.mac, place.sdk});
  }
  return out;
}

// Maps each linked unit's address to its current session, skipping empty entries. A unit without a
// link is absent from the result, which callers must read as not connected.
LinkSessions MotionPanel::links() const {
  LinkSessions out;
  for (const std::shared_ptr<ILink>& l : d_.services.gear.links()) {
    if (l) out[l->mac()] = l->session();
  }
  return out;
}

bool MotionPanel::busy() const { return d_.services.busy.busy(); }

bool MotionPanel::follow_on() const { return chk_follow_->isChecked(); }

void MotionPanel::log(const std::string& text, std::string_view colour) { d_.services.log(text, std::string(colour)); }

void MotionPanel::set_state(const std::string& text) { lb_state_->setText(q(text)); }

std::optional<double> MotionPanel::clock_scale() const {
  // The namespace has to be spelled out: inside the class the plain name finds the member first
  // and hides the free function. The same holds for adopt_keys(), derive() and save_prefs()
  // further down.
  return pivotta::clock_scale(mode(), sp_frames_->value(), sp_interval_->value(), editor_->keys());
}

std::int64_t MotionPanel::frames() const { return sp_frames_->value(); }

// Gathers session, address and last known position for every moved axis that has a link, then lets
// the free function match them against the keys. When it adopts nothing, the method ends without
// redrawing or saving. Otherwise the list is rebuilt, the changed keys are stored and a warning
// names what was adopted.
void MotionPanel::adopt_keys() {
  std::vector<AdoptAxis> list;
  for (const MovedAxis& a : axes()) {
    const std::shared_ptr<ILink> link = d_.services.gear.link_of(a.mac);
    if (!link) continue;
    list.push_back({a.axis, a.sdk, link->session(), link->mac(), link->last_pos(a.sdk)});
  }
  const std::vector<std::string> adopted = pivotta::adopt_keys(editor_->keys(), list);
  if (adopted.empty()) return;
  editor_->rebuild_list();
  save_prefs();
  d_.services.log(adopt_warning(adopted), std::string(C_WARN));
}

void MotionPanel::start_goto(const std::string& what, const AxisValues& pose) {
  log_goto(what, pose);
  start("goto", pose);
}

void MotionPanel::submit(const std::string& mac, const std::string& label, const SlotsJob& job) {
  const std::shared_ptr<ILink> link = d_.services.gear.link_of(mac);
  // With no link for that unit the job is dropped without a message. Otherwise the job is copied
  // into the callback, so it stays valid if the link runs it after the caller's object is gone.
  // The outcome of submit() is discarded, so a caller cannot learn from here whether it worked.
  if (!link) return;
  (void)link->submit(label, [job](ILink& l, UnitDevice& dev) { return job_slots(l, dev, job.sdk, job.clear); });
}

void MotionPanel::start_collect(const MovedAxes& links, std::optional<std::int64_t> slot, bool store,
                                std::int64_t request_id) {
  CollectKeyArgs args;
  for (const MovedAxis& a : links) args.links.push_back({a.axis, d_.services.gear.link_of(a.mac), a.sdk});
  args.slot = slot;
  args.store = store;
  args.request_id = request_id;
  WorkerSet* workers = d_.services.workers;
  if (workers == nullptr) {
    // Without workers (a tab outside the window) the reading runs here.
    collect_key_now(*d_.services.bridge, args);
    return;
  }
  // The arguments are moved into the call because the reading may go on after this method returns.
  // Nothing comes back here directly; the bridge is passed along to carry the answer.
  collect_key(*workers, *d_.services.bridge, std::move(args));
}

// Brings the widgets in line with the editor, but only the parts whose bits are set, so a caller
// pays for what changed. Signals are blocked around each write to a wired widget. Otherwise the
// update would come back as a user edit: clearing the list, for instance, reports row -1 and would
// reach the editor as a new selection.
void MotionPanel::show(unsigned parts) {
  const KeyEditor& e = *editor_;
  if ((parts & VIEW_LIST) != 0u) {
    const QSignalBlocker block(list_);
    list_->clear();
    for (const std::string& r : e.rows()) list_->addItem(q(r));
    list_->setCurrentRow(e.sel());
  }
  if ((parts & VIEW_FIELDS) != 0u) {
    const KeyFields& f = e.fields();
    {
      const QSignalBlocker block(sp_key_time_);
      sp_key_time_->set_clock(f.clock);
      sp_key_time_->setValue(f.time);
    }
    sp_key_time_->setEnabled(f.time_enabled);
    sp_key_time_->setToolTip(q(f.time_tip));
    if (lb_key_time_unit_ != nullptr) lb_key_time_unit_->setText(q(f.unit));
    {
      const QSignalBlocker block(cb_interp_);
      // The curve is chosen by position, so the numeric order of the editor's curve values must
      // match the row order of the INTERP table. The way back, in wire(), uses the key instead.
      cb_interp_->setCurrentIndex(static_cast<int>(f.interp));
    }
    cb_interp_->setEnabled(f.interp_enabled);
    {
      const QSignalBlocker block(sl_ease_);
      sl_ease_->setValue(f.weight);
    }
    sl_ease_->setEnabled(f.weight_enabled);
    lb_ease_->setText(q(f.weight_text));
  }
  if ((parts & VIEW_GRAPH) != 0u) {
    const QSignalBlocker block(graph_);
    graph_->set_clock(e.graph_clock());
    graph_->set_data(editor_->shared_keys(), e.graph_axes(), e.sel());
  }
  // The playhead has its own bit, so it can follow a drag or a running move without handing the
  // graph its keys and axes again.
  if ((parts & VIEW_PLAYHEAD) != 0u) {
    const QSignalBlocker block(graph_);
    graph_->set_playhead(e.playhead());
  }
  if ((parts & VIEW_READOUT) != 0u) lb_values_->setText(q(e.readout()));
  if ((parts & VIEW_UNDO) != 0u) btn_undo_->setEnabled(e.undo_enabled());
}

// ---------------------------------------------------------------- timing and the plan

std::string MotionPanel::mode() const { return data_of(cb_mode_); }

bool MotionPanel::timed_mode() const { return timed(mode()); }

// Reads the linked timing fields, lets the free function work out the dependent ones and writes
// them back. frames_edited tells it that the user typed the frame count, which should then lead
// instead of follow. Mode, interval and frame rate are inputs here and are not written back.
void MotionPanel::derive(bool frames_edited) {
  if (deriving_) return;
  deriving_ = true;
  TimingFields f;
  f.mode = mode();
  f.plan_by = data_of(cb_plan_by_);
  f.frames = sp_frames_->value();
  f.interval = sp_interval_->value();
  f.shoot = sp_shoot_->value();
  f.clip = sp_clip_length_->value();
  // With no frame rate selected the data is invalid and toInt() would give 0, so 25 stands in, the
  // same default that build_playback() uses. plan() applies the same rule, and the two must stay
  // in step.
  f.fps = cb_fps_->currentData().isValid() ? cb_fps_->currentData().toInt() : 25;
  const TimingFields d = pivotta::derive(f, frames_edited);
  {
    // The blockers silence the four fields while they are written. Without them the frames field
    // would report its new value as if it had been typed; the deriving_ flag is a second guard
    // against that loop.
    const QSignalBlocker b1(cb_plan_by_);
    const QSignalBlocker b2(sp_frames_);
    const QSignalBlocker b3(sp_shoot_);
    const QSignalBlocker b4(sp_clip_length_);
    select_data(cb_plan_by_, q(d.plan_by));
    sp_frames_->setValue(static_cast<int>(d.frames));
    sp_shoot_->setValue(d.shoot);
    sp_clip_length_->setValue(d.clip);
  }
  deriving_ = false;
  // Comes last, so that whatever the editor asks its host for, such as the frame count or the
  // clock scale, is read from fields that already agree with each other.
  editor_->rebuild_list();
}

std::vector<AssignedAxis> MotionPanel::assigned() const {
  std::vector<AssignedAxis> out;
  for (const MovedAxis& a : axes()) {
    out.push_back({a.axis, a.sdk, d_.services.gear.motion_profile(a.mac, a.sdk), d_.services.gear.is_rig(a.mac)});
  }
  return out;
}

std::unique_ptr<MotionGear> MotionPanel::gear() const { return motion_gear(assigned(), editor_->keys()); }

std::vector<std::string> MotionPanel::assigned_names() const {
  std::vector<std::string> out;
  for (const MovedAxis& a : axes()) out.push_back(a.axis);
  return out;
}

// Turns local wall-clock time into seconds since midnight: 18:30:15 becomes 64800 + 1800 + 15 =
// 66615. If the text does not hold all three numbers the result is 0, the same as midnight.
double MotionPanel::now_of_day() const {
  const std::string t = local_time_text(d_.services.clock->wall(), "%H:%M:%S");
  int h = 0, m = 0, s = 0;
  if (std::sscanf(t.c_str(), "%d:%d:%d", &h, &m, &s) != 3) return 0.0;
  return h * 3600.0 + m * 60.0 + s;
}

// Builds the plan afresh from the widgets on each call, so it matches what is on screen. Shoot
// time and clip length are not part of the form; refresh() and save_prefs() pass them on
// separately.
MotionPlan MotionPanel::plan() const {
  MotionForm f;
  f.mode = mode();
  f.frames = sp_frames_->value();
  f.interval = sp_interval_->value();
  f.plan_by = data_of(cb_plan_by_);
  f.fps = cb_fps_->currentData().isValid() ? cb_fps_->currentData().toInt() : 25;
  f.settle = sp_settle_->value();
  f.positioning = data_of(cb_positioning_);
  f.lead = sp_look_ahead_->value();
  f.rt_engine = data_of(cb_played_by_);
  f.engine = data_of(cb_engine_);
  f.watch = ed_watch_->text().toStdString();
  f.out = ed_out_folder_->text().toStdString();
  f.session = ed_session_->text().toStdString();
  Json profiles = Json::object();
  // Profiles are filed under the axis name, not the unit's address. Axes with no assigned unit
  // have no entry, and with no axes at all the object stays empty.
  for (const MovedAxis& a : axes()) profiles[a.axis] = d_.services.gear.motion_profile(a.mac, a.sdk);
  const Prefs& p = d_.services.prefs;
  // The waiting setting has no field on this panel. It is taken straight from the preferences,
  // with a null value standing for not set.
  return plan_from(f, profiles, p.has("motion_wait") ? p.value("motion_wait") : Json());
}

// Works out the plan line once and applies it to everything that depends on it: visible rows,
// editable timing fields, the plan text and the START caption. The results that outlive this call
// are engine_on_ and blocked_, and update_buttons() runs last because it reads both.
void MotionPanel::refresh() {
  const MotionPlan p = plan();
  // Kept in a local variable because plan_line() is given its view; the object has to live until
  // that call is done.
  const std::unique_ptr<MotionGear> g = gear();
  const std::string fine = finest_steps(editor_->keys(), p.frames, assigned_names());
  const MotionPlanLine line = plan_line(p, editor_->keys(), g->view, fine, sp_shoot_->value(), now_of_day());
  row_settle_->setVisible(line.settle_row);
  row_positioning_->setVisible(line.pos_row);
  row_frames_->setVisible(line.frames_row);
  row_fps_->setVisible(line.fps_row);
  row_interval_->setVisible(line.int_row);
  row_plan_by_->setVisible(line.by_row);
  row_shoot_->setVisible(line.shoot_row);
  row_clip_length_->setVisible(line.clip_row);
  row_played_by_->hide();
  row_look_ahead_->hide();
  sp_shoot_->setEnabled(line.shoot_on);
  sp_clip_length_->setEnabled(line.clip_on);
  sp_frames_->setEnabled(line.frames_on);
  watch_row_->setVisible(line.watch_row);
  // Reloads the card wait just as its row is about to appear, since the shared card_wait
  // preference may have changed while the row was hidden. It must run before setVisible() below,
  // which would make the test false. isVisibleTo() asks about the row's own state, so a tab in the
  // background does not count as hidden and overwrite the field on every pass.
  if (line.card_row && !card_row_->isVisibleTo(this)) {
    const Prefs& prefs = d_.services.prefs;
    const QSignalBlocker block(sp_card_wait_);
    sp_card_wait_->setValue(prefs.has("card_wait") ? prefs.real("card_wait") : CARD_WAIT_DEFAULT);
  }
  card_row_->setVisible(line.card_row);
  engine_on_ = line.engine_on;
  btn_preview_->setVisible(line.preview);
  set_plan(lb_mode_, line.text, line.warns, line.blocks);
  btn_stretch_->setVisible(line.stretch);
  blocked_ = !line.blocks.empty();
  btn_play_->setText(q(line.start_caption));
  update_buttons();
}

void MotionPanel::update_buttons() {
  // Does not work out the plan again: blocked_ is what the last refresh() found, so a change to
  // the plan has to go through refresh() first. Busy state, assigned axes, key count and selection
  // are read fresh.
  const MotionButtons b =
      button_states(d_.services.busy.busy(), !axes().empty(), editor_->keys().size(), editor_->sel() >= 0, blocked_);
  btn_sstart_->setEnabled(b.set_start);
  btn_send_->setEnabled(b.set_end);
  btn_add_->setEnabled(b.add);
  btn_upd_->setEnabled(b.update);
  btn_del_->setEnabled(b.del);
  btn_goto_->setEnabled(b.go_to);
  btn_start_pos_->setEnabled(b.go_start);
  btn_play_->setEnabled(b.play);
  btn_preview_->setEnabled(b.preview);
  btn_stretch_->setEnabled(b.stretch);
  // The camera choice, where the mode takes a camera, and not while a run
  // goes, as on TURNTABLE: the camera rows must tell the camera the run fires.
  cb_engine_->setEnabled(engine_on_ && !d_.services.busy.busy());
}

void MotionPanel::save_prefs() {
  // Works on a copy of all preferences, so the free function can write freely and the loop below
  // decides what gets back into the store.
  Json values = d_.services.prefs.json();
  pivotta::save_prefs(values, plan(), editor_->keys(), sp_shoot_->value(), sp_clip_length_->value());
  Prefs& p = d_.services.prefs;
  for (const auto& [key, value] : values.items()) {
    // rfind() from position 0 is a starts-with test: motion_frames passes, card_wait does not.
    // That keeps this tab from writing over settings it shares with others. motion_follow is
    // stored by its own checkbox, and motion_wait is merely read here, so both are left as they
    // are.
    if (key.rfind("motion_", 0) == 0 && key != "motion_follow" && key != "motion_wait") p.set(key, value);
  }
}

void MotionPanel::cancel() {
  // Does nothing when there is no run, so it can be called at any time. It passes the request to
  // the run and changes no widgets itself.
  if (run_) run_->cancel();
}

}  // namespace pivotta
