#pragma once
// A real gear over scripted links, for the gear's own tests and any test that
// needs units linked the way the program links them: a unit's scan row goes
// through the gear's own scan result, is ticked and connected, and its link
// reports what it is; the gear's rebuild then gives it its logical axes. A
// report goes through the link to the hub, and the gear keeps it typed.
//
// GUI thread only; the hub's signals arrive queued, so a QCoreApplication must
// exist. Time: the bench's virtual clock and manual scheduler.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/bridge.h"
#include "app/core/prefs.h"
#include "app/core/worker_set.h"
#include "app/units/gear.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/manual_scheduler.h"
#include "tests/support/app/scripted_prompter.h"
#include "app/units/ask_guard.h"

namespace pivotta::testing {

class GearBench {
 public:
  GearBench();
  ~GearBench();
  GearBench(const GearBench&) = delete;
  GearBench& operator=(const GearBench&) = delete;

  // Scan rows of units on their own: a head ("pan" / "tilt" / "?") and a
  // slider, their address "02:5A:11:00:0B:" + `tail`; `group` puts units of one
  // rig together.
  static ScanRow head_row(const std::string& tail, const std::string& role, std::int64_t group = 0);
  static ScanRow slider_row(const std::string& tail, std::int64_t group = 0);
  // What a link reports once linked to one unit on its own: device axis `sdk`
  // reported as `natural`, serving `axis`.
  static Json single(const std::string& sdk, const std::string& natural, const std::string& axis);
  // What a rig's head reports once linked with a slider and a tilt head.
  static Json rig_info();

  // Every row listed so far, as the scan lists them.
  void list(const std::vector<ScanRow>& rows);
  // `row` listed, ticked and connected, its link reporting `info`; the link.
  std::shared_ptr<ScriptedLink> link_unit(const ScanRow& row, const Json& info);
  // A status report from unit `mac`'s link, delivered.
  void report(const std::string& mac, const Json& status);
  // Lets the hub's queued signals arrive.
  static void deliver();

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<WorkerSet> workers = std::make_shared<WorkerSet>();
  std::shared_ptr<QtBridge> bridge = std::make_shared<QtBridge>();
  ScriptedPrompter prompter;
  // The gear's questions: busy as `busy` says, closing once the bench closes.
  bool closing = false;
  AskGuard asking{AskGuard::Deps{
      .prompter = prompter,
      .scheduler = *scheduler,
      .busy = [this] { return busy; },
      .closing = [this] { return closing; },
      .log = [this](const std::string& text, const std::string& colour) { lines.emplace_back(text, colour); },
  }};
  Prefs prefs;
  std::map<std::string, std::shared_ptr<ScriptedLink>> links;  // by address, as the gear made them
  std::vector<std::pair<std::string, std::string>> lines;     // (text, colour)
  bool busy = false;
  int settings_saved = 0;
  std::unique_ptr<Gear> gear;

 private:
  std::vector<ScanRow> rows_;
};

}  // namespace pivotta::testing
