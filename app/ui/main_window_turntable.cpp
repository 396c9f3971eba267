// The TURNTABLE tab's window side: the page built from the settings and wired
// to the window, its plan and plan line, START, STOP, CONTINUE, RESUME and
// RETURN TO START with the capture run's reports, the camera check, the folder
// dialogs and File > Import Card Photos.
#include <algorithm>
#include <cmath>
#include <exception>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include "app/card/card_engine.h"
#include "app/card/card_import.h"
#include "app/card/card_sessions.h"
#include "app/core/battery_check.h"
#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/engine_factory.h"
#include "app/core/form_text.h"
#include "app/core/helpers.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/tilt_ref.h"
#include "app/core/worker_set.h"
#include "app/motion/axis_model.h"
#include "app/panorama/projects.h"
#include "app/runs/capture_run.h"
#include "app/runs/turntable_checks.h"
#include "app/ui/card_ui.h"
#include "app/ui/main_window.h"
#include "app/ui/no_scroll.h"
#include "app/ui/plan_line.h"
#include "app/ui/preview_label.h"
#include "app/ui/run_group.h"
#include "app/ui/tilt_reference.h"
#include "app/ui/tuning_panel.h"
#include "app/ui/turntable_page.h"

namespace pivotta {

namespace {

// Decodes the bytes as UTF-8 and passes the length along, so the view needs no terminating zero.
// Text from the run, the camera engines and error reports goes through here on its way into
// labels.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString amber() { return q("color:" + std::string(C_WARN) + ";"); }

// Gives the last component of a UTF-8 path for messages: "/shots/vase" becomes "vase". A path that
// ends in a separator has an empty last component, so the name is empty too.
std::string name_of(const std::string& folder) {
  return path_to_utf8(path_from_utf8(folder).filename());
}

// Compared by on_tab with the index the tab widget reports, so it has to follow the order in which
// the tabs are added. If it does not match, the camera check starts on another tab.
constexpr int TURNTABLE_TAB = 2;

}  // namespace

// ---------------------------------------------------------------- building

QWidget* MainWindow::build_capture_tab() {
  // tt_ has to be set before the connections and before on_engine_changed at the end, since the
  // slots reach the page through this member. The other methods take a null tt_ to mean that the
  // page is not built.
  tt_ = new TurntablePage(prefs_);
  TurntablePage* t = tt_;
  // Every value is in place: connecting now runs no slot.
  const auto plan_changed = [this] { update_plan_text(); };
  connect(t->sp_stops, qOverload<int>(&QSpinBox::valueChanged), this, plan_changed);
  connect(t->sp_shots, qOverload<int>(&QSpinBox::valueChanged), this, plan_changed);
  // The ring count, tilt step, slide step and first ring decide where the rings lie. These four
  // fields therefore refresh the CHECK RINGS state as well as the plan line, while stops, shots
  // and settle change the plan line alone.
  connect(t->sp_rings, qOverload<int>(&QSpinBox::valueChanged), this, [this] {
    update_plan_text();
    tuning_panel_->update_check_rings();
  });
  connect(t->sp_tilt, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] {
    update_plan_text();
    tuning_panel_->update_check_rings();
  });
  connect(t->sp_slide, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] {
    update_plan_text();
    tuning_panel_->update_check_rings();
  });
  connect(t->sp_ring1, qOverload<double>(&QDoubleSpinBox::valueChanged), this, [this] {
    update_plan_text();
    tuning_panel_->update_check_rings();
  });
  connect(t->sp_settle, qOverload<double>(&QDoubleSpinBox::valueChanged), this, plan_changed);
  connect(t->cb_mode, qOverload<int>(&QComboBox::currentIndexChanged), this, plan_changed);
  connect(t->chk_mask, &QCheckBox::toggled, this, plan_changed);
  connect(t->chk_alt, &QCheckBox::toggled, this, plan_changed);
  connect(t->cb_engine, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { on_engine_changed(); });
  connect(t->btn_check, &QPushButton::clicked, this, [this] { check_engine(); });
  connect(t->btn_watch, &QPushButton::clicked, this, [this] { browse_watch(); });
  connect(t->btn_out, &QPushButton::clicked, this, [this] { browse_out(); });
  connect(t->btn_ring1_now, &QPushButton::clicked, this, [this] { on_ring1_now(); });
  connect(t->btn_check_rings, &QPushButton::clicked, this, [this] { tuning_panel_->on_check_rings(); });
  connect(t->btn_start, &QPushButton::clicked, this, [this] { on_start_capture(); });
  connect(t->btn_continue, &QPushButton::clicked, this, [this] { on_continue(); });
  connect(t->btn_resume, &QPushButton::clicked, this, [this] { on_resume_capture(); });
  connect(t->btn_return, &QPushButton::clicked, this, [this] { on_return_capture(); });
  t->preview->set_stop_action([this] { on_stop(); });

  // The run and the workers report through this hub. With the window as context object, Qt queues
  // a signal sent from another thread to the window's own thread, so the slots may touch widgets.
  // The connections end when the window is destroyed.
  BridgeSignals& hub = bridge_->hub();
  connect(&hub, &BridgeSignals::run_progress, this, [this](const Json& d) { on_run_progress(d); });
  connect(&hub, &BridgeSignals::run_photo, this,
          [this](const std::string& path, const Bytes& jpeg) { on_run_photo(path, jpeg); });
  connect(&hub, &BridgeSignals::run_pause, this, [this](const std::string& text) { on_run_pause(text); });
  connect(&hub, &BridgeSignals::run_done, this, [this](const std::string& why) { on_run_done(why); });
  connect(&hub, &BridgeSignals::engine_status, this,
          [this](bool ok, const std::string& text) { on_engine_status(ok, text); });
  connect(&hub, &BridgeSignals::card_import, this, [this](const Json& res) { on_card_imported(res); });

  // The engine box got its value before its signal was connected, so its slot is called by hand
  // here. That shows the right rows, sets engine_ok_ and writes the first plan line.
  attach_ring_fields(t);
  on_engine_changed();
  return t;
}

// Call this once the STOP button, the tabs and the window's actions exist. The search below finds
// just the previews present at that moment, so a tab added later would have no Esc stop.
void MainWindow::wire_turntable() {
  connect(btn_stop_, &QPushButton::clicked, this, [this] { on_stop(); });
  // Esc in the full-size view of any tab's last photo is STOP as well.
  for (PreviewLabel* preview : tabs_->findChildren<PreviewLabel*>()) {
    preview->set_stop_action([this] { on_stop(); });
  }
  // The action is found by its exact text. Renaming it, or adding a mnemonic as in "&Stop", would
  // leave it without this connection, and no error would tell.
  for (QAction* a : actions()) {
    if (a->text() == QLatin1String("Stop")) connect(a, &QAction::triggered, this, [this] { on_stop(); });
  }
  if (act_import_ != nullptr) connect(act_import_, &QAction::triggered, this, [this] { on_import_card(); });
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { on_tab(index); });
}

// Call it whenever the busy state changes. CONTINUE is left out on purpose: on_run_pause shows it
// while a run is under way, so it must stay usable when these three are disabled.
void MainWindow::turntable_buttons() {
  if (tt_ == nullptr) return;
  const bool idle = !busy();
  for (QPushButton* b : {tt_->btn_start, tt_->btn_resume, tt_->btn_return}) b->setEnabled(idle);
}

// Stores the form and asks the run to stop without waiting for it. join_capture does the waiting,
// so it belongs after this call; before it, the wait would be spent on a run that nobody has
// cancelled.
void MainWindow::close_turntable() {
  if (tt_ == nullptr) return;
  save_turntable_prefs();
  if (run_) run_->cancel();
}

void MainWindow::join_capture() {
  // The capture's thread is its own, not one of the workers: a cut capture
  // leaves its record and log whole only when it gets to end.
  if (run_) (void)run_->join_for(2.0);
}

void MainWindow::on_tab(int index) {
  // Never while a run drives the units: with the shutter cable chosen the check
  // fires the camera through the units' links.
  if (index == TURNTABLE_TAB && tt_ != nullptr && !busy()) check_engine();
}

// ---------------------------------------------------------------- the plan

TurntableForm MainWindow::turntable_form() const {
  const TurntablePage* t = tt_;
  TurntableForm f;
  f.stops = t->sp_stops->value();
  // Folds the item's data into a sign: zero and above give 1, anything below gives -1, so the plan
  // never sees another value.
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
  // The box counts only when the feature is released. A tick restored from the settings therefore
  // cannot bring a mask pass into the plan while the constant is false.
  f.mask = PHOTOGRAMMETRY_RELEASED && t->chk_mask->isChecked();
  f.return_to_start = t->chk_return->isChecked();
  f.alternate = t->chk_alt->isChecked();
  // Without ring keys the form keeps its default for this field, so the plan is still made when
  // the tab can give none.
  if (const std::optional<RingKeys> keys = ring_keys()) f.ring_keys = keys->to_json();
  const Json ref = tilt_->tilt_ref();
  // A reference that fails the check is passed on as JSON null rather than as it stands, so the
  // plan holds either a usable reference or plainly none.
  f.tilt_ref = tilt_ref_ok(ref) ? ref : Json(nullptr);
  return f;
}

Json MainWindow::plan_turntable() const { return turntable_plan(turntable_form()); }

// Gives the plan line a turning rate even when no unit holds the TURN role or its profile cannot
// be read. In both cases the plain "pan" model at FAST_SPEED stands in, so an exception here never
// reaches the plan line.
double MainWindow::turn_fast_rate() const {
  const auto place = tables_.axis_map.find("TURN");
  if (place == tables_.axis_map.end()) return Model("pan").rate(FAST_SPEED);
  try {
    return Model(place->second.sdk, axis_profile(place->second.mac, place->second.sdk)).rate(FAST_SPEED);
  } catch (const std::exception&) {
    return Model("pan").rate(FAST_SPEED);
  }
}

void MainWindow::update_turntable_plan() {
  if (tt_ == nullptr) return;
  const Json plan = plan_turntable();
  const std::optional<RingKeys> keys = ring_keys();
  const bool has_turn = tables_.axis_map.count("TURN") > 0;
  const std::string tilts = keys ? ring_tilts(*keys) : std::string();
  // The limits are asked for only with both ring keys and a turntable. In the other cases the text
  // stays empty, and has_turn tells plan_line that the turntable is absent.
  const std::string outside = keys && has_turn ? rings_outside_limits(*keys) : std::string();
  const PlanLine line = plan_line(plan, turn_fast_rate(), tilts, outside, has_turn);
  set_plan(tt_->lb_plan, line.text, line.warns, line.blocks);
}

// ---------------------------------------------------------------- START

RunAxes MainWindow::capture_axes() const {
  RunAxes axes;
  // A role whose unit has no live link is skipped, so the result can be smaller than axis_map.
  // RESUME and RETURN TO START look for TURN in this list for that reason. The axes share
  // ownership of their links, which keeps them alive for the run.
  for (const auto& [logical, place] : tables_.axis_map) {
    const auto link = tables_.links.find(place.mac);
    if (link != tables_.links.end() && link->second) axes.emplace_back(logical, RunAxis{link->second, place.sdk});
  }
  return axes;
}

// Chooses by the plan's engine and not by the form, so a resumed capture gets the camera it was
// planned with. A null result means motion only and is no error. Making an engine can throw; both
// callers catch that and show the text.
std::shared_ptr<capture::CameraEngine> MainWindow::make_capture_engine(const Json& plan) {
  const std::string engine = plan.value("engine", std::string("none"));
  if (engine == "card") {
    return std::make_shared<CardEngine>(
        card_links(), services_.clock,
        CardEngineOptions{.wait_s = prefs_.has("card_wait") ? prefs_.real("card_wait") : CARD_WAIT_DEFAULT});
  }
  if (engine == "dcc" || engine == "watch") {
    return std::shared_ptr<capture::CameraEngine>(services_.engines->make(
        {.kind = engine, .watch_folder = path_from_utf8(plan.value("watch_folder", std::string()))}));
  }
  return nullptr;
}

// Looks at the three roles a capture can move. A role without a unit is passed over, so a missing
// slide, for example, adds no battery problem.
std::vector<std::string> MainWindow::capture_battery_problems() const {
  std::vector<BatteryUnit> units;
  for (const char* logical : {"TURN", "TILT", "SLIDE"}) {
    const auto place = tables_.axis_map.find(logical);
    if (place == tables_.axis_map.end()) continue;
    units.push_back({unit_display(place->second.mac), unit_status(place->second.mac)});
  }
  return start_battery_problems(units);
}

void MainWindow::save_turntable_prefs() {
  const Json p = plan_turntable();
  // Each key listed here must be in the plan, because reading a missing key from a const Json is
  // undefined behaviour. Extend this list and the plan together.
  for (const char* key : {"stops", "direction", "precise", "settle", "shots", "rings", "engine", "autofocus",
                          "watch_folder", "watch_timeout", "out_folder", "session"}) {
    prefs_.set(key, p[key]);
  }
  // Taken from the check box and not from the plan: the plan's value is forced to false while the
  // feature is unreleased, and storing that would wipe the user's choice.
  prefs_.set("mask_pass", tt_->chk_mask->isChecked());
  prefs_.set("tilt_step", tt_->sp_tilt->value());
  prefs_.set("slide_step", tt_->sp_slide->value());
  prefs_.set("return_to_start", tt_->chk_return->isChecked());
  prefs_.set("alternate", tt_->chk_alt->isChecked());
}

// Collects the facts, refuses with the whole list of problems, then makes the engine, and only
// after that stores settings and changes state. A refusal or a failing engine thus leaves the
// stored form, the joystick and the resumable capture as they were.
void MainWindow::on_start_capture() {
  if (busy()) return;
  const Json p = plan_turntable();
  TurntableStartFacts facts;
  facts.has_turn = tables_.axis_map.count("TURN") > 0;
  // A connected head may take the role there and then; the user checks the
  // plan (its line tells so) and presses START again.
  if (!facts.has_turn && offer_use_as("turntable", "A turntable capture", std::nullopt)) return;
  facts.out_folder = p.value("out_folder", std::string());
  facts.engine = p.value("engine", std::string());
  facts.watch_ok = is_folder(p.value("watch_folder", std::string()));
  // Asked with or without a turntable: the user hears of every refusal at once.
  if (const std::optional<RingKeys> keys = ring_keys()) facts.outside = rings_outside_limits(*keys);
  if (const std::optional<RingCheck> check = ring_check()) facts.ring_check_k = check->k;
  facts.battery = capture_battery_problems();
  const std::vector<std::string> problems = turntable_start_problems(facts);
  if (!problems.empty()) {
    // The log gets all the problems, while the status label has room for the first one alone.
    for (const std::string& text : problems) log(text, std::string(C_WARN));
    tt_->lb_run->setText(q(problems.front()));
    return;
  }
  // This is a warning and does not stop START. engine_ok_ is false from each change to a real
  // camera until a check answers, so a quick START would otherwise be refused for a camera that
  // works.
  if (facts.engine != "none" && !engine_ok_) {
    log("The camera was not ready at the last check -- checking again when the run starts.", std::string(C_WARN));
  }
  std::shared_ptr<capture::CameraEngine> engine;
  try {
    engine = make_capture_engine(p);
  } catch (const std::exception& e) {
    log(describe_error(e), std::string(C_WARN));
    tt_->lb_run->setText(q(describe_error(e)));
    return;
  }
  save_turntable_prefs();
  save_settings();
  // The joystick lets go before the run exists, so the two never send moves to the units at the
  // same time. RESUME and RETURN TO START do the same.
  release_jog();
  resume_state_.reset();
  tt_->resume_row->hide();
  std::shared_ptr<CaptureRun> run;
  try {
    // No resume state and false mean a capture from the beginning. RESUME passes the saved state
    // with false, and RETURN TO START passes the state with true and no engine.
    run = std::make_shared<CaptureRun>(bridge_, p, capture_axes(), engine, std::nullopt, false, services_.clock);
  } catch (const std::exception& e) {
    log(describe_error(e), std::string(C_RED));
    tt_->lb_run->setText(q(describe_error(e)));
    return;
  }
  // A mask pass visits each position twice, so the bar needs double the range: 36 stops on 3 rings
  // make 108 steps, or 216 with masks. The run's "done" figure is set on this scale.
  const std::int64_t laps = p.value("mask_pass", false) ? 2 : 1;
  tt_->pb->setRange(0, static_cast<int>(p.value("stops", std::int64_t{1}) * p.value("rings", std::int64_t{1}) * laps));
  tt_->pb->setValue(0);
  tt_->lb_run->setText(QStringLiteral("Starting..."));
  const std::string mode = p.value("mask_pass", false) ? "precise, with a backlit mask pass"
                           : p.value("precise", false) ? "precise"
                                                       : "fast";
  begin_capture(std::move(run), engine,
                "Capture started: " + std::to_string(p.value("stops", std::int64_t{0})) + " positions x " +
                    std::to_string(p.value("rings", std::int64_t{0})) + " ring(s), " + mode +
                    ", camera: " + p.value("engine", std::string()) + ".");
}

// The common end of START, RESUME and RETURN TO START. The members are filled before the thread
// starts, because STOP, CONTINUE and on_run_done find the run through run_. An empty text logs
// nothing, which RESUME uses since it has logged its own line.
void MainWindow::begin_capture(std::shared_ptr<CaptureRun> run, std::shared_ptr<capture::CameraEngine> engine,
                               const std::string& started) {
  run_ = std::move(run);
  run_engine_ = std::move(engine);
  set_busy_ui();
  if (!started.empty()) log(started, std::string(C_TEAL));
  run_->start();
}

void MainWindow::stop_capture() {
  // This only asks. run_ stays set until the run's own end report reaches on_run_done, which does
  // the clearing up.
  if (run_) run_->cancel();
}

// ---------------------------------------------------------------- the run's reports

void MainWindow::on_run_progress(const Json& d) {
  if (tt_ == nullptr || !d.is_object()) return;
  const std::string phase = d.value("phase", std::string());
  if (phase == "start") {
    log("Saving to " + d.value("folder", std::string()), "");
    return;
  }
  // Reads a field only if it is there and is a number. A report may carry just some of the fields,
  // and a missing or null one leaves its label as it was.
  const auto num = [&d](const char* key) -> std::optional<double> {
    const auto it = d.find(key);
    if (it == d.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
  };
  // Zero is taken as no position yet and leaves the label alone. Otherwise the number is cut to a
  // whole one, so 12.0 with 36 stops reads "12 / 36".
  if (const auto stop = num("stop"); stop && *stop != 0.0) {
    tt_->lb_stop->setText(QString::number(static_cast<long long>(*stop)) + " / " + QString::number(tt_->sp_stops->value()));
  }
  if (const auto ring = num("ring"); ring && *ring != 0.0) {
    tt_->lb_ring->setText(QString::number(static_cast<long long>(*ring)) + " / " + QString::number(tt_->sp_rings->value()));
  }
  if (const auto done = num("done")) tt_->pb->setValue(static_cast<int>(std::trunc(*done)));
  if (const auto eta = num("eta")) tt_->lb_eta->setText(q(eta_text(*eta)));
  if (const std::string text = d.value("text", std::string()); !text.empty()) tt_->lb_run->setText(q(text));
  // Set anew on each report that gets this far, so the amber of a wait or a pause goes away with
  // the next report of another phase.
  tt_->lb_run->setStyleSheet(phase == "wait" ? amber() : QString());
}

void MainWindow::on_run_photo(const std::string& path, const Bytes& jpeg) {
  if (tt_ != nullptr) tt_->preview->show_photo(q(path), jpeg);
}

// Shows the reason in amber and offers CONTINUE; on_continue then hides the button and calls
// resume() on the run. The focus makes the space bar press the button without reaching for the
// mouse.
void MainWindow::on_run_pause(const std::string& text) {
  if (tt_ == nullptr) return;
  tt_->lb_run->setText(q(text));
  tt_->lb_run->setStyleSheet(amber());
  log(text, std::string(C_WARN));
  tt_->btn_continue->show();
  tt_->btn_continue->setFocus();
  QApplication::beep();
}

void MainWindow::on_continue() {
  tt_->btn_continue->hide();
  tt_->lb_run->setStyleSheet(QString());
  if (run_) run_->resume();
}

void MainWindow::on_run_done(const std::string& why) {
  // The run and its engine leave the members first, so the steps below and whatever they call find
  // no capture under way. The local pointers keep both alive until this method returns.
  const std::shared_ptr<CaptureRun> run = std::move(run_);
  run_.reset();
  const std::shared_ptr<capture::CameraEngine> engine = std::move(run_engine_);
  run_engine_.reset();
  // With no run to close, as on a second end report, only the buttons are refreshed. Everything
  // further down needs both the run and the page.
  if (!run || tt_ == nullptr) {
    set_busy_ui();
    return;
  }
  // Its thread has sent its last report: a short bounded join lets it go cleanly.
  (void)run->join_for(2.0);
  const std::optional<std::filesystem::path> folder = run->folder();
  // The engine is lent as a plain pointer while the local still owns it. It is null for a
  // motion-only run and for a return to the start. The folder is empty if the run never had one.
  card_note(prefs_, [this](const std::string& text, std::string_view colour) { log(text, std::string(colour)); },
            engine.get(), folder);
  tt_->btn_continue->hide();
  // The old resume state goes in and end.resume replaces it on the next line, so run_end alone
  // decides whether RESUME and RETURN TO START have something to work with afterwards.
  const RunEnd end = run_end(why, run->only_return(), run->state(), run->plan(),
                             folder ? path_to_utf8(*folder) : std::string(), resume_state_);
  resume_state_ = end.resume;
  // The re-tune advice follows every capture, finished or not; a return to the
  // start is no capture.
  if (!run->only_return()) check_landings();
  if (!end.log.empty()) log(end.log, end.log_colour);
  tt_->lb_run->setText(q(end.status));
  tt_->lb_run->setStyleSheet(QString());
  tt_->resume_row->setVisible(end.show_resume);
  if (end.finished) tt_->lb_eta->setText(QStringLiteral("0:00"));
  // A finished capture goes straight to the PHOTOGRAMMETRY tab.
  if (end.finished && !run->only_return() && folder) export_session(path_to_utf8(*folder));
  set_busy_ui();
}

// ---------------------------------------------------------------- RESUME and RETURN TO START

void MainWindow::on_resume_capture() {
  // resume_state_ comes from the last run's end and is dropped at the next START. Without it there
  // is nothing to go on from, and a busy program must not get a second run.
  if (!resume_state_ || busy()) return;
  const RunAxes axes = capture_axes();
  const bool has_turn = std::any_of(axes.begin(), axes.end(), [](const auto& a) { return a.first == "TURN"; });
  if (!has_turn) {
    tt_->lb_run->setText(QStringLiteral("Connect the turntable first."));
    return;
  }
  // None of START's other checks: the capture goes on as it was planned.
  const Json plan = resume_state_->plan;
  std::shared_ptr<capture::CameraEngine> engine;
  try {
    engine = make_capture_engine(plan);
  } catch (const std::exception& e) {
    log(describe_error(e), std::string(C_WARN));
    tt_->lb_run->setText(q(describe_error(e)));
    return;
  }
  release_jog();
  // Copied so that the run and the lines below work on their own state, whatever later happens to
  // resume_state_.
  const ResumeState state = resume_state_->state;
  std::shared_ptr<CaptureRun> run;
  try {
    run = std::make_shared<CaptureRun>(bridge_, plan, axes, engine, state, false, services_.clock);
  } catch (const std::exception& e) {
    log(describe_error(e), std::string(C_RED));
    return;
  }
  const std::int64_t laps = plan.value("mask_pass", false) ? 2 : 1;
  tt_->pb->setRange(0, static_cast<int>(plan.value("stops", std::int64_t{1}) *
                                        plan.value("rings", std::int64_t{1}) * laps));
  // The range covers the whole plan and the bar starts where the capture broke off: with 108 steps
  // planned and 40 done it goes on from 40 of 108.
  tt_->pb->setValue(static_cast<int>(state.done));
  tt_->resume_row->hide();
  tt_->lb_run->setText(QStringLiteral("Resuming..."));
  log("Capture resumed in " + state.folder + ".", std::string(C_TEAL));
  begin_capture(std::move(run), engine);
}

void MainWindow::on_return_capture() {
  if (!resume_state_ || busy()) return;
  const RunAxes axes = capture_axes();
  const bool has_turn = std::any_of(axes.begin(), axes.end(), [](const auto& a) { return a.first == "TURN"; });
  if (!has_turn) {
    tt_->lb_run->setText(QStringLiteral("Connect the turntable first."));
    return;
  }
  release_jog();
  std::shared_ptr<CaptureRun> run;
  try {
    // The null engine means that no photo is taken on the way back. The true marks the run as a
    // return, and on_run_done then skips the landing check and the export to PHOTOGRAMMETRY.
    run = std::make_shared<CaptureRun>(bridge_, resume_state_->plan, axes, nullptr, resume_state_->state, true,
                                       services_.clock);
  } catch (const std::exception& e) {
    log(describe_error(e), std::string(C_RED));
    return;
  }
  tt_->resume_row->hide();
  tt_->lb_run->setText(QStringLiteral("Returning to the start..."));
  begin_capture(std::move(run), nullptr);
}

// ---------------------------------------------------------------- the camera

void MainWindow::on_engine_changed() {
  const std::string kind = tt_->engine();
  tt_->show_engine_rows(kind);
  if (kind == "card") {
    // Filling the field from the settings is no edit by the user, so its signals are held back
    // while the value is set.
    tt_->sp_card_wait->blockSignals(true);
    tt_->sp_card_wait->setValue(prefs_.has("card_wait") ? prefs_.real("card_wait") : CARD_WAIT_DEFAULT);
    tt_->sp_card_wait->blockSignals(false);
  }
  // Motion only needs no check and is ready at once. Any other choice drops the last result, which
  // belonged to another camera, until on_engine_status brings a new one.
  engine_ok_ = kind == "none";
  tt_->lb_engine->setText(kind == "none" ? QStringLiteral("Motion only -- no photos are taken")
                                         : QStringLiteral("Camera not checked yet"));
  update_plan_text();
}

// Reads the widgets here, on the GUI thread, and gives the worker copies. The answer comes back
// through the hub to on_engine_status, so the window stays responsive while a camera is slow to
// reply.
void MainWindow::check_engine() {
  const std::string kind = tt_->engine();
  tt_->lb_engine->setText(QStringLiteral("Checking..."));
  const std::shared_ptr<BridgeSink> hub = bridge_;
  if (kind == "card") {
    services_.workers->start("engine-check", [hub, links = card_links(), clock = services_.clock] {
      card_test_job(*hub, links, clock);
    });
    return;
  }
  const std::string folder = trimmed(tt_->ed_watch->text().toStdString());
  std::shared_ptr<capture::CameraEngine> engine;
  if (kind == "dcc") {
    try {
      // A check waits less for the camera server than a run does.
      engine = services_.engines->make({.kind = "dcc", .timeout = 3.0});
    } catch (const std::exception& e) {
      // Nothing was started yet, so the failure goes straight to the slot that would have received
      // the worker's answer.
      on_engine_status(false, "digiCamControl: " + describe_error(e));
      return;
    }
  }
  // The job captures the hub and the engine by shared pointer and never the window, so it may
  // outlive the window. For "none", neither branch applies and the preset text goes out as a good
  // result.
  services_.workers->start("engine-check", [hub, kind, folder, engine] {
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
      ok = false;
      text = "digiCamControl: " + describe_error(e);
    } catch (...) {
      ok = false;
      text = "digiCamControl: " + describe_error(std::current_exception());
    }
    hub->engine_status(ok, text);
  });
}

void MainWindow::on_engine_status(bool ok, const std::string& text) {
  // A check can answer after closing has begun, and its result must not touch the page then.
  if (closing_ || tt_ == nullptr) return;
  engine_ok_ = ok;
  tt_->lb_engine->setText(q(text));
  tt_->lb_engine->setStyleSheet(q("color:" + std::string(ok ? C_TEAL : C_WARN) + ";"));
}

// ---------------------------------------------------------------- folders

std::string MainWindow::start_dir(const std::vector<std::string>& candidates) const {
  // Without a platform service the search runs as on a system other than Windows and has no system
  // drive to fall back on. Callers list their candidates with the preferred folder first.
  const bool windows = services_.platform && services_.platform->is_windows();
  return browse_start_dir(candidates, windows,
                          services_.platform ? services_.platform->environment("SystemDrive") : std::nullopt,
                          path_from_qstring(QDir::homePath()));
}

void MainWindow::browse_watch() {
  const auto chosen = services_.prompter->folder(
      "Folder the camera software saves into",
      path_from_utf8(start_dir({tt_->ed_watch->text().toStdString(), tt_->ed_out->text().toStdString()})));
  // No folder or an empty one means that the dialog was cancelled, and the old text stays. A new
  // folder is checked at once, since the last answer was about the old one.
  if (!chosen || chosen->empty()) return;
  tt_->ed_watch->setText(QDir::toNativeSeparators(path_to_qstring(*chosen)));
  check_engine();
}

void MainWindow::browse_out() {
  const auto chosen = services_.prompter->folder(
      "Folder for the capture sessions",
      path_from_utf8(start_dir({tt_->ed_out->text().toStdString(), tt_->ed_watch->text().toStdString()})));
  if (!chosen || chosen->empty()) return;
  tt_->ed_out->setText(QDir::toNativeSeparators(path_to_qstring(*chosen)));
}

// ---------------------------------------------------------------- Import Card Photos

void MainWindow::on_import_card() {
  // One import at a time. The flag is set once both folders are chosen and cleared in
  // on_card_imported, so a cancelled dialog leaves it untouched.
  if (card_busy_) {
    log("An import is already running.", std::string(C_WARN));
    return;
  }
  const std::string last = prefs_.text("card_last_session");
  const std::string out = trimmed(tt_->ed_out->text().toStdString());
  const std::string preferred = is_folder(last) ? last : out;
  const auto chosen = services_.prompter->folder("Session to fill (the folder the run saved, with card_shots.csv)",
                                                 path_from_utf8(start_dir({preferred, out})));
  if (!chosen || chosen->empty()) return;
  std::filesystem::path session = *chosen;
  std::error_code ec;
  // The user may pick the session itself or the output folder above it. Without the shutter log in
  // the chosen folder, the first session that card_sessions lists is taken. A file system error
  // counts as no log instead of throwing.
  if (!std::filesystem::is_regular_file(session / path_from_utf8(CARD_LOG), ec)) {
    const std::vector<CardSession> found = card_sessions(session);
    if (found.empty()) {
      services_.prompter->notice("Import Card Photos",
                                 "That folder holds no shutter-cable session (no card_shots.csv). Choose the "
                                 "session folder the run saved, or the output folder above it.");
      return;
    }
    session = found.front().folder;
  }
  // A running capture still writes its logs in its folder: the import would rewrite them under it.
  if (run_) {
    const std::optional<std::filesystem::path> running = run_->folder();
    std::error_code eq;
    // Compares the folders on disk and not their spelling, so a relative path or a link to the
    // running session is caught too. If the comparison itself fails, it counts as different and
    // the import goes on.
    if (running && std::filesystem::equivalent(*running, session, eq)) {
      log("Import Card Photos: " + path_to_utf8(session.filename()) +
              " is still being shot -- import its card photos after the run has ended.",
          std::string(C_WARN));
      return;
    }
  }
  const auto source = services_.prompter->folder(
      "Where the photos are: the card (its DCIM folder) or the folder you copied them to",
      path_from_utf8(start_dir({prefs_.text("card_last_source"), path_to_utf8(session)})));
  if (!source || source->empty()) return;
  // Stored after the second dialog, so cancelling either one keeps the folders of the last import.
  prefs_.set("card_last_session", path_to_utf8(session));
  prefs_.set("card_last_source", path_to_utf8(*source));
  card_busy_ = true;
  log("Importing the card photos of " + path_to_utf8(session.filename()) + " from " + path_to_utf8(*source) + "...",
      "");
  const std::shared_ptr<BridgeSink> hub = bridge_;
  services_.workers->start("card-import", [hub, session, card = *source, clock = services_.clock] {
    Json res;
    // Every exception becomes an "error" result, because on_card_imported must be called in any
    // case: it clears card_busy_, and without it no further import could start in this session of
    // the program.
    try {
      res = card_import(session, card, {.write_pano_projects = pano_project_writer(), .clock = clock});
      res["session"] = path_to_utf8(session);
    } catch (const std::exception& e) {
      res = Json{{"error", describe_error(e)}};
    } catch (...) {
      res = Json{{"error", describe_error(std::current_exception())}};
    }
    hub->card_import(res);
  });
}

void MainWindow::on_card_imported(const Json& res) {
  // Cleared before any return, so a failed import can be tried again.
  card_busy_ = false;
  if (closing_) return;
  if (res.is_object() && res.contains("error")) {
    // An error that is not a string is shown as its JSON text, since reading it as a string would
    // throw here.
    const std::string text = res["error"].is_string() ? res["error"].get<std::string>() : res["error"].dump();
    log("Import Card Photos: " + text, std::string(C_RED));
    services_.prompter->notice("Import Card Photos", text);
    return;
  }
  const std::string session = res.is_object() ? res.value("session", std::string()) : std::string();
  const std::string name = session.empty() ? std::string() : name_of(session);
  const std::vector<ReportLine> lines = card_report(res, name);
  if (lines.empty()) {
    log(name + ": every photo is in place already.", std::string(C_TEAL));
    return;
  }
  std::string box;
  for (const ReportLine& line : lines) {
    log(line.text, std::string(line.warn ? C_WARN : C_TEAL));
    // Puts an empty line between two reports but none before the first, so the log gets single
    // lines and the notice one text.
    box += (box.empty() ? "" : "\n\n") + line.text;
  }
  services_.prompter->notice("Import Card Photos", box);
  // A turntable session (it has a capture log) is loaded into the PHOTOGRAMMETRY
  // tab; the report is out by now, so nothing here may get in its way.
  if (session.empty()) return;
  try {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path_from_utf8(session) / "capture_log.csv", ec)) export_session(session);
  } catch (...) {
  }
}

}  // namespace pivotta
