// The PANORAMA tab's construction, its planning, the buttons and the settings.
#include "app/ui/panorama/pano_panel.h"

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
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/card/card_engine.h"
#include "app/core/bridge.h"
#include "app/core/prefs.h"
#include "app/core/sensors.h"
#include "app/panorama/pano_run.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/film_strip.h"
#include "app/core/hub_guard.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/panorama/pano_map.h"
#include "app/ui/widgets/plan_line.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/widgets/run_group.h"
#include "app/ui/seams/busy_state.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/units/gear.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

namespace {


// Adds a table's entries with the label as shown text and the key as item data, then selects the
// stored key. findData() gives -1 for a key the table does not hold, which max() turns into the
// first entry.
template <class Table>
void fill(NoScrollComboBox* box, const Table& table, const std::string& stored) {
  for (const auto& c : table) box->addItem(q(c.label), q(c.key));
  box->setCurrentIndex(std::max(0, box->findData(q(stored))));
}

// The value looked up is a qlonglong, the type the number items are added with. A number that is
// not on offer selects the first entry: a stored 4 in the frames box, which holds 3, 5, 7 and 9,
// selects 3.
void select_int(NoScrollComboBox* box, std::int64_t stored) {
  box->setCurrentIndex(std::max(0, box->findData(QVariant::fromValue<qlonglong>(stored))));
}

// The key behind the current entry, as stored when the box was filled, not the label the user
// reads; empty when the box has no current entry.
std::string data_of(const NoScrollComboBox* box) { return box->currentData().toString().toStdString(); }

// A real setting clamped into a field's range, as the field would show it.
double real_in(const Prefs& p, std::string_view key, double fallback) {
  // The clamping is left to the field: the spin box's setValue() keeps the number inside its
  // range.
  return p.has(key) ? p.real(key) : fallback;
}

// Key and shown text of each camera choice. The key is what the stored setting is matched against
// and what form() returns, so after renaming a key here a stored choice would no longer be found
// and the box would fall back to its first entry.
constexpr std::string_view ENGINE_LABELS[][2] = {
    {"dcc", "digiCamControl  (USB: Nikon, Canon...)"},
    {"watch", "Watch folder  (any camera brand)"},
    {"card", "daderuvid shutter cable  (photos stay on the card)"},
    {"none", "No camera  (motion only)"},
};

}  // namespace

// ---------------------------------------------------------------- construction

PanoPanel::PanoPanel(Deps deps, QWidget* parent) : QWidget(parent), d_(std::move(deps)) {
  // Ticks once a second for as long as the panel lives. follow_tilt() decides on each tick whether
  // there is anything to do, so neither a tab change nor a run has to stop or restart the timer.
  t_follow_ = new QTimer(this);
  t_follow_->setInterval(1000);
  connect(t_follow_, &QTimer::timeout, this, [this] { follow_tilt(); });
  t_follow_->start();

  BridgeSignals& hub = d_.services.bridge->hub();
  const HubLog& log = d_.services.log;
  on_hub(hub, &BridgeSignals::pano_progress, this, log, "Showing the panorama's progress",
         [this](const Json& d) { on_progress(d); });
  on_hub(hub, &BridgeSignals::pano_photo, this, log, "Showing the panorama's photo",
         [this](const std::string& path, const Bytes& jpeg) { on_photo(path, jpeg); });
  on_hub(hub, &BridgeSignals::pano_done, this, log, "Ending the panorama",
         [this](const std::string& why) { on_done(why); });
  on_hub(hub, &BridgeSignals::card_import, this, log, "Showing the card import on the panorama's line",
         [this](const Json& res) { on_card_imported(res); });

  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(0, 8, 0, 0);
  top->setSpacing(12);
  top->addWidget(scroll_column([this](QWidget* host) { return build_settings(host); }, 470, this), 10);
  top->addWidget(scroll_column([this](QWidget* host) { return build_run_group(host); }, 0, this), 11);

  // The fields are connected once both columns are built and hold their stored values; connected
  // earlier, filling them would set off replan() on a half-built panel. on_sensor() then brings
  // the sensor fields in line with the chosen sensor and makes the first plan.
  wire();
  on_sensor();
}

PanoPanel::~PanoPanel() {
  // A run still going holds its own state; it ends by itself once told.
  if (run_) run_->cancel();
}

NoScrollDoubleSpinBox* PanoPanel::dspin(double lo, double hi, int decimals, double value) {
  return real_spin(lo, hi, decimals, value);
}

// Builds the settings column with each field at its stored value. The texts that depend on the
// plan, such as the limits line and the bracketing hint, start empty and are written by replan();
// the same goes for which camera rows are visible.
QWidget* PanoPanel::build_settings(QWidget* host) {
  const Prefs& p = d_.services.prefs;
  auto* column = new QWidget(host);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 6, 0);
  col->setSpacing(10);

  // TILT LIMITS, shown first. The groups are made on the column in the order
  // they are shown, which is the order Tab goes through them.
  QVBoxLayout* tl = nullptr;
  // group() hands back the layout of the new box through its second argument, so tl is null before
  // this call and usable after it. The other groups follow the same pattern.
  QGroupBox* tilt = group(QStringLiteral("TILT LIMITS  (REQUIRED WITH A TILT HEAD)"), tl, 6, column);
  tilt->setObjectName(QStringLiteral("tilt_limits"));
  lb_limits_ = new QLabel(tilt);
  lb_limits_->setObjectName(QStringLiteral("limits"));
  lb_limits_->setWordWrap(true);
  lb_limits_->setTextFormat(Qt::PlainText);
  tl->addWidget(lb_limits_);
  tl->addWidget(hint_label(QStringLiteral(
      "Set by hand: level the camera, then tilt it down until the lens is about a finger's width from the rig. The "
      "panorama never tilts lower. Set it again whenever you change the lens."), tilt));
  btn_limits_ = new QPushButton(QStringLiteral("SET TILT LIMITS..."), tilt);
  btn_limits_->setObjectName("primary");
  tl->addWidget(btn_limits_);

  // LENS
  QVBoxLayout* ll = nullptr;
  QGroupBox* lens = group(QStringLiteral("LENS"), ll, 6, column);
  sp_focal_ = dspin(4.0, 600.0, 1, p.real("pano_focal"));
  sp_focal_->setObjectName(QStringLiteral("focal"));
  ll->addWidget(field_row(QStringLiteral("Focal length"), sp_focal_, QStringLiteral("mm"), lens));
  QFrame* lens_frame = field_frame(lens);
  cb_lens_ = new NoScrollComboBox(lens_frame);
  cb_lens_->setObjectName(QStringLiteral("lens"));
  fill(cb_lens_, LENS_TYPES, p.text("pano_lens"));
  cb_lens_->setToolTip(QStringLiteral(
      "A fisheye sees far more than an ordinary lens of the same focal length, so it needs only a few rows. Full "
      "frame: the picture fills the frame (e.g. 10.5 mm on DX). Circular: a round picture inside the frame."));
  ll->addWidget(field_row(lens_frame, QStringLiteral("Lens type"), cb_lens_));
  QFrame* sensor_frame = field_frame(lens);
  cb_sensor_ = new NoScrollComboBox(sensor_frame);
  cb_sensor_->setObjectName(QStringLiteral("sensor"));
  fill(cb_sensor_, SENSORS, p.text("pano_sensor"));
  ll->addWidget(field_row(sensor_frame, QStringLiteral("Sensor"), cb_sensor_));
  // These two fields hold the size the plan uses, whichever sensor is chosen: on_sensor() writes
  // the size of a listed sensor into them and opens them for editing with "custom". The stored
  // width and height loaded here therefore matter for "custom" and are overwritten for a listed
  // sensor.
  sp_sensor_width_ = dspin(4.0, 60.0, 1, p.real("pano_sw"));
  sp_sensor_width_->setObjectName(QStringLiteral("sensor_width"));
  row_sensor_width_ = field_row(QStringLiteral("Sensor width"), sp_sensor_width_, QStringLiteral("mm"), lens);
  ll->addWidget(row_sensor_width_);
  sp_sensor_height_ = dspin(3.0, 60.0, 1, p.real("pano_sh"));
  sp_sensor_height_->setObjectName(QStringLiteral("sensor_height"));
  row_sensor_height_ = field_row(QStringLiteral("Sensor height"), sp_sensor_height_, QStringLiteral("mm"), lens);
  ll->addWidget(row_sensor_height_);
  QFrame* mount_frame = field_frame(lens);
  cb_mount_ = new NoScrollComboBox(mount_frame);
  cb_mount_->setObjectName(QStringLiteral("mount"));
  fill(cb_mount_, MOUNT, p.text("pano_mount"));
  ll->addWidget(field_row(mount_frame, QStringLiteral("Camera mounted"), cb_mount_));

  // GRID
  QVBoxLayout* gl = nullptr;
  QGroupBox* grid = group(QStringLiteral("GRID"), gl, 6, column);
  sp_overlap_ = ispin(10, 60, p.integer("pano_overlap"));
  sp_overlap_->setObjectName(QStringLiteral("overlap"));
  gl->addWidget(field_row(QStringLiteral("Overlap"), sp_overlap_, QStringLiteral("%"), grid));
  QFrame* rows_frame = field_frame(grid);
  cb_rows_ = new NoScrollComboBox(rows_frame);
  cb_rows_->setObjectName(QStringLiteral("rows"));
  // The item data is the row count itself, with 0 standing for Auto; form() passes the number on
  // unchanged.
  cb_rows_->addItem(QStringLiteral("Auto -- as far as the tilt limits allow"), QVariant::fromValue<qlonglong>(0));
  for (int n = 1; n <= 5; ++n) {
    cb_rows_->addItem(QString::number(n) + (n > 1 ? QStringLiteral(" rows") : QStringLiteral(" row")) +
                          QStringLiteral(" -- centred on the camera's tilt now"),
                      QVariant::fromValue<qlonglong>(n));
  }
  select_int(cb_rows_, p.integer("pano_rows"));
  cb_rows_->setToolTip(QStringLiteral(
      "Auto: rows from the lowest to the highest tilt your limits allow (a full sphere where they can). Or choose "
      "the number of rows: aim the camera at the middle of what you want (1 row: the horizon line you want), then "
      "START. Zenith and Nadir shots are added only if ticked."));
  gl->addWidget(field_row(rows_frame, QStringLiteral("Rows"), cb_rows_));
  chk_zenith_ = new QCheckBox(QStringLiteral("Zenith shot (straight up)"), grid);
  chk_zenith_->setObjectName(QStringLiteral("zenith"));
  chk_zenith_->setChecked(p.boolean("pano_zenith"));
  gl->addWidget(chk_zenith_);
  // The angle in the label is taken from NADIR_MAX_PITCH, so the text follows when that constant
  // changes.
  chk_nadir_ = new QCheckBox(q("Nadir shot (needs the tilt limits to allow " +
                             daderuvid::pyfmt::fixed(NADIR_MAX_PITCH, 0) + "° or lower)"),
                             grid);
  chk_nadir_->setChecked(p.boolean("pano_nadir"));
  chk_nadir_->setObjectName(QStringLiteral("nadir"));
  chk_nadir_->setToolTip(QStringLiteral(
      "A last shot pointing down, at the lowest tilt your limits allow; the rig will be in it. If the limits stop "
      "the camera above that, the panorama will not start with this ticked."));
  gl->addWidget(chk_nadir_);
  chk_right_ = new QCheckBox(QStringLiteral("PAN going up turns the camera right"), grid);
  chk_right_->setObjectName(QStringLiteral("pan_right"));
  chk_right_->setChecked(p.boolean("pano_pan_right"));
  gl->addWidget(chk_right_);
  chk_precise_ = new QCheckBox(QStringLiteral("Precise positioning (slower; the real angle is recorded either way)"), grid);
  chk_precise_->setObjectName(QStringLiteral("precise"));
  chk_precise_->setChecked(p.boolean("pano_precise"));
  gl->addWidget(chk_precise_);
  gl->addWidget(hint_label(QStringLiteral(
      "Point the camera where the panorama should start (any tilt), then press START. Rows Auto: the rows come from "
      "the lens and the tilt limits."), grid));

  // HDR BRACKETING
  QVBoxLayout* bl = nullptr;
  QGroupBox* hdr = group(QStringLiteral("HDR BRACKETING"), bl, 6, column);
  hdr->setObjectName(QStringLiteral("hdr"));
  QFrame* br_frame = field_frame(hdr);
  cb_bracketing_ = new NoScrollComboBox(br_frame);
  cb_bracketing_->setObjectName(QStringLiteral("bracketing"));
  fill(cb_bracketing_, BRACKET, p.text("pano_bracket"));
  bl->addWidget(field_row(br_frame, QStringLiteral("Bracketing"), cb_bracketing_));
  QFrame* frames_frame = field_frame(hdr);
  cb_frames_ = new NoScrollComboBox(frames_frame);
  cb_frames_->setObjectName(QStringLiteral("frames"));
  for (int n : {3, 5, 7, 9}) cb_frames_->addItem(QString::number(n) + QStringLiteral(" frames"), QVariant::fromValue<qlonglong>(n));
  select_int(cb_frames_, p.integer("pano_frames"));
  bl->addWidget(field_row(frames_frame, QStringLiteral("Frames per position"), cb_frames_));
  sp_ev_step_ = dspin(0.3, 4.0, 1, p.real("pano_ev"));
  sp_ev_step_->setObjectName(QStringLiteral("ev"));
  sp_ev_step_->setSingleStep(0.3);
  bl->addWidget(field_row(QStringLiteral("EV between frames"), sp_ev_step_, QStringLiteral("EV"), hdr));
  QFrame* order_frame = field_frame(hdr);
  cb_order_ = new NoScrollComboBox(order_frame);
  cb_order_->setObjectName(QStringLiteral("order"));
  fill(cb_order_, BRACKET_ORDER, p.text("pano_order"));
  bl->addWidget(field_row(order_frame, QStringLiteral("Order"), cb_order_));
  lb_bracketing_ = hint_label(QString(), hdr);
  lb_bracketing_->setTextFormat(Qt::PlainText);
  bl->addWidget(lb_bracketing_);

  // CAMERA AND OUTPUT
  QVBoxLayout* cl = nullptr;
  QGroupBox* cam = group(QStringLiteral("CAMERA AND OUTPUT"), cl, 6, column);
  QFrame* engine_frame = field_frame(cam);
  cb_engine_ = new NoScrollComboBox(engine_frame);
  cb_engine_->setObjectName(QStringLiteral("camera"));
  // Filled by hand because this table consists of plain pairs, without the key and label members
  // that fill() reads. An unknown stored key again selects the first entry.
  for (const auto& e : ENGINE_LABELS) cb_engine_->addItem(q(e[1]), q(e[0]));
  cb_engine_->setCurrentIndex(std::max(0, cb_engine_->findData(q(p.text("pano_engine")))));
  cl->addWidget(field_row(engine_frame, QStringLiteral("Camera"), cb_engine_));
  const std::string watch = p.text("pano_watch");
  // An empty pano_watch means that the panorama has no folder of its own yet, and the field starts
  // from watch_folder instead. The output folder further down falls back to out_folder in the same
  // way.
  ed_watch_ = new QLineEdit(q(watch.empty() ? p.text("watch_folder") : watch));
  ed_watch_->setObjectName(QStringLiteral("watch"));
  ed_watch_->setPlaceholderText(QStringLiteral("Folder the camera software saves into"));
  watch_row_ = folder_row(ed_watch_, [this] { pick_folder(d_.services.asking, ed_watch_, "Watch folder"); }, cam);
  cl->addWidget(watch_row_);
  sp_wait_ = ispin(0, 3600, p.integer("pano_wait"));
  sp_wait_->setObjectName(QStringLiteral("photo_wait"));
  sp_wait_->setToolTip(QStringLiteral(
      "How long to wait for each position's photos in the watch folder (0 = wait as long as it takes)"));
  wait_row_ = field_row(QStringLiteral("Photo wait"), sp_wait_, QStringLiteral("s"), cam);
  cl->addWidget(wait_row_);
  // Both the row and its field are kept, because replan() shows or hides the one and reloads the
  // other from the preferences.
  const CardWaitRow card = card_wait_row(d_.services.prefs);
  card_row_ = card.row;
  sp_card_wait_ = card.field;
  sp_card_wait_->setObjectName(QStringLiteral("card_wait"));
  cl->addWidget(card_row_);
  sp_settle_ = dspin(0.0, 30.0, 1, p.real("pano_settle"));
  sp_settle_->setObjectName(QStringLiteral("settle"));
  sp_settle_->setToolTip(QStringLiteral("Wait this long after each move, before the photos"));
  cl->addWidget(field_row(QStringLiteral("Settle"), sp_settle_, QStringLiteral("s"), cam));
  const std::string out_folder = p.text("pano_out");
  ed_out_folder_ = new QLineEdit(q(out_folder.empty() ? p.text("out_folder") : out_folder));
  ed_out_folder_->setObjectName(QStringLiteral("out"));
  ed_out_folder_->setPlaceholderText(QStringLiteral("Folder for the panorama sessions"));
  cl->addWidget(folder_row(ed_out_folder_, [this] { pick_folder(d_.services.asking, ed_out_folder_, "Output folder"); }, cam));
  ed_session_ = new QLineEdit(q(p.text("pano_session")), cam);
  ed_session_->setObjectName(QStringLiteral("session"));
  ed_session_->setPlaceholderText(QStringLiteral("Session name (used in file names)"));
  cl->addWidget(ed_session_);

  col->addWidget(tilt);
  col->addWidget(lens);
  col->addWidget(grid);
  col->addWidget(hdr);
  col->addWidget(cam);
  col->addStretch(1);
  return column;
}

// Builds the run column. run_group() passes its preview and film strip to the place callback,
// where they join the panel's own map in one vertical splitter: map on top, preview below it,
// strip last.
QWidget* PanoPanel::build_run_group(QWidget* host) {
  auto* g = new QGroupBox(QStringLiteral("PANORAMA"), host);
  run_group_ = run_group(
      g, {.captions = {"POSITION", "ROW", "TIME LEFT"},
          .start = QStringLiteral("START PANORAMA"),
          .resume = QStringLiteral("RESUME A STOPPED PANORAMA"),
          .resume_tip = QStringLiteral(
              "Carry on the last panorama in the output folder that did not finish -- after STOP, a dropped connection "
              "or a power cut -- in the same session folder. The positions already shot are kept. Leave the tripod and "
              "the rig where they were."),
          .place =
              [this, g](QVBoxLayout* gl, PreviewLabel* preview, FilmStrip* strip) {
                pano_split_ = new QSplitter(Qt::Vertical, g);
                // Dragging a handle cannot shrink a part below its minimum size, so the map or the
                // preview cannot be closed by accident.
                pano_split_->setChildrenCollapsible(false);
                pano_split_->setHandleWidth(7);
                // Made without a parent; the splitter takes ownership when the map is added to it.
                map_ = new PanoMap;
                pano_split_->addWidget(map_);
                // The preview gives way in a short window, so the run's two-line state stays whole.
                preview->setMinimumSize(240, 70);
                pano_split_->addWidget(preview);
                pano_split_->addWidget(strip);
                // When the column grows, these factors favour the map over the preview, two to
                // one.
                pano_split_->setStretchFactor(0, 2);
                pano_split_->setStretchFactor(1, 1);
                gl->addWidget(pano_split_, 1);
              },
          .open = [this](const QString& path, const QPixmap& pm) { open_frame(path, pm); }});
  return g;
}

// Connects the settings whose change must show in the plan at once. The casts give each braced
// list a single pointer type, without which the loop would not compile. The folders, the session
// name and the photo wait are not connected: form() reads them whenever a plan is made.
void PanoPanel::wire() {
  for (QDoubleSpinBox* s : {static_cast<QDoubleSpinBox*>(sp_focal_), static_cast<QDoubleSpinBox*>(sp_sensor_width_),
                            static_cast<QDoubleSpinBox*>(sp_sensor_height_), static_cast<QDoubleSpinBox*>(sp_ev_step_),
                            static_cast<QDoubleSpinBox*>(sp_settle_)}) {
    connect(s, &QDoubleSpinBox::valueChanged, this, [this](double) { replan(); });
  }
  connect(sp_overlap_, &QSpinBox::valueChanged, this, [this](int) { replan(); });
  for (QComboBox* c : {static_cast<QComboBox*>(cb_mount_), static_cast<QComboBox*>(cb_lens_),
                       static_cast<QComboBox*>(cb_bracketing_), static_cast<QComboBox*>(cb_frames_),
                       static_cast<QComboBox*>(cb_order_), static_cast<QComboBox*>(cb_engine_),
                       static_cast<QComboBox*>(cb_rows_)}) {
    connect(c, &QComboBox::currentIndexChanged, this, [this](int) { replan(); });
  }
  // The sensor box goes through on_sensor() and not straight to replan(), because the width and
  // height fields have to be set before the plan reads them.
  connect(cb_sensor_, &QComboBox::currentIndexChanged, this, [this](int) { on_sensor(); });
  for (QCheckBox* c : {chk_zenith_, chk_nadir_, chk_precise_}) {
    connect(c, &QCheckBox::toggled, this, [this](bool) { replan(); });
  }
  connect(btn_limits_, &QPushButton::clicked, this, [this](bool) { d_.tilt.open_tilt_limits(); });
  connect(btn_start_, &QPushButton::clicked, this, [this](bool) { on_start(); });
  connect(btn_resume_, &QPushButton::clicked, this, [this](bool) { on_resume(); });
}

// Applies the sensor choice. A listed sensor has its size written into the two fields, which are
// then locked; "custom" unlocks them and leaves the size they last held as the starting point.
void PanoPanel::on_sensor() {
  const std::string key = data_of(cb_sensor_);
  const bool custom = key == "custom";
  if (!custom) {
    for (const Sensor& s : SENSORS) {
      if (s.key != key) continue;
      for (auto [box, v] : {std::pair{sp_sensor_width_, s.width}, std::pair{sp_sensor_height_, s.height}}) {
        // With signals on, each field would call replan() by itself, the first time with the new
        // width beside the old height. The single replan() at the end covers both.
        box->blockSignals(true);
        box->setValue(v);
        box->blockSignals(false);
      }
      break;
    }
  }
  row_sensor_width_->setEnabled(custom);
  row_sensor_height_->setEnabled(custom);
  replan();
}

// The splitter's height is not settled while the panel is being constructed, so its first division
// is made when the panel is shown. split_set_ limits this to the first showing; coming back to the
// tab later keeps the sizes the user has dragged.
void PanoPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (split_set_) return;
  split_set_ = true;
  const auto [top, bottom] = first_split_sizes(pano_split_->height());
  pano_split_->setSizes({top, bottom});
}

// ---------------------------------------------------------------- planning

PanoForm PanoPanel::form() const {
  PanoForm f;
  f.focal = sp_focal_->value();
  f.sensor = data_of(cb_sensor_);
  f.sw = sp_sensor_width_->value();
  f.sh = sp_sensor_height_->value();
  f.mount = data_of(cb_mount_);
  f.lens = data_of(cb_lens_);
  f.overlap = sp_overlap_->value();
  f.rows = cb_rows_->currentData().toLongLong();
  f.zenith = chk_zenith_->isChecked();
  f.nadir = chk_nadir_->isChecked();
  f.pan_right = chk_right_->isChecked();
  f.precise = chk_precise_->isChecked();
  f.bracket = data_of(cb_bracketing_);
  f.frames = cb_frames_->currentData().toLongLong();
  f.ev = sp_ev_step_->value();
  f.order = data_of(cb_order_);
  f.engine = data_of(cb_engine_);
  f.watch = ed_watch_->text().toStdString();
  f.wait = sp_wait_->value();
  f.settle = sp_settle_->value();
  f.out_folder = ed_out_folder_->text().toStdString();
  f.session = ed_session_->text().toStdString();
  return f;
}

// Works the plan out afresh on each call from the fields and the tilt owner's present state, so
// callers such as replan() and save_prefs() do not depend on an earlier result. When the tilt
// owner has no limits to give, the planner receives nullopt and not an assumed band.
PanoPlan PanoPanel::plan() const {
  const std::optional<PitchBand> band = d_.tilt.tilt_pitch_limits();
  return pano_plan_of(form(), d_.tilt.tilt_ref(), band ? PitchLimits{{band->lowest, band->highest}} : std::nullopt);
}

// PAN is preferred, and TURN does the yaw when there is no PAN. With neither, the result is empty
// and update_buttons() keeps START and RESUME disabled.
std::optional<AxisPlace> PanoPanel::yaw_axis() const {
  if (auto pan = d_.services.gear.axis_place("PAN")) return pan;
  return d_.services.gear.axis_place("TURN");
}

std::optional<AxisPlace> PanoPanel::pitch_axis() const { return d_.services.gear.axis_place("TILT"); }

double PanoPanel::pitch_now() const { return camera_pitch_now(d_.tilt.tilt_ref(), d_.tilt.tilt_raw()); }

// Keeps a plan that is centred on the camera's tilt in step with the camera. There is nothing to
// follow while the panel is hidden, while a panorama is running, or when the plan has no centre.
void PanoPanel::follow_tilt() {
  if (!isVisible() || running() || !centre_) return;
  // The comparison is with the centre of the plan on show, not with the previous tick, so slow
  // movement adds up. From a centre of 10.0 a reading of 10.4 changes nothing, while 10.6 replans,
  // and replan() stores the new plan's centre for the next comparison.
  if (std::abs(pitch_now() - *centre_) > 0.5) replan();
}

// Makes the plan again and brings the whole panel in line with it. The first half collects facts
// about the axes, the heads and the tilt; pano_replan() turns these and the plan into texts,
// visibility and shots; the second half applies that result to the widgets. A new rule about what
// to show therefore needs its facts gathered here before the call.
void PanoPanel::replan() {
  ++replans_;
  const PanoPlan p = plan();
  ReplanFacts f;
  const std::optional<AxisPlace> yaw = yaw_axis();
  f.has_yaw = yaw.has_value();
  // The profile is looked up by the axis's mac and sdk, so without a yaw axis these two facts keep
  // their defaults and has_yaw says why.
  if (yaw) {
    f.yaw_sdk = yaw->sdk;
    f.yaw_profile = d_.services.gear.axis_profile(yaw->mac, yaw->sdk);
  }
  f.has_pitch = pitch_axis().has_value();
  f.any_linked = d_.services.gear.any_linked();
  f.ref = d_.tilt.tilt_ref();
  f.ref_text = d_.tilt.tilt_ref_text();
  // The tilt is read when there is a pitch axis. Otherwise 0.0 is passed, and has_pitch tells it
  // apart from a camera that really is level.
  f.pitch_now = f.has_pitch ? pitch_now() : 0.0;
  // The first connected head used as a turntable is enough: its display name goes into the facts
  // and the search ends.
  for (const std::string& mac : d_.services.gear.connected_heads()) {
    if (d_.services.gear.use_as(mac) == "turntable") {
      f.turntable_head = d_.services.gear.display(mac);
      break;
    }
  }
  const PanoReplan r = pano_replan(p, f);

  lb_limits_->setText(q(r.limits_text));
  // An empty style sheet removes the colour an earlier plan may have set.
  lb_limits_->setStyleSheet(r.limits_colour.empty() ? QString() : q("color:" + r.limits_colour + ";"));
  watch_row_->setVisible(r.show_watch);
  wait_row_->setVisible(r.show_watch);
  // The wait is reloaded from the preferences just when the row is about to appear. Doing it on
  // each replan would overwrite what the user has entered. isVisibleTo(this) ignores whether the
  // panel itself is on screen, so a row that is merely on a hidden tab does not count as newly
  // shown.
  if (r.show_card && !card_row_->isVisibleTo(this)) {
    const Prefs& prefs = d_.services.prefs;
    sp_card_wait_->setValue(real_in(prefs, "card_wait", CARD_WAIT_DEFAULT));
  }
  card_row_->setVisible(r.show_card);
  // Disabling does not clear these fields: they keep their values, and form() still reads them.
  for (QWidget* w : std::initializer_list<QWidget*>{cb_frames_, sp_ev_step_, cb_order_}) w->setEnabled(r.bracket_fields);
  lb_bracketing_->setText(q(r.bracket_hint));

  // Kept beyond this call: the field of view, the lens and the shots feed the map, and centre_ is
  // what follow_tilt() compares the camera with.
  fov_ = r.fov;
  fov_lens_ = r.lens;
  shots_ = r.shots;
  centre_ = r.centre;
  set_plan(lb_plan_, r.text, r.warnings, r.blockers);
  // Must be set before update_buttons(), which reads it; in the other order START would reflect
  // the plan before this one.
  blocked_ = !r.blockers.empty();
  update_buttons();
  // PanoMap::set_plan() also resets the progress to nothing done. While a run object exists the
  // map is therefore left alone and keeps the frames it has marked, even if a setting is changed
  // meanwhile.
  if (!run_) map_->set_plan(shots_, fov_.h, fov_.v, lens_of(fov_lens_));
}

// ---------------------------------------------------------------- buttons and settings

void PanoPanel::update_buttons() {
  const bool busy = d_.services.busy.busy();
  const bool yaw = yaw_axis().has_value();
  btn_start_->setEnabled(!busy && yaw && !blocked_);
  btn_resume_->setEnabled(!busy && yaw);
  btn_limits_->setEnabled(pitch_axis().has_value());
  // The camera choice too, as on TURNTABLE: the camera rows and the ending
  // must tell the camera the run fires.
  cb_engine_->setEnabled(!busy);
}

// During a run the plan stays as it is and just the buttons are brought up to date. Otherwise
// replan() does the whole job, since it calls update_buttons() itself.
void PanoPanel::refresh_for_axes() {
  if (running()) {
    update_buttons();
  } else {
    replan();
  }
}

void PanoPanel::cancel() {
  // A RESUME whose search is still out (or whose answer waits for a box to
  // close) is dropped with the run: STOP and closing end both.
  search_.drop();
  // This asks the run to stop and leaves run_ set, so replan() still keeps its hands off the map
  // after this call.
  if (run_) run_->cancel();
}

// Saves what the fields hold now, by way of a fresh plan(), and not the plan last shown. The
// overlap is handed over separately, straight from its field.
void PanoPanel::save_prefs() { save_pano_prefs(d_.services.prefs, plan(), sp_overlap_->value()); }

}  // namespace pivotta
