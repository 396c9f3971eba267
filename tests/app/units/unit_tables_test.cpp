// The window's unit tables: insertion order and the links of logical axes.
#include "app/units/unit_tables.h"

#include <gtest/gtest.h>

#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {
namespace {

TEST(UnitTables, MapsKeepTheOrderTheirKeysWereAddedIn) {
  UnitTables t;
  for (const char* mac : {"02:5A:11:00:00:C3", "02:5A:11:00:00:A1", "02:5A:11:00:00:B2"}) t.link_info[mac] = Json::object();
  // Taking A1 out and adding it again moves it to the end, so C3, A1, B2 becomes C3, B2, A1. A
  // sorted map would give A1, B2, C3, and one that kept an erased key's place would give the first
  // order again.
  t.link_info.erase("02:5A:11:00:00:A1");
  t.link_info["02:5A:11:00:00:A1"] = Json::object();
  std::vector<std::string> order;
  for (const auto& [mac, info] : t.link_info) order.push_back(mac);
  EXPECT_EQ(order, (std::vector<std::string>{"02:5A:11:00:00:C3", "02:5A:11:00:00:B2", "02:5A:11:00:00:A1"}));
}

TEST(UnitTables, ALogicalAxisGivesItsLinkOnlyWhileThatLinkIsThere) {
  UnitTables t;
  const auto link = std::make_shared<testing::ScriptedLink>(std::make_shared<testing::VirtualClock>());
  t.axis_map["TURN"] = {"02:5A:11:00:00:A1", "pan"};
  // The axis is mapped already, but no link is held under its address yet, so the lookup has to
  // come back empty.
  EXPECT_FALSE(t.axis_link("TURN"));
  t.links["02:5A:11:00:00:A1"] = link;
  const std::optional<AxisLink> turn = t.axis_link("TURN");
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->link, link);
  EXPECT_EQ(turn->sdk, "pan");
  EXPECT_FALSE(t.axis_link("TILT"));
  // Axis names are matched by case: "turn" finds nothing although "TURN" has a link.
  EXPECT_FALSE(t.axis_link("turn"));
}

TEST(UnitTables, DroppingPendingConnectsEmptiesTheQueueAndEndsARelink) {
  UnitTables t;
  t.connect_queue = {"02:5A:11:00:00:A1", "02:5A:11:00:00:C3"};
  t.relink = true;
  t.drop_pending_connects();
  EXPECT_TRUE(t.connect_queue.empty());
  EXPECT_FALSE(t.relink);
}

}  // namespace
}  // namespace pivotta
