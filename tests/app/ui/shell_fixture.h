#pragma once
// The main window on test Services: a temporary folder for every file it keeps,
// a virtual clock at 09:30:05 UTC on 17 December 2026 (the local time zone is
// UTC while a test runs), a manual scheduler, a scripted prompter, a recording
// URL opener, a fake platform, the simulator's backend, a worker set and the
// camera engines. MainWindowProbe reaches the window through its public
// surface. GUI thread; no real time is read by the window here.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextBlock>

#include <gtest/gtest.h>

#include "app/core/bridge.h"
#include "app/core/engine_factory.h"
#include "app/core/paths.h"
#include "app/core/worker_set.h"
#include "app/sim/sim_world.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/shell/launch_fade.h"
#include "app/ui/shell/release_checker.h"
#include "app/ui/shell/run_list.h"
#include "app/ui/shell/tab_table.h"
#include "app/ui/seams/run_page.h"
#include "app/ui/gear/status_battery.h"
#include "app/ui/gear/unit_tile.h"
#include "app/units/gear.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/fake_platform.h"
#include "tests/support/app/log_texts.h"
#include "tests/support/app/manual_scheduler.h"
#include "tests/support/app/recording_url_opener.h"
#include "tests/support/app/scripted_prompter.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/utc_zone.h"

namespace pivotta {

// What the window's tests reach, all through its public surface: its widgets
// by object name (CONNECT and the state line by their look's name inside their
// own parts), its hub and bridge, the unit tables and the run pages through
// the window's own test seams.
struct MainWindowProbe {
  // The one widget of type T named `name` under `root`.
  template <class T>
  static T* named(const QObject& root, const char* name) {
    T* found = root.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static QPlainTextEdit* log_view(MainWindow& w) { return named<QPlainTextEdit>(w, "log"); }
  static QTabWidget* tabs(MainWindow& w) { return named<QTabWidget>(w, "tabs"); }
  static UnitTables& tables(MainWindow& w) { return w.gear().tables(); }
  static BridgeSignals& hub(MainWindow& w) { return w.bridge()->hub(); }
  static BridgeSink& bridge(MainWindow& w) { return *w.bridge(); }
  static ReleaseChecker& checker(MainWindow& w) { return *w.findChild<ReleaseChecker*>(); }
  static LaunchFade* fade(MainWindow& w) { return w.findChild<LaunchFade*>(); }
  // These pages, by their tabs' titles, in the place of those tabs' own in the
  // list of activities (the named tabs' own pages made first; null: the tab's
  // own), and every other tab of the table of tabs with its own page again:
  // set_pages(w, {}) gives every tab its own. A title the table does not have
  // fails the test.
  static void set_pages(MainWindow& w, std::initializer_list<std::pair<std::string_view, RunPage*>> pages) {
    for (const auto& [title, page] : pages) {
      EXPECT_TRUE(std::any_of(TAB_TABLE.begin(), TAB_TABLE.end(), [&](const TabRow& row) { return row.title == title; }))
          << title;
    }
    QTabWidget* t = tabs(w);
    for (std::size_t i = 0; i < TAB_TABLE.size(); ++i) {
      RunPage* with = nullptr;
      for (const auto& [title, page] : pages) {
        if (title != TAB_TABLE[i].title) continue;
        w.page(title);
        with = page;
      }
      w.run_list().replace(t->widget(static_cast<int>(i)), with);
    }
  }
  // The page of the tab titled `title` as a T (null when it is none), made
  // first if it was not yet.
  template <class T>
  static T* page(MainWindow& w, std::string_view title) {
    return qobject_cast<T*>(w.page(title));
  }
  // The page of the tab titled `title`, made first if it was not yet; null
  // when there is none.
  static QWidget* tab(MainWindow& w, const QString& title) {
    w.page(title.toStdString());
    QTabWidget* t = tabs(w);
    for (int i = 0; i < t->count(); ++i) {
      if (t->tabText(i) == title) return t->widget(i);
    }
    return nullptr;
  }
  // The tab titled `title` brought to the front as a user would (its page made
  // then); answers what the tab shows, null when there is no such tab.
  static QWidget* show_tab(MainWindow& w, std::string_view title) {
    QTabWidget* t = tabs(w);
    const QString wanted = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    for (int i = 0; i < t->count(); ++i) {
      if (t->tabText(i) != wanted) continue;
      t->setCurrentIndex(i);
      return t->widget(i);
    }
    return nullptr;
  }

  // ---- the YOUR GEAR box and the status strip
  static QGroupBox* gear(MainWindow& w) { return named<QGroupBox>(w, "gear"); }
  static QPushButton* scan(MainWindow& w) { return named<QPushButton>(w, "scan"); }
  static QPushButton* connect(MainWindow& w) { return named<QPushButton>(*gear(w), "primary"); }
  static QPushButton* disconnect(MainWindow& w) { return named<QPushButton>(w, "disconnect"); }
  static QCheckBox* link_box(MainWindow& w) { return named<QCheckBox>(w, "link_rig"); }
  static QScrollArea* scroll(MainWindow& w) { return named<QScrollArea>(w, "cards"); }
  // The hint that stands in the tile list before a scan.
  static QLabel* hint(MainWindow& w) {
    return scroll(w)->widget()->findChild<QLabel*>(QStringLiteral("hint"), Qt::FindDirectChildrenOnly);
  }
  // The unit tiles by address, in list order.
  static ByKey<UnitTile*> tiles(MainWindow& w) {
    ByKey<UnitTile*> out;
    for (UnitTile* tile : scroll(w)->widget()->findChildren<UnitTile*>(Qt::FindDirectChildrenOnly)) {
      out[tile->mac] = tile;
    }
    return out;
  }
  // The strip's unit labels by address, in strip order, and its state line.
  static ByKey<QLabel*> strip_labels(MainWindow& w) {
    ByKey<QLabel*> out;
    for (QLabel* label : w.findChildren<QLabel*>(QStringLiteral("strip"))) {
      const QVariant mac = label->property("mac");
      if (mac.isValid()) out[mac.toString().toStdString()] = label;
    }
    return out;
  }
  static QLabel* strip_state(MainWindow& w) {
    for (QLabel* label : w.findChildren<QLabel*>(QStringLiteral("stripteal"))) {
      const QWidget* parent = label->parentWidget();
      if (parent != nullptr && parent->objectName() == QLatin1String("strip") && qobject_cast<const QLabel*>(parent) == nullptr) {
        return label;
      }
    }
    ADD_FAILURE() << "no strip state";
    return nullptr;
  }
};

namespace testing {

inline constexpr double AT_0930 = 1797499805.0;  // 2026-12-17 09:30:05 UTC

// A run page that writes every call into a shared record as "<name>.<call>".
class FakeRunPage final : public RunPage {
 public:
  FakeRunPage(std::string name, std::vector<std::string>& calls) : name_(std::move(name)), calls_(calls) {}
  bool running_now = false;

  bool running() const override { return running_now; }
  void stop() override {
    calls_.push_back(name_ + ".stop");
    running_now = false;
  }
  void busy_changed() override { calls_.push_back(name_ + ".busy_changed"); }
  void axes_changed() override { calls_.push_back(name_ + ".axes_changed"); }
  void close() override {
    calls_.push_back(name_ + ".close");
    running_now = false;
  }
  void join_at_close(double seconds) override {
    calls_.push_back(name_ + ".join_at_close");
    join_budgets.push_back(seconds);
    if (on_join) on_join();
  }
  void shown() override { calls_.push_back(name_ + ".shown"); }
  std::vector<FolderUse> folders_in_use() const override { return {}; }
  // The seconds each join_at_close was given; what a join does besides (none: nothing).
  std::vector<double> join_budgets;
  std::function<void()> on_join;

 private:
  std::string name_;
  std::vector<std::string>& calls_;
};

// A unit as a scan reports it when it stands on its own (its own master).
inline ScanRow sim_row(const std::string& mac, const std::string& name, const std::string& role,
                       std::int64_t signal = -50) {
  return ScanRow{.name = name,
                 .mac = mac,
                 .id = mac.substr(mac.size() - 5),
                 .signal = signal,
                 .firmware = "sim",
                 .role = role,
                 .is_master = true,
                 .master_id = mac.substr(mac.size() - 5)};
}

// What a unit link reports once linked to a unit on its own.
inline Json single(const char* sdk, const char* natural, const char* axis) {
  return Json{{"axes", {{sdk, natural}}}, {"sdk_axes", {axis}}, {"firmware", "sim"}, {"layout", "?"},
              {"modules", Json::array()}, {"rig", false}, {"rig_tilt", false}};
}

class ShellTest : public ::testing::Test {
 protected:
  // The batteries' blink phase is one for the whole program: every window starts
  // a test in the phase the program starts in, whatever the tests before it ticked.
  ShellTest() { StatusBattery::blink_on = true; }
  Services services(bool simulate = true, bool with_backend = true) {
    Services s;
    s.clock = clock;
    if (with_backend) s.backend = std::make_shared<SimBackend>(SimOptions{.clock = clock, .seed = 7});
    s.scheduler = scheduler;
    s.prompter = prompter;
    s.urls = urls;
    s.paths = std::make_shared<const Paths>(paths);
    s.platform = platform;
    s.engines = std::make_shared<CameraEngines>(clock);
    s.simulate = simulate;
    s.workers = workers;
    s.run_tag = "1a2b";
    s.release_api = release_api;
    s.release_timeout = 8.0;
    return s;
  }
  std::unique_ptr<MainWindow> make(bool simulate = true, bool with_backend = true) {
    return std::make_unique<MainWindow>(services(simulate, with_backend));
  }

  // The log view's lines, without the empty one after the newest.
  static std::vector<std::string> lines(MainWindow& w) {
    std::vector<std::string> out;
    for (QTextBlock b = MainWindowProbe::log_view(w)->document()->begin(); b.isValid(); b = b.next()) {
      if (!b.text().isEmpty()) out.push_back(b.text().toStdString());
    }
    return out;
  }
  // The texts of the log's lines from index `from` on, their time stamps cut off.
  static std::vector<std::string> texts(MainWindow& w, std::size_t from = 0) { return log_texts(lines(w), from); }
  // The colour of a log line, as "#rrggbb".
  static std::string colour_of_line(MainWindow& w, int index) {
    const QTextBlock b = MainWindowProbe::log_view(w)->document()->findBlockByNumber(index);
    return b.begin().fragment().charFormat().foreground().color().name().toStdString();
  }
  std::string day_file() { return tmp.read(paths.log_dir / "Pivotta_log_20261217.txt"); }
  // Puts a regular file where the settings folder is, so every save of the
  // settings and the unit store fails from now on (as root too, where
  // permission bits do not stop a write).
  void block_settings_folder() {
    std::filesystem::remove_all(paths.settings_dir);
    tmp.write(std::filesystem::relative(paths.settings_dir, tmp.path()).generic_string(), "not a folder");
  }
  // Whether `line` is the red line of a failed save of `what` into `file`.
  static bool is_save_failure(const std::string& line, const std::string& what, const std::filesystem::path& file) {
    const std::string head = what + " could not be saved: [Errno ";
    const std::string tail = " -- " + path_to_utf8(file);
    return line.find(head) != std::string::npos && line.ends_with(tail);
  }

  UtcZone utc;
  TempDir tmp;
  Paths paths = tmp.paths();
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(1000.0, AT_0930);
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
  std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  std::shared_ptr<WorkerSet> workers = std::make_shared<WorkerSet>();
  // Nothing listens there: a check the test did not ask for fails at once.
  std::string release_api = "http://127.0.0.1:9/repos/pivotta/pivotta/releases/latest";
};

}  // namespace testing
}  // namespace pivotta
