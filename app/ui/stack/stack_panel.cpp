// The FOCUS STACK tab's construction, its slider controls, the replan, the
// buttons and the settings.
#include "app/ui/stack/stack_panel.h"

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
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/bridge.h"
#include "app/core/prefs.h"
#include "app/core/sensors.h"
#include "app/card/card_engine.h"
#include "app/jobs/move_limits.h"
#include "app/stack/stack_run.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/film_strip.h"
#include "app/core/hub_guard.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/plan_line.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/widgets/run_group.h"
#include "app/ui/seams/busy_state.h"
#include "app/units/gear.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace pyfmt = daderuvid::pyfmt;

namespace {


// Shows the labels and keeps the keys as item data. The keys are what the preferences and
// settings() work with, so a label can be reworded without touching a stored choice.
template <class Table>
void fill(NoScrollComboBox* box, const Table& table, const std::string& stored) {
  for (const Choice& c : table) box->addItem(q(c.label), q(c.key));
  // findData answers -1 for a key the table does not hold, such as an empty or outdated
  // preference; the max turns that into 0, the first entry, so the box does not start without a
  // choice.
  box->setCurrentIndex(std::max(0, box->findData(q(stored))));
}

// The key of the current entry, not its label. With no current entry the item data is invalid and
// this gives an empty string.
std::string data_of(const NoScrollComboBox* box) { return box->currentData().toString().toStdString(); }

// The run column: a group box at least as high, for a width, as its layout's
// least height there. The layout's own figure counts the preview (which gives
// way to everything else) as nothing, so the scroll area around the column would
// make it lower than its parts need and squeeze the wrapped plan text.
class RunColumn final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;
  // QWidget answers -1 here when the layout's height does not depend on its width. The larger of
  // the two figures is taken, so -1 against a least height of 400 gives 400. Without a layout the
  // plain figure stands.
  int heightForWidth(int w) const override {
    const int hfw = QGroupBox::heightForWidth(w);
    return layout() != nullptr ? std::max(hfw, layout()->totalMinimumHeightForWidth(w)) : hfw;
  }
};


}  // namespace

// ---------------------------------------------------------------- construction

StackPanel::StackPanel(Deps deps, QWidget* parent) : QWidget(parent), d_(std::move(deps)) {
  // The run that go_to() makes is given the same bridge whose hub is listened to here. The
  // connections are made before any widget exists, so the slots count on no signal being delivered
  // until the constructor has returned to the event loop.
  BridgeSignals& hub = d_.services.bridge->hub();
  const HubLog& log = d_.services.log;
  on_hub(hub, &BridgeSignals::stack_progress, this, log, "Showing the focus stack's progress",
         [this](const Json& d) { on_progress(d); });
  on_hub(hub, &BridgeSignals::stack_photo, this, log, "Showing the focus stack's photo",
         [this](const std::string& path, const Bytes& jpeg) { on_photo(path, jpeg); });
  on_hub(hub, &BridgeSignals::stack_done, this, log, "Ending the focus stack",
         [this](const std::string& why) { on_done(why); });
  on_hub(hub, &BridgeSignals::card_import, this, log, "Showing the card import on the focus stack's line",
         [this](const Json& res) { on_card_imported(res); });

  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(0, 8, 0, 0);
  top->setSpacing(12);
  // The stretch factors 10 and 11 share out the spare width, so the run column gets slightly more
  // of it than the settings.
  top->addWidget(scroll_column([this](QWidget* host) { return build_settings(host); }, 470, this), 10);
  top->addWidget(scroll_column([this](QWidget* host) { return build_run_group(host); }, 0, this), 11);

  // Comes after both columns, since it uses their fields and buttons. Connecting this late also
  // means that loading the stored values while the fields are built does not call replan() on a
  // half-built panel.
  wire();
  t_now_ = new QTimer(this);
  // The slider's position is polled, twice a second, so the label can be up to half a second
  // behind a moving slider.
  t_now_->setInterval(500);
  connect(t_now_, &QTimer::timeout, this, [this] { show_now(); });
  t_now_->start();
  // No change signal has reached replan() yet, so the first plan is made by hand. It fills
  // positions_ and blocked_, shows or hides the rows for the stored choices and sets the buttons'
  // first state.
  replan();
}

StackPanel::~StackPanel() = default;

NoScrollDoubleSpinBox* StackPanel::dspin(double lo, double hi, int decimals, double value) {
  return real_spin(lo, hi, decimals, value);
}

// Builds the left column from top to bottom and loads the fields from the preferences as it goes.
// The widgets that replan(), settings() and the button handlers need later are kept in members;
// the group boxes and layouts belong to the Qt parent tree.
QWidget* StackPanel::build_settings(QWidget* host) {
  Prefs& p = d_.services.prefs;
  auto* column = new QWidget(host);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 6, 0);
  col->setSpacing(10);

  // SLIDER RANGE
  auto* range = new QGroupBox(QStringLiteral("SLIDER RANGE"), column);
  auto* rl = new QVBoxLayout(range);
  rl->setSpacing(6);
  auto* hint = new QLabel(QStringLiteral(
      "Like a macro rail: focus the lens once, on the nearest part of the subject, then leave the focus ring alone "
      "-- the slider moves the whole camera. Point the camera along the slider. Move it with the joysticks (RIG "
      "CONTROL, Ctrl+J) while you watch the camera's live view."),
      range);
  hint->setObjectName("hint");
  hint->setWordWrap(true);
  rl->addWidget(hint);
  lb_slider_now_ = new QLabel(QStringLiteral("Slider now: --"), range);
  lb_slider_now_->setObjectName("fieldname");
  rl->addWidget(lb_slider_now_);
  // The near and far fields take the same range and two decimals, the precision with which the
  // slider's position is shown and logged. Near may be larger than far: nothing here orders the
  // two.
  sp_near_ = dspin(-10.0, 2000.0, 2, p.real("stack_near_mm"));
  sp_near_->setObjectName(QStringLiteral("near"));
  sp_near_->setToolTip(QStringLiteral("The slider position for the first photo: the nearest part of the subject in focus"));
  rl->addWidget(field_row(QStringLiteral("Near end"), sp_near_, QStringLiteral("mm"), range));
  sp_far_ = dspin(-10.0, 2000.0, 2, p.real("stack_far_mm"));
  sp_far_->setObjectName(QStringLiteral("far"));
  sp_far_->setToolTip(QStringLiteral("The slider position for the last photo: the farthest part of the subject in focus"));
  rl->addWidget(field_row(QStringLiteral("Far end"), sp_far_, QStringLiteral("mm"), range));
  auto* sets = new QHBoxLayout;
  btn_set_near_ = new QPushButton(QStringLiteral("SET NEAR HERE"), range);
  btn_set_near_->setObjectName(QStringLiteral("set_near"));
  btn_set_near_->setToolTip(QStringLiteral("Use the slider's position now as the near end"));
  btn_set_far_ = new QPushButton(QStringLiteral("SET FAR HERE"), range);
  btn_set_far_->setObjectName(QStringLiteral("set_far"));
  btn_set_far_->setToolTip(QStringLiteral("Use the slider's position now as the far end"));
  sets->addWidget(btn_set_near_);
  sets->addWidget(btn_set_far_);
  rl->addLayout(sets);
  auto* gos = new QHBoxLayout;
  btn_go_near_ = new QPushButton(QStringLiteral("GO TO NEAR"), range);
  btn_go_near_->setObjectName(QStringLiteral("go_near"));
  btn_go_near_->setToolTip(QStringLiteral("Move the slider to the near end, to check the focus there"));
  btn_go_far_ = new QPushButton(QStringLiteral("GO TO FAR"), range);
  btn_go_far_->setObjectName(QStringLiteral("go_far"));
  btn_go_far_->setToolTip(QStringLiteral("Move the slider to the far end, to check the focus there"));
  gos->addWidget(btn_go_near_);
  gos->addWidget(btn_go_far_);
  rl->addLayout(gos);
  col->addWidget(range);

  // STEP
  auto* step = new QGroupBox(QStringLiteral("STEP"), column);
  auto* sl = new QVBoxLayout(step);
  sl->setSpacing(6);
  QFrame* by_frame = field_frame(step);
  // The frame is made before the combo box so that it can be the box's parent; field_row() then
  // gets both. The number fields below use the other form, which is given the parent instead.
  cb_step_by_ = new NoScrollComboBox(by_frame);
  cb_step_by_->setObjectName(QStringLiteral("step_by"));
  fill(cb_step_by_, STACK_STEP_BY, p.text("stack_step_by"));
  cb_step_by_->setToolTip(QStringLiteral(
      "From the lens: the step comes from the depth of field at your magnification and aperture. Step size: type "
      "it. Number of photos: spread that many evenly from near to far."));
  sl->addWidget(field_row(by_frame, QStringLiteral("Step from"), cb_step_by_));
  sp_magnification_ = dspin(0.02, 10.0, 2, p.real("stack_mag"));
  sp_magnification_->setObjectName(QStringLiteral("magnification"));
  sp_magnification_->setSingleStep(0.05);
  sp_magnification_->setToolTip(QStringLiteral(
      "How large the subject is on the sensor: 1:1 = 1.0, 1:2 = 0.5, 1:4 = 0.25. A macro lens shows it on the "
      "barrel at close focus. Used in every mode to check that the photos overlap."));
  row_magnification_ = field_row(QStringLiteral("Magnification"), sp_magnification_, QStringLiteral("x"), step);
  sl->addWidget(row_magnification_);
  sp_aperture_ = dspin(1.0, 64.0, 1, p.real("stack_fnum"));
  sp_aperture_->setObjectName(QStringLiteral("aperture"));
  sp_aperture_->setToolTip(QStringLiteral(
      "The f-number set on the lens. Stopping down (f/16) needs fewer photos but softens every photo with "
      "diffraction; the plan line shows the photos at each aperture and the sharpest one."));
  row_aperture_ = field_row(QStringLiteral("Aperture"), sp_aperture_, QStringLiteral("f/"), step);
  sl->addWidget(row_aperture_);
  QFrame* sensor_frame = field_frame(step);
  cb_sensor_ = new NoScrollComboBox(sensor_frame);
  cb_sensor_->setObjectName(QStringLiteral("sensor"));
  for (const Sensor& s : SENSORS) {
    // The custom sensor is left out because this tab has no fields for a width and height of one's
    // own. This skipped entry is also why fill() is not used here.
    if (s.key != "custom") cb_sensor_->addItem(q(s.label), q(s.key));
  }
  // The same fallback as in fill(): a stored key that is not in the list, "custom" included,
  // selects the first sensor.
  cb_sensor_->setCurrentIndex(std::max(0, cb_sensor_->findData(q(p.text("stack_sensor")))));
  row_sensor_ = field_row(sensor_frame, QStringLiteral("Sensor"), cb_sensor_);
  sl->addWidget(row_sensor_);
  sp_overlap_ = ispin(0, 80, p.integer("stack_overlap"));
  sp_overlap_->setObjectName(QStringLiteral("overlap"));
  sp_overlap_->setToolTip(QStringLiteral("How much each photo's sharp zone overlaps the next one's"));
  row_overlap_ = field_row(QStringLiteral("Overlap"), sp_overlap_, QStringLiteral("%"), step);
  sl->addWidget(row_overlap_);
  sp_step_ = dspin(0.05, 100.0, 2, p.real("stack_step_mm"));
  sp_step_->setObjectName(QStringLiteral("step"));
  sp_step_->setSingleStep(0.1);
  sp_step_->setToolTip(QStringLiteral("The largest distance between two photos"));
  row_step_ = field_row(QStringLiteral("Step size"), sp_step_, QStringLiteral("mm"), step);
  sl->addWidget(row_step_);
  // Two photos are the least that can be spread from near to far: one at either end. With 5 photos
  // over 40 mm there are 4 gaps, so an even spread puts them 10 mm apart.
  sp_count_ = ispin(2, 999, p.integer("stack_count"));
  sp_count_->setObjectName(QStringLiteral("photos"));
  row_count_ = field_row(QStringLiteral("Photos"), sp_count_, {}, step);
  sl->addWidget(row_count_);
  col->addWidget(step);

  // CAMERA AND OUTPUT
  auto* cam = new QGroupBox(QStringLiteral("CAMERA AND OUTPUT"), column);
  auto* cl = new QVBoxLayout(cam);
  cl->setSpacing(6);
  QFrame* engine_frame = field_frame(cam);
  cb_engine_ = new NoScrollComboBox(engine_frame);
  cb_engine_->setObjectName(QStringLiteral("camera"));
  fill(cb_engine_, STACK_ENGINES, p.text("stack_engine"));
  cl->addWidget(field_row(engine_frame, QStringLiteral("Camera"), cb_engine_));
  const std::string watch = p.text("stack_watch");
  // The stack's own folder wins; while that preference is empty, the field starts with the general
  // watch folder. The output folder below falls back in the same way, from stack_out to
  // out_folder.
  ed_watch_ = new QLineEdit(q(watch.empty() ? p.text("watch_folder") : watch));
  ed_watch_->setObjectName(QStringLiteral("watch"));
  ed_watch_->setPlaceholderText(QStringLiteral("Folder the camera software saves into"));
  watch_row_ = folder_row(ed_watch_, [this] { pick_folder(d_.services.asking, ed_watch_, "Watch folder"); }, cam);
  cl->addWidget(watch_row_);
  sp_wait_ = ispin(0, 3600, p.integer("stack_wait"));
  sp_wait_->setObjectName(QStringLiteral("photo_wait"));
  sp_wait_->setToolTip(QStringLiteral("How long to wait for each photo in the watch folder (0 = as long as it takes)"));
  wait_row_ = field_row(QStringLiteral("Photo wait"), sp_wait_, QStringLiteral("s"), cam);
  cl->addWidget(wait_row_);
  // The row and its field are made together by the shared card widget code, from the preferences.
  // Both are kept: replan() shows or hides the row and reloads the field.
  const CardWaitRow card = card_wait_row(p);
  card_row_ = card.row;
  sp_card_wait_ = card.field;
  sp_card_wait_->setObjectName(QStringLiteral("card_wait"));
  cl->addWidget(card_row_);
  sp_settle_ = dspin(0.0, 30.0, 1, p.real("stack_settle"));
  sp_settle_->setObjectName(QStringLiteral("settle"));
  sp_settle_->setToolTip(QStringLiteral(
      "Wait this long after each step, before the photo: close up, the smallest shake shows. Longer for heavy "
      "lenses."));
  cl->addWidget(field_row(QStringLiteral("Settle"), sp_settle_, QStringLiteral("s"), cam));
  chk_return_ = new QCheckBox(QStringLiteral("Back to the near end when finished"), cam);
  chk_return_->setObjectName(QStringLiteral("return_near"));
  chk_return_->setChecked(p.boolean("stack_return"));
  cl->addWidget(chk_return_);
  const std::string out_folder = p.text("stack_out");
  ed_out_folder_ = new QLineEdit(q(out_folder.empty() ? p.text("out_folder") : out_folder));
  ed_out_folder_->setObjectName(QStringLiteral("out"));
  ed_out_folder_->setPlaceholderText(QStringLiteral("Folder for the focus stacks"));
  cl->addWidget(folder_row(ed_out_folder_, [this] { pick_folder(d_.services.asking, ed_out_folder_, "Output folder"); }, cam));
  ed_session_ = new QLineEdit(q(p.text("stack_session")), cam);
  ed_session_->setObjectName(QStringLiteral("session"));
  ed_session_->setPlaceholderText(QStringLiteral("Session name (used in file names)"));
  cl->addWidget(ed_session_);
  col->addWidget(cam);
  // The stretch takes the height left over, so the groups stay together at the top and do not
  // spread out in a tall window.
  col->addStretch(1);
  return column;
}

// Builds the right column. The common run group gets this tab's captions, button texts and tips,
// and two callbacks: one places the preview and the film strip, the other opens a frame that was
// picked.
QWidget* StackPanel::build_run_group(QWidget* host) {
  auto* group = new RunColumn(QStringLiteral("FOCUS STACK"), host);
  run_group_ = run_group(
      group, {.captions = {"PHOTO", "DEPTH", "TIME LEFT"},
              .start = QStringLiteral("START FOCUS STACK"),
              .resume = QStringLiteral("RESUME A STOPPED STACK"),
              .resume_tip = QStringLiteral(
                  "Carry on the last focus stack in the output folder that did not finish -- after a flat camera "
                  "battery, STOP or a dropped connection -- in the same folder, from the next photo. Leave the camera, "
                  "the subject and the focus where they were."),
              .place =
                  [](QVBoxLayout* gl, PreviewLabel* preview, FilmStrip* strip) {
                    // The least size keeps the preview from vanishing when the column is low.
                    // Preview and strip then have the same stretch factor, so they share spare
                    // height evenly as far as their own size limits allow.
                    preview->setMinimumSize(240, 90);
                    gl->addWidget(preview, 1);
                    gl->addWidget(strip, 1);
                  },
              .open = [this](const QString& path, const QPixmap& pm) { open_frame(path, pm); }});
  return group;
}

// Connects the buttons and those fields whose change calls for a new plan. The folder and session
// texts, the photo wait, the card wait and the return box are not connected here; settings() reads
// its own share of them when it is next called. A new field that affects the photo positions or
// the blockers has to be added to one of the loops below.
void StackPanel::wire() {
  connect(btn_set_near_, &QPushButton::clicked, this, [this](bool) { set_here(sp_near_, "near"); });
  connect(btn_set_far_, &QPushButton::clicked, this, [this](bool) { set_here(sp_far_, "far"); });
  // The field is read at the click, so the slider goes to the number shown then, including one
  // typed a moment ago.
  connect(btn_go_near_, &QPushButton::clicked, this, [this](bool) { go_to(sp_near_->value()); });
  connect(btn_go_far_, &QPushButton::clicked, this, [this](bool) { go_to(sp_far_->value()); });
  connect(btn_start_, &QPushButton::clicked, this, [this](bool) { on_start(); });
  connect(btn_resume_, &QPushButton::clicked, this, [this](bool) { on_resume(); });
  for (QDoubleSpinBox* s : {static_cast<QDoubleSpinBox*>(sp_near_), static_cast<QDoubleSpinBox*>(sp_far_),
                            static_cast<QDoubleSpinBox*>(sp_magnification_), static_cast<QDoubleSpinBox*>(sp_aperture_),
                            static_cast<QDoubleSpinBox*>(sp_step_), static_cast<QDoubleSpinBox*>(sp_settle_)}) {
    // Qt sends valueChanged for values set by code as well, so SET NEAR HERE replans through this
    // connection. replan() itself sets just the card wait field, which is not in these lists, so
    // it does not call itself again.
    connect(s, &QDoubleSpinBox::valueChanged, this, [this](double) { replan(); });
  }
  for (QSpinBox* s : {static_cast<QSpinBox*>(sp_overlap_), static_cast<QSpinBox*>(sp_count_)}) {
    connect(s, &QSpinBox::valueChanged, this, [this](int) { replan(); });
  }
  for (QComboBox* c : {static_cast<QComboBox*>(cb_step_by_), static_cast<QComboBox*>(cb_sensor_),
                       static_cast<QComboBox*>(cb_engine_)}) {
    connect(c, &QComboBox::currentIndexChanged, this, [this](int) { replan(); });
  }
}

// ---------------------------------------------------------------- the slider

std::optional<std::pair<std::string, std::string>> StackPanel::slide() const {
  // Gives the address of the slider's unit and the axis name on it, the two keys a status reading
  // is looked up by. An axis can be known while its link is null, so both are checked before the
  // link is used.
  const std::optional<AxisLink> a = d_.services.gear.axis_link("SLIDE");
  if (!a || !a->link) return std::nullopt;
  return std::pair{a->link->mac(), a->sdk};
}

std::optional<double> StackPanel::slide_now_mm() const {
  const auto s = slide();
  if (!s) return std::nullopt;
  const StatusReport st = d_.services.gear.status(s->first);
  // Two ways of having no position: a null pointer means the report has no entry for this axis, an
  // empty optional means the entry holds no value. Either one ends as "no position", not as 0 mm.
  const std::optional<double>* v = entry_of(st.pos, s->second);
  if (v == nullptr || !*v) return std::nullopt;
  // The reported figure is multiplied by 10 to get millimetres: a reading of 12.34 becomes 123.4
  // mm. The fields and go_to() work in millimetres, so the conversion belongs here and must not be
  // repeated by callers.
  return **v * 10.0;
}

void StackPanel::show_now() {
  // Skips the reading and the label while the tab is in the background, though the timer keeps
  // running. After a switch to this tab the label catches up at the next tick.
  if (!isVisible()) return;
  const std::optional<double> v = slide_now_mm();
  lb_slider_now_->setText(v ? q("Slider now: " + pyfmt::fixed(*v, 2) + " mm")
                     : QStringLiteral("Slider now: --  (connect a ZuvovaZUV)"));
}

// Copies the slider's present position into the near or far field. `which` serves the log line
// alone; the field to change is the one passed in.
void StackPanel::set_here(NoScrollDoubleSpinBox* spin, const std::string& which) {
  const std::optional<double> v = slide_now_mm();
  // Without a position the field keeps its old value, so a missing reading cannot overwrite an end
  // that was set before.
  if (!v) {
    lb_state_->setText(QStringLiteral("Connect a ZuvovaZUV first (CONTROL tab)."));
    return;
  }
  // A changed value fires valueChanged, which wire() ties to replan(), so the plan and the buttons
  // are up to date before the log line is written.
  spin->setValue(*v);
  d_.services.log("Focus stack: " + which + " end set at " + pyfmt::fixed(*v, 2) + " mm.", "");
}

// Moves the slider by way of a StackRun with goto_mm set. Because it is held in run_ like any
// other run, cancel() and join_at_close() reach this move too.
void StackPanel::go_to(double mm) {
  const std::optional<AxisLink> a = d_.services.gear.axis_link("SLIDE");
  // The buttons are disabled in these cases, but that state dates from the last update_buttons();
  // a link may have gone or a run begun since, so the conditions are checked again at the click.
  if (d_.services.busy.busy() || !a || !a->link) return;
  // A held jog is let go before the run is made, so the joystick and the run do not both steer the
  // slider. There may be no jog control, hence the null check.
  if (jog_ != nullptr) jog_->release_jog();
  run_ = std::make_shared<StackRun>(StackRun::Setup{
      .bridge = d_.services.bridge, .plan = plan(), .link = a->link, .sdk = a->sdk, .goto_mm = mm, .clock = d_.services.clock});
  lb_state_->setText(q("Moving to " + pyfmt::fixed(mm, 2) + " mm..."));
  // Sent before start(): the busy refresh is where links get their setup, and that has to happen
  // ahead of the move, not during it. run_ is already set by now, so pages asked during the
  // refresh find the new run.
  d_.services.busy.refresh();
  run_->start();
}

std::pair<double, double> StackPanel::sensor_wh() const { return stack_sensor_wh(data_of(cb_sensor_)); }

// ---------------------------------------------------------------- planning

StackSettings StackPanel::settings() const {
  // Takes a snapshot of the fields, hidden rows included: the photo count is filled in even when
  // the step comes from the lens. Which of them matters is decided from step_by and the engine
  // key, later. Folder and session texts lose blanks at both ends, so a text of spaces counts as
  // empty.
  StackSettings s;
  s.near_mm = sp_near_->value();
  s.far_mm = sp_far_->value();
  s.step_by = data_of(cb_step_by_);
  s.step_mm = sp_step_->value();
  s.count = sp_count_->value();
  s.mag = sp_magnification_->value();
  s.fnum = sp_aperture_->value();
  s.sensor = data_of(cb_sensor_);
  s.overlap = sp_overlap_->value();
  s.settle = sp_settle_->value();
  s.engine = data_of(cb_engine_);
  s.watch = ed_watch_->text().trimmed().toStdString();
  s.wait = sp_wait_->value();
  s.return_near = chk_return_->isChecked();
  s.out_folder = ed_out_folder_->text().trimmed().toStdString();
  s.session = ed_session_->text().trimmed().toStdString();
  return s;
}

SlideFacts StackPanel::slide_facts() const {
  SlideFacts f;
  const std::optional<AxisLink> a = d_.services.gear.axis_link("SLIDE");
  // Without a linked slider the facts go back with their defaults, and the planning still gets an
  // answer it can show.
  if (!a || !a->link) return f;
  f.slider = true;
  f.numeric = numeric_ok(*a->link, a->sdk);
  const Json prof = d_.services.gear.axis_profile(a->link->mac(), a->sdk);
  // The profile is JSON and may lack the measured error or hold something other than a number.
  // err_max is then left at its default, since reading a wrong type as a double would throw.
  if (const auto it = prof.find("err_max"); it != prof.end() && it->is_number()) f.err_max = it->get<double>();
  f.limits = a->link->limits_for(a->sdk, std::nullopt);
  return f;
}

double StackPanel::step_mm() const { return stack_step_mm(settings()); }

double StackPanel::precision_mm() const { return stack_precision_mm(slide_facts()); }

// Joins the fields as they are now with the positions of the last replan(). The two agree as long
// as a change to a field that moves the photos runs replan() first, which the connections in
// wire() see to.
StackPlan StackPanel::plan() const { return stack_plan(settings(), positions_); }

// Hands the fields and the slider's facts to stack_replan() and applies its answer: which rows
// show, the photo positions, the plan text and the blockers. The decisions are made there, without
// widgets; this method just carries them to the screen.
void StackPanel::replan() {
  const StackSettings s = settings();
  const StackReplan r = stack_replan(s, slide_facts());
  row_overlap_->setVisible(r.show_overlap);
  row_step_->setVisible(r.show_step);
  row_count_->setVisible(r.show_count);
  watch_row_->setVisible(r.show_watch);
  wait_row_->setVisible(r.show_watch);
  // Reloads the card wait at the moment its row appears, because the stored value may have changed
  // while the row was hidden. isVisibleTo(this) ignores whether the panel itself is on screen;
  // with isVisible(), a replan on a background tab would take the row for hidden and overwrite
  // what was typed.
  if (r.show_card && !card_row_->isVisibleTo(this)) {
    const Prefs& p = d_.services.prefs;
    sp_card_wait_->setValue(p.has("card_wait") ? p.real("card_wait") : CARD_WAIT_DEFAULT);
  }
  card_row_->setVisible(r.show_card);
  positions_ = r.positions;
  // Must be set before update_buttons() at the end, which reads it to decide on START. Warnings do
  // not block; one blocker is enough.
  blocked_ = !r.blockers.empty();
  set_plan(lb_plan_, r.text, r.warnings, r.blockers);
  update_buttons();
}

void StackPanel::update_buttons() {
  const bool busy = d_.services.busy.busy();
  const bool slider = slide().has_value();
  // START alone looks at blocked_. Setting an end or going to it stays possible with a blocked
  // plan, since that is how a bad range gets corrected, and RESUME does not depend on the plan's
  // blockers either.
  btn_start_->setEnabled(!busy && slider && !blocked_);
  for (QPushButton* b : {btn_resume_, btn_set_near_, btn_set_far_, btn_go_near_, btn_go_far_}) {
    b->setEnabled(!busy && slider);
  }
  // The camera choice too, as on TURNTABLE: the camera rows and the ending
  // must tell the camera the run fires.
  cb_engine_->setEnabled(!busy);
}

void StackPanel::join_at_close(double seconds) {
  // The result is dropped on purpose: closing goes on whether or not the run ended within the
  // time. `seconds` can be 0 when earlier pages have used up the shared budget.
  if (run_) (void)run_->join_for(seconds);
}

void StackPanel::cancel() {
  // A RESUME whose search is still out (or whose answer waits for a box to
  // close) is dropped with the run: STOP and closing end both.
  search_.drop();
  // run_ is not cleared here, so join_at_close() can still wait for the cancelled run to end.
  if (run_) run_->cancel();
}

// Saves the fields as they are now with the last planned positions. The typed step size is passed
// separately, so it goes along even while another "Step from" choice hides its row.
void StackPanel::save_prefs() { save_stack_prefs(d_.services.prefs, plan(), sp_step_->value()); }

}  // namespace pivotta
