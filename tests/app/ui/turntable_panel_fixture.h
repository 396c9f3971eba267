#pragma once
// The TURNTABLE tab on its own, built from its Deps: the real gear (links put
// straight into its tables, as a CONNECT would leave them) and the real tilt
// reference over it, a busy state the test can hold, a log that keeps each
// line with its colour, and the window's test services (virtual clock, manual
// scheduler, scripted prompter, the camera engines, a worker set, a fake
// platform). GUI thread; no real time is read.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "app/core/bridge.h"
#include "app/core/engine_factory.h"
#include "app/core/log_fn.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/worker_set.h"
#include "app/ui/seams/busy_state.h"
#include "app/ui/seams/run_page.h"
#include "app/ui/tilt/tilt_reference.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/units/gear.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/fake_platform.h"
#include "tests/support/app/manual_scheduler.h"
#include "tests/support/app/scripted_prompter.h"
#include "tests/support/app/test_asking.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/utc_zone.h"
#include "tests/support/app/worker_join.h"

namespace pivotta::testing {

// The list of activities as one tab sees it: busy while the tab's own page
// runs or while the test says another run holds the units; a refresh brings
// the page's controls into line, as the window's list does for every tab.
class TabBusy final : public BusyState {
 public:
  bool busy() const override { return other_run || (page != nullptr && page->running()); }
  void refresh() override {
    ++refreshes;
    if (page != nullptr) page->busy_changed();
  }
  RunPage* page = nullptr;
  bool other_run = false;  // another tab's run drives the units
  int refreshes = 0;
};

class TurntablePanelTest : public ::testing::Test {
 protected:
  ~TurntablePanelTest() override {
    if (panel_) {
      panel_->close();
      panel_->join_at_close(120.0);
    }
    join_workers(workers);
    panel_.reset();
  }

  // The tab built from `stored` settings (the settings file's value).
  TurntablePanel& make(const Json& stored = Json::object()) {
    panel_.reset();
    prefs = Prefs::from_file_value(stored);
    panel_ = std::make_unique<TurntablePanel>(TurntablePanel::Deps{
        .services = {.gear = gear,
                     .prefs = prefs,
                     .log = keep_log(),
                     .asking = asking.guard,
                     .bridge = bridge,
                     .clock = clock,
                     .busy = busy,
                     .save_settings = [this] { ++saves; },
                     .engines = engines,
                     .workers = &workers},
        .tilt = tilt,
        .platform = &platform,
        .show_page = [this](QWidget* page) { shown_pages.push_back(page); },
    });
    busy.page = panel_.get();
    return *panel_;
  }
  TurntablePanel& panel() { return *panel_; }

  // A connected head as the gear holds it after CONNECT: its scan row, its
  // link and what it reported, its axis `sdk` serving `logical`.
  std::shared_ptr<ScriptedLink> connect_head(const std::string& mac, const std::string& role, const char* sdk,
                                             const std::string& logical) {
    auto link = std::make_shared<ScriptedLink>(clock);
    link->script([&](LinkScript& s) {
      s.mac = mac;
      s.display = "Head " + mac.substr(mac.size() - 5);
    });
    UnitTables& t = gear.tables();
    t.units.push_back(sim_row(mac, "ZudaREZ V2", role));
    t.links[mac] = link;
    t.link_info[mac] = Json{{"name", "Head " + mac.substr(mac.size() - 5)}, {"axes", Json{{sdk, logical}}}};
    t.axis_map[logical] = AxisPlace{mac, sdk};
    panel_->refresh_for_axes();
    return link;
  }

  // The head `mac` connected as the turntable (its link returned), the
  // sessions' folder set, no camera, and a stopped capture in `pot` offered
  // for RESUME (returned in `held`): every press may begin its run at once.
  std::shared_ptr<ScriptedLink> ready_with_stopped_capture(const std::string& mac, TurntableResume& held) {
    const std::shared_ptr<ScriptedLink> table = connect_head(mac, "pan", "pan", "TURN");
    panel_->ed_out->setText(QString::fromStdString(path_to_utf8(tmp.path())));
    panel_->cb_engine->setCurrentIndex(panel_->cb_engine->findData(QStringLiteral("none")));
    held.state.folder = path_to_utf8(tmp.path() / "pot");
    held.plan = panel_->plan();
    panel_->hold_resume(held);
    return table;
  }

  // The log's texts, oldest first; the last one; whether one holds `text`.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& [text, colour] : log) out.push_back(text);
    return out;
  }
  std::string last_line() const { return log.empty() ? std::string() : log.back().first; }
  bool line_has(const std::string& text) const {
    for (const auto& [line, colour] : log) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  BridgeSignals& hub() { return bridge->hub(); }
  // The log every part of the tab writes into: `log` keeps each line.
  LogFn keep_log() {
    return [this](const std::string& text, const std::string& colour) { log.emplace_back(text, colour); };
  }
  // Lets the workers end, then delivers what they queued.
  void drain() { settle_workers(workers); }

  UtcZone utc;
  TempDir tmp;
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(1000.0, AT_0930);
  ManualScheduler scheduler{clock};
  ScriptedPrompter prompter;
  // The tab's and the gear's questions: busy as the tab's busy state says, their lines in the log.
  TestAsking asking{prompter, [this] { return busy.busy(); }, keep_log()};
  Prefs prefs;
  std::shared_ptr<QtBridge> bridge = std::make_shared<QtBridge>();
  WorkerSet workers;
  CameraEngines engines{clock};
  FakePlatform platform;
  std::vector<std::pair<std::string, std::string>> log;  // text, colour
  int saves = 0;
  std::vector<QWidget*> shown_pages;
  Gear gear{Gear::Deps{.backend = nullptr,
                       .make_link = {},
                       .bridge = bridge,
                       .clock = clock,
                       .scheduler = scheduler,
                       .workers = &workers,
                       .asking = asking.guard,
                       .prefs = prefs,
                       .save_settings = [this] { ++saves; },
                       .log = keep_log(),
                       .busy = [this] { return busy.busy(); },
                       .store = {}}};
  TiltReference tilt{TiltReference::Deps{
      .gear = gear,
      .clock = clock,
      .log = keep_log(),
      .asking = asking.guard,
  }};
  TabBusy busy;

 private:
  std::unique_ptr<TurntablePanel> panel_;
};

}  // namespace pivotta::testing
