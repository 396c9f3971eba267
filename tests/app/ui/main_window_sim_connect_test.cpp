// The window on the simulator end to end: SCAN lists the three simulated units,
// CONNECT links the ticked ones through the program's own link factory, the
// tiles and the status strip show them, and DISCONNECT ALL ends every link.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "app/ui/shell/services_factory.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/app/ui/sim_window_fixture.h"

namespace pivotta {


namespace {

using Probe = MainWindowProbe;

const std::vector<std::string> SIM_UNITS{std::string(SimWorld::PAN_HEAD), std::string(SimWorld::TILT_HEAD),
                                         std::string(SimWorld::SLIDER)};

// On the stepped clock: the simulator's scan waits 8 s of it at the cost of its work.
class SimConnectWindow : public testing::SimWindowTest {
 protected:
  std::unique_ptr<MainWindow> open() { return window(sim_services(7)); }
};

TEST_F(SimConnectWindow, ScanConnectShowAndDisconnectAllThreeUnits) {
  const auto w = open();
  w->show();
  w->resize(1280, 800);
  Probe::show_tab(*w, "CONTROL");
  // Three links of their own: the rig box is off.
  if (Probe::link_box(*w)->isChecked()) Probe::link_box(*w)->click();

  Probe::scan(*w)->click();
  ASSERT_TRUE(wait_for([&] { return !Probe::tables(*w).scanning; }));
  steps->run_due();
  QCoreApplication::processEvents();
  ASSERT_EQ(Probe::tiles(*w).size(), SIM_UNITS.size());
  for (const std::string& mac : SIM_UNITS) {
    UnitTile* tile = Probe::tiles(*w).at(mac);
    if (!tile->is_checked()) tile->set_checked(true);
    Probe::tables(*w).checked.insert(mac);
  }
  ASSERT_TRUE(Probe::connect(*w)->isEnabled());

  Probe::connect(*w)->click();
  ASSERT_TRUE(wait_for([&] { return Probe::tables(*w).link_info.size() == SIM_UNITS.size(); }));
  QCoreApplication::processEvents();
  for (const std::string& mac : SIM_UNITS) {
    EXPECT_EQ(Probe::tiles(*w).at(mac)->chip->text().toStdString(), "CONNECTED") << mac;
    EXPECT_NE(Probe::strip_labels(*w).find(mac), Probe::strip_labels(*w).end()) << mac;
  }
  EXPECT_EQ(Probe::strip_state(*w)->text().toStdString(), "SIMULATED  -  3 CONNECTED");
  EXPECT_TRUE(Probe::disconnect(*w)->isEnabled());
  testing::grab(w.get(), "sim_connect_control_1280x800");

  Probe::disconnect(*w)->click();
  ASSERT_TRUE(wait_for([&] { return Probe::tables(*w).links.empty(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(Probe::tables(*w).link_info.empty());
  EXPECT_TRUE(Probe::strip_labels(*w).empty());
  EXPECT_EQ(Probe::strip_state(*w)->text().toStdString(), "SIMULATED  -  NOT CONNECTED");
  for (const std::string& mac : SIM_UNITS) {
    EXPECT_EQ(Probe::tiles(*w).at(mac)->chip->text().toStdString(), "IN RANGE") << mac;
  }
  EXPECT_FALSE(Probe::disconnect(*w)->isEnabled());
}

}  // namespace
}  // namespace pivotta
