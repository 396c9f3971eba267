// The re-tune advice on a linked rig names the unit whose tuning it is: the
// rig's tilt axis moves with the tilt head's own tuning, so a tilt head tuned
// as TURN is the one to re-tune, not the rig's pan head. Through the window,
// on scripted links.
#include "tests/app/ui/scripted_units_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/ui/tuning/tuning_panel.h"

namespace pivotta::testing {
namespace {

using RetuneAdviceWindowTest = ScriptedUnitsWindow;

TEST_F(RetuneAdviceWindowTest, ALinkedRigsTiltAxisIsAdvisedUnderTheTiltHeadsName) {
  const auto w = open({ASK_H, ASK_T, ASK_S}, {});
  // The tilt head was tuned on its own, as the turntable.
  w->gear().store().entry(ASK_T)["profile"] = Json{{"pan", {{"logical", "TURN"}}}};
  UnitTables& t = w->gear().tables();
  t.checked = {ASK_H};
  emit MainWindowProbe::connect(*w)->clicked(false);
  ASSERT_EQ(by_mac.count(ASK_H), 1U);
  by_mac.at(ASK_H)->emit_linked(Json{{"axes", {{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}}},
                                     {"sdk_axes", {"PAN", "TILT", "SLIDE"}},
                                     {"firmware", "sim"},
                                     {"layout", "?"},
                                     {"modules", Json::array()},
                                     {"rig", true},
                                     {"rig_tilt", true}});
  deliver();
  ASSERT_EQ(t.rig_links.count(ASK_H), 1U);
  // The advice is given as the tuning page follows the units.
  ASSERT_NE(w->tuning_panel(), nullptr);
  w->run_list().refresh();
  const std::vector<std::string> said = texts(*w);
  const auto advice = std::find_if(said.begin(), said.end(), [](const std::string& line) {
    return line.find(" was tuned as TURN and is now used as TILT.") != std::string::npos;
  });
  ASSERT_NE(advice, said.end()) << ::testing::PrintToString(said);
  EXPECT_TRUE(advice->starts_with("Tilt ZudaREZ 00:B2 was tuned as TURN")) << *advice;
}

}  // namespace
}  // namespace pivotta::testing
