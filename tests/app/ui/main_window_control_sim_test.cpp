// The CONTROL tab on the simulator end to end: the three simulated units
// connected through the program's own link factory, a pad drag that turns the
// pan head and drives the slider, and STOP during a precise move, after which
// every simulated unit comes to rest and the move ends "stopped".
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "app/ui/control/joy_pad.h"
#include "app/ui/shell/services_factory.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/control_reach.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/app/ui/sim_window_fixture.h"
#include "tests/support/app/log_texts.h"

namespace pivotta {


namespace {

using Probe = testing::ControlReach;

const std::string H(SimWorld::PAN_HEAD);
const std::string T(SimWorld::TILT_HEAD);
const std::string S(SimWorld::SLIDER);

class ControlSimWindow : public testing::SimWindowTest {
 protected:
  std::unique_ptr<MainWindow> open() { return window(sim_services(7)); }
  static std::optional<double> reading(MainWindow& w, const std::string& mac, const char* sdk) {
    const ByKey<StatusReport>& st = Probe::tables(w).link_status;
    const auto it = st.find(mac);
    if (it == st.end()) return std::nullopt;
    const std::optional<double>* u = entry_of(it->second.upos, sdk);
    return u != nullptr ? *u : std::nullopt;
  }
  static bool at_rest(MainWindow& w, const std::string& mac) {
    const ByKey<StatusReport>& st = Probe::tables(w).link_status;
    const auto it = st.find(mac);
    return it != st.end() && !it->second.moving && it->second.busy.empty();
  }
};

TEST_F(ControlSimWindow, APadDragMovesTheUnitsAndStopBringsEveryUnitToRest) {
  const auto w = open();
  w->show();
  w->resize(1280, 860);
  if (Probe::link_box(*w)->isChecked()) Probe::link_box(*w)->click();
  Probe::scan(*w)->click();
  ASSERT_TRUE(wait_for([&] { return !Probe::tables(*w).scanning; }));
  steps->run_due();
  QCoreApplication::processEvents();
  for (const std::string& mac : {H, T, S}) {
    UnitTile* tile = Probe::tiles(*w).at(mac);
    if (!tile->is_checked()) tile->set_checked(true);
    Probe::tables(*w).checked.insert(mac);
  }
  Probe::connect(*w)->click();
  ASSERT_TRUE(wait_for([&] { return Probe::tables(*w).link_info.size() == 3; }));
  ASSERT_TRUE(wait_for([&] { return reading(*w, H, "pan") && reading(*w, S, "slide") && reading(*w, T, "pan"); }));
  ASSERT_EQ(Probe::tables(*w).axis_map.at("PAN"), (AxisPlace{H, "pan"}));
  ASSERT_EQ(Probe::tables(*w).axis_map.at("SLIDE"), (AxisPlace{S, "slide"}));

  // A drag on both pads: the pan head turns right and the slider runs back,
  // the window's jog timer ticking on the scheduler as time moves.
  const double pan0 = *reading(*w, H, "pan");
  const double slide0 = *reading(*w, S, "slide");
  emit Probe::pad_xy(*w)->moved(1.0, 0.0);
  emit Probe::pad_s(*w)->moved(-1.0, 0.0);
  ASSERT_TRUE(
      wait_for([&] { return *reading(*w, H, "pan") > pan0 + 5.0 && *reading(*w, S, "slide") < slide0 - 0.5; }));
  emit Probe::pad_xy(*w)->moved(0.0, 0.0);
  emit Probe::pad_xy(*w)->released();
  emit Probe::pad_s(*w)->moved(0.0, 0.0);
  emit Probe::pad_s(*w)->released();
  Probe::tables(*w).link_status.clear();
  ASSERT_TRUE(wait_for([&] { return at_rest(*w, H) && at_rest(*w, S) && at_rest(*w, T); }));

  // A long precise move, stopped while it runs.
  Probe::move_axis(*w)->setCurrentText("PAN");
  Probe::move_value(*w)->setValue(300.0);
  ASSERT_TRUE(Probe::go(*w)->isEnabled());
  Probe::go(*w)->click();
  ASSERT_TRUE(Probe::pending(*w).has_value());
  const double before = *reading(*w, H, "pan");
  ASSERT_TRUE(wait_for([&] { return reading(*w, H, "pan") && std::fabs(*reading(*w, H, "pan") - before) > 2.0; }));
  const std::size_t from = lines(*w).size();
  Probe::stop(*w)->click();
  ASSERT_TRUE(wait_for([&] { return !Probe::pending(*w).has_value(); }));
  const std::vector<std::string> said = testing::log_texts(lines(*w), from);
  EXPECT_NE(std::find(said.begin(), said.end(), "STOP."), said.end());
  EXPECT_NE(std::find_if(said.begin(), said.end(), [](const std::string& l) { return l.rfind("MOVE BY PAN: ", 0) == 0; }),
            said.end());
  Probe::tables(*w).link_status.clear();
  ASSERT_TRUE(wait_for([&] { return at_rest(*w, H) && at_rest(*w, S) && at_rest(*w, T); }));
  // At rest for good: well short of the 300 degrees asked, and not creeping on.
  const double stopped = *reading(*w, H, "pan");
  EXPECT_LT(std::fabs(stopped - before), 290.0);
  pace.pass(0.4);
  EXPECT_NEAR(*reading(*w, H, "pan"), stopped, 0.05);
  EXPECT_TRUE(at_rest(*w, H));
  testing::grab(w.get(), "control_sim_stopped");
}

}  // namespace
}  // namespace pivotta
