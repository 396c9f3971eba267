#include "daderuvid/examples/read_device.h"

#include <gmock/gmock.h>

#include <regex>

#include "daderuvid/examples/interrupt.h"
#include "tests/daderuvid/examples/examples_fixture.h"

namespace daderuvid::examples::read_device {
namespace {

using namespace daderuvid::testing;
using ::testing::ElementsAre;

TEST(SeenLine, FieldsPaddingAndSuffix) {
  struct Case {
    Seen seen;
    std::string line;
  };
  const std::vector<Case> cases{
      {{.name = "RireVEDO V3", .mac = "A0:01:01:01:01:01", .signal = -7, .recognised = true},
       "RireVEDO V3 A0:01:01:01:01:01    -7 dBm  n/a  [no modules]"},
      {{.name = "RireVEDO V3", .mac = "A0:01:01:01:01:01", .signal = -100, .layout = DdvSetup::PAN_TILT_AND_SLIDE,
        .modules = {"Slide V3", "Focus"}, .recognised = true},
       "RireVEDO V3 A0:01:01:01:01:01  -100 dBm  pan_tilt_and_slide  [Slide V3, Focus]"},
      {{.name = "Vision", .mac = "C0:03:03:03:03:03", .signal = -60, .layout = DdvSetup::NONE},
       "Vision C0:03:03:03:03:03   -60 dBm  none  [no modules]   (combination not supported)"},
  };
  for (const auto& c : cases) EXPECT_EQ(seen_line(c.seen), c.line);
}

TEST(PrintReading, BatteryTiesSlotsAndAbsentFields) {
  std::ostringstream out;
  print_reading(DeviceStatus{.battery_percent = 72.5}, out);
  auto lines = lines_of(out.str());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "reading       n/a  \u00b7  battery 72%");
  EXPECT_EQ(lines[1], "  poses       none stored");
  EXPECT_EQ(lines[2], "  moving      False");
  EXPECT_EQ(lines[3], "  calibrated  n/a");
  EXPECT_TRUE(lines[4].starts_with("  as JSON     {")) << lines[4];

  out.str("");
  print_reading(DeviceStatus{.activity = ActivityState::TRACKING_TARGET, .battery_percent = 73.5,
                             .is_calibrated = true, .stored_pose_slots = {0, 3}},
                out);
  lines = lines_of(out.str());
  EXPECT_EQ(lines[0], "reading       tracking_target  \u00b7  battery 74%");
  EXPECT_EQ(lines[1], "  poses       [0, 3]");
  EXPECT_EQ(lines[2], "  moving      True");
  EXPECT_EQ(lines[3], "  calibrated  True");
}

class ReadDeviceTest : public ExamplesTest {
 protected:
  int run_main(double watch = 0.0, double scan = 0.3) {
    return main(radio_, {.scan_seconds = scan, .watch_seconds = watch}, out_);
  }
};

TEST_F(ReadDeviceTest, NothingFound) {
  radio({});
  EXPECT_EQ(run_main(), 1);
  EXPECT_EQ(out_.str(),
            "scanning for 0 s ...\n"
            "no daderuvid device found: is it powered, in range, and is Bluetooth on?\n");
}

TEST_F(ReadDeviceTest, AVisionModuleAloneIsListedButNeverTaken) {
  radio({scripted_vision()});
  EXPECT_EQ(run_main(0.0, 0.6), 1);
  EXPECT_EQ(out_.str(),
            "scanning for 1 s ...\n"
            "1 unit(s) in range:\n"
            "  1  " + VISION_MODULE().display_name() +
                " C0:03:03:03:03:03   -60 dBm  none  [no modules]   (combination not supported)\n"
                "none of these units can be connected to with connect()\n");
  EXPECT_EQ(radio_->open_links(), 0u);
}

TEST_F(ReadDeviceTest, AFailedConnectToTheStrongestIsNotRetriedOnTheNext) {
  // The stronger head is heard but never answers; the weaker one would.
  radio({scripted_head(HEAD_MAC, "H", -40, false), scripted_head(HEAD2_MAC, "H2", -70)});
  EXPECT_EQ(run_main(), 1);
  const auto lines = lines_of(out_.str());
  ASSERT_EQ(lines.size(), 5u) << out_.str();
  EXPECT_EQ(lines[1], "2 unit(s) in range:");
  EXPECT_TRUE(lines[2].starts_with("  1  RireVEDO V3 A0:01:01:01:01:01   -40 dBm")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("  2  RireVEDO V3 A1:01:01:01:01:02   -70 dBm")) << lines[3];
  EXPECT_TRUE(lines[4].starts_with("could not connect to RireVEDO V3 A0:01:01:01:01:01: ")) << lines[4];
  expect_closed_but_radio_kept();
}

TEST_F(ReadDeviceTest, ReadsIdentityAReadingAndCountsTheStream) {
  radio({scripted_head()});
  ASSERT_EQ(run_main(1.0), 0) << out_.str();
  const auto lines = lines_of(out_.str());
  ASSERT_GE(lines.size(), 19u) << out_.str();
  EXPECT_EQ(lines[0], "scanning for 0 s ...");
  EXPECT_EQ(lines[1], "1 unit(s) in range:");
  EXPECT_EQ(lines[2], "  1  RireVEDO V3 A0:01:01:01:01:01   -40 dBm  pan_tilt  [no modules]");
  EXPECT_EQ(lines[3], "connected     RireVEDO V3  A0:01:01:01:01:01");
  EXPECT_THAT(lines[4], ::testing::MatchesRegex("  firmware    [0-9.]+  \u00b7  radio [0-9.]+  \u00b7  .*"));
  EXPECT_EQ(lines[5], "  layout      pan_tilt");
  EXPECT_EQ(lines[6], "  modules     none");
  EXPECT_TRUE(lines[7].starts_with("  axes        ")) << lines[7];
  EXPECT_NE(lines[7].find("pan, tilt"), std::string::npos) << lines[7];
  EXPECT_TRUE(lines[8].starts_with("  can do      ")) << lines[8];
  EXPECT_TRUE(lines[9].starts_with("  as JSON     {\"name\": \"RireVEDO V3\", \"mac\": \"A0:01:01:01:01:01\"")) << lines[9];
  EXPECT_TRUE(lines[10].starts_with("reading       ")) << lines[10];
  EXPECT_TRUE(lines[11].starts_with("  poses       ")) << lines[11];
  EXPECT_THAT(lines[12], ::testing::MatchesRegex("  moving      (True|False)"));
  EXPECT_TRUE(lines[13].starts_with("  calibrated  ")) << lines[13];
  EXPECT_TRUE(lines[14].starts_with("  as JSON     {")) << lines[14];
  EXPECT_EQ(lines[15], "watching for 1 s ...");
  // Readings arrive: the first watch line comes at once, two decimals and a degree sign.
  EXPECT_THAT(lines[16], ::testing::MatchesRegex("  pan (-?[0-9]+\\.[0-9][0-9]\u00b0|n/a)  \u00b7  .*"));
  std::smatch m;
  const std::string& end = lines.back();
  ASSERT_TRUE(std::regex_match(end, m, std::regex("([0-9]+) readings in 1 s \\(([0-9]+\\.[0-9]) a second\\)"))) << end;
  EXPECT_GT(std::stoi(m[1]), 0);
  expect_closed_but_radio_kept();
}

TEST_F(ReadDeviceTest, NoWatchWhenItsLengthIsNotPositive) {
  for (double watch : {0.0, -1.0}) {
    radio({scripted_head()});
    out_.str("");
    ASSERT_EQ(run_main(watch), 0) << out_.str();
    const auto lines = lines_of(out_.str());
    ASSERT_EQ(lines.size(), 15u) << out_.str();
    EXPECT_TRUE(lines.back().starts_with("  as JSON     {"));
    expect_closed_but_radio_kept();
  }
}

TEST_F(ReadDeviceTest, CtrlCDuringTheWatchStillClosesTheConnection) {
  radio({scripted_head()});
  platform::request_interrupt();  // noticed at the watch's first check
  EXPECT_THROW(run_main(5.0), Interrupted);
  EXPECT_EQ(lines_of(out_.str()).back(), "watching for 5 s ...");
  expect_closed_but_radio_kept();
}

TEST_F(ReadDeviceTest, RunRefusesArgumentsAndReportsUncaughtErrors) {
  std::ostringstream err;
  EXPECT_EQ(run({"--now"}, nullptr, out_, err), 2);
  EXPECT_EQ(out_.str(), "");
  EXPECT_NE(err.str().find("takes no arguments"), std::string::npos);
}

}  // namespace
}  // namespace daderuvid::examples::read_device
