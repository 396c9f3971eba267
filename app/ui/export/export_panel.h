#pragma once
// ExportPanel: the PHOTOGRAMMETRY tab, which turns a finished TURNTABLE session
// into photogrammetry projects: it loads the session, takes the rig geometry,
// the lens and the mask settings, and runs the export job. It takes no photos.
//
// GUI thread only. Reading a session folder and making a mask preview run on
// workers of the window's WorkerSet ("session load", "mask preview"); their
// results reach the panel through its event loop, the newest asked for alone
// taken. The export runs on its own worker "export" in the window's WorkerSet and
// reaches the panel only through the hub's queued export_progress and
// export_done. The window asks the panel through RunPage (it never counts as
// busy: an export drives no unit) and calls set_session after a finished
// TURNTABLE run or a card import. No time is read.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QImage>
#include <QWidget>

#include "app/core/log_fn.h"
#include "app/core/values.h"
#include "app/exports/export_job.h"
#include "app/ui/seams/capture_planner.h"
#include "app/ui/export/export_panel_work.h"
#include "app/ui/seams/run_page.h"
#include "app/ui/seams/session_target.h"
#include "daderuvid/concurrency.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace pivotta {

class NoScrollComboBox;
class NoScrollDoubleSpinBox;
class NoScrollSlider;
class NoScrollSpinBox;
class Prefs;
class AskGuard;
class QtBridge;
class Session;
class UrlOpener;
class WorkerSet;

// The numbered how-to steps of the tab: (heading, text).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> PHOTO_STEPS{{
    {"The photos come from TURNTABLE",
     "This tab does not shoot. Every TURNTABLE capture saves a session folder: the photos, and for each one the "
     "turntable angle, tilt and slider position it was taken at (plus the backlit shots, if ticked). PLAN A CAPTURE "
     "opens the TURNTABLE tab with settings for photogrammetry."},
    {"It reads a session",
     "The capture you just shot loads here by itself; ... picks an earlier one. Shot RAW? Point it at the developed "
     "images -- they are matched by file name."},
    {"It works out every camera",
     "The object stays still and the camera orbits it: the turntable angle gives each camera's place on its ring, "
     "the tilt its pitch (from the tilt limits set for the capture), the slider its height or distance. The rough "
     "distances under RIG set the scale."},
    {"It writes a project for your app",
     "Those camera positions as starting poses (RealityCapture / RealityScan sidecars, a Metashape reference file, a "
     "COLMAP model), masks from the backlit shots or the photos, and a spin viewer. Your app still refines the "
     "cameras -- it just starts upright, at scale and in order."},
}};

// A started export as the panel holds it: asked to stop, never waited for here.
struct ExportHandle {
  std::function<void()> cancel;
};
// Makes and starts the export of `sess` into `folder` (its folder as noted
// before it was read; none when it could not be opened) with `options`; the
// default makes an ExportJob on the hub and starts it in the WorkerSet.
using ExportStarter = std::function<ExportHandle(std::shared_ptr<const Session> sess, std::optional<RunFolder> folder,
                                                 const ExportOptions& options)>;

class ExportPanel final : public QWidget, public RunPage, public SessionTarget {
  Q_OBJECT

 public:
  // What the window hands the panel. `prefs` is read and written in place;
  // `save_settings` writes the whole settings map to its file (at every export's
  // start).
  struct Deps {
    std::shared_ptr<QtBridge> bridge;
    Prefs& prefs;
    LogFn log;
    std::function<void()> save_settings;
    AskGuard& asking;
    UrlOpener& opener;
    WorkerSet& workers;
    ExportStarter starter{};
  };

  explicit ExportPanel(Deps deps, QWidget* parent = nullptr);
  ~ExportPanel() override;

  // ---- RunPage
  // An export drives no unit: it never makes the window busy, STOP leaves it
  // alone, and its worker is joined with the others at closing.
  bool running() const override { return false; }
  void stop() override {}
  void busy_changed() override {}
  void axes_changed() override {}
  // At closing: the values into the settings, the export told to stop.
  void close() override {
    save_prefs();
    cancel();
  }
  void join_at_close(double /*seconds*/) override {}
  void shown() override {}
  // While an export runs: its session and the folders of the photos it writes
  // sidecars and masks beside.
  std::vector<FolderUse> folders_in_use() const override;

  void cancel();
  void save_prefs();
  void update_buttons();

  // Puts `folder` into the session field and loads it (a failure is logged).
  void set_session(const std::string& folder) override;
  // Who plans a capture at PLAN A CAPTURE; null: nobody (the button is
  // disabled). Not owned.
  void set_planner(CapturePlanner* planner);
  // The rig geometry of the RIG fields as they stand.
  Geo geo() const;
  // A wheel-proof decimal field: range, then decimals, then the value.
  static NoScrollDoubleSpinBox* dspin(double lo, double hi, int decimals, double value);
  // A session is loaded (EXPORT and PREVIEW A MASK have one to work on).
  bool session_loaded() const { return sess_ != nullptr; }
  // The mask preview last made, at full size; null before the first.
  const QImage& preview_image() const { return preview_img_; }
  // Set once the newest session read / mask preview is on its way to the GUI
  // thread (null before the first): a test waits on it, then lets the GUI
  // thread take the result.
  std::shared_ptr<const daderuvid::Signal> load_posted() const { return load_posted_; }
  std::shared_ptr<const daderuvid::Signal> preview_posted() const { return preview_posted_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The two columns, each made on `host` (its scroll area's viewport).
  QWidget* build_settings(QWidget* host);
  QWidget* build_result(QWidget* host);
  void toggle_howto(bool on);
  void browse_session();
  void browse_images();
  // Reads the session field's folder on a worker, then takes it (or its
  // failure) and runs `then`, unless another read was asked for meanwhile;
  // with `then` (EXPORT's read) the folder is noted before it is read.
  void load_session(bool quiet = false, std::function<void()> then = {});
  void session_loaded_as(const std::string& text, bool quiet, SessionLoad load);
  void open_folder();
  void on_mask_offset();
  void on_preview();
  // Shows one of the masks the export of `sess` wrote, made on a worker.
  void preview_written(std::shared_ptr<const Session> sess);
  void show_preview();
  void on_export();
  void start_export();
  void on_progress(std::int64_t done, std::int64_t total, const std::string& text);
  void on_done(const std::string& err, const Json& report);
  void log(const std::string& text, std::string_view colour) const;

  std::shared_ptr<QtBridge> bridge_;
  Prefs& prefs_;
  LogFn log_;
  CapturePlanner* planner_ = nullptr;
  std::function<void()> save_settings_;
  AskGuard& asking_;
  UrlOpener& opener_;
  WorkerSet& workers_;
  ExportStarter starter_;

  std::shared_ptr<const Session> sess_;
  std::optional<ExportHandle> job_;
  std::shared_ptr<const Session> exported_;  // the session of the running or last export
  std::optional<RunFolder> pressed_folder_;  // the session's folder noted at EXPORT's read, until the start
  FolderHolds export_holds_{"the PHOTOGRAMMETRY export"};  // what the running export writes into
  QImage preview_img_;
  std::uint64_t load_asked_ = 0;     // the newest session read asked for
  std::uint64_t preview_asked_ = 0;  // the newest mask preview asked for
  std::shared_ptr<const daderuvid::Signal> load_posted_;
  std::shared_ptr<const daderuvid::Signal> preview_posted_;
  bool masks_wanted_ = false;
  bool howto_open_ = true;

  QPushButton* btn_howto_ = nullptr;
  QWidget* howto_ = nullptr;
  QPushButton* btn_plan_ = nullptr;
  QLineEdit* ed_session_ = nullptr;
  QLabel* lb_session_ = nullptr;
  QLineEdit* ed_images_ = nullptr;
  NoScrollDoubleSpinBox* sp_distance_ = nullptr;
  NoScrollDoubleSpinBox* sp_height_ = nullptr;
  NoScrollDoubleSpinBox* sp_pitch_ = nullptr;
  QCheckBox* chk_clockwise_ = nullptr;
  QCheckBox* chk_tilt_ = nullptr;
  NoScrollComboBox* cb_slide_use_ = nullptr;
  NoScrollDoubleSpinBox* sp_focal_ = nullptr;
  NoScrollDoubleSpinBox* sp_sensor_ = nullptr;
  QCheckBox* chk_masks_ = nullptr;
  NoScrollComboBox* cb_mask_source_ = nullptr;
  NoScrollSlider* sl_mask_offset_ = nullptr;
  QLabel* lb_mask_offset_ = nullptr;
  NoScrollSpinBox* sp_mask_grow_ = nullptr;
  QPushButton* btn_prev_ = nullptr;
  QCheckBox* chk_pose_priors_ = nullptr;
  QCheckBox* chk_reference_positions_ = nullptr;
  QCheckBox* chk_colmap_ = nullptr;
  QCheckBox* chk_viewer_ = nullptr;
  NoScrollSpinBox* sp_viewer_width_ = nullptr;
  QLabel* lb_state_ = nullptr;
  QProgressBar* pb_ = nullptr;
  QLabel* canvas_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  QPushButton* btn_open_ = nullptr;
  QPushButton* btn_export_ = nullptr;
};

}  // namespace pivotta
