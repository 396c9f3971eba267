// PanoPanel: the PANORAMA tab, which plans a panorama from the lens, the mount
// and the tilt limits, shows the plan and its coverage map, and hands it to a
// PanoRun or resumes a stopped one. The plan is decided by the pure functions
// of app/panorama/pano_planning.h; this class holds the widgets.
//
// One class, sources by concern: pano_panel.cpp (construction, planning, the
// buttons, the settings), pano_panel_run.cpp (START, RESUME and the run's
// reports).
//
// GUI thread only. It reaches the units, the tilt reference and the window
// only through its Deps; the window asks it through RunPage. The run's reports arrive queued through the hub's
// pano_progress, pano_photo and pano_done. Time: a 1000 ms QTimer that keeps
// rows chosen by hand on the camera's tilt; the run gets the Deps' clock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app/core/seam_ref.h"
#include "app/core/clock.h"
#include "app/core/log_fn.h"
#include "app/core/values.h"
#include "app/panorama/pano_planning.h"
#include "app/panorama/shot_order.h"
#include "app/core/run.h"
#include "app/ui/seams/run_tab_services.h"
#include "app/ui/seams/focal_source.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"
#include "app/ui/seams/run_page.h"
#include "app/ui/widgets/resume_search.h"
#include "app/ui/widgets/run_group.h"
#include "app/units/held_units.h"
#include "app/units/unit_tables.h"
#include "daderuvid/concurrency.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;

namespace capture {
class CameraEngine;
}

namespace pivotta {

class FilmStrip;
class NoScrollComboBox;
class NoScrollDoubleSpinBox;
class NoScrollSpinBox;
class PanoMap;
class PreviewLabel;
class Run;
class BusyState;
class EngineFactory;
class Gear;
class Prefs;
class AskGuard;
class QtBridge;
class TiltOwner;
class WorkerSet;

class PanoPanel final : public QWidget, public RunPage, public FocalSource {
  Q_OBJECT

 public:
  // What the tab reads and acts on: the gear (the axes, their links and
  // reports, the heads' roles and the offer of one), the tilt reference, the
  // settings, the log, the questions and folder dialogs, the hub, the run's
  // clock, the busy state, the settings save, the camera engines, and the
  // workers RESUME searches on (none: the search runs here).
  struct Deps {
    RunTabServices services;
    TiltOwner& tilt;
  };
  explicit PanoPanel(Deps deps, QWidget* parent = nullptr);
  ~PanoPanel() override;
  // Who lets go of the jog before a run moves, who checks the landings after
  // one. Null: nobody. Not owned.
  void set_jog_release(JogRelease* jog) { jog_ = jog; }
  void set_landing_check(SeamRef<LandingCheck> check) { landing_check_ = std::move(check); }

  // ---- RunPage
  // From START or RESUME until the run's end has been handled.
  bool running() const override { return run_ != nullptr; }
  void stop() override { cancel(); }
  void busy_changed() override { refresh_for_axes(); }
  void axes_changed() override {
    if (!running()) refresh_for_axes();
  }
  // At closing: the values into the settings, the run told to stop.
  void close() override {
    save_prefs();
    cancel();
  }
  // At closing, after the workers: the run's own thread joined (bounded), so a
  // cut run leaves its files whole.
  void join_at_close(double seconds) override {
    if (run_) (void)run_->join_for(seconds);
  }
  void shown() override {}
  // The run's session folder and the watch folder it takes its photos from.
  std::vector<FolderUse> folders_in_use() const override;

  // STOP's and closing's part: the run told to stop, a RESUME search under way dropped.
  void cancel();
  void save_prefs();
  void update_buttons();
  // A run keeps its plan: only the buttons follow while it goes.
  void refresh_for_axes();

  // The plan record of the fields and the tilt limits as they stand.
  PanoPlan plan() const;
  // FocalSource: the plan's focal length, the lens the tilt limits are taught for.
  double focal() const override { return plan().focal; }
  // The panorama's axes from the window's axis map: "YAW" (PAN, else TURN), "PITCH" (TILT).
  std::optional<AxisPlace> yaw_axis() const;
  std::optional<AxisPlace> pitch_axis() const;
  // A wheel-proof decimal field with that range, decimals and value (clamped).
  static NoScrollDoubleSpinBox* dspin(double lo, double hi, int decimals, double value);

  // START and RESUME's handlers: the refusals (logged, the first on the state
  // line), then the run begun; a busy window starts nothing. RESUME searches
  // the output folder off the GUI thread and carries on when the search is
  // done (at once in a tab without the window's workers); a second press while
  // it searches does nothing.
  void on_start();
  void on_resume();
  bool searching() const { return search_.searching(); }
  // Set once the last search's answer is on its way to the GUI thread (tests
  // wait on it, then let the GUI thread take it); null before any search.
  std::shared_ptr<const daderuvid::Signal> search_posted() const { return search_.posted(); }
  // Keeps rows chosen by hand on the camera's tilt: while the tab is seen and
  // no run goes, a re-plan once the tilt is more than 0.5 degrees from the rows'
  // centre. The tab's 1 s timer calls it.
  void follow_tilt();
  // The plan's shots in shooting order, as the map and a START use them.
  const std::vector<Shot>& shots() const { return shots_; }
  // The camera pitch that rows chosen by hand centre on; none with Auto rows.
  std::optional<double> centre() const { return centre_; }
  // How many re-plans the tab has made since it was built.
  int replans() const { return replans_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:

  // ---- construction (pano_panel.cpp)
  // The two columns, each made on `host` (its scroll area's viewport).
  QWidget* build_settings(QWidget* host);
  QWidget* build_run_group(QWidget* host);
  void wire();
  void on_sensor();

  // ---- planning (pano_panel.cpp)
  PanoForm form() const;
  double pitch_now() const;
  void replan();

  // ---- runs (pano_panel_run.cpp)
  // RESUME once the search is done: its lines, then the newest stopped
  // session's checks, question and run.
  void resume_found(const PanoSearch& found);
  void on_progress(const Json& d);
  void on_photo(const std::string& path, const Bytes& jpeg);
  void open_frame(const QString& path, const QPixmap& pm);
  void on_done(const std::string& why);
  // A card import's result: the state line that sent the photos to the card
  // says they are in the session once that session's import is done.
  void on_card_imported(const Json& res);
  // The camera engine of a plan (null for "none"); nothing, with its fault
  // said on the state line and in the log, for one that cannot be made.
  std::optional<std::shared_ptr<capture::CameraEngine>> make_engine(const PanoPlan& plan);
  // What START and RESUME act on, read once before their first box (START's
  // role offer, the questions): a box's loop may link or drop a unit and
  // rebuild the axes, so the checks, the question and the run all use this.
  struct AxesRead {
    std::optional<AxisPlace> yaw;
    std::optional<AxisPlace> pitch;
    // The run's axes: those whose unit has a link now.
    RunAxes run;
    // The units of the axes, yaw first (one serving both: twice).
    std::vector<BatteryUnit> batteries;
    // The yaw and pitch axes the questions speak of, found again after each answer.
    HeldUnits held;
  };
  AxesRead read_axes() const;
  // The yaw and pitch axes are still served as `read` found them.
  bool axes_still(const AxesRead& read) const;
  void problems(const std::vector<std::string>& list);
  // A made run goes: the jog let go, `shots` the tab's plan, the run group
  // reset with `state` on its line, `started` logged, the activities told.
  void begin_run(std::shared_ptr<Run> run, std::shared_ptr<capture::CameraEngine> engine, const PanoPlan& p,
                 const std::vector<Shot>& shots, std::int64_t done, const QString& state, const std::string& started);

  Deps d_;
  JogRelease* jog_ = nullptr;
  SeamRef<LandingCheck> landing_check_;
  std::shared_ptr<Run> run_;
  std::shared_ptr<capture::CameraEngine> run_engine_;
  // The folders the run was started on (a resumed session, the watch folder) and the session it makes or
  // opens, until its end.
  FolderHolds run_holds_{"the PANORAMA run"};
  std::vector<Shot> shots_;
  std::optional<double> centre_;
  Extent fov_{60.0, 40.0};
  std::string fov_lens_ = "rect";
  bool split_set_ = false;
  bool blocked_ = false;
  // RESUME's search; STOP and closing drop its answer.
  ResumeSearch<PanoSearch> search_{d_.services.asking};
  int replans_ = 0;
  // The session whose photos the state line sends to the card, and that line.
  std::optional<std::filesystem::path> card_folder_;
  QString card_state_;

  QTimer* t_follow_ = nullptr;
  NoScrollDoubleSpinBox* sp_focal_ = nullptr;
  NoScrollComboBox* cb_lens_ = nullptr;
  NoScrollComboBox* cb_sensor_ = nullptr;
  NoScrollDoubleSpinBox* sp_sensor_width_ = nullptr;
  NoScrollDoubleSpinBox* sp_sensor_height_ = nullptr;
  QFrame* row_sensor_width_ = nullptr;
  QFrame* row_sensor_height_ = nullptr;
  NoScrollComboBox* cb_mount_ = nullptr;
  NoScrollSpinBox* sp_overlap_ = nullptr;
  NoScrollComboBox* cb_rows_ = nullptr;
  QCheckBox* chk_zenith_ = nullptr;
  QCheckBox* chk_nadir_ = nullptr;
  QCheckBox* chk_right_ = nullptr;
  QCheckBox* chk_precise_ = nullptr;
  QLabel* lb_limits_ = nullptr;
  QPushButton* btn_limits_ = nullptr;
  NoScrollComboBox* cb_bracketing_ = nullptr;
  NoScrollComboBox* cb_frames_ = nullptr;
  NoScrollDoubleSpinBox* sp_ev_step_ = nullptr;
  NoScrollComboBox* cb_order_ = nullptr;
  QLabel* lb_bracketing_ = nullptr;
  NoScrollComboBox* cb_engine_ = nullptr;
  QLineEdit* ed_watch_ = nullptr;
  QWidget* watch_row_ = nullptr;
  NoScrollSpinBox* sp_wait_ = nullptr;
  QFrame* wait_row_ = nullptr;
  QFrame* card_row_ = nullptr;
  NoScrollDoubleSpinBox* sp_card_wait_ = nullptr;
  NoScrollDoubleSpinBox* sp_settle_ = nullptr;
  QLineEdit* ed_out_folder_ = nullptr;
  QLineEdit* ed_session_ = nullptr;
  // The run group run_group() made, its parts under the names the tab's code uses.
  RunGroup run_group_;
  QLabel*& lb_position_ = run_group_.readouts.values[0];
  QLabel*& lb_row_now_ = run_group_.readouts.values[1];
  QLabel*& lb_eta_ = run_group_.readouts.values[2];
  QProgressBar*& pb_ = run_group_.readouts.bar;
  QLabel*& lb_state_ = run_group_.readouts.state;
  QLabel*& lb_plan_ = run_group_.readouts.plan;
  PreviewLabel*& preview_ = run_group_.preview;
  FilmStrip*& strip_ = run_group_.strip;
  QPushButton*& btn_start_ = run_group_.start;
  QPushButton*& btn_resume_ = run_group_.resume;
  PanoMap* map_ = nullptr;
  QSplitter* pano_split_ = nullptr;
};

}  // namespace pivotta
