#pragma once
// The window --simulate builds, on the stepped clock, with units scanned and
// connected as a user does it: SCAN, the units ticked and their roles chosen on
// their tiles, CONNECT. Everything is reached through the window's widgets
// (found by their texts) and the shell's own probe.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/ui/widgets/no_scroll.h"
#include "app/ui/gear/unit_tile.h"
#include "app/ui/shell/run_list.h"
#include "tests/app/ui/sim_window_fixture.h"
#include "tests/support/app/by_text.h"

namespace pivotta::testing {

class SimUnitsWindow : public SimWindowTest {
 protected:
  // SCAN, then each (address, role) ticked with that role ("" keeps the tile's
  // own), every other unit unticked, CONNECT; as single units, not one rig.
  void connect_units(MainWindow& w, const std::vector<std::pair<std::string, std::string>>& units) {
    MainWindowProbe::tabs(w)->setCurrentIndex(0);
    auto* rig = by_text<QCheckBox>(&w, QStringLiteral("Link the pan head, slider and tilt head as one rig"));
    ASSERT_NE(rig, nullptr);
    if (rig->isChecked()) rig->click();
    by_text<QPushButton>(&w, QStringLiteral("SCAN"))->click();
    ASSERT_TRUE(wait_for([&] { return !MainWindowProbe::tables(w).scanning; }));
    steps->run_due();
    QCoreApplication::processEvents();
    UnitTables& tables = MainWindowProbe::tables(w);
    tables.checked.clear();
    for (UnitTile* tile : w.findChildren<UnitTile*>()) {
      const auto it = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.first == tile->mac; });
      tile->set_checked(it != units.end());
      if (it == units.end()) continue;
      tables.checked.insert(tile->mac);
      if (it->second.empty()) continue;
      ASSERT_NE(tile->use, nullptr) << tile->mac;
      tile->use->setCurrentIndex(tile->use->findData(QString::fromStdString(it->second)));
    }
    ASSERT_EQ(tables.checked.size(), units.size());
    by_text<QPushButton>(&w, QStringLiteral("CONNECT"))->click();
    ASSERT_TRUE(wait_for([&] { return tables.link_info.size() == units.size(); }));
    QCoreApplication::processEvents();
  }

  // Waits until the test's count of a run's done signal, `ended`, is `count`
  // and no tab drives the units any more: the tab has taken that end as well.
  // The count alone can run ahead of the tab. A tab made after the test
  // connected its counter (most are made when first shown) gets its copy of
  // the signal posted after the test's, and the GUI thread may take the first
  // before the run's thread has posted the second.
  bool wait_ended(MainWindow& w, const int& ended, int count) {
    return wait_for([&] { return ended == count && !w.run_list().busy(); });
  }

  // The text of log line `l` without its time stamp.
  static std::string text_of(const std::string& l) {
    const auto at = l.find("  ");
    return at == std::string::npos ? l : l.substr(at + 2);
  }
  // The log lines that start with `start` (time stamps cut off).
  static std::vector<std::string> lines_from(MainWindow& w, const std::string& start) {
    std::vector<std::string> out;
    for (const std::string& l : lines(w)) {
      if (text_of(l).starts_with(start)) out.push_back(text_of(l));
    }
    return out;
  }
};

}  // namespace pivotta::testing
