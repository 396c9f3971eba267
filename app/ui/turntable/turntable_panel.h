// TurntablePanel: the TURNTABLE tab, which plans and runs a capture of an
// object on the turntable in rings of photos, brings a shutter-cable run's
// photos in from the camera's card, and plans a capture for the PHOTOGRAMMETRY
// tab; its widgets are the TurntablePage it derives from. The decisions are the
// pure functions of app/runs and app/tilt.
//
// One class, sources by concern: turntable_panel.cpp (construction, the plan,
// START, the run's reports, RESUME and RETURN TO START, the camera),
// turntable_panel_card.cpp (the folders, the card import and PLAN A CAPTURE),
// turntable_panel_rings.cpp (the capture rings).
//
// GUI thread only. It reads the units through the gear and the tilt reference
// through TiltOwner; the window asks it through RunPage and the public methods
// below, the other tabs through the seams it implements. The run's reports, the
// camera check's and the card import's results arrive queued through the hub's
// run_progress, run_photo, run_pause, run_done, engine_status and card_import.
// Time: a 700 ms QTimer for the rings while the tab is shown; the run gets the
// Deps' clock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/seam_ref.h"
#include "app/core/clock.h"
#include "app/core/log_fn.h"
#include "app/core/run_waits.h"
#include "app/core/values.h"
#include "app/runs/turntable_plan.h"
#include "app/tilt/capture_rings.h"
#include "app/ui/seams/run_tab_services.h"
#include "app/ui/seams/busy_state.h"
#include "app/ui/seams/capture_planner.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"
#include "app/ui/seams/ring_check_driver.h"
#include "app/ui/seams/run_page.h"
#include "app/ui/seams/session_target.h"
#include "app/ui/turntable/turntable_page.h"
#include "app/ui/seams/turntable_rings.h"
#include "app/units/trace_folder.h"
#include "app/units/unit_tables.h"

class QTimer;

namespace capture {
class CameraEngine;
}

namespace pivotta {

class CaptureRun;
class Prefs;
class EngineFactory;
class Gear;
class Platform;
class AskGuard;
class Questions;
class QtBridge;
class TiltOwner;
class WorkerSet;

class TurntablePanel final : public TurntablePage,
                             public RunPage,
                             public TraceFolder,
                             public TurntableRings,
                             public CapturePlanner {
  Q_OBJECT

 public:
  // Builds the page from the owner's settings, connects its controls and the
  // hub's signals, and starts the ring timer.
  // What the tab reads and acts on: the units (the gear), the tilt reference,
  // the settings, the log, the questions and folder dialogs, the hub, the
  // clock a run reads, the busy state, the window's settings save, the camera
  // engines, the workers of the camera check and the card import, the
  // platform a folder dialog starts from (none: not Windows) and the tab
  // switch that brings this page to the front.
  struct Deps {
    RunTabServices services;
    TiltOwner& tilt;
    const Platform* platform = nullptr;
    std::function<void(QWidget*)> show_page;
  };
  explicit TurntablePanel(Deps deps, QWidget* parent = nullptr);
  ~TurntablePanel() override;

  // ---- RunPage
  // From START (or RESUME, RETURN TO START) to the run's end being handled.
  bool running() const override { return run_ != nullptr; }
  void stop() override { cancel(); }
  void busy_changed() override {
    update_plan_text();
    update_buttons();
  }
  void axes_changed() override { refresh_for_axes(); }
  // At closing: the values into the settings, the run told to stop; results
  // that arrive from then on are dropped.
  void close() override;
  // At closing, after the workers: the capture's own thread joined (bounded).
  void join_at_close(double seconds) override;
  // Arriving at the tab: the camera looked at, never while a run drives the units.
  void shown() override;

  // STOP's part: the run is told to stop.
  void cancel();
  // The tab's values into the settings (the twelve plan keys and the five the widgets hold).
  void save_prefs();
  // START, RESUME, RETURN TO START, CHECK and the camera choice enabled exactly
  // while the owner is idle; a watch folder chosen meanwhile is checked then.
  void update_buttons();
  // The ring rows' tilt labels and the plan line for the axes in use now.
  void refresh_for_axes();
  // Who drives CHECK RINGS, who takes a finished capture's session, who lets go
  // of the jog before a run moves, who checks the landings after one. Null:
  // nobody. Not owned.
  void set_ring_check(RingCheckDriver* driver) { ring_check_ = driver; }
  void set_session_target(SeamRef<SessionTarget> target) { session_target_ = std::move(target); }
  void set_jog_release(JogRelease* jog) { jog_ = jog; }
  void set_landing_check(SeamRef<LandingCheck> check) { landing_check_ = std::move(check); }
  // ---- TraceFolder: the output folder field's text, trimmed (the links' trace folder)
  std::string out_folder() const override;
  // The turntable plan of the tab as it stands (21 keys).
  Json plan() const;
  // File > Import Card Photos.
  void on_import_card();
  // PLAN A CAPTURE of the PHOTOGRAMMETRY tab: this tab shown and set up for
  // photogrammetry (precise, at least 2 rings of 24), what changed and what is
  // still to do in the log; refused while a run drives the units.
  void plan_photogrammetry() override;
  // The camera check (CHECK, a watch folder chosen while idle): with the
  // shutter cable it fires a test photo.
  void check_engine();
  // The check on arriving at the tab: as CHECK, but the shutter cable is only
  // looked at (the units that could fire it), so no photo lands on the card
  // unasked.
  void look_at_engine();
  // Whether the last camera check found the camera ready ("none" always is).
  bool engine_ok() const { return engine_ok_; }
  // The stopped capture RESUME and RETURN TO START carry on; none once a new one starts.
  const std::optional<TurntableResume>& resume_state() const { return resume_state_; }
  // Holds `held` for RESUME and RETURN TO START and shows their row, as the end
  // of a stopped capture does.
  void hold_resume(TurntableResume held);
  // A card import is under way.
  bool importing() const { return card_busy_; }
  // ---- RunPage: the run's session and watch folders, the card import's session
  std::vector<FolderUse> folders_in_use() const override;

  // ---- the rings, as CHECK RINGS reads them
  // The rings' plan keys from the fields and the tilt reference.
  std::optional<RingKeys> ring_keys() const override;
  bool at_ring1(const RingKeys& plan) const;
  std::string rings_outside_limits(const RingKeys& plan) const override;
  void set_check_rings_text(const std::string& text) override { TurntablePage::set_check_rings_text(text); }
  // The ring timer's tick: while the tab is shown and nothing runs, the plan
  // line and CHECK RINGS follow a change of the camera's tilt.
  void ring_tick();
  // USE CAMERA NOW: Ring 1 tilt set to the camera's tilt now (or why not, in the log).
  void on_ring1_now();

 private:
  // ---- construction and the plan (turntable_panel.cpp)
  void wire();
  TurntableForm form() const;
  double turn_fast_rate() const;
  void update_plan_text();
  void update_turntable_plan();
  bool has_axis(const char* logical) const;

  // ---- START, the run's reports, RESUME, RETURN TO START (turntable_panel.cpp)
  RunAxes capture_axes() const;
  std::shared_ptr<capture::CameraEngine> make_capture_engine(const Json& plan);
  // The plan's engine for START and RESUME; none (the reason logged and shown
  // on the run line) when it cannot be made.
  std::optional<std::shared_ptr<capture::CameraEngine>> engine_or_refuse(const Json& plan);
  // The run's axes for RESUME and RETURN TO START; none (the run line says so)
  // while no turntable is connected.
  std::optional<RunAxes> axes_with_turn();
  std::vector<std::string> capture_battery_problems() const;
  void on_start_capture();
  void begin_capture(std::shared_ptr<CaptureRun> run, std::shared_ptr<capture::CameraEngine> engine,
                     const std::string& started = "");
  void stop_capture();
  void on_continue();
  void on_resume_capture();
  void on_return_capture();
  void on_run_progress(const Json& d);
  void on_run_photo(const std::string& path, const Bytes& jpeg);
  void on_run_pause(const std::string& text);
  void on_run_done(const std::string& why);
  void on_engine_changed();
  // A camera check's result, shown when it is of the camera chosen now.
  void on_engine_status(const std::string& kind, bool ok, const std::string& text);
  void save_turntable_prefs();
  void turntable_buttons();

  // ---- folders and the card import (turntable_panel_card.cpp)
  void browse_watch();
  void browse_out();
  void on_card_imported(const Json& res);
  // The import's lines, its report box and the hand-over, once no box is open.
  void report_card_import(const Json& res);
  // The folders a run of `plan` writes into or takes photos from, besides the
  // session it makes, held on the press's questions: `session` (a RESUME's)
  // and the watch folder.
  static void hold_run(Questions& ask, const Json& plan, const std::optional<std::filesystem::path>& session);
  // The folders a run of `plan` writes inside its session: the backlit pass's.
  static std::vector<std::filesystem::path> run_inside(const Json& plan);

  // ---- the rings (turntable_panel_rings.cpp)
  std::optional<double> ring1_pitch() const;
  std::optional<double> ring1_head() const;
  std::string ring_tilts(const RingKeys& plan) const;
  void update_tilt_label();

  // Where CHECK RINGS left the rig; none without a check or its driver.
  std::optional<RingCheck> checked_ring() const {
    return ring_check_ != nullptr ? ring_check_->ring_check() : std::nullopt;
  }

  Deps d_;
  RingCheckDriver* ring_check_ = nullptr;
  SeamRef<SessionTarget> session_target_;
  JogRelease* jog_ = nullptr;
  SeamRef<LandingCheck> landing_check_;
  // The one turntable run, from START (or RESUME, RETURN TO START) to its run_done.
  std::shared_ptr<CaptureRun> run_;
  std::shared_ptr<capture::CameraEngine> run_engine_;  // the run's camera, for the card note at its end
  // The folders the run's press held (hold_run), its session and the
  // folders inside it (run_inside), until its end.
  FolderHolds run_holds_{"the TURNTABLE run"};
  // The stopped capture RESUME and RETURN TO START carry on (copies).
  std::optional<TurntableResume> resume_state_;
  bool engine_ok_ = false;
  // A watch folder was chosen while busy: it is checked once the window is idle.
  bool watch_unchecked_ = false;
  bool card_busy_ = false;
  // What the card import under way fills: its session and the backlit photos' folder.
  FolderHolds card_holds_{"the card import"};
  bool closing_ = false;
  QTimer* ring_timer_ = nullptr;
  std::optional<double> ring_pitch_seen_;
};

}  // namespace pivotta
