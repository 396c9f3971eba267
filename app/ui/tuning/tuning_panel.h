// TuningPanel: the PRECISION TUNING tab, which measures the connected axes one
// after another through their units' links, keeps each result in the unit store
// and reports it; it also gives the re-tune advice and runs CHECK RINGS for the
// TURNTABLE tab, whose moves end in the same job routing as the tuning.
//
// One class, sources by concern: tuning_panel.cpp (the page, the list, the
// report and its copy), tuning_panel_run.cpp (the queue, the finished jobs,
// the advice and CHECK RINGS).
//
// Tick states live in the boxes alone and are carried over by logical axis
// from one rebuild to the next; an axis new to the list starts ticked.
//
// GUI thread only. It reads and keeps the units through the gear and the tilt
// reference through TiltOwner. The tuning job runs on its unit's link
// thread; its progress and end come back through the hub's tune_step and the
// window's job routing, queued, or at once when a STOP on this thread drains
// the job. Removed rows are deleted by the event loop, not at once. Time: the
// Deps' clock, for the report's heading.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QWidget>

#include "app/core/clock.h"
#include "app/core/log_fn.h"
#include "app/core/values.h"
#include "app/tilt/capture_rings.h"
#include "app/tuning/retune_advice.h"
#include "app/tuning/tune_queue.h"
#include "app/ui/seams/busy_state.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"
#include "app/ui/seams/ring_check_driver.h"
#include "app/ui/seams/run_page.h"
#include "app/ui/seams/turntable_rings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace pivotta {

// Said in red after an axis's name when its tuning could not be written.
inline constexpr std::string_view TUNING_NOT_KEPT =
    " measured, but the result was not kept: the unit records could not be saved, so it lasts only until Pivotta "
    "closes unless a later save works.";


class JobDoneRouter;
class NoScrollDoubleSpinBox;
class Gear;
class Prefs;
class AskGuard;
class QtBridge;
class TiltOwner;

// One row of the axis list.
struct TuneRow {
  std::string logical;  // "TURN", "PAN", "TILT", "SLIDE"
  std::string text;     // the box's whole text
  bool linked = false;  // driven by a linked rig: unticked and disabled
};

class TuningPanel final : public QWidget, public RunPage, public RingCheckDriver, public LandingCheck {
  Q_OBJECT

 public:
  // Builds the page with the options shown from the owner's settings.
  // What the tab reads and acts on: the units (the gear), the tilt reference,
  // the settings, the log, the questions, the hub, the clock of the report's
  // heading and the busy state.
  struct Deps {
    Gear& gear;
    TiltOwner& tilt;
    Prefs& prefs;
    LogFn log;
    AskGuard& asking;
    std::shared_ptr<QtBridge> bridge;
    ClockRef clock;
    BusyState& busy;
  };
  explicit TuningPanel(Deps deps, QWidget* parent = nullptr);

  // Registers "ring check" and "tune" with the window's job routing, connects
  // the hub's tune_step and the gear's unlinked and unlink_handled; once, as
  // the page is made.
  void wire(JobDoneRouter& router);
  // The TURNTABLE tab's rings CHECK RINGS reads and captions; who lets go of
  // the jog before a tuning or a ring check moves. Null: nobody. Not owned.
  void set_rings(TurntableRings* rings) { rings_ = rings; }
  void set_jog_release(JogRelease* jog) { jog_ = jog; }

  // ---- the list
  // The axis list from the logical axes now; ends every axis rebuild. UNLINK TO
  // TUNE and, with axes listed, TUNE MY GEAR are enabled exactly while not busy.
  void rebuild_tune_list();
  // UNLINK TO TUNE: the rig's link box unticked, every unit disconnected.
  void unlink_to_tune();

  // ---- the queue
  // TUNE MY GEAR: refusals, the question, then the queue of ticked axes.
  void on_tune();
  void tune_next();
  void on_tune_step(const std::string& mac, const std::string& text);
  // The "tune" job's end.
  void on_tune_done(const std::string& mac, const Json& result);
  // STOP's part, before the links are stopped: the queue emptied, so the
  // "stopped" results that follow are ignored.
  void stop_tuning();
  // A unit's link ended: its axes leave the queue. True when the job under way
  // was its own; tune_next() then goes on with the next unit (or ends).
  bool drop_unit(const std::string& mac);
  // The gear's unlinked and unlink_handled: the unit's axes dropped at once,
  // and once the gear has rebuilt the axes, the queue goes on when the job
  // under way was the unit's.
  void unit_unlinked(const std::string& mac) { tune_on_ = drop_unit(mac); }
  void unlink_handled() {
    if (std::exchange(tune_on_, false)) tune_next();
  }
  // ---- RunPage
  // A tuning is under way (the window is busy).
  bool running() const override { return !tune_queue_.empty(); }
  void stop() override { stop_tuning(); }
  // CHECK RINGS' caption while idle, the re-tune advice for the roles now, then
  // the tuning list (TUNE MY GEAR and UNLINK TO TUNE follow the busy state).
  void busy_changed() override;
  void axes_changed() override { busy_changed(); }
  // At closing: the tuning options as the tab shows them into the settings.
  void close() override { save_prefs(); }
  void join_at_close(double /*seconds*/) override {}
  void shown() override {}
  // None: a tuning writes no session (its trace is a file of its own in the trace folder).
  std::vector<FolderUse> folders_in_use() const override { return {}; }
  // The axes still to tune, the head's job under way.
  const std::vector<TuneEntry>& queue() const { return tune_queue_; }
  // Copies the tuning options into the settings (at closing).
  void save_prefs();

  // ---- report and advice
  // COPY RESULTS: the results box's text onto the clipboard.
  void on_copy_report();
  // Re-tune advice into the log: a unit axis serving another role than it was
  // tuned for, and landings that no longer fit the tuning.
  void note_retune();
  void check_landings() override;

  // ---- CHECK RINGS
  // One press: the rig to the next ring (after the last, back to ring 1), or
  // the reason it does not go.
  void on_check_rings() override;
  // The button's caption for the check and the rings now.
  void update_check_rings() override;
  // The CHECK RINGS moves' failures ("stopped" is silent).
  void on_ring_check_done(const std::string& mac, const Json& result);
  // Where the check left the rig; none when no check is under way.
  std::optional<RingCheck> ring_check() const override { return ring_check_; }
  // Forgets the check (the ring fields it was made on were replaced).
  void reset_ring_check() { ring_check_.reset(); }

  // ---- the page's widgets and values
  // The box of each logical axis in the list, the linked rigs' included.
  const std::map<std::string, QCheckBox*>& checks() const { return checks_; }
  // The ticked axes in `LOGICAL` order.
  std::vector<std::string> ticked() const;
  // Some box of the list can be ticked.
  bool any_enabled() const;
  bool slider_ends() const;
  double pan_range() const;
  QString status() const;
  QString report() const;

  QWidget* list_host() const { return list_host_; }
  QCheckBox* chk_ends() const { return chk_ends_; }
  NoScrollDoubleSpinBox* sp_pan_range() const { return sp_pan_range_; }
  QLabel* lb_tune_now() const { return lb_tune_now_; }
  QPushButton* btn_tune() const { return btn_tune_; }
  QPlainTextEdit* tune_text() const { return tune_text_; }
  QPushButton* btn_copy() const { return btn_copy_; }

 private:
  // The queue's column and the results' column, each made on `host` (its
  // scroll area's viewport).
  QGroupBox* build_queue(QWidget* host, double pan_range, bool slider_ends);
  QGroupBox* build_results(QWidget* host);
  // Replaces the list by `rows` (in order; none: the hint to connect first).
  void rebuild_list(const std::vector<TuneRow>& rows, bool busy);
  void set_status(const QString& text);
  void set_report(const QString& text);

  // Whose unit-store entry holds the tuning an axis uses, under which key, and
  // that record (null when the axis was never tuned); whether a link drives a
  // linked rig.
  std::string tuning_owner(const std::string& mac, const std::string& sdk) const;
  std::string tuning_key(const std::string& mac, const std::string& sdk) const;
  Json tuning_record(const std::string& mac, const std::string& sdk) const;
  bool linked_as_rig(const std::string& mac) const;
  // The logical axes as the re-tune advice sees them, with each link's figures
  // when `figures` is set.
  std::vector<AdviceAxis> advice_axes(bool figures) const;

  Deps d_;
  TurntableRings* rings_ = nullptr;
  JogRelease* jog_ = nullptr;

  QWidget* list_host_ = nullptr;
  QVBoxLayout* list_ = nullptr;
  QCheckBox* chk_ends_ = nullptr;
  NoScrollDoubleSpinBox* sp_pan_range_ = nullptr;
  QLabel* lb_tune_now_ = nullptr;
  QPushButton* btn_tune_ = nullptr;
  QPlainTextEdit* tune_text_ = nullptr;
  QPushButton* btn_copy_ = nullptr;
  std::map<std::string, QCheckBox*> checks_;

  // The axes still to tune, the head's job under way; empty: no tuning.
  std::vector<TuneEntry> tune_queue_;
  std::vector<std::string> tune_report_;
  // Advice given while the program runs, never given again.
  std::set<AdviceKey> retune_noted_;
  std::optional<RingCheck> ring_check_;
  // The job under way was a just unlinked unit's: tune_next once the gear is done with the end.
  bool tune_on_ = false;
};

}  // namespace pivotta
