// The link's pure rules: how a pass reads the jog input, the axis names a unit
// reports, and what a link asks of the backend when it connects.

#include "app/link/link_rules.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/core/constants.h"

namespace pivotta {
namespace {

// Checks the link's stateless rules by calling them with plain values, without a link, device or
// clock. jog_input() turns speeds, their age and the trip flag into one of four states, and the
// text helpers turn a unit's Info into what is displayed. connect_request() builds the request
// whose status interval session_config() then turns into the library's configuration, so those two
// tests cover consecutive steps of connecting.
TEST(JogInput, SpeedsAboveATenThousandthDriveUnlessTheyAreStaleOrTripped) {
  // The rows also fix which rule wins. Speeds within the bound are Inactive whatever the age or
  // trip, as with 0.00005 at 5 s while tripped. Otherwise a stale input is DeadMan even when
  // tripped, then a trip gives Tripped, and what remains is Active.
  const struct {
    AxisSpeeds speeds;
    double age;
    bool tripped;
    JogInput expected;
  } cases[] = {
      {{}, 0.0, false, JogInput::Inactive},
      {{{"pan", 0.00005}}, 0.0, false, JogInput::Inactive},
      {{{"pan", 0.0001}}, 0.0, false, JogInput::Inactive},  // the bound itself is no input
      {{{"pan", -0.0001}}, 0.0, false, JogInput::Inactive},
      {{{"pan", 0.0002}}, 0.0, false, JogInput::Active},
      {{{"pan", -0.0002}}, 0.0, false, JogInput::Active},
      {{{"pan", 0.0}, {"tilt", 0.3}}, 0.1, false, JogInput::Active},
      // The dead-man: older than 0.6 s, and only then.
      {{{"pan", 0.3}}, DEADMAN_S, false, JogInput::Active},
      {{{"pan", 0.3}}, 0.6001, false, JogInput::DeadMan},
      {{{"pan", 0.3}}, 0.6001, true, JogInput::DeadMan},
      // A trip holds a pressed pad until every speed is back to zero.
      {{{"pan", 0.3}}, 0.1, true, JogInput::Tripped},
      {{{"pan", 0.00005}}, 0.1, true, JogInput::Inactive},
      {{{"pan", 0.00005}}, 5.0, true, JogInput::Inactive},
  };
  for (const auto& c : cases) {
    // The message prints only the first axis's speed, or 0 when there is none.
    EXPECT_EQ(jog_input(c.speeds, c.age, c.tripped), c.expected)
        << (c.speeds.empty() ? 0.0 : c.speeds.begin()->second) << " age " << c.age << " tripped "
        << c.tripped;
  }
}

// A record without axes gives an empty list, and the underscore in JIB_PAN is kept.
TEST(AxisNames, AreTheReportedAxesUpperCaseInTheRecordsOrder) {
  daderuvid::Info info;
  EXPECT_EQ(axis_names(info), std::vector<std::string>{});
  info.axes = {daderuvid::RigAxis::PAN, daderuvid::RigAxis::TILT, daderuvid::RigAxis::JIB_PAN};
  EXPECT_EQ(axis_names(info), (std::vector<std::string>{"PAN", "TILT", "JIB_PAN"}));
}

// "?" means unknown and "None" means a record that carries no value. A firmware of "0.0" therefore
// reads the same as having no record at all, while a layout missing from an existing record reads
// "None".
TEST(IdentityTexts, UnknownNoValueAndValue) {
  EXPECT_EQ(firmware_text(std::nullopt), "?");
  EXPECT_EQ(layout_text(std::nullopt), "?");
  daderuvid::Info info;
  info.firmware = "0.0";  // no version advertised
  EXPECT_EQ(firmware_text(info), "?");
  EXPECT_EQ(layout_text(info), "None");
  info.firmware = "";
  EXPECT_EQ(firmware_text(info), "None");
  info.firmware = "0.116";
  info.layout = daderuvid::DdvSetup::PAN_TILT;
  EXPECT_EQ(firmware_text(info), "0.116");
  EXPECT_EQ(layout_text(info), "pan_tilt");
}

TEST(ConnectRequest, ARigWaitsFortySecondsAUnitTwentyAndBothAskForTheSlowerStatusPoll) {
  const ConnectRequest single = connect_request("02:5A:11:00:00:A1", {});
  EXPECT_EQ(single.mac, "02:5A:11:00:00:A1");
  // An empty module list becomes no value, not an empty list, so a single unit is told apart from
  // a rig.
  EXPECT_EQ(single.with_modules, std::nullopt);
  EXPECT_EQ(single.timeout, 20.0);
  EXPECT_EQ(single.status_interval, STATUS_POLL_S);

  const ConnectRequest rig = connect_request("02:5A:11:00:00:A1", {"02:5A:11:00:00:B2", "02:5A:11:00:00:C3"});
  EXPECT_EQ(rig.with_modules, (std::vector<std::string>{"02:5A:11:00:00:B2", "02:5A:11:00:00:C3"}));
  EXPECT_EQ(rig.timeout, 40.0);
  // Compared with the number here and with STATUS_POLL_S above, so changing the constant fails a
  // test.
  EXPECT_EQ(rig.status_interval, 0.5);
}

TEST(SessionConfig, TakesTheRequestsStatusIntervalOrLeavesTheLibrarysDefaults) {
  const auto config = session_config(connect_request("02:5A:11:00:00:A1", {}));
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status_interval, 0.5);
  // Everything else is the library's own.
  daderuvid::SessionConfig expected;
  expected.status_interval = 0.5;
  // The whole configuration is compared, so any other field the function changed would show up.
  EXPECT_EQ(*config, expected);

  ConnectRequest request;
  EXPECT_EQ(session_config(request), std::nullopt);
  // An interval must be finite and above zero. NaN needs its own case because every ordering
  // comparison with it is false, so a plain test for "zero or less" would let it through.
  for (const double bad :
       {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    request.status_interval = bad;
    EXPECT_EQ(session_config(request), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace pivotta
