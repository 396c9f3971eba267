// The TURNTABLE tab's behaviour on its page: construction and wiring, the plan
// and its plan line, START, STOP's part, CONTINUE, RESUME and RETURN TO START
// with the capture run's reports, and the camera choice and check.
#include "app/ui/turntable/turntable_panel.h"
#include "app/units/gear.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/card/card_engine.h"
#include "app/core/battery_check.h"
#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/engine_factory.h"
#include "app/core/form_text.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/tilt_ref.h"
#include "app/core/worker_set.h"
#include "app/motion/axis_model.h"
#include "app/runs/capture_run.h"
#include "app/runs/turntable_checks.h"
#include "app/ui/widgets/card_ui.h"
#include "app/core/hub_guard.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/plan_line.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/widgets/run_group.h"
#include "app/ui/tilt/tilt_owner.h"
#include "app/units/ask_guard.h"

namespace pivotta {

namespace {


// Put on lb_run while the run waits or is paused. An empty style sheet takes it off again: on
// CONTINUE, at the run's end, or with a later progress report whose phase is not "wait".
QString amber() { return q("color:" + std::string(C_WARN) + ";"); }

// How often the rings look at the camera's tilt while the tab is shown.
constexpr int RING_TICK_MS = 700;

}  // namespace

// ---------------------------------------------------------------- building

TurntablePanel::TurntablePanel(Deps deps, QWidget* parent)
    : TurntablePage(deps.services.prefs, parent), d_(std::move(deps)) {
  wire();
  ring_pitch_seen_.reset();
  ring_timer_ = new QTimer(this);
  ring_timer_->setInterval(RING_TICK_MS);
  connect(ring_timer_, &QTimer::timeout, this, [this] { ring_tick(); });
  ring_timer_->start();
  // Building the page ran no slot, so whatever depends on its values is worked out once by hand
  // here: first the ring check, then, through on_engine_changed(), the camera rows, the readiness
  // flag and the plan line.
  if (ring_check_ != nullptr) ring_check_->update_check_rings();
  on_engine_changed();
}

TurntablePanel::~TurntablePanel() = default;

void TurntablePanel::wire() {
  // Every value is in place: connecting now runs no slot.
  const auto plan_changed = [this] { update_plan_text(); };
  // Rings, tilt, slide and ring 1 decide where the rings lie, so a change to one of them refreshes
  // the ring check as well as the plan line. The other values wired below touch the plan line
  // alone.
  const auto rings_changed = [this] {
    update_plan_text();
    if (ring_check_ != nullptr) ring_check_->update_check_rings();
  };
  connect(sp_stops, qOverload<int>(&QSpinBox::valueChanged), this, plan_changed);
  connect(sp_shots, qOverload<int>(&QSpinBox::valueChanged), this, plan_changed);
  connect(sp_rings, qOverload<int>(&QSpinBox::valueChanged), this, rings_changed);
  connect(sp_tilt, qOverload<double>(&QDoubleSpinBox::valueChanged), this, rings_changed);
  connect(sp_slide, qOverload<double>(&QDoubleSpinBox::valueChanged), this, rings_changed);
  connect(sp_ring1, qOverload<double>(&QDoubleSpinBox::valueChanged), this, rings_changed);
  connect(sp_settle, qOverload<double>(&QDoubleSpinBox::valueChanged), this, plan_changed);
  connect(cb_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, plan_changed);
  connect(chk_mask, &QCheckBox::toggled, this, plan_changed);
  connect(chk_alt, &QCheckBox::toggled, this, plan_changed);
  connect(cb_engine, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { on_engine_changed(); });
  connect(btn_check, &QPushButton::clicked, this, [this] { check_engine(); });
  connect(btn_watch, &QPushButton::clicked, this, [this] { browse_watch(); });
  connect(btn_out, &QPushButton::clicked, this, [this] { browse_out(); });
  connect(btn_ring1_now, &QPushButton::clicked, this, [this] { on_ring1_now(); });
  connect(btn_check_rings, &QPushButton::clicked, this, [this] {
    if (ring_check_ != nullptr) ring_check_->on_check_rings();
  });
  connect(btn_start, &QPushButton::clicked, this, [this] { on_start_capture(); });
  connect(btn_continue, &QPushButton::clicked, this, [this] { on_continue(); });
  connect(btn_resume, &QPushButton::clicked, this, [this] { on_resume_capture(); });
  connect(btn_return, &QPushButton::clicked, this, [this] { on_return_capture(); });

  BridgeSignals& hub = d_.services.bridge->hub();
  const HubLog log = d_.services.log;
  on_hub(hub, &BridgeSignals::run_progress, this, log, "Showing the capture's progress",
         [this](const Json& d) { on_run_progress(d); });
  on_hub(hub, &BridgeSignals::run_photo, this, log, "Showing the capture's photo",
         [this](const std::string& path, const Bytes& jpeg) { on_run_photo(path, jpeg); });
  on_hub(hub, &BridgeSignals::run_pause, this, log, "Pausing the capture",
         [this](const std::string& text) { on_run_pause(text); });
  on_hub(hub, &BridgeSignals::run_done, this, log, "Ending the capture",
         [this](const std::string& why) { on_run_done(why); });
  on_hub(hub, &BridgeSignals::engine_status, this, log, "Showing the camera check",
         [this](const std::string& kind, bool ok, const std::string& text) { on_engine_status(kind, ok, text); });
  on_hub(hub, &BridgeSignals::card_import, this, log, "Reporting the card import",
         [this](const Json& res) { on_card_imported(res); });
}

// ---------------------------------------------------------------- what the window asks

void TurntablePanel::cancel() { stop_capture(); }

void TurntablePanel::save_prefs() { save_turntable_prefs(); }

void TurntablePanel::update_buttons() { turntable_buttons(); }

void TurntablePanel::refresh_for_axes() { update_plan_text(); }

void TurntablePanel::turntable_buttons() {
  const bool idle = !d_.services.busy.busy();
  // CHECK too: with the shutter cable it fires through the links a run is using.
  for (QPushButton* b : {btn_start, btn_resume, btn_return, btn_check}) b->setEnabled(idle);
  // The camera choice too: its line and rows tell the camera a run fires (a
  // choice made mid-run would have them tell another), and only CHECK, which
  // waits for the run, could make the new one ready.
  cb_engine->setEnabled(idle);
  // A pending look at the watch folder waits until nothing is running and is then made once. The
  // flag drops before the check starts, and it drops even if another camera has been chosen since,
  // because the folder no longer matters then.
  if (idle && watch_unchecked_ && !closing_) {
    watch_unchecked_ = false;
    if (engine() == "watch") check_engine();
  }
}

// The flag goes up first, so a camera check that reports late is dropped by on_engine_status() and
// turntable_buttons() starts no pending one. The run is merely asked to stop here; waiting for its
// thread is left to join_at_close(), which therefore belongs after this call.
void TurntablePanel::close() {
  closing_ = true;
  save_turntable_prefs();
  if (run_) run_->cancel();
}

void TurntablePanel::join_at_close(double seconds) {
  // The capture's thread is its own, not one of the workers: a cut capture
  // leaves its record and log whole only when it gets to end.
  if (run_) (void)run_->join_for(seconds);
}

void TurntablePanel::shown() {
  // The shutter cable is only looked at: a test photo nobody asked for would
  // land among the session's on the card.
  if (!d_.services.busy.busy()) look_at_engine();
}

// Takes over a stopped capture, replacing one held before, and offers it. RESUME and RETURN TO
// START both work from this held plan and state, not from what the page shows.
void TurntablePanel::hold_resume(TurntableResume held) {
  resume_state_ = std::move(held);
  resume_row->show();
}

void TurntablePanel::update_plan_text() {
  update_tilt_label();
  update_turntable_plan();
}

// ---------------------------------------------------------------- the plan

TurntableForm TurntablePanel::form() const {
  const TurntablePage* t = this;
  TurntableForm f;
  f.stops = t->sp_stops->value();
  // The item's data is reduced to a sign: 0 and above give 1, and below 0 gives -1. An item
  // without data reads as 0 and so counts as 1.
  f.direction = t->cb_dir->currentData().toInt() >= 0 ? 1 : -1;
  f.precise = t->cb_mode->currentData().toBool();
  f.settle = t->sp_settle->value();
  f.shots = t->sp_shots->value();
  f.engine = t->engine();
  f.autofocus = t->chk_af->isChecked();
  f.watch_folder = t->ed_watch->text().toStdString();
  f.watch_timeout = t->sp_wait->value();
  f.out_folder = t->ed_out->text().toStdString();
  f.session = t->ed_session->text().toStdString();
  // Until PHOTOGRAMMETRY_RELEASED is true the plan has no mask pass, whatever the box shows.
  f.mask = PHOTOGRAMMETRY_RELEASED && t->chk_mask->isChecked();
  f.return_to_start = t->chk_return->isChecked();
  f.alternate = t->chk_alt->isChecked();
  if (const std::optional<RingKeys> keys = ring_keys()) f.ring_keys = keys->to_json();
  // A reference that fails tilt_ref_ok() goes into the form as null, so what uses the plan has one
  // "no reference" case to handle instead of a half-filled object.
  const Json ref = d_.tilt.tilt_ref();
  f.tilt_ref = tilt_ref_ok(ref) ? ref : Json(nullptr);
  return f;
}

Json TurntablePanel::plan() const { return turntable_plan(form()); }

std::string TurntablePanel::out_folder() const { return trimmed(ed_out->text().toStdString()); }

bool TurntablePanel::has_axis(const char* logical) const { return d_.services.gear.axis_place(logical).has_value(); }

// Gives plan_line() a rate even when no turntable is there. With a TURN axis it comes from that
// unit's own model and profile; without one, or when building that model throws, the plain "pan"
// model stands in, so the plan line can still be drawn.
double TurntablePanel::turn_fast_rate() const {
  const std::optional<AxisPlace> place = d_.services.gear.axis_place("TURN");
  if (!place) return Model("pan").rate(FAST_SPEED);
  try {
    return Model(place->sdk, d_.services.gear.axis_profile(place->mac, place->sdk)).rate(FAST_SPEED);
  } catch (const std::exception&) {
    return Model("pan").rate(FAST_SPEED);
  }
}

void TurntablePanel::update_turntable_plan() {
  const Json plan = this->plan();
  const std::optional<RingKeys> keys = ring_keys();
  const bool has_turn = has_axis("TURN");
  const std::string tilts = keys ? ring_tilts(*keys) : std::string();
  // The limits are looked at here only once there is a turntable, whereas START asks about them
  // with or without one. An empty string means there is nothing to report.
  const std::string outside = keys && has_turn ? rings_outside_limits(*keys) : std::string();
  const PlanLine line = plan_line(plan, turn_fast_rate(), tilts, outside, has_turn);
  set_plan(lb_plan, line.text, line.warns, line.blocks);
}

// ---------------------------------------------------------------- START

RunAxes TurntablePanel::capture_axes() const {
  // Pairs each role with its live link. A role whose unit has no link at the moment is left out,
  // so a place in axis_places() does not by itself mean that the run gets that axis.
  RunAxes axes;
  for (const auto& [logical, place] : d_.services.gear.axis_places()) {
    if (const std::shared_ptr<ILink> link = d_.services.gear.link_of(place.mac)) axes.emplace_back(logical, RunAxis{link, place.sdk});
  }
  return axes;
}

// Null is a valid answer here: it means a run without a camera, for "none" and for a key not
// handled above. Failures come out as exceptions, which engine_or_refuse() turns into a message.
std::shared_ptr<capture::CameraEngine> TurntablePanel::make_capture_engine(const Json& plan) {
  const std::string engine = plan.value("engine", std::string("none"));
  if (engine == "card") {
    // The wait comes from the settings, not from the plan. A resumed capture therefore uses the
    // card wait as it is set now, while the rest of its plan stays as it was at START.
    return std::make_shared<CardEngine>(
        d_.services.gear.shutter_links(), d_.services.clock,
        CardEngineOptions{.wait_s = d_.services.prefs.has("card_wait") ? d_.services.prefs.real("card_wait") : CARD_WAIT_DEFAULT});
  }
  if (engine == "dcc" || engine == "watch") {
    return std::shared_ptr<capture::CameraEngine>(d_.services.engines.make(
        {.kind = engine, .watch_folder = path_from_utf8(plan.value("watch_folder", std::string()))}));
  }
  return nullptr;
}

// The result has two layers. An empty optional means the engine could not be made and the user has
// been told; an optional holding a null pointer means motion only. Callers must test the optional,
// since testing the pointer would refuse captures with no camera.
std::optional<std::shared_ptr<capture::CameraEngine>> TurntablePanel::engine_or_refuse(const Json& plan) {
  try {
    return make_capture_engine(plan);
  } catch (const std::exception& e) {
    d_.services.log(describe_error(e), std::string(C_WARN));
    lb_run->setText(q(describe_error(e)));
    return std::nullopt;
  }
}

// Looks at the units behind the three roles a capture can move and skips roles nobody holds. A
// unit that holds two roles is put in the list twice, once for each.
std::vector<std::string> TurntablePanel::capture_battery_problems() const {
  std::vector<BatteryUnit> units;
  for (const char* logical : {"TURN", "TILT", "SLIDE"}) {
    const std::optional<AxisPlace> place = d_.services.gear.axis_place(logical);
    if (!place) continue;
    units.push_back({d_.services.gear.display(place->mac), d_.services.gear.status(place->mac)});
  }
  return start_battery_problems(units);
}

void TurntablePanel::save_turntable_prefs() {
  // The plan is const and no default is given below, so each key in the list must be one that
  // turntable_plan() fills in. A key added here has to be added there as well.
  const Json p = plan();
  for (const char* key : {"stops", "direction", "precise", "settle", "shots", "rings", "engine", "autofocus",
                          "watch_folder", "watch_timeout", "out_folder", "session"}) {
    d_.services.prefs.set(key, p[key]);
  }
  // Saved from the box and not from the plan, because form() can force the mask pass off. Taking
  // the plan's value would wipe the user's choice while the feature is held back.
  d_.services.prefs.set("mask_pass", chk_mask->isChecked());
  d_.services.prefs.set("tilt_step", sp_tilt->value());
  d_.services.prefs.set("slide_step", sp_slide->value());
  d_.services.prefs.set("return_to_start", chk_return->isChecked());
  d_.services.prefs.set("alternate", chk_alt->isChecked());
}

// Goes from what costs nothing to what changes something: the busy test, the refusals, the
// question about folders, the engine, then the settings and the run. Each return before the run
// exists leaves a stopped capture still on offer, and nothing has to be undone in run_holds_.
void TurntablePanel::on_start_capture() {
  if (d_.services.busy.busy()) return;
  // One snapshot for the folder question, the engine, the run and the progress range, so these
  // agree with each other even if a field on the page changes in between.
  const Json p = plan();
  TurntableStartFacts facts;
  facts.has_turn = has_axis("TURN");
  // A connected head may take the role there and then; the user checks the
  // plan (its line tells so) and presses START again.
  if (!facts.has_turn && d_.services.gear.offer_use_as("turntable", "A turntable capture", std::nullopt)) return;
  facts.out_folder = p.value("out_folder", std::string());
  facts.engine = p.value("engine", std::string());
  facts.watch_ok = is_folder(p.value("watch_folder", std::string()));
  // Asked with or without a turntable: the user hears of every refusal at once.
  if (const std::optional<RingKeys> keys = ring_keys()) facts.outside = rings_outside_limits(*keys);
  if (const std::optional<RingCheck> check = checked_ring()) facts.ring_check_k = check->k;
  facts.battery = capture_battery_problems();
  const std::vector<std::string> problems = turntable_start_problems(facts);
  if (!problems.empty()) {
    // The log gets the whole list, while the one-line status has room for the first problem.
    for (const std::string& text : problems) d_.services.log(text, std::string(C_WARN));
    lb_run->setText(q(problems.front()));
    return;
  }
  // The photos arrive in the watch folder: nothing else may write into it meanwhile.
  Questions ask = d_.services.asking.about();
  // A new capture has no session folder yet, so none is named. RESUME passes the folder it goes on
  // in.
  hold_run(ask, p, std::nullopt);
  if (!ask.folders_free("Capture")) return;
  // A failed or missing camera check warns but does not refuse: engine_ok_ tells of the last
  // check, and the camera may have been switched on since.
  if (facts.engine != "none" && !engine_ok_) {
    d_.services.log("The camera was not ready at the last check -- checking again when the run starts.", std::string(C_WARN));
  }
  const auto made = engine_or_refuse(p);
  if (!made) return;
  std::shared_ptr<capture::CameraEngine> engine = *made;
  save_turntable_prefs();
  d_.services.save_settings();
  if (jog_ != nullptr) jog_->release_jog();
  std::shared_ptr<CaptureRun> run;
  try {
    // The empty optional means there is no earlier state to go on from, and false means a real
    // capture rather than a mere return to the start. RESUME fills in the first, RETURN TO START
    // both.
    run = std::make_shared<CaptureRun>(d_.services.bridge, p, capture_axes(), engine, std::nullopt, false, d_.services.clock);
  } catch (const std::exception& e) {
    d_.services.log(describe_error(e), std::string(C_RED));
    lb_run->setText(q(describe_error(e)));
    return;
  }
  // The stopped capture stays offered until a new one exists to take its place.
  resume_state_.reset();
  resume_row->hide();
  // The bar counts positions, not photos: 36 stops on 3 rings make 108, and 216 with the mask
  // pass, which goes round a second time. Shots per stop do not enter into it.
  const std::int64_t laps = p.value("mask_pass", false) ? 2 : 1;
  pb->setRange(0, static_cast<int>(p.value("stops", std::int64_t{1}) * p.value("rings", std::int64_t{1}) * laps));
  pb->setValue(0);
  // A new capture starts from an empty preview and its own time left.
  preview->clear_photo();
  lb_eta->setText(QStringLiteral("--"));
  lb_run->setText(QStringLiteral("Starting..."));
  // The mask pass is asked about first, so a plan with it is logged as precise whatever its
  // "precise" value says.
  const std::string mode = p.value("mask_pass", false) ? "precise, with a backlit mask pass"
                           : p.value("precise", false) ? "precise"
                                                       : "fast";
  // The folders are held before the run's thread starts, so there is no moment when the run writes
  // and they are still free to others. on_run_done() lets them go.
  run_holds_.begin(ask.folders(), run_inside(p));
  begin_capture(std::move(run), engine,
                "Capture started: " + std::to_string(p.value("stops", std::int64_t{0})) + " positions x " +
                    std::to_string(p.value("rings", std::int64_t{0})) + " ring(s), " + mode +
                    ", camera: " + p.value("engine", std::string()) + ".");
}

void TurntablePanel::begin_capture(std::shared_ptr<CaptureRun> run, std::shared_ptr<capture::CameraEngine> engine,
                               const std::string& started) {
  // The run must be stored before it starts, because its reports are handled through run_:
  // progress reads the session from it, and CONTINUE and STOP act on it.
  run_ = std::move(run);
  run_engine_ = std::move(engine);
  d_.services.busy.refresh();
  if (!started.empty()) d_.services.log(started, std::string(C_TEAL));
  run_->start();
}

// Asks the run to end and returns at once. run_ stays set until on_run_done(), so the last reports
// still find it and the end is handled in one place, cut short or not.
void TurntablePanel::stop_capture() {
  if (run_) run_->cancel();
}

// ---------------------------------------------------------------- the run's reports

void TurntablePanel::on_run_progress(const Json& d) {
  // Each value in a report is optional, and a missing one leaves its widget as it was. The "start"
  // report is different: it logs the folder and touches no widget.
  if (!d.is_object()) return;
  // The session as the run noted it, and the folders it writes inside it as they are now.
  if (run_) run_holds_.session(run_->session());
  const std::string phase = d.value("phase", std::string());
  if (phase == "start") {
    d_.services.log("Saving to " + d.value("folder", std::string()), "");
    return;
  }
  const auto num = [&d](const char* key) { return json_number(d, key); };
  // Zero counts as no position yet, so the label keeps its text until the first stop is reached.
  if (const auto stop = num("stop"); stop && *stop != 0.0) {
    lb_stop->setText(QString::number(static_cast<long long>(*stop)) + " / " + QString::number(sp_stops->value()));
  }
  if (const auto ring = num("ring"); ring && *ring != 0.0) {
    lb_ring->setText(QString::number(static_cast<long long>(*ring)) + " / " + QString::number(sp_rings->value()));
  }
  if (const auto done = num("done")) pb->setValue(static_cast<int>(std::trunc(*done)));
  if (const auto eta = num("eta")) lb_eta->setText(q(eta_text(*eta)));
  if (const std::string text = d.value("text", std::string()); !text.empty()) lb_run->setText(q(text));
  // Set on each report past the "start" one, so the first report that is not a wait also clears
  // the amber left by a pause.
  lb_run->setStyleSheet(phase == "wait" ? amber() : QString());
}

void TurntablePanel::on_run_photo(const std::string& path, const Bytes& jpeg) {
  preview->show_photo(q(path), jpeg);
}

// The run now waits for on_continue(). The button takes the focus so that the space bar alone can
// answer, and the beep calls back a user who has walked away from the screen.
void TurntablePanel::on_run_pause(const std::string& text) {
  lb_run->setText(q(text));
  lb_run->setStyleSheet(amber());
  d_.services.log(text, std::string(C_WARN));
  btn_continue->show();
  btn_continue->setFocus();
  QApplication::beep();
}

// The button goes first, so one pause is answered once. The run may already have ended, and then
// there is nothing to resume.
void TurntablePanel::on_continue() {
  btn_continue->hide();
  lb_run->setStyleSheet(QString());
  if (run_) run_->resume();
}

void TurntablePanel::on_run_done(const std::string& why) {
  // The members are emptied before anything else happens, so what is called below finds no run in
  // progress. The locals keep the run and its engine alive to the end of the method, where the
  // folder, the state and the card note still need them.
  const std::shared_ptr<CaptureRun> run = std::move(run_);
  run_.reset();
  run_holds_.end();
  const std::shared_ptr<capture::CameraEngine> engine = std::move(run_engine_);
  run_engine_.reset();
  if (!run) {
    d_.services.busy.refresh();
    return;
  }
  // Its thread has sent its last report: a short bounded join lets it go cleanly.
  (void)run->join_for(2.0);
  const std::optional<std::filesystem::path> folder = run->folder();
  card_note(d_.services.prefs, [this](const std::string& text, const std::string& colour) { d_.services.log(text, colour); },
            engine.get(), folder);
  btn_continue->hide();
  // The capture held so far goes in and end.resume replaces it, so run_end() alone decides whether
  // a stopped capture stays on offer, is exchanged for this one or is dropped.
  const RunEnd end = run_end(why, run->only_return(), run->state(), run->plan(),
                             folder ? path_to_utf8(*folder) : std::string(), resume_state_);
  resume_state_ = end.resume;
  // The re-tune advice follows every capture, finished or not; a return to the
  // start is no capture.
  if (LandingCheck* check = run->only_return() ? nullptr : landing_check_.get()) check->check_landings();
  if (!end.log.empty()) d_.services.log(end.log, end.log_colour);
  lb_run->setText(q(end.status));
  lb_run->setStyleSheet(QString());
  resume_row->setVisible(end.show_resume);
  // A run that did not finish leaves no time left behind.
  lb_eta->setText(end.finished ? QStringLiteral("0:00") : QStringLiteral("--"));
  // A finished capture goes straight to the PHOTOGRAMMETRY tab, once its photos are in it.
  SessionTarget* target = end.to_photogrammetry && !run->only_return() && folder ? session_target_.get() : nullptr;
  if (target != nullptr) {
    target->set_session(path_to_utf8(*folder));
  }
  d_.services.busy.refresh();
}

// ---------------------------------------------------------------- RESUME and RETURN TO START

std::optional<RunAxes> TurntablePanel::axes_with_turn() {
  // Refuses when TURN has no live link, even if a unit holds that role, because capture_axes()
  // leaves such a role out. The other axes are passed on as they are, without a check that the
  // plan's rings have theirs.
  RunAxes axes = capture_axes();
  const bool has_turn = std::any_of(axes.begin(), axes.end(), [](const auto& a) { return a.first == "TURN"; });
  if (!has_turn) {
    lb_run->setText(QStringLiteral("Connect the turntable first."));
    return std::nullopt;
  }
  return axes;
}

// Works from the held plan and ignores the page's present values. The row is hidden only once the
// new run exists, so a refusal or an exception leaves the offer standing for another try.
void TurntablePanel::on_resume_capture() {
  if (!resume_state_ || d_.services.busy.busy()) return;
  // An import or an export of the session rewrites what the resumed run writes.
  Questions ask = d_.services.asking.about();
  hold_run(ask, resume_state_->plan, path_from_utf8(resume_state_->state.folder));
  if (!ask.folders_free("Resume")) return;
  const std::optional<RunAxes> turn_axes = axes_with_turn();
  if (!turn_axes) return;
  const RunAxes& axes = *turn_axes;
  // None of START's other checks: the capture goes on as it was planned.
  const Json plan = resume_state_->plan;
  const auto made = engine_or_refuse(plan);
  if (!made) return;
  std::shared_ptr<capture::CameraEngine> engine = *made;
  if (jog_ != nullptr) jog_->release_jog();
  // Copied, not moved: resume_state_ stays set while the resumed run goes on, and on_run_done()
  // hands it to run_end().
  const ResumeState state = resume_state_->state;
  std::shared_ptr<CaptureRun> run;
  try {
    run = std::make_shared<CaptureRun>(d_.services.bridge, plan, axes, engine, state, false, d_.services.clock);
  } catch (const std::exception& e) {
    d_.services.log(describe_error(e), std::string(C_RED));
    return;
  }
  const std::int64_t laps = plan.value("mask_pass", false) ? 2 : 1;
  pb->setRange(0, static_cast<int>(plan.value("stops", std::int64_t{1}) *
                                        plan.value("rings", std::int64_t{1}) * laps));
  // The bar picks up where the capture stopped: with 36 stops, 3 rings and no mask pass, 40
  // positions done start it at 40 of 108.
  pb->setValue(static_cast<int>(state.done));
  lb_eta->setText(QStringLiteral("--"));
  resume_row->hide();
  lb_run->setText(QStringLiteral("Resuming..."));
  d_.services.log("Capture resumed in " + state.folder + ".", std::string(C_TEAL));
  run_holds_.begin(ask.folders(), run_inside(plan), path_from_utf8(state.folder));
  // No start text is passed, since the line above has logged the resume already and
  // begin_capture() logs nothing for an empty one.
  begin_capture(std::move(run), engine);
}

// A run with no engine and the only-return flag set, so it takes no photos. That is why it asks
// for no folders and holds none. on_run_done() tells it apart by only_return() and skips the
// landing check and the hand-over to PHOTOGRAMMETRY.
void TurntablePanel::on_return_capture() {
  if (!resume_state_ || d_.services.busy.busy()) return;
  const std::optional<RunAxes> turn_axes = axes_with_turn();
  if (!turn_axes) return;
  const RunAxes& axes = *turn_axes;
  if (jog_ != nullptr) jog_->release_jog();
  std::shared_ptr<CaptureRun> run;
  try {
    run = std::make_shared<CaptureRun>(d_.services.bridge, resume_state_->plan, axes, nullptr, resume_state_->state, true,
                                       d_.services.clock);
  } catch (const std::exception& e) {
    d_.services.log(describe_error(e), std::string(C_RED));
    return;
  }
  lb_eta->setText(QStringLiteral("--"));
  resume_row->hide();
  lb_run->setText(QStringLiteral("Returning to the start..."));
  run_holds_.end();
  begin_capture(std::move(run), nullptr);
}

// ---------------------------------------------------------------- the camera

void TurntablePanel::on_engine_changed() {
  const std::string kind = engine();
  show_engine_rows(kind);
  if (kind == "card") {
    // The page writes "card_wait" on each change of this field. With signals on, showing the
    // default would store it as if the user had chosen it.
    sp_card_wait->blockSignals(true);
    sp_card_wait->setValue(d_.services.prefs.has("card_wait") ? d_.services.prefs.real("card_wait") : CARD_WAIT_DEFAULT);
    sp_card_wait->blockSignals(false);
  }
  // Without a camera there is nothing to check, so "none" is ready at once. Any other choice
  // starts as not ready until a check says otherwise, even if it was ready before.
  engine_ok_ = kind == "none";
  lb_engine->setText(kind == "none" ? QStringLiteral("Motion only -- no photos are taken")
                                         : QStringLiteral("Camera not checked yet"));
  update_plan_text();
}

// The slow part runs on a worker, and its answer comes back through the hub to on_engine_status().
// The jobs capture copies and never the panel, so they touch no widget and do not depend on the
// panel still being there.
void TurntablePanel::check_engine() {
  const std::string kind = engine();
  lb_engine->setText(QStringLiteral("Checking..."));
  const std::shared_ptr<BridgeSink> hub = d_.services.bridge;
  if (kind == "card") {
    d_.services.workers->start("engine-check", [hub, links = d_.services.gear.shutter_links(), clock = d_.services.clock] {
      card_test_job(*hub, links, clock);
    });
    return;
  }
  // Read here because widgets belong to the GUI thread; the worker gets the text.
  const std::string folder = trimmed(ed_watch->text().toStdString());
  std::shared_ptr<capture::CameraEngine> engine;
  if (kind == "dcc") {
    try {
      // A check waits less for the camera server than a run does.
      engine = d_.services.engines.make({.kind = "dcc", .timeout = 3.0});
    } catch (const std::exception& e) {
      on_engine_status(kind, false, "digiCamControl: " + describe_error(e));
      return;
    }
  }
  // The engine is null unless the kind is "dcc". For "none" neither branch applies, and the values
  // set at the start are the answer: ready, motion only.
  d_.services.workers->start("engine-check", [hub, kind, folder, engine] {
    bool ok = true;
    std::string text = "Motion only -- no photos are taken";
    try {
      if (kind == "dcc" && engine) {
        const capture::EngineStatus s = engine->status();
        ok = s.ok;
        text = s.message;
      } else if (kind == "watch") {
        ok = is_folder(folder);
        text = ok ? "Watching " + folder + " for new photos" : "Choose the folder the camera software saves into";
      }
    } catch (const std::exception& e) {
      // Whatever is thrown is turned into a failed status, so the line does not stay at
      // "Checking..." with no answer.
      ok = false;
      text = "digiCamControl: " + describe_error(e);
    } catch (...) {
      ok = false;
      text = "digiCamControl: " + describe_error(std::current_exception());
    }
    hub->engine_status(kind, ok, text);
  });
}

// The check without side effects. For the card it counts the shutter links and fires nothing, so
// the answer is ready at once and needs no worker; the other kinds have nothing to fire and take
// the full check.
void TurntablePanel::look_at_engine() {
  if (engine() != CARD_ITEM.key) {
    check_engine();
    return;
  }
  const CardReadiness readiness = card_readiness(d_.services.gear.shutter_links().size());
  on_engine_status(engine(), readiness.ready, readiness.text);
}

void TurntablePanel::on_engine_status(const std::string& kind, bool ok, const std::string& text) {
  if (closing_) return;
  // A check of the camera chosen before (one that took its time) tells nothing
  // of this one, nor of the camera a run started since fires.
  if (kind != engine()) return;
  // START reads this flag to decide whether to warn, so it must follow the chosen camera alone,
  // which the test above sees to.
  engine_ok_ = ok;
  lb_engine->setText(q(text));
  lb_engine->setStyleSheet(q("color:" + std::string(ok ? C_TEAL : C_WARN) + ";"));
}

}  // namespace pivotta
