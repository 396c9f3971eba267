#pragma once
// The window on scripted links (scripted_links): units scanned and connected
// unit by unit through CONNECT, each link kept by address and in the order made, and the scripted prompter, which
// can run a question box's nested event loop in which the test has a link
// report (its end, say); stopped panorama and focus stack sessions for the
// run tabs' RESUME. GUI thread; the links report from helper threads, queued,
// as link threads do.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app/core/atomic_file.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/panorama/pano_plan.h"
#include "app/stack/stack_files.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/stack/stack_panel.h"
#include "tests/support/app/gui_turns.h"
#include "tests/support/app/scripted_link_factory.h"
#include "tests/app/ui/shell_fixture.h"

namespace pivotta::testing {

inline const std::string ASK_H = "02:5A:11:00:00:A1";  // pan head, "Pan ZudaREZ 00:A1"
inline const std::string ASK_T = "02:5A:11:00:00:B2";  // tilt head, "Tilt ZudaREZ 00:B2"
inline const std::string ASK_S = "02:5A:11:00:00:C3";  // slider, "ZuvovaZUV 00:C3"

class ScriptedUnitsWindow : public ShellTest {
 protected:
  // The window on the settings `prefs` (the defaults where empty) with the
  // units of `scanned` in the list, ticked; those of `linked` connected unit by
  // unit (each a unit on its own).
  std::unique_ptr<MainWindow> open(const std::vector<std::string>& scanned, const std::vector<std::string>& linked,
                                   const Json& prefs_file = Json::object()) {
    if (!prefs_file.empty()) {
      std::filesystem::create_directories(paths.prefs_file.parent_path());
      write_file_atomic(paths.prefs_file, prefs_file.dump());
    }
    Services s = services();
    s.make_link = [this, make = scripted_links(clock, workers, by_mac)](
                      const Json& unit, const std::string& display, std::shared_ptr<BridgeSink> hub) {
      std::shared_ptr<ILink> link = make(unit, display, std::move(hub));
      made.push_back(by_mac.at(unit["mac"].get<std::string>()));
      records.push_back(unit);
      return link;
    };
    auto w = std::make_unique<MainWindow>(std::move(s));
    set_link_box(*w, false);
    UnitTables& t = w->gear().tables();
    for (const std::string& mac : scanned) {
      t.units.push_back(row(mac));
      t.checked.insert(mac);
    }
    if (linked.empty()) return w;
    t.checked = std::set<std::string>(linked.begin(), linked.end());
    emit MainWindowProbe::connect(*w)->clicked(false);
    for (const std::string& mac : linked) {
      by_mac.at(mac)->emit_linked(mac == ASK_S ? single("slide", "SLIDE", "SLIDE") : single("pan", "HEAD", "PAN"));
      deliver();
    }
    t.checked = std::set<std::string>(scanned.begin(), scanned.end());
    return w;
  }
  static ScanRow row(const std::string& mac) {
    ScanRow r;
    r.mac = mac;
    r.name = mac == ASK_S ? "ZuvovaZUV V3" : "ZudaREZ V2";
    r.role = mac == ASK_H ? "pan" : mac == ASK_T ? "tilt" : "-";
    r.id = mac.substr(mac.size() - 5);
    r.group = 0;
    return r;
  }
  // The link box's tick and setting, without the handler a click runs.
  static void set_link_box(MainWindow& w, bool on) {
    prefs(w).set("link_rig", on);
    QCheckBox* box = MainWindowProbe::link_box(w);
    box->blockSignals(true);
    box->setChecked(on);
    box->blockSignals(false);
  }
  static Prefs& prefs(MainWindow& w) { return w.prefs(); }
  // Lets the queued reports of the helper threads arrive.
  static void deliver() { QCoreApplication::processEvents(); }

  // While the next box is open, the unit's link ends as a lost unit's does.
  void drops_while_asked(const std::string& mac) {
    std::shared_ptr<ScriptedLink> link = by_mac.at(mac);
    prompter->meanwhile([link] { link->emit_unlinked("the Bluetooth link was lost"); });
  }

  // ---- the run tabs
  // The window's page of type Panel, every page made first.
  template <class Panel>
  static Panel* panel(MainWindow& w) {
    w.build_pages();
    Panel* found = w.findChild<Panel*>();
    EXPECT_NE(found, nullptr);
    return found;
  }
  // The pan head and the tilt head linked, the tilt limits taught on the tilt
  // head, panoramas taken by no camera into the temporary folder.
  std::unique_ptr<MainWindow> open_pano() {
    auto w = open({ASK_H, ASK_T}, {ASK_H, ASK_T},
                  Json{{"pano_engine", "none"}, {"pano_out", path_to_utf8(tmp.path())}, {"pano_zenith", false}});
    w->gear().store().entry(ASK_T)["tilt_ref"] =
        Json{{"level", 0.0}, {"lowest", -70.0}, {"highest", 85.0}, {"when", "2026-12-17T09:00:00"}};
    w->gear().rebuild_axes();
    return w;
  }
  // A stopped panorama of the tab's plan in the temporary folder, no photo taken yet.
  void stopped_pano(PanoPanel& pano) {
    Json shots = Json::array();
    for (const Shot& s : pano.shots()) shots.push_back(s.to_json());
    ASSERT_FALSE(shots.empty());
    tmp.write("pano_20261217_091500/" + std::string(PANO_LOG),
              "photo,row,pos,bracket,ev,shutter,yaw_target,yaw,pitch_target,pitch,time\r\n");
    tmp.write("pano_20261217_091500/" + std::string(PANO_SESSION_JSON),
              Json{{"kind", "panorama"}, {"plan", pano.plan().to_json()}, {"shots", shots}}.dump());
  }
  // A stopped focus stack of the tab's plan in `folder` (under the temporary
  // folder; empty: the folder itself), no photo taken yet.
  void stopped_stack(StackPanel& stack, const std::string& folder = "") {
    const Json plan = stack.plan().to_json();
    ASSERT_GT(plan["positions"].size(), 1U);
    const std::string in = folder.empty() ? std::string() : folder + "/";
    tmp.write(in + "stack_20261217_091500/" + std::string(STACK_LOG),
              "photo,frame,target_mm,slide_mm,depth_mm,time\r\n");
    tmp.write(in + "stack_20261217_091500/" + std::string(STACK_SESSION_JSON),
              Json{{"kind", STACK_KIND}, {"plan", plan}}.dump());
  }
  // STOP, then the runs' end reports taken: nothing runs any more.
  static void settle(MainWindow& w) {
    w.on_stop();
    EXPECT_TRUE(turn_until([&w] { return !w.run_list().busy(); }));
  }
  // How many OK / Cancel questions titled `title` were asked.
  std::size_t asks(const std::string& title) const {
    std::size_t n = 0;
    for (const RecordedCall& call : prompter->log().calls("ask")) n += call.args[0] == title ? 1 : 0;
    return n;
  }
  // Some line of the log starts with `start` (and holds `holding`).
  static bool said(MainWindow& w, const std::string& start, const std::string& holding = "") {
    for (const std::string& line : texts(w)) {
      if (line.starts_with(start) && line.find(holding) != std::string::npos) return true;
    }
    return false;
  }

  // The index of the first line since `from` that reads `text`; -1 when none.
  int line_of(MainWindow& w, std::size_t from, const std::string& text) {
    const std::vector<std::string> since = texts(w, from);
    const auto it = std::find(since.begin(), since.end(), text);
    return it == since.end() ? -1 : static_cast<int>(from + static_cast<std::size_t>(it - since.begin()));
  }
  // `text` was logged since `from`, in the warning colour.
  ::testing::AssertionResult warned(MainWindow& w, std::size_t from, const std::string& text) {
    const int at = line_of(w, from, text);
    if (at < 0) return ::testing::AssertionFailure() << "not logged: " << text << "\n" << ::testing::PrintToString(texts(w, from));
    const std::string colour = colour_of_line(w, at);
    const std::string amber = QColor(QString::fromLatin1(C_WARN.data(), static_cast<int>(C_WARN.size()))).name().toStdString();
    if (colour != amber) return ::testing::AssertionFailure() << text << " is in " << colour;
    return ::testing::AssertionSuccess();
  }

  ~ScriptedUnitsWindow() override {
    for (const auto& link : made) link->end_thread();
    workers->join_within(*std::make_shared<VirtualClock>(), 1e9, 0.1);
  }

  std::vector<std::shared_ptr<ScriptedLink>> made;
  std::vector<Json> records;
  std::map<std::string, std::shared_ptr<ScriptedLink>> by_mac;
};

}  // namespace pivotta::testing
