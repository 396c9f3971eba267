// The battery check before a run: the unit's own level at the threshold and
// rounded half to even, a missing reading, and a linked rig's members.
#include "app/core/battery_check.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

TEST(StartBatteryProblems, Table) {
  struct Case {
    Json status;
    std::vector<std::string> problems;
  };
  const std::string slider = "ZuvovaZUV battery is at ";
  for (const Case& c : std::initializer_list<Case>{
           {Json::object(), {}},
           {Json{{"battery", nullptr}}, {}},
           {Json{{"battery", 10.0}}, {}},
           {Json{{"battery", 9.6}}, {slider + "10 % -- charge or swap it first."}},
           {Json{{"battery", 8.5}}, {slider + "8 % -- charge or swap it first."}},
           {Json{{"battery", 50}, {"module_battery", {{"slide", 4.0}}}},
            {"ZuvovaZUV: the linked slider's battery is at 4 % -- charge or swap it first."}},
           {Json{{"battery", 5}, {"module_battery", Json::array({Json::array({"tilt", 3}), Json::array({"slide", 80})})}},
            {slider + "5 % -- charge or swap it first.",
             "ZuvovaZUV: the linked tilt head's battery is at 3 % -- charge or swap it first."}},
       }) {
    EXPECT_EQ(start_battery_problems({{"ZuvovaZUV", StatusReport::from_json(c.status)}}), c.problems) << c.status.dump();
  }
}

}  // namespace
}  // namespace pivotta
