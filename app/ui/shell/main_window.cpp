#include "app/ui/shell/main_window.h"

#include <algorithm>
#include <utility>

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/core/bridge.h"
#include "app/core/constants.h"
#include "app/core/form_text.h"
#include "app/core/helpers.h"
#include "app/core/identity.h"
#include "app/core/ilink.h"
#include "app/core/migration.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/release_check.h"
#include "app/core/texts.h"
#include "app/core/worker_set.h"
#include "app/ui/control/control_panel.h"
#include "app/core/hub_guard.h"
#include "app/ui/shell/launch_fade.h"
#include "app/ui/widgets/folders.h"
#include "app/ui/widgets/layout_helpers.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/qtext.h"
#include "app/ui/shell/release_checker.h"
#include "app/ui/control/rig_panel.h"
#include "app/ui/shell/run_list.h"
#include "app/ui/shell/tab_table.h"
#include "app/ui/gear/blink_phase.h"
#include "app/ui/gear/status_strip.h"
#include "app/units/ask_guard.h"
#include "app/units/gear.h"
#include "app/ui/tilt/tilt_reference.h"

namespace pivotta {

namespace {


// Each link's share of the closing budget, and the budget counted from the last quit.
constexpr double CLOSE_BUDGET_S = 4.0;
constexpr double CLOSE_EACH_S = 0.1;
// The runs' threads together, after the workers.
constexpr double CLOSE_RUNS_S = 2.0;

}  // namespace

MainWindow::MainWindow(Services services)
    : services_(std::move(services)),
      daily_log_(services_.paths->log_dir, services_.clock, services_.simulate) {
  setWindowTitle(q(std::string(TOOL_NAME) + " v" + std::string(VERSION) + (services_.simulate ? "  [SIMULATED]" : "")));
  positioned_once_ = false;

  // Old files are carried over before anything is loaded, so the loaders read them.
  UserFiles files = open_user_files(*services_.paths);
  prefs_ = std::move(files.prefs);
  notices_ = std::move(files.notices);

  // The hub and the settings exist before the pages are built: the pages read
  // the settings and connect to the hub while they are made.
  bridge_ = std::make_shared<QtBridge>();
  // The one way every handler asks: after each answer it reads again the units
  // it held, the busy state, closing and the folders the activities use.
  asking_ = std::make_unique<AskGuard>(AskGuard::Deps{
      .prompter = *services_.prompter,
      .scheduler = *services_.scheduler,
      .busy = [this] { return busy(); },
      .closing = [this] { return closing_; },
      .log = log_fn(),
      .folders_in_use = [this] { return run_list_ != nullptr ? run_list_->folders_in_use() : std::vector<FolderUse>{}; },
  });
  // The gear before the tabs, which read it as they are built; it hears the
  // hub once they are (wire_gear).
  gear_ = std::make_unique<Gear>(Gear::Deps{
      .backend = services_.backend,
      .make_link = services_.make_link,
      .bridge = bridge_,
      .clock = services_.clock,
      .scheduler = *services_.scheduler,
      .workers = services_.workers.get(),
      .asking = *asking_,
      .prefs = prefs_,
      .save_settings = save_fn(),
      .log = log_fn(),
      .busy = [this] { return busy(); },
      .store = std::move(files.units),
  });
  run_list_ = std::make_unique<RunList>(*gear_);
  release_checker_ = new ReleaseChecker(services_.release_api, services_.release_timeout, this);
  release_checker_->set_log(log_fn());
  // The tilt reference before the tabs, which read it as they are built. A
  // teach rebuilds the axes, so everything that shows the limits follows.
  tilt_ = std::make_unique<TiltReference>(TiltReference::Deps{
      .gear = *gear_,
      .clock = services_.clock,
      .log = log_fn(),
      .asking = *asking_,
      .window = this,
  });
  // The one blink phase the strip and the YOUR GEAR box draw low batteries in.
  blink_ = new BlinkPhase(this);
  make_tabs();

  build_menu();
  build_ui();
  wire_tabs();
  setup_shortcuts();
  wire_shell();

  // Every finished unit-link job goes to the handler of its job name; none
  // once closing has begun.
  const HubLog window_log = [this](const std::string& line, const std::string& colour) { log(line, colour); };
  on_hub(bridge_->hub(), &BridgeSignals::job_done, this, window_log, "Handling a finished job",
         [this](const std::string& mac, const std::string& name, const Json& result) {
           if (closing_ || job_router_.route(mac, name, result)) return;
           // A page whose jobs are routed once it is made: a job for it that
           // comes first makes the page, then goes to it.
           for (std::size_t i = 0; i < tab_list_.size(); ++i) {
             if (!tab_list_[i].factory.routes_jobs || tab_list_[i].page) continue;
             if (page(TAB_TABLE[i].title) != nullptr && job_router_.route(mac, name, result)) return;
           }
         });
  // ---- the rig panel's button and Ctrl+J
  connect(btn_rigpanel_, &QPushButton::clicked, this, [this] { control_->toggle_rig_panel(); });
  for (QAction* a : actions()) {
    if (a->text() == QLatin1String("Rig control")) {
      connect(a, &QAction::triggered, this, [this] { control_->toggle_rig_panel(); });
    }
  }

  BridgeSignals& hub = bridge_->hub();
  on_hub(hub, &BridgeSignals::log, this, window_log, "Logging a line",
         [this](const std::string& line, const std::string& colour) { log(line, colour); });
  on_hub(hub, &BridgeSignals::update_result, this, window_log, "Showing the release check",
         [this](const Json& result, bool asked) { on_update_result(UpdateResult::from_json(result), asked); });
  // ---- the unit links' outcomes and reports, the strip's blink, the first axes
  wire_gear();
  blink_->start(*services_.scheduler);
  strip_->rebuild();
  gear_->rebuild_axes();

  log(std::string(TOOL_NAME) + " v" + std::string(VERSION) + " ready." +
          (services_.simulate ? "  SIMULATED units -- no hardware is driven." : ""),
      std::string(C_TEAL));
  if (services_.backend) {
    log("Close the daderuvid phone app first (or switch the phone's Bluetooth off): a unit held by the phone "
        "refuses this connection.",
        "");
  } else {
    log("Pivotta can only drive simulated units in this build: start it with --simulate", std::string(C_RED));
  }
  set_aside_unreadable(prefs_.file(), "settings file", "every setting starts from its default");
  set_aside_unreadable(gear_->store().file(), "unit records",
                       "no unit has a name, role, tuning or tilt limits until they are set again");

  shrink_combos(*this);
  const int content_h = minimumSizeHint().height();
  setMinimumSize(1100, content_h);
  resize(1160, std::max(content_h + 30, 880));

  // On the first turn of the event loop, once the window shows: the notices of
  // what the start carried over, in order, then the tooltip pass.
  for (const std::string& notice : notices_) {
    later(0.0, [this, notice] { log(notice, std::string(C_TEAL)); });
  }
  later(0.0, [this] { apply_tips(*this); });
  later(3.0, [this] { auto_update_check(); });
}

MainWindow::~MainWindow() {
  // The pages go with their tabs after this: none counts as busy any more.
  run_list_.reset();
  // The CONTROL tab first, while what it reaches of the window is still here:
  // its rig panel's hooks and its jog ticks. The MOTION page it tells of
  // positions goes with the tabs after it.
  delete control_;
  control_ = nullptr;
}

void MainWindow::later(double seconds, std::function<void()> fn) {
  services_.scheduler->after(seconds, [self = QPointer<MainWindow>(this), fn = std::move(fn)] {
    if (self) fn();
  });
}

// ---------------------------------------------------------------- layout

LogFn MainWindow::log_fn() {
  return [this](const std::string& text, const std::string& colour) { log(text, colour); };
}

std::function<void()> MainWindow::save_fn() {
  return [this] { save_settings(); };
}

void MainWindow::build_ui() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* root = new QVBoxLayout(central);
  root->setContentsMargins(10, 8, 10, 10);
  root->setSpacing(8);

  root->addWidget(header(q(TOOL_NAME), q(VERSION), central));

  strip_ = new StatusStrip(*gear_, services_.clock, services_.simulate, *blink_, central);
  root->addWidget(strip_);

  // Pages made later hold an empty holder under their title, so the tab bar
  // never changes. Each page is made on the page stack it lives in, so the
  // style sheet reaches its widgets once as they are made; a page made apart
  // and handed over would be styled again, whole, when it joins (most of the
  // start-up's time). The pages hidden at start are made after the window's
  // first paint or when first needed (main_window_pages.cpp), inside their
  // tab's holder then, as they would have been here.
  tabs_ = new QTabWidget(central);
  tabs_->setObjectName("tabs");
  build_tabs(tabs_->findChild<QStackedWidget*>());

  btn_rigpanel_ = new QPushButton(QStringLiteral("RIG CONTROL"), tabs_);
  btn_rigpanel_->setObjectName("small");
  btn_rigpanel_->setToolTip(QStringLiteral("Joysticks and P1-P6 in a small window over every tab (Ctrl+J)."));
  tabs_->setCornerWidget(btn_rigpanel_, Qt::TopRightCorner);
  root->addWidget(tabs_, 1);

  btn_stop_ = new QPushButton(QStringLiteral("STOP   (ESC)"), central);
  btn_stop_->setObjectName("stop");
  btn_stop_->setMinimumHeight(50);
  root->addWidget(btn_stop_);

  log_view_ = new QPlainTextEdit(central);
  log_view_->setObjectName("log");
  log_view_->setReadOnly(true);
  log_view_->setFixedHeight(100);
  log_view_->setMaximumBlockCount(3000);
  log_view_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(log_view_, &QPlainTextEdit::customContextMenuRequested, this,
          [this](const QPoint& pt) { on_log_menu(pt); });
  log_view_->setToolTip(QStringLiteral("Right-click to copy or clear the log"));
  root->addWidget(log_view_);
}

void MainWindow::shrink_combos(QWidget& root) {
  for (QComboBox* box : root.findChildren<QComboBox*>()) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 36);
  }
}

void MainWindow::apply_tips(QWidget& root) {
  for (QWidget* w : root.findChildren<QWidget*>()) {
    if (w->property("notip").toBool() || !w->toolTip().isEmpty()) continue;
    if (qobject_cast<QPushButton*>(w) != nullptr || qobject_cast<QCheckBox*>(w) != nullptr) {
      const auto* button = static_cast<QAbstractButton*>(w);
      if (const auto tip = tip_for(button->text().toStdString())) w->setToolTip(q(*tip));
    } else if (const auto* label = qobject_cast<QLabel*>(w)) {
      // A field row shows the tip over its name, its field and its unit alike.
      QWidget* row = label->parentWidget();
      if (row == nullptr || !row->toolTip().isEmpty() || row->objectName() != QLatin1String("fieldrow")) continue;
      if (const auto tip = tip_for(label->text().toStdString())) row->setToolTip(q(*tip));
    }
  }
}

void MainWindow::open_window() {
  launch_fade_ = new LaunchFade(this, services_.scheduler, services_.platform);
  // The scan on launch, once the window is up and its first frames are painted.
  gear_->plan_launch_scan();
  if (prefs_.boolean("window_max")) {
    center_normal(this);
    positioned_once_ = true;
    showMaximized();
  } else {
    show();
  }
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (positioned_once_) return;
  positioned_once_ = true;
  if (!isMaximized()) fit_and_place(this);
}

// ---------------------------------------------------------------- the busy state

bool MainWindow::busy() const {
  // An export, a scan, a connection or a release check does not count: only
  // what drives the units (a run, a tuning, a move by or to on the CONTROL tab).
  return run_list_ != nullptr && run_list_->busy();
}

void MainWindow::set_busy_ui() {
  if (run_list_ != nullptr) run_list_->refresh();
}

// ---------------------------------------------------------------- closing

bool MainWindow::note_save(const std::optional<OsError>& failure, std::string_view what, const fs::path& file) {
  if (!failure) return true;
  log(save_failed_line(what, *failure, file), std::string(C_RED));
  return false;
}

void MainWindow::set_aside_unreadable(UserFile& file, std::string_view what, std::string_view then) {
  if (file.found() != FileState::unreadable) return;
  const std::string head =
      "The " + std::string(what) + " " + path_to_utf8(file.path()) + " could not be read (" + file.problem() + ")";
  if (const std::optional<OsError> failure = file.set_aside(services_.clock->wall())) {
    log(head + " nor set aside (" + failure->what() + "): " + std::string(then) + ", and nothing is saved over it.",
        std::string(C_RED));
  } else if (file.kept_as()) {
    log(head + ": it is kept as " + path_to_utf8(*file.kept_as()) + ", and " + std::string(then) + ".",
        std::string(C_WARN));
  } else {
    log(head + ": " + std::string(then) + ", and the next save replaces it.", std::string(C_WARN));
  }
}

void MainWindow::save_settings() {
  // A settings file that cannot be written keeps its earlier content and the
  // log says so; nothing here may keep the window from closing or a tick from
  // taking effect.
  (void)note_save(prefs_.save(services_.clock->wall()), "Settings", prefs_.file().path());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  closing_ = true;
  tilt_->close_window();
  // Link outcomes that arrive from here on connect nothing more.
  gear_->begin_closing();
  release_checker_->abandon();

  prefs_.set("window_max", isMaximized());
  // Every page: its settings into the settings, its run told to stop.
  run_list_->close();
  // What changed since the files were last written and cannot be written now
  // is lost with the window: said once the units are let go, before it goes.
  // (Each failure is logged as the save fails.)
  std::string lost;
  const auto keep = [&](const std::optional<OsError>& failure, bool unsaved, std::string_view what,
                        const fs::path& file) {
    if (!failure || !unsaved) return;
    lost += "\n\n" + std::string(what) + ": " + failure->what() + "\n" + path_to_utf8(file);
  };
  const std::optional<OsError> prefs_failure = prefs_.save(services_.clock->wall());
  (void)note_save(prefs_failure, "Settings", prefs_.file().path());
  keep(prefs_failure, prefs_.unsaved(), "Settings", prefs_.file().path());
  const std::optional<OsError> store_failure = gear_->save_store();
  keep(store_failure, gear_->store().unsaved(), "Unit records", gear_->store().file().path());

  gear_->quit_links();
  // The links first, then the runs, the export and the other workers, all in
  // one budget; what is left then ends with the process.
  if (services_.workers) {
    services_.workers->join_within(*services_.clock, CLOSE_BUDGET_S, CLOSE_EACH_S,
                                   [](const std::string& name) { return name.starts_with("link-"); });
  }
  // The runs' own threads, after the workers, within their own budget: a cut
  // run leaves its record, log and project files whole when it gets to end.
  run_list_->join_at_close(*services_.clock, CLOSE_RUNS_S);
  if (!lost.empty()) {
    asking_->notice("Changes not saved", "What changed could not be saved, and it is lost as Pivotta closes:" + lost);
  }
  QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------- the window's own controls

void MainWindow::wire_shell() {
  connect(btn_stop_, &QPushButton::clicked, this, [this] { on_stop(); });
  // Esc in the full-size view of any tab's last photo is STOP as well.
  stop_on_esc(*tabs_);
  for (QAction* a : actions()) {
    if (a->text() == QLatin1String("Stop")) connect(a, &QAction::triggered, this, [this] { on_stop(); });
  }
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { on_tab(index); });
}

void MainWindow::stop_on_esc(QWidget& root) {
  for (PreviewLabel* preview : root.findChildren<PreviewLabel*>()) {
    preview->set_stop_action([this] { on_stop(); });
    preview->set_asking(asking_.get());
  }
}

void MainWindow::on_tab(int index) {
  // A page first shown is made before it paints.
  if (index >= 0 && static_cast<std::size_t>(index) < tab_list_.size() && tab_list_.at(index).slot) {
    tab_list_.at(index).slot->ensure();
  }
  run_list_->shown(tabs_->widget(index));
}

void MainWindow::show_page(QWidget* page) {
  if (tabs_ == nullptr) return;
  // A page made later stands inside its tab's holder: the tab is the one whose
  // widget is the page or holds it.
  for (int i = 0; i < tabs_->count(); ++i) {
    QWidget* tab = tabs_->widget(i);
    if (tab == page || (page != nullptr && tab->isAncestorOf(page))) {
      tabs_->setCurrentIndex(i);
      return;
    }
  }
}


}  // namespace pivotta
