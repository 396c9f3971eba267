#pragma once
// MainWindow: the program's one main window. It owns the settings, the gear
// (the units, their links and the axes), the signal hub every worker reports
// through, the tilt reference, the tabs and the log; it builds each tab on its
// own Deps, hands the tabs the seams between them once, and holds the menus,
// the log, STOP's fan-out and closing. It is built from the Services (the
// units' backend, the clock, the scheduler, the prompter and the other seams),
// so its tests build it from fakes.
//
// One class, its sources by concern: main_window.cpp (construction, layout,
// the tabs' Deps and seams, tooltips, busy state, saves, closing),
// main_window_menus.cpp (menus, shortcuts, the log's menu, the Help boxes),
// main_window_log.cpp (the log view and the daily log file),
// main_window_updates.cpp (the release check), main_window_links.cpp (what the
// window does with the gear's announcements), main_window_control.cpp (STOP and
// the rig panel's focus check), main_window_pages.cpp (the tabs as the table
// of tabs says: their pages, made with the window or after the first paint,
// and the seams between them).
//
// Every question goes through the window's one AskGuard (the tabs and the gear
// get it in their Deps instead of the prompter).
//
// GUI thread only: every method runs there, the hub's slots included (queued
// from the workers, at once when emitted on the GUI thread). Time: the Services'
// clock for every time stamp; delays and repeating work through its Scheduler.
// Closing joins the workers within one budget on that clock.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <QMainWindow>

#include "app/core/daily_log.h"
#include "app/core/job_done_router.h"
#include "app/core/log_fn.h"
#include "app/core/prefs.h"
#include "app/core/seam_ref.h"
#include "app/core/services.h"
#include "app/ui/seams/tab_factory.h"
#include "app/ui/shell/page_slot.h"

class QAction;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace pivotta {

class AskGuard;
class ControlPanel;
class LaunchFade;
class TurntablePanel;
class QtBridge;
class ReleaseChecker;
class Gear;
class RunList;
class BlinkPhase;
class StatusStrip;
class TiltReference;
class TuningPanel;
struct HowtoTopic;
struct UpdateResult;

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // Carries old files over, loads the settings and the unit store, makes the
  // signal hub, builds menus, layout and shortcuts, writes the first log lines,
  // sizes itself and queues the start-up work; it is not shown yet.
  explicit MainWindow(Services services);
  ~MainWindow() override;

  // The CONTROL tab, built with the window.
  ControlPanel* control_panel() const { return control_; }

  // Opens the window as the program starts it: the launch fade, then maximised
  // (with its restored size and place set first) when the setting "window_max"
  // says so, else in its normal state, placed by its first show.
  void open_window();

  // ---- STOP (main_window_control.cpp)
  // The one command that halts everything that moves, without asking: the
  // CONTROL tab's joystick latched and its stored-position moves no longer awaited, the tuning
  // queue emptied, every run cancelled, every link stopped (each on its own, so
  // one that throws spares the others), SET disarmed, "STOP." logged in red.
  // Never waits. The STOP button, Esc and the rig panel's STOP and Esc call it.
  void on_stop();

  // One time-stamped line in the log view and the day's log file; `colour` is a
  // palette colour, empty for the default dim one.
  void log(const std::string& msg, const std::string& colour);
  // Writes the settings file now; a failure keeps the file as it was and says
  // so in the log.
  void save_settings();

  // ---- what the window's tests reach besides its widgets
  // The gear: the units, their links and the axes (its tables and store are
  // the tests' seams for a scan's or a link's outcome and a unit's record).
  Gear& gear() { return *gear_; }
  // The list of activities: the busy state, STOP, the refreshes, closing and
  // the tab switch walk it (the tests put recording pages in a tab's place).
  RunList& run_list() { return *run_list_; }
  // The settings every page reads and changes, and the signal hub the links
  // and runs report through.
  Prefs& prefs() { return prefs_; }
  std::shared_ptr<QtBridge> bridge() const { return bridge_; }

  // The PRECISION TUNING tab, made now if it is not yet; the tilt reference
  // the tabs read through TiltOwner.
  TuningPanel* tuning_panel();
  TiltReference& tilt_reference() { return *tilt_; }
  // The TURNTABLE tab, made now if it is not yet.
  TurntablePanel* turntable_panel();

  // ---- the pages made after the first paint (main_window_pages.cpp)
  // The page of the tab titled `title`, made now if it is not yet; null when
  // there is no such tab.
  QWidget* page(std::string_view title);
  // Whether the page of the tab titled `title` is made (a tab made with the
  // window always is).
  bool page_made(std::string_view title) const;
  // Every page not made yet, made now in the tabs' order.
  void build_pages();

 protected:
  void showEvent(QShowEvent* event) override;
  // The first paint queues the making of the pages not made yet.
  void paintEvent(QPaintEvent* event) override;
  // The shut-down: settings and unit store saved, runs told to stop, links told
  // to quit, every worker joined within one budget. Never refused, asks nothing.
  void closeEvent(QCloseEvent* event) override;
  // The rig panel's focus guard when this window stops being the active one.
  void changeEvent(QEvent* event) override;

 private:
  // ---- what the window's own parts and the tabs' Deps call (main_window.cpp)
  // Something that drives the units is running: no second job may start.
  bool busy() const;
  // Every page's controls brought into line after something started or ended.
  void set_busy_ui();
  // Brings a tab's page to the front.
  void show_page(QWidget* page);
  // Connects what the window shows of the gear to the gear's announcements.
  void wire_gear();
  // Every tab's place in the list of activities, in the order its row gives;
  // the pages made with the window join it and get their seams; the tilt
  // reference reaches the lens. The pages made later join as they are made
  // (page_built).
  void wire_tabs();

  // ---- construction (main_window.cpp)
  // The window's log and settings save as every Deps takes them.
  LogFn log_fn();
  std::function<void()> save_fn();
  void build_ui();
  void shrink_combos(QWidget& root);
  // Gives every button, tick box and field row under `root` without a tooltip
  // its tip from the tooltip table (by its text); widgets with the property
  // "notip" are left alone.
  void apply_tips(QWidget& root);
  // Esc in the full-size view of a photo under `root` is STOP.
  void stop_on_esc(QWidget& root);

  // ---- the tabs (main_window_pages.cpp)
  // One tab of the table: its factory, its holder while its page is made
  // later, the page once made, and what answers for it unmade.
  struct Tab {
    TabFactory factory;
    std::unique_ptr<PageSlot> slot;
    std::optional<TabPage> page;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> unmade;
  };
  // The services every tab is built from, and each row's factory.
  void make_tabs();
  // Every tab on the tab widget, in the table's order: the pages made with the
  // window made now on `page_stack`, the others' holders.
  void build_tabs(QWidget* page_stack);
  Tab* tab_of(std::string_view title);
  // The panel of the tab titled `title`, made now if it is not yet.
  QWidget* panel_of(std::string_view title);
  // The next page not made yet, made on this turn; the one after it on the next.
  void build_next_page();
  // Tab `index`'s page was just made: it joins, gets its seams and its place in
  // the list of activities, plans on the axes and the busy state of now, gets
  // its tips, its narrow combo boxes and its STOP on Esc, and the window's
  // minimum grows to what the page needs.
  void page_built(std::size_t index);
  // The seams `tab`'s page takes, handed to it.
  void hand_seams(Tab& tab);
  // Who answers `seam`: the page that offers it (made now if it is not yet),
  // what answers for that page unmade, or null.
  void* answerer(std::type_index seam);
  template <class I>
  SeamRef<I> reach() {
    return SeamRef<I>([this] { return static_cast<I*>(answerer(std::type_index(typeid(I)))); });
  }
  // `fn` on the GUI thread after `seconds`, unless the window is gone by then.
  void later(double seconds, std::function<void()> fn);

  // ---- menus and shortcuts (main_window_menus.cpp)
  void build_menu();
  void setup_shortcuts();
  void on_log_menu(const QPoint& pt);
  void on_auto_scan_toggled(bool on);
  void show_howto(const HowtoTopic& topic);
  void show_about();

  // ---- log (main_window_log.cpp)
  void log_to_file(const std::string& msg);
  void open_log_folder();

  // ---- the axes (main_window_links.cpp)
  // The axes were assigned anew: the CONTROL tab's pads, the strip, the unit
  // tiles and buttons, then every tab that plans on the axes.
  void on_axes_changed();

  // ---- the window's own controls (main_window.cpp)
  // Connects what only exists once the window is built: STOP, Esc and the tab
  // switch.
  void wire_shell();
  // A tab brought to the front: its page made first, then told.
  void on_tab(int index);

  // ---- the settings file and the unit store (main_window.cpp)
  // Logs a failed save in red, naming the file and the reason; true when the
  // file was written.
  bool note_save(const std::optional<OsError>& failure, std::string_view what, const fs::path& file);
  // A file found unreadable at start is set aside now, and the log says where
  // its copy is and what that means (`then`).
  void set_aside_unreadable(UserFile& file, std::string_view what, std::string_view then);

  // ---- release check (main_window_updates.cpp)
  void on_check_updates_clicked();
  void auto_update_check();
  void check_updates(bool asked);
  void on_auto_update_toggled(bool on);
  void on_update_result(const UpdateResult& result, bool asked);

  Services services_;
  bool positioned_once_ = false;
  Prefs prefs_;
  // What the start carried over, shown once the event loop runs.
  std::vector<std::string> notices_;
  std::shared_ptr<QtBridge> bridge_;
  // Every question the window and its tabs ask; made before the gear, which asks too.
  std::unique_ptr<AskGuard> asking_;
  // The units, their links and the axes; made before the tabs.
  std::unique_ptr<Gear> gear_;
  // Every tab's activity, in the order the fan-outs walk; made with the gear.
  std::unique_ptr<RunList> run_list_;
  // What every tab is built from, and the tabs in the table's order.
  std::unique_ptr<TabServices> tab_services_;
  std::vector<Tab> tab_list_;
  // The window painted once: the pages not made yet are being made.
  bool painted_ = false;
  // A release check fell due before the first paint: it starts on the turn after it.
  bool check_after_paint_ = false;
  DailyLog daily_log_;
  // Set as closing begins: results that come later are dropped.
  bool closing_ = false;

  QAction* act_auto_scan_ = nullptr;
  QAction* act_auto_upd_ = nullptr;

  // The status strip under the header and the blink phase it and the YOUR
  // GEAR box draw low batteries in; the box sits on the CONTROL tab.
  StatusStrip* strip_ = nullptr;
  BlinkPhase* blink_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QPushButton* btn_rigpanel_ = nullptr;
  QPushButton* btn_stop_ = nullptr;
  QPlainTextEdit* log_view_ = nullptr;

  // The tilt reference and its limits window; made before the tabs.
  std::unique_ptr<TiltReference> tilt_;

  // ---- the CONTROL tab, for the rig panel (null until built)
  ControlPanel* control_ = nullptr;

  // Every finished unit-link job arrives here and goes to its job name's handler.
  JobDoneRouter job_router_;

  LaunchFade* launch_fade_ = nullptr;
  ReleaseChecker* release_checker_ = nullptr;
};

}  // namespace pivotta
