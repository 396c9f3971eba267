/*
 * Turns a capture session and a form of settings into an export, with mask previews along the way.
 * Reading a session and making a preview go through off_gui, and each result is dropped when its
 * number no longer matches load_asked_ or preview_asked_. EXPORT reads the folder again, then
 * start_export checks and holds the folders and calls starter_; progress and the end come back
 * through the bridge's signals to on_progress and on_done. sess_ is the loaded session and job_
 * the running export: update_buttons derives the buttons from these two, so it has to run after
 * either changes.
 */
#include "app/ui/export/export_panel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/errors.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/services.h"
#include "app/exports/camera_pose.h"
#include "app/exports/image_info.h"
#include "app/exports/masks.h"
#include "app/exports/session_reader.h"
#include "app/core/hub_guard.h"
#include "app/ui/export/export_panel_work.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/off_gui.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/widgets/run_group.h"
#include "app/units/ask_guard.h"

namespace pivotta {

namespace {

std::string u(const QString& s) { return s.toStdString(); }

// The folders an export of `sess` with `options` writes into: the session
// (projects, the viewer), each folder it makes below the session (masks, the
// projects' images and masks), and the folders it writes sidecars and masks
// beside the photos in: the developed images' folder when one is given, else
// the photos' own folders (a watch session's are the camera software's watch
// folder).
std::vector<fs::path> export_holds(const Session& sess, const ExportOptions& options) {
  // The list starts with the session folder, and `add` skips a folder that same_folder finds there
  // already: 72 photos from one folder add one entry, not 72.
  std::vector<fs::path> out{sess.folder};
  const auto add = [&out](const fs::path& folder) {
    if (std::none_of(out.begin(), out.end(), [&](const fs::path& f) { return same_folder(f, folder); })) {
      out.push_back(folder);
    }
  };
  for (const fs::path& folder : export_folders_below(sess.folder, options)) add(folder);
  if (!options.images.empty()) {
    add(path_from_utf8(options.images));
    return out;
  }
  for (const std::vector<PhotoRecord>* rows : {&sess.photos, &sess.backlit}) {
    for (const PhotoRecord& r : *rows) {
      // A record without a path names no folder and adds nothing.
      if (r.path) add(r.path->parent_path());
    }
  }
  return out;
}

// session_loaded_as recognises this text by its first words, "No capture", to clear it again; a
// new wording must keep that start or change the test there.
constexpr std::string_view NO_CAPTURE =
    "No capture loaded yet: photos are taken on the TURNTABLE tab -- see HOW IT WORKS.";
constexpr std::string_view FROM_TILT_LIMITS = "Taken from the tilt limits set for this capture.";

// findData gives -1 for a key the box does not have, such as one from an outdated setting; the
// first entry is chosen then.
void select_data(QComboBox* box, const std::string& key) {
  const int at = box->findData(q(key));
  box->setCurrentIndex(at < 0 ? 0 : at);
}

QString home_or(const QString& first, const QString& second = {}) {
  if (!first.isEmpty()) return first;
  if (!second.isEmpty()) return second;
  return QDir::homePath();
}

}  // namespace

ExportPanel::ExportPanel(Deps deps, QWidget* parent)
    : QWidget(parent),
      bridge_(std::move(deps.bridge)),
      prefs_(deps.prefs),
      log_(std::move(deps.log)),
      save_settings_(std::move(deps.save_settings)),
      asking_(deps.asking),
      opener_(deps.opener),
      workers_(deps.workers),
      starter_(std::move(deps.starter)) {
  // Without a starter from the deps, an export runs as an ExportJob on workers_. The lambda refers
  // to that set rather than copying it, so the set must outlive the panel. The handle's cancel
  // captures `job`, so it can be called after this lambda has returned.
  if (!starter_) {
    starter_ = [bridge = bridge_, &workers = workers_](std::shared_ptr<const Session> sess,
                                                       std::optional<RunFolder> folder, const ExportOptions& options) {
      auto job = ExportJob::create(bridge, std::move(sess), std::move(folder), options);
      job->start(workers);
      return ExportHandle{[job] { job->cancel(); }};
    };
  }
  BridgeSignals& hub = bridge_->hub();
  on_hub(hub, &BridgeSignals::export_progress, this, log_, "Showing the export's progress",
         [this](std::int64_t done, std::int64_t total, const std::string& text) { on_progress(done, total, text); });
  on_hub(hub, &BridgeSignals::export_done, this, log_, "Ending the export",
         [this](const std::string& err, const Json& report) { on_done(err, report); });

  auto* body = new QHBoxLayout(this);
  body->setContentsMargins(0, 8, 0, 0);
  body->setSpacing(12);
  body->addWidget(scroll_column([this](QWidget* host) { return build_settings(host); }, 470, this), 10);
  body->addWidget(scroll_column([this](QWidget* host) { return build_result(host); }, 0, this), 11);

  // Both columns must be built by now, because loading writes to widgets of each: the session line
  // on the left, the state line and EXPORT on the right. Quiet, so a remembered folder that is
  // gone shows in the session line without a warning in the log at every start.
  load_session(/*quiet=*/true);
  update_buttons();
}

ExportPanel::~ExportPanel() = default;

NoScrollDoubleSpinBox* ExportPanel::dspin(double lo, double hi, int decimals, double value) {
  return real_spin(lo, hi, decimals, value);
}

QWidget* ExportPanel::build_settings(QWidget* host) {
  auto* column = new QWidget(host);
  auto* col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 6, 0);
  col->setSpacing(10);

  // QUICK START
  auto* quick = new QGroupBox(QStringLiteral("QUICK START"), column);
  quick->setObjectName(QStringLiteral("quick_start"));
  auto* ql = new QVBoxLayout(quick);
  ql->setSpacing(6);
  btn_howto_ = new QPushButton(quick);
  btn_howto_->setToolTip(QStringLiteral("Show or hide how this tab works."));
  btn_howto_->setObjectName("small");
  ql->addWidget(btn_howto_);
  // A missing setting counts as open, so the steps show until the user folds them away.
  howto_open_ = prefs_.has("photo_howto_open") ? prefs_.boolean("photo_howto_open") : true;
  connect(btn_howto_, &QPushButton::clicked, this, [this] { toggle_howto(!howto_open_); });
  howto_ = new QWidget(quick);
  howto_->setObjectName("howto");
  howto_->setStyleSheet(QStringLiteral("#howto, #howto QLabel { background: transparent; }"));
  auto* hl = new QVBoxLayout(howto_);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->setSpacing(6);
  int n = 1;
  for (const auto& [heading, text] : PHOTO_STEPS) {
    // Heading and text go in through one two-argument call, which fills %3 and %4 together: a "%4"
    // inside a heading would stay as it is and not be replaced by the text.
    auto* step = new QLabel(QStringLiteral("<b style='color:%1'>%2. %3</b> &nbsp;-- %4")
                                .arg(q(C_TEAL))
                                .arg(n++)
                                .arg(q(heading), q(text)),
                            howto_);
    step->setWordWrap(true);
    step->setTextFormat(Qt::RichText);
    hl->addWidget(step);
  }
  btn_plan_ = new QPushButton(QStringLiteral("PLAN A CAPTURE"), howto_);
  btn_plan_->setObjectName(QStringLiteral("plan"));
  btn_plan_->setToolTip(QStringLiteral("Opens the TURNTABLE tab with photogrammetry settings: Precise positioning, the "
                                       "backlit mask pass, two or more rings."));
  connect(btn_plan_, &QPushButton::clicked, this, [this] {
    // The planner is looked up at the click, not when the button is made, because set_planner may
    // hand it over or take it away later.
    if (planner_ != nullptr) planner_->plan_photogrammetry();
  });
  // Stays off until set_planner is given a planner.
  btn_plan_->setEnabled(false);
  hl->addWidget(btn_plan_);
  ql->addWidget(howto_);
  col->addWidget(quick);
  // Gives the button its text, which it lacks so far, and so has to come after both the button and
  // the steps exist.
  toggle_howto(howto_open_);

  // SESSION
  auto* sess = new QGroupBox(QStringLiteral("SESSION"), column);
  sess->setObjectName(QStringLiteral("session_group"));
  auto* sl = new QVBoxLayout(sess);
  auto* row1 = new QHBoxLayout;
  // The remembered folder is just filled in here; the constructor loads it once both columns are
  // there.
  ed_session_ = new QLineEdit(q(prefs_.text("last_session")), sess);
  ed_session_->setObjectName(QStringLiteral("session"));
  ed_session_->setPlaceholderText(QStringLiteral("A capture session folder"));
  // Fires on Return and on leaving the field, so a typed path loads without a further button. Text
  // set from code does not fire it.
  connect(ed_session_, &QLineEdit::editingFinished, this, [this] { load_session(false); });
  row1->addWidget(ed_session_, 1);
  QPushButton* b_sess = small_button(sess);
  connect(b_sess, &QPushButton::clicked, this, [this] { browse_session(); });
  row1->addWidget(b_sess);
  sl->addLayout(row1);
  lb_session_ = hint_label(QStringLiteral("No session loaded."), sess);
  sl->addWidget(lb_session_);
  auto* row2 = new QHBoxLayout;
  ed_images_ = new QLineEdit(sess);
  ed_images_->setObjectName(QStringLiteral("images"));
  ed_images_->setPlaceholderText(QStringLiteral("Developed images (optional; same file names)"));
  row2->addWidget(ed_images_, 1);
  QPushButton* b_img = small_button(sess);
  connect(b_img, &QPushButton::clicked, this, [this] { browse_images(); });
  row2->addWidget(b_img);
  sl->addLayout(row2);
  sl->addWidget(hint_label(QStringLiteral("Leave the images folder empty to use the photos as shot. Shot RAW and developed "
                                    "them? Choose the developed folder: everything is matched by file name."),
                           sess));
  col->addWidget(sess);

  // RIG
  auto* rig = new QGroupBox(QStringLiteral("RIG"), column);
  auto* rl = new QVBoxLayout(rig);
  rl->setSpacing(6);
  sp_distance_ = dspin(5, 1000, 1, prefs_.real("geo_distance"));
  sp_height_ = dspin(-200, 500, 1, prefs_.real("geo_height"));
  sp_pitch_ = dspin(-89, 89, 1, prefs_.real("geo_pitch"));
  sp_distance_->setObjectName(QStringLiteral("distance"));
  sp_height_->setObjectName(QStringLiteral("height"));
  sp_pitch_->setObjectName(QStringLiteral("pitch"));
  rl->addWidget(field_row(QStringLiteral("Camera to plate centre"), sp_distance_, QStringLiteral("cm"), rig));
  rl->addWidget(field_row(QStringLiteral("Camera above the plate"), sp_height_, QStringLiteral("cm"), rig));
  rl->addWidget(field_row(QStringLiteral("Camera pitch (ring 1)"), sp_pitch_, QStringLiteral("\u00B0"), rig));
  chk_clockwise_ = new QCheckBox(QStringLiteral("The plate turns clockwise (seen from above) as TURN goes up"), rig);
  chk_clockwise_->setObjectName(QStringLiteral("plate_cw"));
  // A missing setting counts as clockwise, unlike the tilt box below, which takes whatever the
  // preferences answer.
  chk_clockwise_->setChecked(prefs_.has("geo_plate_cw") ? prefs_.boolean("geo_plate_cw") : true);
  chk_clockwise_->setToolTip(QStringLiteral("On for the daderuvid Turntable Module on a ZudaREZ: the plate turns clockwise, "
                                     "seen from above, as TURN goes up. Off only for a turntable that turns the other "
                                     "way."));
  rl->addWidget(chk_clockwise_);
  chk_tilt_ = new QCheckBox(QStringLiteral("TILT going up points the camera up"), rig);
  chk_tilt_->setObjectName(QStringLiteral("tilt_up"));
  chk_tilt_->setChecked(prefs_.boolean("geo_tilt_up"));
  rl->addWidget(chk_tilt_);
  cb_slide_use_ = new NoScrollComboBox(rig);
  cb_slide_use_->setObjectName(QStringLiteral("slide_use"));
  // The key travels as the item's data and the label is for show: settings and exports use the
  // key, so a label can be reworded without breaking saved choices.
  for (const auto& [key, label] : SLIDE_USE) cb_slide_use_->addItem(q(label), q(key));
  select_data(cb_slide_use_, prefs_.text("geo_slide"));
  rl->addWidget(cb_slide_use_);
  rl->addWidget(hint_label(QStringLiteral("Measure to the lens, roughly -- a few cm is plenty. Pitch is negative when the "
                                    "camera looks down. These place every camera on its ring; the reconstruction then "
                                    "refines them, upright and close to real scale."),
                           rig));
  col->addWidget(rig);

  // LENS
  auto* lens = new QGroupBox(QStringLiteral("LENS  (optional)"), column);
  auto* ll = new QVBoxLayout(lens);
  ll->setSpacing(6);
  sp_focal_ = dspin(0, 2000, 1, prefs_.real("lens_focal"));
  sp_sensor_ = dspin(0, 100, 2, prefs_.real("lens_sensor"));
  sp_focal_->setObjectName(QStringLiteral("focal"));
  sp_sensor_->setObjectName(QStringLiteral("sensor_width"));
  ll->addWidget(field_row(QStringLiteral("Focal length (0 = unknown)"), sp_focal_, QStringLiteral("mm"), lens));
  ll->addWidget(field_row(QStringLiteral("Sensor width"), sp_sensor_, QStringLiteral("mm"), lens));
  ll->addWidget(hint_label(QStringLiteral("Full frame 36 mm, APS-C Nikon 23.5 mm, Canon 22.3 mm. Needed for COLMAP's "
                                    "known-pose model; RealityCapture and Metashape read the lens from the photos."),
                           lens));
  col->addWidget(lens);

  // MASKS
  auto* masks = new QGroupBox(QStringLiteral("MASKS"), column);
  masks->setObjectName(QStringLiteral("masks_group"));
  auto* ml = new QVBoxLayout(masks);
  ml->setSpacing(6);
  chk_masks_ = new QCheckBox(QStringLiteral("Make masks (keep only the object)"), masks);
  chk_masks_->setObjectName(QStringLiteral("masks"));
  // Ticked at each start: save_prefs does not store this box, nor the mask source below it.
  chk_masks_->setChecked(true);
  ml->addWidget(chk_masks_);
  cb_mask_source_ = new NoScrollComboBox(masks);
  cb_mask_source_->setObjectName(QStringLiteral("mask_source"));
  for (const auto& [key, label] : MASK_SOURCE) cb_mask_source_->addItem(q(label), q(key));
  ml->addWidget(cb_mask_source_);
  sl_mask_offset_ = new NoScrollSlider(Qt::Horizontal);
  sl_mask_offset_->setObjectName(QStringLiteral("mask_offset"));
  // The range must precede the value. A slider starts at 0 to 99, so a stored shift of -20 would
  // otherwise be cut to 0.
  sl_mask_offset_->setRange(-60, 60);
  sl_mask_offset_->setValue(static_cast<int>(prefs_.integer("mask_offset")));
  lb_mask_offset_ = new QLabel;
  // Connected after the value is set, so the stored shift does not reach the label through this
  // signal; the direct call to on_mask_offset below writes it the first time.
  connect(sl_mask_offset_, &QSlider::valueChanged, this, [this](int) { on_mask_offset(); });
  ml->addWidget(slider_row(QStringLiteral("Threshold shift"), sl_mask_offset_, lb_mask_offset_, masks));
  sp_mask_grow_ = new NoScrollSpinBox;
  sp_mask_grow_->setObjectName(QStringLiteral("mask_grow"));
  sp_mask_grow_->setRange(0, 80);
  sp_mask_grow_->setValue(static_cast<int>(prefs_.integer("mask_grow")));
  ml->addWidget(field_row(QStringLiteral("Grow the mask by"), sp_mask_grow_, QStringLiteral("px"), masks));
  auto* prow = new QHBoxLayout;
  btn_prev_ = new QPushButton(QStringLiteral("PREVIEW A MASK"), masks);
  btn_prev_->setObjectName("small");
  connect(btn_prev_, &QPushButton::clicked, this, [this] { on_preview(); });
  prow->addWidget(btn_prev_);
  prow->addStretch(1);
  ml->addLayout(prow);
  on_mask_offset();
  col->addWidget(masks);

  // EXPORT FOR
  auto* exp = new QGroupBox(QStringLiteral("EXPORT FOR"), column);
  auto* el = new QVBoxLayout(exp);
  el->setSpacing(4);
  chk_pose_priors_ = new QCheckBox(QStringLiteral("RealityCapture / RealityScan  (pose priors + masks)"), exp);
  chk_pose_priors_->setObjectName(QStringLiteral("export_rc"));
  chk_pose_priors_->setChecked(prefs_.boolean("export_rc"));
  chk_reference_positions_ = new QCheckBox(QStringLiteral("Agisoft Metashape  (reference positions + masks)"), exp);
  chk_reference_positions_->setObjectName(QStringLiteral("export_ms"));
  chk_reference_positions_->setChecked(prefs_.boolean("export_ms"));
  chk_colmap_ = new QCheckBox(QStringLiteral("COLMAP  (masks, known poses, script)"), exp);
  chk_colmap_->setObjectName(QStringLiteral("export_colmap"));
  chk_colmap_->setChecked(prefs_.boolean("export_colmap"));
  chk_viewer_ = new QCheckBox(QStringLiteral("Spin viewer  (one HTML page to share)"), exp);
  chk_viewer_->setObjectName(QStringLiteral("export_viewer"));
  chk_viewer_->setChecked(prefs_.boolean("export_viewer"));
  for (QCheckBox* c : {chk_pose_priors_, chk_reference_positions_, chk_colmap_, chk_viewer_}) el->addWidget(c);
  sp_viewer_width_ = new NoScrollSpinBox;
  sp_viewer_width_->setObjectName(QStringLiteral("viewer_width"));
  // Set before the value for the same reason as the slider's: a spin box starts at 0 to 99, so a
  // stored width of 1600 would be cut to 99 and then raised to 480.
  sp_viewer_width_->setRange(480, 3840);
  sp_viewer_width_->setSingleStep(160);
  sp_viewer_width_->setValue(static_cast<int>(prefs_.integer("viewer_width")));
  el->addWidget(field_row(QStringLiteral("Spin viewer width"), sp_viewer_width_, QStringLiteral("px"), exp));
  col->addWidget(exp);

  col->addStretch(1);
  return column;
}

QWidget* ExportPanel::build_result(QWidget* host) {
  auto* result = new QGroupBox(QStringLiteral("RESULT"), host);
  result->setObjectName(QStringLiteral("result"));
  auto* rl = new QVBoxLayout(result);
  rl->setSpacing(8);
  lb_state_ = state_label(result);
  rl->addWidget(lb_state_);
  pb_ = new QProgressBar(result);
  // An empty bar at rest. A range of 0 to 0 would make Qt show its moving "busy" bar instead.
  pb_->setRange(0, 1);
  pb_->setValue(0);
  pb_->setTextVisible(false);
  rl->addWidget(pb_);
  canvas_ = new QLabel(QStringLiteral("Mask preview\n\nPress PREVIEW A MASK, or export with masks:\none of the masks is "
                                      "shown here afterwards."),
                       result);
  canvas_->setObjectName("canvas");
  canvas_->setAlignment(Qt::AlignCenter);
  // An explicit minimum overrides the label's own hint, which follows its pixmap. Without it a
  // large preview would keep the panel from being made smaller again.
  canvas_->setMinimumSize(320, 180);
  canvas_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  rl->addWidget(canvas_, 3);
  report_ = new QPlainTextEdit(result);
  report_->setReadOnly(true);
  report_->setPlaceholderText(QStringLiteral("What was written, and where, appears here."));
  rl->addWidget(report_, 2);
  auto* orow = new QHBoxLayout;
  btn_open_ = new QPushButton(QStringLiteral("OPEN SESSION FOLDER"), result);
  btn_open_->setObjectName(QStringLiteral("open_folder"));
  connect(btn_open_, &QPushButton::clicked, this, [this] { open_folder(); });
  orow->addWidget(btn_open_);
  rl->addLayout(orow);
  btn_export_ = new QPushButton(QStringLiteral("EXPORT"), result);
  btn_export_->setObjectName("primary");
  btn_export_->setMinimumHeight(46);
  connect(btn_export_, &QPushButton::clicked, this, [this] { on_export(); });
  rl->addWidget(btn_export_);
  return result;
}

// Does nothing when no log callback was given.
void ExportPanel::log(const std::string& text, std::string_view colour) const {
  if (log_) log_(text, std::string(colour));
}

// ---------------------------------------------------------------- session and settings

void ExportPanel::toggle_howto(bool on) {
  howto_open_ = on;
  howto_->setVisible(on);
  btn_howto_->setText(on ? QStringLiteral("HOW IT WORKS  \u25BE") : QStringLiteral("HOW IT WORKS  \u25B8"));
  prefs_.set("photo_howto_open", on);
}

// Null is allowed and switches the button off again. The pointer is kept but not owned, so the
// planner must outlive its use here or be replaced by null first.
void ExportPanel::set_planner(CapturePlanner* planner) {
  planner_ = planner;
  btn_plan_->setEnabled(planner_ != nullptr);
}

void ExportPanel::set_session(const std::string& folder) {
  // setText does not fire editingFinished, so the load has to be called for here.
  ed_session_->setText(q(folder));
  load_session(false);
}

void ExportPanel::browse_session() {
  // The dialog opens at the folder in the field, else at the output folder from the settings, else
  // at home. Without a choice, the session stays as it is.
  const std::string start = u(home_or(ed_session_->text(), q(prefs_.text("out_folder"))));
  if (const auto folder = asking_.about({}, BesideRuns::yes).folder("Capture session folder", path_from_utf8(start))) {
    set_session(path_to_utf8(*folder));
  }
}

void ExportPanel::browse_images() {
  const std::string start = u(home_or(ed_images_->text(), ed_session_->text()));
  if (const auto folder = asking_.about({}, BesideRuns::yes).folder("Developed images", path_from_utf8(start))) {
    // Nothing is read here: the folder's text is picked up when an export starts.
    ed_images_->setText(q(path_to_utf8(*folder)));
  }
}

// Reads the folder in the field and ends in session_loaded_as. Each call takes a new number, so
// with loads 4 and 5 under way the result of 4 is dropped even if it arrives last. `then` runs
// after the newest read whether or not it succeeded, so it must check sess_ itself; it does not
// run for an empty field or an overtaken load.
void ExportPanel::load_session(bool quiet, std::function<void()> then) {
  const std::string text = u(ed_session_->text().trimmed());
  // Dropped at once, so nothing can be previewed or exported from the old session during the read.
  // An export already running has its own shared pointer and is not affected.
  sess_.reset();
  // A mask preview still being made is of the session before: it is not shown
  // under this one.
  ++preview_asked_;
  const std::uint64_t asked = ++load_asked_;
  if (text.empty()) {
    lb_session_->setText(QStringLiteral("No session loaded."));
    session_loaded_as(text, quiet, {});
    return;
  }
  // A large session takes a while to read: the window goes on meanwhile, and
  // only the newest folder asked for is taken.
  update_buttons();
  // EXPORT's read notes the folder first: the export writes into the folder
  // it read, or stops.
  const bool note = static_cast<bool>(then);
  load_posted_ = off_gui<SessionLoad>(
      &workers_, this, "session load",
      [folder = path_from_utf8(text), note] { return load_session_folder(folder, note); },
      [this, asked, text, quiet, then = std::move(then)](SessionLoad loaded) {
        if (asked != load_asked_) return;
        // Both this and the session must be in place before `then` runs, because start_export
        // takes its folder from here and its photos from sess_.
        pressed_folder_ = std::move(loaded.folder);
        session_loaded_as(text, quiet, std::move(loaded));
        if (then) then();
      });
}

// Takes three outcomes: a session, an error for a folder that could not be loaded, or neither for
// an empty field. `quiet` holds back the log lines; the labels change either way.
void ExportPanel::session_loaded_as(const std::string& text, bool quiet, SessionLoad load) {
  if (load.session) {
    const std::shared_ptr<const Session>& loaded = load.session;
    // Has to be compared before last_session is overwritten below. Another session clears the
    // developed images' folder and puts the mask source back to its first entry, as both were
    // chosen for the capture before; reading the same folder again, as EXPORT does, keeps them.
    const bool other = !prefs_.has("last_session") || prefs_.text("last_session") != text;
    if (other) ed_images_->clear();
    std::string line = loaded->summary();
    if (loaded->tilt_ref) line += "  Camera pitch: from the tilt limits set for this capture.";
    lb_session_->setText(q(line));
    if (!quiet) {
      for (const std::string& refused : loaded->refused) log("Export: " + refused, C_WARN);
    }
    prefs_.set("last_session", text);
    if (other) cb_mask_source_->setCurrentIndex(0);
    chk_masks_->setToolTip(loaded->backlit.empty()
                               ? QStringLiteral("No backlit pass in this session: masks are made from the photos "
                                                "themselves.")
                               : QStringLiteral("Made from the backlit photos."));
    sess_ = loaded;
  } else if (!text.empty()) {
    lb_session_->setText(q(load.error));
    if (!quiet) log("Export: " + load.error, C_WARN);
  }
  // Fills the state line if it is empty, so the outcome of an earlier export or preview is not
  // overwritten; the next line takes away no text but this hint.
  if (!sess_ && lb_state_->text().trimmed().isEmpty()) lb_state_->setText(q(NO_CAPTURE));
  if (sess_ && lb_state_->text().startsWith(QStringLiteral("No capture"))) lb_state_->clear();
  // The session brings its own tilt reference, so the two fields are greyed out with a reason.
  // They keep their values, and geo() still passes them on.
  const bool from_limits = sess_ && sess_->tilt_ref;
  for (QWidget* w : std::initializer_list<QWidget*>{sp_pitch_, chk_tilt_}) {
    w->setEnabled(!from_limits);
    w->setToolTip(from_limits ? q(FROM_TILT_LIMITS) : QString());
  }
  update_buttons();
}

// During a read sess_ is null, which turns all three buttons off. During an export the folder can
// still be opened, but neither a second export nor a preview can be started.
void ExportPanel::update_buttons() {
  const bool busy = job_.has_value();
  const bool loaded = sess_ != nullptr;
  btn_export_->setEnabled(loaded && !busy);
  btn_export_->setText(busy ? QStringLiteral("EXPORTING...") : QStringLiteral("EXPORT"));
  btn_prev_->setEnabled(loaded && !busy);
  btn_open_->setEnabled(loaded);
}

void ExportPanel::open_folder() {
  if (!sess_) return;
  // A desktop with no file manager for folders says why on its own error
  // output only: the log tells the user.
  if (!opener_.open_folder(sess_->folder)) {
    log_("Could not open " + path_to_utf8(sess_->folder) + " -- open it from your file manager.", std::string(C_WARN));
  }
}

// Read from the widgets at each call, so start_export saves and exports the same values when it
// asks twice in a row.
Geo ExportPanel::geo() const {
  return Geo{.distance = sp_distance_->value(),
             .height = sp_height_->value(),
             .pitch = sp_pitch_->value(),
             .turn_cw = chk_clockwise_->isChecked(),
             .tilt_up = chk_tilt_->isChecked(),
             .slide = u(cb_slide_use_->currentData().toString())};
}

// Copies the form into the preferences when an export starts. The masks tick and the mask source
// are left out: the first starts ticked, the second follows the session.
void ExportPanel::save_prefs() {
  const Geo g = geo();
  prefs_.set("geo_distance", g.distance);
  prefs_.set("geo_height", g.height);
  prefs_.set("geo_pitch", g.pitch);
  prefs_.set("geo_plate_cw", g.turn_cw);
  prefs_.set("geo_tilt_up", g.tilt_up);
  prefs_.set("geo_slide", g.slide);
  prefs_.set("lens_focal", sp_focal_->value());
  prefs_.set("lens_sensor", sp_sensor_->value());
  prefs_.set("export_images", u(ed_images_->text().trimmed()));
  prefs_.set("mask_offset", static_cast<std::int64_t>(sl_mask_offset_->value()));
  prefs_.set("mask_grow", static_cast<std::int64_t>(sp_mask_grow_->value()));
  prefs_.set("viewer_width", static_cast<std::int64_t>(sp_viewer_width_->value()));
  prefs_.set("export_rc", chk_pose_priors_->isChecked());
  prefs_.set("export_ms", chk_reference_positions_->isChecked());
  prefs_.set("export_colmap", chk_colmap_->isChecked());
  prefs_.set("export_viewer", chk_viewer_->isChecked());
}

// ---------------------------------------------------------------- mask preview

void ExportPanel::on_mask_offset() {
  const int v = sl_mask_offset_->value();
  // A negative number brings its own sign; the others get a plus, so 12 reads "+12" and 0 reads
  // "+0".
  lb_mask_offset_->setText(v < 0 ? QString::number(v) : QStringLiteral("+%1").arg(v));
}

void ExportPanel::on_preview() {
  if (!sess_) return;
  if (!masks_available()) {
    lb_state_->setText(q(masks_unavailable()));
    return;
  }
  const std::map<std::string, fs::path> sources = mask_sources(*sess_);
  if (sources.empty()) {
    lb_state_->setText(QStringLiteral("No photo to make a mask from."));
    return;
  }
  auto it = sources.begin();
  // Takes a photo a third of the way through the sorted names: index 24 of 72, index 0 of 2. The
  // list is not empty here, so the index stays inside it.
  std::advance(it, static_cast<long>(sources.size() / 3));
  const std::string chosen = it->first;
  // A copy of the settings at the moment of the click: the worker reads no widgets, and moving the
  // slider afterwards does not change this preview.
  MaskPreviewAsk ask{.source = it->second,
                     .photo = std::nullopt,
                     .mask_source = u(cb_mask_source_->currentData().toString()),
                     .offset = sl_mask_offset_->value(),
                     .grow = sp_mask_grow_->value()};
  // The mask may come from a backlit photo, so the session photo with the same file stem is looked
  // up as well. The first match is taken; without one, `photo` stays empty.
  for (const PhotoRecord& r : sess_->photos) {
    if (stem(r.text("photo")) == chosen) {
      ask.photo = r.path;
      break;
    }
  }
  // Made on a worker (a whole photo is decoded for its mask); the newest
  // preview asked for is the one shown.
  const std::uint64_t asked = ++preview_asked_;
  preview_posted_ = off_gui<MaskPreviewMade>(
      &workers_, this, "mask preview", [ask = std::move(ask)] { return make_mask_preview(ask); },
      [this, asked, chosen](MaskPreviewMade made) {
        if (asked != preview_asked_) return;
        // A failed preview gives its reason in the state line and leaves the picture before it on
        // the canvas.
        if (made.image.isNull()) {
          lb_state_->setText(q(made.error));
          return;
        }
        // Kept at its own size, apart from the scaled copy on the canvas, so a resize can fit it
        // afresh.
        preview_img_ = std::move(made.image);
        show_preview();
        lb_state_->setText(q(fmt::format("Preview of {}: tinted = masked out (threshold {:.0f}). Shift the threshold "
                                         "or grow the mask if the object is cut.",
                                         chosen, made.threshold)));
      });
}

// Shows one of the masks an export has just written. The session is passed in because sess_ may be
// another one by then. A failure here stays silent, as the export itself went well.
void ExportPanel::preview_written(std::shared_ptr<const Session> sess) {
  if (!sess || !masks_available()) return;
  const std::uint64_t asked = ++preview_asked_;
  preview_posted_ = off_gui<WrittenPreview>(
      &workers_, this, "mask preview", [sess = std::move(sess)] { return written_mask_preview(*sess); },
      [this, asked](WrittenPreview made) {
        // Another preview or export since: this one is not shown.
        if (asked != preview_asked_ || job_ || made.image.isNull()) return;
        preview_img_ = std::move(made.image);
        show_preview();
        // on_done writes exactly this text, and the two must stay the same. If the line says
        // something else by now, the picture is shown but the newer message is left alone.
        if (lb_state_->text() != QStringLiteral("Export finished.")) return;
        lb_state_->setText(q(fmt::format("Export finished. Mask preview: {} (tinted = masked out), one of the {} "
                                         "masks written.",
                                         made.name, made.count)));
      });
}

void ExportPanel::show_preview() {
  if (preview_img_.isNull()) return;
  // Scaled from the kept image each time, not from the last pixmap, so repeated resizes do not
  // blur it further.
  canvas_->setPixmap(QPixmap::fromImage(preview_img_).scaled(canvas_->size(), Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation));
}

void ExportPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  show_preview();
}

// ---------------------------------------------------------------- export

void ExportPanel::on_export() {
  if (!sess_ || job_) return;
  // The folder is read again first: it may have changed since it loaded.
  load_session(/*quiet=*/true, [this] { start_export(); });
}

void ExportPanel::start_export() {
  // Taken out before the checks below, so a folder noted for this press cannot be left over for a
  // later one, even if this export does not start.
  std::optional<RunFolder> folder = std::exchange(pressed_folder_, std::nullopt);
  // Checked again after the read: it may have failed and left no session, or an export may have
  // begun in the meantime.
  if (!sess_ || job_) return;
  save_prefs();
  // Comes after save_prefs so that the callback finds the new values in place.
  if (save_settings_) save_settings_();
  bool masks = chk_masks_->isChecked();
  if (masks && !masks_available()) {
    log(masks_unavailable_on_export(), C_WARN);
    // The export goes on without masks. The tick itself stays as the user set it.
    masks = false;
  }
  // Remembered for on_done, which shows a written mask if this export was to make any; the box may
  // have been changed by then.
  masks_wanted_ = masks;
  const ExportOptions options{.geo = geo(),
                              .images = u(ed_images_->text().trimmed()),
                              .masks = masks,
                              .mask_source = u(cb_mask_source_->currentData().toString()),
                              .mask_offset = sl_mask_offset_->value(),
                              .mask_grow = sp_mask_grow_->value(),
                              .focal = sp_focal_->value(),
                              .sensor = sp_sensor_->value(),
                              .rc = chk_pose_priors_->isChecked(),
                              .ms = chk_reference_positions_->isChecked(),
                              .colmap = chk_colmap_->isChecked(),
                              .viewer = chk_viewer_->isChecked(),
                              .viewer_width = sp_viewer_width_->value()};
  // Never beside a run, a RESUME or a card import that writes the same
  // folders, nor into a folder a run takes its photos from.
  Questions held = asking_.about({}, BesideRuns::yes);
  // All folders are added first and then checked together, so one that is taken stops the export
  // before a job exists. This `folder` is the loop's own; the noted one above is handed to the
  // starter further down.
  for (const fs::path& folder : export_holds(*sess_, options)) held.hold(folder);
  if (!held.folders_free("Export")) return;
  // From here folders_in_use can report these folders, until on_done ends the hold.
  export_holds_.begin(held.folders());
  report_->clear();
  lb_state_->setText(QStringLiteral("Exporting..."));
  log("Export started: " + sess_->name + ".", C_TEAL);
  // The session field stays open during an export, so sess_ may move on to another capture; this
  // keeps the one being exported for on_done.
  exported_ = sess_;
  job_ = starter_(sess_, std::move(folder), options);
  update_buttons();
}

void ExportPanel::on_progress(std::int64_t done, std::int64_t total, const std::string& text) {
  // A total of 0 is raised to 1, so the bar shows empty and not as Qt's moving "busy" bar.
  pb_->setRange(0, static_cast<int>(std::max<std::int64_t>(1, total)));
  pb_->setValue(static_cast<int>(done));
  if (!text.empty()) lb_state_->setText(q("Working: " + text));
}

void ExportPanel::on_done(const std::string& err, const Json& report) {
  // The job's thread ends right after this signal; the WorkerSet reaps it.
  job_.reset();
  export_holds_.end();
  // The report is shown after a failure or a cancel as well, so the user sees what it lists.
  // Entries that are not text are skipped.
  if (report.is_array()) {
    for (const Json& line : report) {
      if (line.is_string()) report_->appendPlainText(q(line.get<std::string>()));
    }
  }
  if (!err.empty()) {
    lb_state_->setText(q(err));
    // Only a cancel's own text marks a stop: a failure naming a folder with
    // "stopped" in it, or a session moved away, is still a failure.
    log("Export: " + err, err == EXPORT_STOPPED ? C_WARN : C_RED);
  } else {
    // Must be set before the preview is asked for, since preview_written adds the mask's name only
    // where it finds this text.
    lb_state_->setText(QStringLiteral("Export finished."));
    if (masks_wanted_) preview_written(exported_);
    log("Export finished.", C_TEAL);
    // Fills the bar even if the last progress fell short of the total. After a failure it stays
    // where the work ended.
    pb_->setValue(pb_->maximum());
  }
  update_buttons();
}

// Empty whenever no export is running, whatever was held last.
std::vector<FolderUse> ExportPanel::folders_in_use() const {
  return job_ ? export_holds_.uses() : std::vector<FolderUse>{};
}

// Asks the job to stop and returns at once. job_ stays set, and the folders stay held, until the
// job's end arrives in on_done. Without a running export it does nothing.
void ExportPanel::cancel() {
  if (job_ && job_->cancel) job_->cancel();
}

}  // namespace pivotta
