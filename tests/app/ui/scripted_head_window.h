#pragma once
// A window test's base for one scripted pan head: the real window opens on the
// given settings with the head scanned and ticked, CONNECT links it the way the
// unit link reports a lone head, and every link the window makes is a
// ScriptedLink kept in `made`. GUI thread only; the links' time is the fixture's
// virtual clock. Include tests/support/app/scripted_link.h before any Qt header.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>

#include "app/core/atomic_file.h"
#include "app/ui/motion/motion_panel.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"

namespace pivotta::testing {

class ScriptedHeadWindow : public ShellTest {
 protected:
  // The window on the settings `prefs`, the pan head `mac` scanned and ticked,
  // not linked yet; its link answers with `epoch`.
  std::unique_ptr<MainWindow> open_with_head(const Json& prefs, const std::string& mac, const std::string& epoch) {
    std::filesystem::create_directories(paths.prefs_file.parent_path());
    write_file_atomic(paths.prefs_file, prefs.dump());
    Services s = services();
    s.make_link = [this, epoch](const Json& unit, const std::string& display, std::shared_ptr<BridgeSink> hub) {
      auto link = std::make_shared<ScriptedLink>(clock);
      link->script([&](LinkScript& sc) {
        sc.mac = unit["mac"].get<std::string>();
        sc.display = display;
        sc.epoch = epoch;
      });
      link->attach(std::move(hub));
      link->hold_thread_in(workers);
      made.push_back(link);
      return link;
    };
    auto w = std::make_unique<MainWindow>(std::move(s));
    ScanRow head;
    head.mac = mac;
    head.name = "ZudaREZ V2";
    head.id = mac.substr(mac.size() - 5);
    head.role = "pan";
    UnitTables& t = MainWindowProbe::tables(*w);
    t.units.push_back(head);
    t.checked.insert(mac);
    return w;
  }
  // CONNECT, and the head's link reports it linked; false when no link was made.
  bool link_head(MainWindow& w) {
    emit by_text(w, "CONNECT")->clicked();
    if (made.size() != 1U) return false;
    made[0]->emit_linked(Json{{"axes", {{"pan", "HEAD"}}},
                              {"sdk_axes", {"PAN"}},
                              {"firmware", "sim"},
                              {"layout", "?"},
                              {"modules", Json::array()},
                              {"rig", false},
                              {"rig_tilt", false}});
    QCoreApplication::processEvents();
    return true;
  }
  ~ScriptedHeadWindow() override {
    for (const auto& link : made) link->end_thread();
    workers->join_within(*std::make_shared<VirtualClock>(), 1e9, 0.1);
  }

    static MotionPanel* motion_tab(MainWindow& w) {
    MainWindowProbe::show_tab(w, "MOTION");
    return MainWindowProbe::page<MotionPanel>(w, "MOTION");
  }

  std::vector<std::shared_ptr<ScriptedLink>> made;
};

}  // namespace pivotta::testing
