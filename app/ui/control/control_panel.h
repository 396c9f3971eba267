#pragma once
// ControlPanel: the CONTROL tab, where the connected axes are moved by hand,
// read and zeroed, and stored positions are kept and gone to; it also owns the
// floating rig panel that mirrors the pads and P1-P6 over every tab. It is a
// view of the gear; the YOUR GEAR box at the top of its left column is the
// gear's view too.
//
// Sources by concern: control_panel.cpp (the groups, status reports, the axis
// refresh), control_panel_jog.cpp (pads and jog, zero points, MOVE BY / TO,
// UNWIND), control_panel_positions.cpp (P1-P6, SET, the rig panel).
//
// GUI thread only. Time: the jog's 100 ms ticks come from the Deps' scheduler.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/core/job_done_router.h"
#include "app/core/seam_ref.h"
#include "app/control/jog.h"
#include "app/control/moves.h"
#include "app/control/positions.h"
#include "app/control/readings.h"
#include "app/core/services.h"
#include "app/core/values.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/run_page.h"
#include "app/core/log_fn.h"
#include "app/ui/seams/busy_state.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/units/unit_tables.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

namespace pivotta {

class AskGuard;
class Gear;
class GearBox;
class Prefs;
class QtBridge;
class HeldUnits;
class LandingCheck;
class JoyPad;
class PoseSlotWatcher;
class RigPanel;

class ControlPanel final : public QWidget, public RunPage, public JogRelease {
  Q_OBJECT

 public:
  // What the tab reads and acts on: the units and their links (the gear), the
  // tilt reference, the settings, the log, the questions and the pop-up menu,
  // the hub, the busy state, the window's settings save, the scheduler of the
  // jog ticks, the keyboard's Shift (none: never held) and the window's STOP.
  struct Deps {
    Gear& gear;
    TiltOwner& tilt;
    Prefs& prefs;
    LogFn log;
    AskGuard& asking;
    std::shared_ptr<QtBridge> bridge;
    BusyState& busy;
    std::function<void()> save_settings;
    Scheduler& scheduler;
    Modifiers* modifiers = nullptr;
    std::function<void()> stop;
  };
  // Builds the tab's two columns (the YOUR GEAR box at the top of the left one;
  // none: a stretch holds its place) from the settings.
  ControlPanel(Deps deps, GearBox* gear_box, QWidget* parent = nullptr);
  ~ControlPanel() override;
  // Connects the controls, the hub's stored / move_done / unlinked and the
  // gear's status_changed and unlinked, registers "move by" and the "unwind"
  // jobs with the window's job routing, fills the sliders' values and the MOVE
  // row, and starts the jog ticks; once, after the window is built.
  void wire(JobDoneRouter& router);

  // ---- RunPage
  // A move by or to is under way.
  bool running() const override { return move_pending(); }
  void stop() override;
  // The YOUR GEAR tiles and buttons, the pads and readouts, P1-P6.
  void busy_changed() override;
  // The pads and readouts for the axes in use, then P1-P6.
  void axes_changed() override;
  void close() override { close_down(); }
  void join_at_close(double /*seconds*/) override {}
  void shown() override {}
  // None: a move writes no session (its trace is a file of its own in the trace folder).
  std::vector<FolderUse> folders_in_use() const override { return {}; }

  // ---- what the window tells the tab
  // A status report of unit `mac` (already in the owner's tables): the readouts,
  // UNWIND, the MOVE row, P1-P6 and the rig panel's readout line.
  void on_status(const std::string& mac, const StatusReport& st);
  // The logical axes were assigned anew (`has`: the axes in use): the pads, the
  // lock buttons, the readout rows, LIMITS... and the MOVE row.
  void refresh_for_axes(const std::set<std::string>& has);
  // LIMITS... shown with the TILT axis, its caption, colour and tip from the reference.
  void update_limits_button();
  // P1-P6 and SET looks and enabling, the ZERO buttons, SET disarmed when
  // unusable, then the rig panel's mirror. On every status report and rebuild.
  void update_position_buttons();
  // The unit's link ended: a move by or to of it ends with it.
  void on_unlinked(const std::string& mac, const std::string& reason);
  // STOP's part (RunPage::stop): the jog latched, the stored-position moves no
  // longer awaited, SET disarmed.
  // At closing: the jog stops, the mute box's state goes into the settings, and
  // answers that come later are dropped.
  void close_down();
  // A move by or to is under way (the window counts it as busy).
  bool move_pending() const { return moveby_pending_.has_value(); }
  // That move: its unit, axis, change and target; none when no move is under way.
  const std::optional<MovePending>& pending_move() const { return moveby_pending_; }
  // The MOTION page hears of every store and clear; null: nobody. Not owned.
  void set_pose_watcher(SeamRef<PoseSlotWatcher> watcher) { pose_watcher_ = std::move(watcher); }
  // Who checks the landings after a move by or to; null: nobody. Not owned.
  void set_landing_check(SeamRef<LandingCheck> check) { landing_check_ = std::move(check); }

  // ---- jog (control_panel_jog.cpp)
  void on_xy_moved(double x, double y);
  void on_xy_released();
  void on_s_moved(double x, double y);
  void on_s_released();
  // Every 100 ms, and at once after a pad is let go: the pads' speeds to the links.
  void jog_tick();
  // Stops joystick motion on every link (when speeds were sent; `why`, when not
  // empty, is logged in amber); a pad still held drives nothing until let go.
  void release_jog(const std::string& why);
  // JogRelease: what another tab asks before it moves the units (nothing logged).
  void release_jog() override { release_jog(std::string()); }
  const JogState& jog() const { return jog_; }

  // ---- readings and zero points
  // The continuous position of a unit's device axis from its last report.
  std::optional<double> upos_of(const std::string& mac, const std::string& sdk) const;
  // The zero point of a logical axis; none when not zeroed or when it no longer
  // applies (its axis maps elsewhere, or its unit has another link or none: then
  // it is dropped).
  std::optional<double> zero_of(const std::string& logical);
  void on_zero(const std::string& logical);
  void on_zero_clear(const std::string& logical);

  // ---- MOVE BY / TO and UNWIND
  void on_move_by();
  // Ends the pending move with a job's result (or its unit's unlink): the "move by" job's handler.
  void moveby_done(const std::string& mac, const Json& result);
  void on_unwind(const std::string& logical);
  // An "unwind ..." job's end: a failure is logged.
  void unwind_done(const std::string& mac, const Json& result);

  // ---- stored positions (control_panel_positions.cpp)
  void on_position_clicked(std::int64_t slot);
  void on_stored(const std::string& mac, std::int64_t slot, bool ok);
  void on_move_done(const std::string& mac, std::int64_t slot, const std::string& outcome);
  // The clear menu of a position button (the tab's or the rig panel's) at `pt`, in its coordinates.
  void on_pos_menu(QPushButton* button, const QPoint& pt);
  // Slot to the units whose move there has not reported its end.
  const PendingMoves& pending_moves() const { return pending_moves_; }

  // ---- the floating rig panel
  // RIG CONTROL and Ctrl+J: made at the first toggle, then shown and hidden.
  void toggle_rig_panel();
  void sync_rig_panel();
  // Stops a sending joystick when neither the window nor the rig panel is active.
  void focus_check();
  // Null until the first toggle.
  RigPanel* rig_panel() const;

  // ---- the tab's controls, for the window's shortcuts and the tests
  JoyPad* pad_xy() const { return pad_xy_; }
  JoyPad* pad_s() const { return pad_s_; }
  // P1-P6, P1 first.
  const std::vector<QPushButton*>& position_buttons() const { return pos_buttons_; }
  QPushButton* set_button() const { return btn_set_; }
  // The readout of a logical axis ("TURN", "PAN", "TILT", "SLIDE").
  QLabel* readout(const std::string& logical) const { return readouts_.at(logical); }
  // The readout's row (its name, buttons, readout and unit).
  QFrame* readout_row(const std::string& logical) const { return readout_rows_.at(logical); }
  // ZERO and CLEAR of "TURN", "PAN" or "SLIDE"; UNWIND of "TURN" or "PAN".
  QPushButton* zero_button(const std::string& logical) const { return btn_zero_.at(logical); }
  QPushButton* zero_clear_button(const std::string& logical) const { return btn_zero_clear_.at(logical); }
  QPushButton* unwind_button(const std::string& logical) const { return btn_unwind_.at(logical); }
  // The MOVE row: BY or TO ("by", "to"), the axis, the amount, its unit and GO.
  QPushButton* mode_button(const std::string& key) const { return btn_mode_.at(key); }
  QComboBox* move_axis() const { return cb_moveby_; }
  QDoubleSpinBox* move_amount() const { return sp_moveby_; }
  QLabel* move_unit() const { return lb_moveby_unit_; }
  QPushButton* go_button() const { return btn_moveby_; }
  // The lock buttons ("xy", "x", "y"), JOYSTICK SPEED, MOVE SPEED (and their
  // values), ACCELERATION, the mute box.
  QPushButton* lock_button(const std::string& key) const { return lock_buttons_.at(key); }
  QSlider* jog_speed() const { return sl_jog_; }
  QLabel* jog_speed_value() const { return lb_jog_; }
  QSlider* move_speed() const { return sl_speed_; }
  QLabel* move_speed_value() const { return lb_speed_; }
  QSlider* move_accel() const { return sl_accel_; }
  QCheckBox* mute_box() const { return chk_mute_; }

 private:
  // ---- the groups (control_panel.cpp)
  // The groups, each made on `parent` (the column it goes in).
  QGroupBox* build_readouts_group(QWidget* parent);
  QGroupBox* build_control_group(QWidget* parent);
  QGroupBox* build_positions_group(QWidget* parent);
  // Connects the pads, lock buttons, sliders, mute box, ZERO / CLEAR, the MOVE
  // row and UNWIND, and starts the jog ticks; once, from the constructor.
  void wire_control();
  // Connects P1-P6, SET, the move sliders and the hub's stored / move_done / unlinked.
  void wire_positions();

  // ---- jog and moves (control_panel_jog.cpp)
  void on_lock(QAbstractButton* button);
  void on_sliders();
  void on_mute(bool on);
  // The reading of a logical axis living on unit `mac` at continuous position `raw`.
  std::optional<double> axis_view_of(const std::string& logical, const std::string& mac, std::optional<double> raw);
  void refresh_moveby_axes();
  void on_moveby_axis();
  void update_moveby_button();
  // The MOVE row's axes and GO, the ZERO buttons' enabled states and the CLEAR
  // buttons shown: run after every report and every rebuild of the axes.
  void refresh_move_row();

  // ---- positions and the rig panel (control_panel_positions.cpp)
  std::vector<PoseLink> pose_links() const;
  SlotState slot_state(std::int64_t slot) const;
  // The pose links a question speaks of, to be found again after the answer.
  HeldUnits held_links(const std::vector<PoseLink>& links) const;
  void on_set_toggled(bool on);
  void on_move_sliders();
  void keep_on_screen(QWidget* w);
  // The panel's readout line, "PAN 12.00   SLIDE 3.000", while it is visible.
  void update_rig_readout();

  const UnitTables& tables() const;
  // STOP's part: the moves under way are no longer awaited and SET is disarmed.
  void clear_pending_positions();

  Deps d_;
  // Set by close_down: results that come later are dropped.
  bool closing_ = false;

  // ---- readouts, zero points and the MOVE row
  ByKey<QLabel*> readouts_;
  ByKey<QFrame*> readout_rows_;
  QPushButton* btn_tiltlim_ = nullptr;
  ByKey<QPushButton*> btn_unwind_;
  ByKey<QPushButton*> btn_zero_;
  ByKey<QPushButton*> btn_zero_clear_;
  ByKey<ZeroPoint> zero_;
  QComboBox* cb_moveby_ = nullptr;
  QDoubleSpinBox* sp_moveby_ = nullptr;
  QLabel* lb_moveby_unit_ = nullptr;
  QPushButton* btn_moveby_ = nullptr;
  QButtonGroup* move_mode_ = nullptr;
  ByKey<QPushButton*> btn_mode_;
  std::optional<MovePending> moveby_pending_;

  // ---- the pads and the jog
  JoyPad* pad_xy_ = nullptr;
  JoyPad* pad_s_ = nullptr;
  QButtonGroup* lock_group_ = nullptr;
  ByKey<QPushButton*> lock_buttons_;
  QSlider* sl_jog_ = nullptr;
  QLabel* lb_jog_ = nullptr;
  QCheckBox* chk_mute_ = nullptr;
  JogState jog_;
  std::unique_ptr<Ticker> jog_timer_;

  // ---- stored positions P1-P6
  std::vector<QPushButton*> pos_buttons_;
  QButtonGroup* pos_group_ = nullptr;
  QPushButton* btn_set_ = nullptr;
  QSlider* sl_speed_ = nullptr;
  QLabel* lb_speed_ = nullptr;
  QSlider* sl_accel_ = nullptr;
  QLabel* lb_accel_ = nullptr;
  SeamRef<PoseSlotWatcher> pose_watcher_;
  GearBox* gear_box_ = nullptr;
  SeamRef<LandingCheck> landing_check_;
  PendingMoves pending_moves_;

  // ---- the floating rig panel: made at its first toggle, a window of its own
  // over the main window (which owns it; it may go first at closing)
  QPointer<RigPanel> rig_panel_;
};

}  // namespace pivotta
