// A unit that links while a run goes (a run may start while CONNECT still
// works through its queue): the axes are rebuilt and every link is told its
// setup again. The run's own tilt head keeps TILT -- first linked, first
// served -- and is told its own tilt limits again, whether the newcomer is a
// second head seen tilted or one set to be used as Tilt; the newcomer is told
// none. Through the window, on scripted links.
#include "tests/app/ui/scripted_units_window.h"

#include <string>
#include <vector>

#include "app/units/gear.h"

namespace pivotta::testing {
namespace {

// A second tilt head, "Tilt ZudaREZ 00:B5" as the scan sees it.
const std::string ASK_T2 = "02:5A:11:00:00:B5";

using LinkMidRunTest = ScriptedUnitsWindow;

TEST_F(LinkMidRunTest, ASecondTiltHeadLinkingMidRunLeavesTheRunsTiltHeadItsLimits) {
  for (const char* use_as : {"auto", "tilt"}) {
    SCOPED_TRACE(use_as);
    prompter = std::make_shared<ScriptedPrompter>();
    by_mac.clear();
    const auto w = open_pano();
    ScanRow second = row(ASK_T);
    second.mac = ASK_T2;
    second.id = "00:B5";
    UnitTables& t = w->gear().tables();
    t.units.push_back(second);
    t.checked = {ASK_T2};
    w->gear().store().entry(ASK_T2)["use_as"] = use_as;
    emit MainWindowProbe::connect(*w)->clicked(false);
    ASSERT_EQ(by_mac.count(ASK_T2), 1U);
    std::vector<std::string> calls;
    FakeRunPage run("run", calls);
    w->run_list().replace(MainWindowProbe::tab(*w, "PHOTOGRAMMETRY"), &run);
    run.running_now = true;
    const std::size_t told = by_mac.at(ASK_T)->count("set_roles");

    by_mac.at(ASK_T2)->emit_linked(single("pan", "HEAD", "PAN"));
    deliver();

    ASSERT_EQ(w->gear().axis_place("TILT").value_or(AxisPlace{}).mac, ASK_T);
    // The run's tilt head was told its setup again, its limits with it.
    const std::vector<LinkCall> roles = by_mac.at(ASK_T)->calls("set_roles");
    ASSERT_GT(roles.size(), told);
    EXPECT_EQ(roles.back().args[0], (Json{{"pan", "TILT"}}));
    const Json& taught = roles.back().args[3];
    ASSERT_TRUE(taught.is_object() && taught.contains("pan")) << taught.dump();
    EXPECT_EQ(taught["pan"]["lowest"], -70.0);
    EXPECT_EQ(taught["pan"]["level"], 0.0);
    // The newcomer drives nothing and holds no limits.
    const std::vector<LinkCall> newcomer = by_mac.at(ASK_T2)->calls("set_roles");
    ASSERT_FALSE(newcomer.empty());
    EXPECT_EQ(newcomer.back().args[0], Json::object());
    EXPECT_TRUE(newcomer.back().args[3].is_null() || newcomer.back().args[3].empty()) << newcomer.back().args[3].dump();
    EXPECT_TRUE(said(*w, "Tilt ZudaREZ 00:B5: TILT is already used by Tilt ZudaREZ 00:B2"));
    run.running_now = false;
    w->run_list().replace(MainWindowProbe::tab(*w, "PHOTOGRAMMETRY"), nullptr);
  }
}

}  // namespace
}  // namespace pivotta::testing
