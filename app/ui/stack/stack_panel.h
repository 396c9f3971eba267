// StackPanel: the FOCUS STACK tab, which plans a focus stack between two
// slider positions and runs it as a StackRun or resumes a stopped one. The plan
// is decided by the pure functions of app/stack/stack_plan.h and stack_texts.h;
// this class holds the widgets.
//
// One class, sources by concern: stack_panel.cpp (construction, the slider
// controls, planning, buttons, settings), stack_panel_run.cpp (START, RESUME
// and the run's reports).
//
// GUI thread only. It reaches the units and the window only through its Deps;
// the window asks it through RunPage. The run's reports arrive queued through the hub's
// stack_progress, stack_photo and stack_done. Time: a 500 ms QTimer for the
// slider readout; the run gets the Deps' clock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "app/core/clock.h"
#include "app/core/log_fn.h"
#include "app/core/values.h"
#include "app/stack/stack_plan.h"
#include "app/ui/seams/run_tab_services.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/run_page.h"
#include "app/ui/widgets/resume_search.h"
#include "app/ui/widgets/run_group.h"
#include "daderuvid/concurrency.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace capture {
class CameraEngine;
}

namespace pivotta {

class FilmStrip;
class NoScrollComboBox;
class NoScrollDoubleSpinBox;
class NoScrollSpinBox;
class PreviewLabel;
class StackRun;
class BusyState;
class EngineFactory;
class Gear;
class Prefs;
class AskGuard;
class QtBridge;
class WorkerSet;

class StackPanel final : public QWidget, public RunPage {
  Q_OBJECT

 public:
  // What the tab reads: the gear (the slider's axis, link, report and
  // tuning, the shutter links), the settings, the log, the questions and
  // folder dialogs, the hub, the run's clock, the busy state, the settings
  // save, the camera engines, and the workers RESUME searches on (none: the
  // search runs here).
  struct Deps {
    RunTabServices services;
  };
  explicit StackPanel(Deps deps, QWidget* parent = nullptr);
  ~StackPanel() override;
  // Who lets go of the jog before a run moves; null: nobody. Not owned.
  void set_jog_release(JogRelease* jog) { jog_ = jog; }

  // ---- RunPage
  bool running() const override { return run_ != nullptr; }
  // The run's session folder and the watch folder it takes its photos from (a lone move: none).
  std::vector<FolderUse> folders_in_use() const override;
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
  void join_at_close(double seconds) override;
  void shown() override {}

  // STOP's and closing's part: the run told to stop, a RESUME search under way dropped.
  void cancel();
  void save_prefs();
  void update_buttons();
  void refresh_for_axes() { replan(); }

  // The plan record of the fields as they stand (no replan).
  StackPlan plan() const;
  // A wheel-proof decimal field with that range, decimals and value (clamped).
  static NoScrollDoubleSpinBox* dspin(double lo, double hi, int decimals, double value);

  // START and RESUME's handlers: the refusals in order (logged, the first on the
  // state line), then the run begun; a busy window starts nothing. RESUME
  // searches the output folder off the GUI thread and carries on when the
  // search is done (at once in a tab without the window's workers); a second
  // press while it searches does nothing.
  void on_start();
  void on_resume();
  bool searching() const { return search_.searching(); }
  // Set once the last search's answer is on its way to the GUI thread (tests
  // wait on it, then let the GUI thread take it); null before any search.
  std::shared_ptr<const daderuvid::Signal> search_posted() const { return search_.posted(); }
  // The run from its start until its end has been handled; null between runs.
  // Its cancel() may be called from any thread.
  std::shared_ptr<StackRun> run() const { return run_; }
  // The slider positions the PHOTO and DEPTH readouts count a run's records
  // against (set as a run begins); the tab's tests set them to show records
  // without a run.
  void set_run_positions(std::vector<double> positions) { run_pos_ = std::move(positions); }

 private:

  // ---- construction (stack_panel.cpp)
  // The two columns, each made on `host` (its scroll area's viewport).
  QWidget* build_settings(QWidget* host);
  QWidget* build_run_group(QWidget* host);
  void wire();

  // ---- the slider (stack_panel.cpp)
  // The slider's address and device axis; none when no unit serves as SLIDE.
  std::optional<std::pair<std::string, std::string>> slide() const;
  std::optional<double> slide_now_mm() const;
  void show_now();
  void set_here(NoScrollDoubleSpinBox* spin, const std::string& which);
  void go_to(double mm);
  std::pair<double, double> sensor_wh() const;

  // ---- planning (stack_panel.cpp)
  StackSettings settings() const;
  SlideFacts slide_facts() const;
  double step_mm() const;
  double precision_mm() const;
  void replan();

  // ---- runs (stack_panel_run.cpp)
  // RESUME once the search is done: its lines, then the newest stopped stack's
  // checks, question and run.
  void resume_found(const StackSearch& found);
  void on_progress(const Json& d);
  void on_photo(const std::string& path, const Bytes& jpeg);
  void open_frame(const QString& path, const QPixmap& pm);
  void on_done(const std::string& why);
  // A card import's result: the state line that sent the photos to the card
  // says they are in the session once that session's import is done.
  void on_card_imported(const Json& res);
  // The camera engine of a plan (null for "none"); nothing, with its fault
  // said on the state line and in the log, for one that cannot be made.
  std::optional<std::shared_ptr<capture::CameraEngine>> make_engine(const StackPlan& plan);
  void problems(const std::vector<std::string>& list);
  // A made run goes: the jog let go, the run group reset with `state` on its
  // line, `started` logged, the activities told.
  void begin_run(std::shared_ptr<StackRun> run, const std::vector<double>& positions, std::int64_t done,
                 const QString& state, const std::string& started);

  Deps d_;
  JogRelease* jog_ = nullptr;
  std::shared_ptr<StackRun> run_;
  // The folders the run was started on (a resumed session, the watch folder) and the session it makes or
  // opens, until its end.
  FolderHolds run_holds_{"the FOCUS STACK run"};
  std::vector<double> positions_;
  std::vector<double> run_pos_;
  bool blocked_ = true;
  // RESUME's search; STOP and closing drop its answer.
  ResumeSearch<StackSearch> search_{d_.services.asking};
  // The session whose photos the state line sends to the card, and that line.
  std::optional<std::filesystem::path> card_folder_;
  QString card_state_;

  QLabel* lb_slider_now_ = nullptr;
  NoScrollDoubleSpinBox* sp_near_ = nullptr;
  NoScrollDoubleSpinBox* sp_far_ = nullptr;
  QPushButton* btn_set_near_ = nullptr;
  QPushButton* btn_set_far_ = nullptr;
  QPushButton* btn_go_near_ = nullptr;
  QPushButton* btn_go_far_ = nullptr;
  NoScrollComboBox* cb_step_by_ = nullptr;
  NoScrollDoubleSpinBox* sp_magnification_ = nullptr;
  QFrame* row_magnification_ = nullptr;
  NoScrollDoubleSpinBox* sp_aperture_ = nullptr;
  QFrame* row_aperture_ = nullptr;
  NoScrollComboBox* cb_sensor_ = nullptr;
  QFrame* row_sensor_ = nullptr;
  NoScrollSpinBox* sp_overlap_ = nullptr;
  QFrame* row_overlap_ = nullptr;
  NoScrollDoubleSpinBox* sp_step_ = nullptr;
  QFrame* row_step_ = nullptr;
  NoScrollSpinBox* sp_count_ = nullptr;
  QFrame* row_count_ = nullptr;
  NoScrollComboBox* cb_engine_ = nullptr;
  QLineEdit* ed_watch_ = nullptr;
  QWidget* watch_row_ = nullptr;
  NoScrollSpinBox* sp_wait_ = nullptr;
  QFrame* wait_row_ = nullptr;
  QFrame* card_row_ = nullptr;
  NoScrollDoubleSpinBox* sp_card_wait_ = nullptr;
  NoScrollDoubleSpinBox* sp_settle_ = nullptr;
  QCheckBox* chk_return_ = nullptr;
  QLineEdit* ed_out_folder_ = nullptr;
  QLineEdit* ed_session_ = nullptr;
  // The run group run_group() made, its parts under the names the tab's code uses.
  RunGroup run_group_;
  QLabel*& lb_photo_ = run_group_.readouts.values[0];
  QLabel*& lb_depth_ = run_group_.readouts.values[1];
  QLabel*& lb_eta_ = run_group_.readouts.values[2];
  QProgressBar*& pb_ = run_group_.readouts.bar;
  QLabel*& lb_state_ = run_group_.readouts.state;
  QLabel*& lb_plan_ = run_group_.readouts.plan;
  PreviewLabel*& preview_ = run_group_.preview;
  FilmStrip*& strip_ = run_group_.strip;
  QPushButton*& btn_start_ = run_group_.start;
  QPushButton*& btn_resume_ = run_group_.resume;
  QTimer* t_now_ = nullptr;
};

}  // namespace pivotta
