#pragma once
// The window on scripted links (scripted_links): units scanned and connected
// unit by unit through CONNECT, each link kept by address and in the order made, and the scripted prompter, which
// can run a question box's nested event loop in which the test has a link
// report (its end, say). GUI thread; the links report from helper threads,
// queued, as link threads do.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "app/core/atomic_file.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/ui/shell/main_window.h"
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
