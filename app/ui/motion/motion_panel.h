// MotionPanel: the MOTION tab, where a move of the rig is built from poses kept
// as keys, shaped on the curve graph and played as a real-time move, a
// time-lapse or stop motion; the page also shows the MotionRun's progress.
//
// The decisions live in Qt-free code: the key editing in KeyEditor (this class
// is its host and copies the editor's view into the widgets with their signals
// blocked), the timing, plan line and buttons in motion_plan.h, the checks in
// motion_checks.h, the split of the gear in motion_gear.h; this class holds the
// widgets and starts the MotionRun.
//
// One class, sources by concern: motion_panel.cpp (construction, the key
// editor's host, the timing fields, the plan line, the buttons, the settings),
// motion_panel_run.cpp (the start and its checks, go-to, play, preview,
// stretch, pause and CONTINUE, and the run's reports).
//
// GUI thread only. It reaches the units and the window only through its Deps;
// the window asks it through RunPage and tells it of stored positions through
// PoseSlotWatcher. The run's and the key reading's reports arrive queued
// through the hub. Time: the Deps' clock (the key editor's undo bursts and
// playhead, the shoot line's time of day); a 50 ms tick of the Deps' scheduler
// drives the playhead while a move plays; the follow to the playhead after a
// run waits on that scheduler too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "app/core/seam_ref.h"
#include "app/control/pose_slot_watcher.h"
#include "app/core/services.h"
#include "app/core/log_fn.h"
#include "app/core/values.h"
#include "app/keyframes/key_editor.h"
#include "app/keyframes/motion_gear.h"
#include "app/keyframes/motion_plan.h"
#include "app/keyframes/motion_run.h"
#include "app/ui/seams/run_tab_services.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"
#include "app/ui/seams/run_page.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSplitter;

namespace pivotta {

class AskGuard;
class FilmStrip;
class GraphEditor;
class NoScrollComboBox;
class NoScrollDoubleSpinBox;
class NoScrollSlider;
class NoScrollSpinBox;
class PreviewLabel;
class TimeSpin;
class BusyState;
class EngineFactory;
class Gear;
class Prefs;
class QtBridge;
class WorkerSet;

class MotionPanel final : public QWidget, public RunPage, public KeyEditorHost, public PoseSlotWatcher {
  Q_OBJECT

 public:
  // What the tab reads and keeps: the gear (the axes, their links, reports
  // and tunings, and the timing a run learned), the settings, the log, the
  // questions and folder dialogs, the hub, the clock, the busy state, the
  // settings save, the camera engines, the workers a key is read on (none:
  // it is read here) and the scheduler of the playhead and the follow.
  struct Deps {
    RunTabServices services;
    Scheduler& scheduler;
  };
  explicit MotionPanel(Deps deps, QWidget* parent = nullptr);
  ~MotionPanel() override;
  // Who lets go of the jog before a run moves, who checks the landings after
  // one. Null: nobody. Not owned.
  void set_jog_release(JogRelease* jog) { jog_ = jog; }
  void set_landing_check(SeamRef<LandingCheck> check) { landing_check_ = std::move(check); }
  // The key editor's show(parts) below does not hide the widget's own.
  using QWidget::show;

  // ---- RunPage
  bool running() const override { return run_ != nullptr; }
  // The run's session folder and the watch folder it takes its frames from.
  std::vector<FolderUse> folders_in_use() const override;
  void stop() override { cancel(); }
  void busy_changed() override {
    if (!running()) refresh_for_axes();
    update_buttons();
  }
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

  void cancel();
  void save_prefs() override;
  void update_buttons();
  // The axes changed: the graph and the readout show the new ones, then the
  // plan line and the buttons follow.
  void refresh_for_axes() { editor_->show_key(); }

  // ---- PoseSlotWatcher
  std::size_t key_count() const override { return editor_->keys().size(); }
  void p_stored(std::int64_t slot) override { editor_->p_stored(slot); }
  void p_cleared(std::optional<std::int64_t> slot) override { editor_->p_cleared(slot); }

  // The run settings record of the fields as they stand.
  MotionPlan plan() const;
  const MotionKeys& keys() const { return editor_->keys(); }
  // The tab's key editor: the keys, the selected one, the playhead and a
  // follow to it waiting for the run under way to end.
  const KeyEditor& key_editor() const { return *editor_; }

  // The one door to a run (START, PREVIEW MOVE, GO TO and the follow all come
  // through it): refuses with the first reason, else starts it.
  void start(const std::string& mode, const std::optional<AxisValues>& pose = std::nullopt,
             const std::optional<AxisValues>& approach = std::nullopt,
             const std::optional<std::pair<std::string, AxisValues>>& first = std::nullopt,
             const std::optional<MotionKeys>& keys = std::nullopt);

 protected:
  void showEvent(QShowEvent* event) override;

 private:

  // ---- KeyEditorHost (motion_panel.cpp)
  MovedAxes axes() const override;
  LinkSessions links() const override;
  bool busy() const override;
  bool follow_on() const override;
  void log(const std::string& text, std::string_view colour) override;
  void set_state(const std::string& text) override;
  std::optional<double> clock_scale() const override;
  std::int64_t frames() const override;
  void adopt_keys() override;
  void refresh() override;
  void start_goto(const std::string& what, const AxisValues& pose) override;
  void submit(const std::string& mac, const std::string& label, const SlotsJob& job) override;
  void start_collect(const MovedAxes& links, std::optional<std::int64_t> slot, bool store,
                     std::int64_t request_id) override;
  void show(unsigned parts) override;

  // ---- construction (motion_panel.cpp)
  // The groups of the settings column and the graph's column, each made on
  // `parent` (the column, or the graph's scroll area's viewport).
  QWidget* build_keys(QWidget* parent);
  QWidget* build_playback(QWidget* parent);
  QWidget* build_camera(QWidget* parent);
  QWidget* build_graph(QWidget* parent);
  void wire();

  // ---- timing, plan line, gear (motion_panel.cpp)
  bool timed_mode() const;
  std::string mode() const;
  void derive(bool frames_edited);
  std::vector<AssignedAxis> assigned() const;
  std::unique_ptr<MotionGear> gear() const;
  std::vector<std::string> assigned_names() const;
  double now_of_day() const;

  // ---- runs (motion_panel_run.cpp)
  MotionAxes run_axes() const;
  std::string check_frame(const MotionAxes& axes) const;
  std::string check_limits(const MotionAxes& axes, const std::optional<AxisValues>& pose) const;
  void log_goto(const std::string& what, const AxisValues& pose);
  void refuse(const std::string& text);
  void size_split(double graph_share);
  void on_goto();
  void on_go_start();
  void on_play();
  void on_preview();
  void on_stretch();
  void on_continue();
  void on_pause(const std::string& text);
  void on_progress(const Json& d);
  // A run's learned timing kept in the tunings, then the plan line anew.
  void merge_learned(const Json& learned);
  // The tilt head's own address in upper case; empty when no listed unit is one.
  std::string tilt_head_mac() const;
  void on_photo(const std::string& path, const Bytes& jpeg);
  void open_frame(const QString& path, const QPixmap& pm);
  void on_done(const std::string& why);

  Deps d_;
  JogRelease* jog_ = nullptr;
  SeamRef<LandingCheck> landing_check_;
  std::shared_ptr<MotionRun> run_;
  // The folders the run was started on (the watch folder) and the session it makes or
  // opens, until its end.
  FolderHolds run_holds_{"the MOTION run"};
  std::unique_ptr<KeyEditor> editor_;
  bool deriving_ = true;
  bool blocked_ = false;
  bool split_set_ = false;
  // The plan line lets the mode take a camera.
  bool engine_on_ = true;
  std::optional<double> play_start_;
  // The stretch of the run's key times against the tab's (a continuous
  // time-lapse plays its keys in shoot time), for the playhead tick.
  double play_scale_ = 1.0;

  // KEYS
  QListWidget* list_ = nullptr;
  QPushButton* btn_sstart_ = nullptr;
  QPushButton* btn_send_ = nullptr;
  QPushButton* btn_add_ = nullptr;
  QPushButton* btn_upd_ = nullptr;
  QPushButton* btn_goto_ = nullptr;
  QPushButton* btn_del_ = nullptr;
  QPushButton* btn_undo_ = nullptr;
  QCheckBox* chk_follow_ = nullptr;
  TimeSpin* sp_key_time_ = nullptr;
  QLabel* lb_key_time_unit_ = nullptr;
  QFrame* row_key_time_ = nullptr;
  NoScrollComboBox* cb_interp_ = nullptr;
  NoScrollSlider* sl_ease_ = nullptr;
  QLabel* lb_ease_ = nullptr;
  QShortcut* undo_key_ = nullptr;
  // PLAYBACK
  NoScrollComboBox* cb_mode_ = nullptr;
  NoScrollComboBox* cb_plan_by_ = nullptr;
  TimeSpin* sp_shoot_ = nullptr;
  TimeSpin* sp_interval_ = nullptr;
  NoScrollDoubleSpinBox* sp_clip_length_ = nullptr;
  NoScrollComboBox* cb_fps_ = nullptr;
  NoScrollSpinBox* sp_frames_ = nullptr;
  NoScrollDoubleSpinBox* sp_settle_ = nullptr;
  NoScrollComboBox* cb_positioning_ = nullptr;
  NoScrollComboBox* cb_played_by_ = nullptr;
  NoScrollDoubleSpinBox* sp_look_ahead_ = nullptr;
  QFrame* row_plan_by_ = nullptr;
  QFrame* row_shoot_ = nullptr;
  QFrame* row_interval_ = nullptr;
  QFrame* row_clip_length_ = nullptr;
  QFrame* row_fps_ = nullptr;
  QFrame* row_frames_ = nullptr;
  QFrame* row_settle_ = nullptr;
  QFrame* row_positioning_ = nullptr;
  QFrame* row_played_by_ = nullptr;
  QFrame* row_look_ahead_ = nullptr;
  QLabel* lb_mode_ = nullptr;
  // CAMERA AND OUTPUT
  NoScrollComboBox* cb_engine_ = nullptr;
  QLineEdit* ed_watch_ = nullptr;
  QWidget* watch_row_ = nullptr;
  QFrame* card_row_ = nullptr;
  NoScrollDoubleSpinBox* sp_card_wait_ = nullptr;
  QLineEdit* ed_out_folder_ = nullptr;
  QLineEdit* ed_session_ = nullptr;
  // GRAPH EDITOR
  QSplitter* split_ = nullptr;
  GraphEditor* graph_ = nullptr;
  QLabel* lb_values_ = nullptr;
  QProgressBar* pb_ = nullptr;
  QLabel* lb_state_ = nullptr;
  PreviewLabel* preview_ = nullptr;
  FilmStrip* strip_ = nullptr;
  QPushButton* btn_start_pos_ = nullptr;
  QPushButton* btn_continue_ = nullptr;
  QPushButton* btn_preview_ = nullptr;
  QPushButton* btn_stretch_ = nullptr;
  QPushButton* btn_play_ = nullptr;
  std::unique_ptr<Ticker> playhead_timer_;  // while a move plays
};

}  // namespace pivotta
