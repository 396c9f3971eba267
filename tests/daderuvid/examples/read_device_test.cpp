/*
 * Checks the read_device sample program through its printed text and its exit status. Two tests
 * call the line printers directly; the others run the program against a scripted radio, from the
 * scan through the choice of a unit and the connection to one reading and an optional watch. A
 * test must call radio() before run_main, because that sets the transport the program is given,
 * and the text gathers in one stream that loops have to empty between runs. Tests that get past
 * the scan also check that the connection is closed while the caller's radio stays open.
 */
#include "daderuvid/examples/read_device.h"

#include <gmock/gmock.h>

#include <regex>

#include "daderuvid/examples/interrupt.h"
#include "tests/daderuvid/examples/examples_fixture.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid::examples::read_device {
namespace {

using namespace daderuvid::testing;
using ::testing::ElementsAre;

TEST(SeenLine, FieldsPaddingAndSuffix) {
  struct Case {
    Seen seen;
    std::string line;
  };
  // The signal is right-aligned, so -7 and -100 end in the same column. A layout that is not set
  // prints n/a, which differs from a reported layout of NONE, printed as none. The last case
  // leaves `recognised` at its default, and that brings the suffix.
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
  // Halves round to the even neighbour: 72.5 prints as 72 here and 73.5 as 74 below. Both values
  // are exact in binary, so these are true ties. Rounding halves up would give 73 for the first.
  print_reading(DeviceStatus{.model = "RireVEDO V3", .at = std::nullopt, .battery_percent = 72.5}, out);
  auto lines = lines_of(out.str());
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "reading       n/a  \u00b7  battery 72%");
  EXPECT_EQ(lines[1], "  poses       none stored");
  EXPECT_EQ(lines[2], "  moving      False");
  EXPECT_EQ(lines[3], "  calibrated  n/a");
  EXPECT_TRUE(lines[4].starts_with("  as JSON     {")) << lines[4];

  out.str("");
  // Slots print as a list of their numbers, and an activity of TRACKING_TARGET counts as moving,
  // where the reading above without an activity did not.
  print_reading(DeviceStatus{.model = "RireVEDO V3", .at = std::nullopt, .activity = ActivityState::TRACKING_TARGET, .battery_percent = 73.5,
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
  // The defaults leave out the watch and keep the scan short. No clock is passed, so these runs
  // take real time.
  int run_main(double watch = 0.0, double scan = 0.3) {
    return main(radio_, {.scan_seconds = scan, .watch_seconds = watch}, out_);
  }
};

TEST_F(ReadDeviceTest, NothingFound) {
  radio({});
  // Nothing in range is reported as status 1 with a hint, not as an exception. The scan length
  // prints without decimals, so 0.3 s shows as 0.
  EXPECT_EQ(run_main(), 1);
  EXPECT_EQ(out_.str(),
            "scanning for 0 s ...\n"
            "no daderuvid device found: is it powered, in range, and is Bluetooth on?\n");
}

TEST_F(ReadDeviceTest, AVisionModuleAloneIsListedButNeverTaken) {
  radio({vision_unit()});
  // A scan of 0.6 s rounds up to the 1 s in the first line, unlike the 0.3 s used elsewhere.
  EXPECT_EQ(run_main(0.0, 0.6), 1);
  EXPECT_EQ(out_.str(),
            "scanning for 1 s ...\n"
            "1 unit(s) in range:\n"
            "  1  " + VISION_MODULE().display_name() +
                " C0:03:03:03:03:03   -60 dBm  none  [no modules]   (combination not supported)\n"
                "none of these units can be connected to with connect()\n");
  EXPECT_EQ(radio_->open_links(), 0u);
}

TEST_F(ReadDeviceTest, TheStrongestTakeableUnitIsChosenPastAVisionModule) {
  auto strong_vision = vision_unit();
  // At -30 dBm the module outranks the head at -40 dBm, so it heads the list. The program must
  // step over it to the first unit it can connect to, not simply take entry 1.
  strong_vision.rssi = -30;
  radio({strong_vision, head_unit()});
  ASSERT_EQ(run_main(), 0) << out_.str();
  const auto lines = lines_of(out_.str());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(lines[2].starts_with("  1  " + VISION_MODULE().display_name() + " C0:03:03:03:03:03   -30 dBm"));
  EXPECT_TRUE(lines[2].ends_with("   (combination not supported)"));
  EXPECT_EQ(lines[3], "  2  RireVEDO V3 A0:01:01:01:01:01   -40 dBm  pan_tilt  [no modules]");
  EXPECT_EQ(lines[4], "connected     RireVEDO V3  A0:01:01:01:01:01");
  expect_closed_but_radio_kept();
}

TEST_F(ReadDeviceTest, AFailedConnectToTheStrongestIsNotRetriedOnTheNext) {
  // The stronger head is heard but never answers; the weaker one would. Nothing
  // can answer the first, so its reply waits pass on a virtual clock.
  radio({head_unit(HEAD_MAC, "H", -40, false), head_unit(HEAD2_MAC, "H2", -70)});
  const VirtualClock clock;
  // Only the connection's time is virtual here; the scan itself still takes its 0.3 s.
  const Options options{.scan_seconds = 0.3, .watch_seconds = 0.0, .connection_time = clock.unanswered_timebase()};
  EXPECT_EQ(main(radio_, options, out_), 1);
  const auto lines = lines_of(out_.str());
  // Five lines: the scan, the count, two units and the refusal. A second attempt would add to
  // them.
  ASSERT_EQ(lines.size(), 5u) << out_.str();
  EXPECT_EQ(lines[1], "2 unit(s) in range:");
  EXPECT_TRUE(lines[2].starts_with("  1  RireVEDO V3 A0:01:01:01:01:01   -40 dBm")) << lines[2];
  EXPECT_TRUE(lines[3].starts_with("  2  RireVEDO V3 A1:01:01:01:01:02   -70 dBm")) << lines[3];
  EXPECT_TRUE(lines[4].starts_with("could not connect to RireVEDO V3 A0:01:01:01:01:01: ")) << lines[4];
  expect_closed_but_radio_kept();
  // A virtual unit appears once the program connects to a unit that answers. The weaker head does
  // answer, so an empty list proves that it was left alone.
  EXPECT_TRUE(radio_->virtual_units().empty()) << "the second unit was tried";
}

TEST_F(ReadDeviceTest, ReadsIdentityAReadingAndCountsTheStream) {
  auto current = head_unit();
  current.adv.esp32_minor = 40;  // radio firmware 0.40: supported
  radio({current});
  ASSERT_EQ(run_main(1.0), 0) << out_.str();
  // The reading's time stamp and the count of a real-time watch vary.
  std::string text = masked(out_.str(), "\"at\": [0-9.e+]+", "\"at\": T");
  text = masked(text, "\n[0-9]+ readings in 1 s \\([0-9]+\\.[0-9] a second\\)\n$", "\nN readings in 1 s (R a second)\n");
  EXPECT_EQ(text,
            "scanning for 0 s ...\n"
            "1 unit(s) in range:\n"
            "  1  RireVEDO V3 A0:01:01:01:01:01   -40 dBm  pan_tilt  [no modules]\n"
            "connected     RireVEDO V3  A0:01:01:01:01:01\n"
            "  firmware    0.116  \u00b7  radio 0.40  \u00b7  supported; update to the latest with the daderuvid app\n"
            "  layout      pan_tilt\n"
            "  modules     none\n"
            "  axes        pan, tilt\n"
            "  can do      focus, manual_drive, position, settings, stored_pose, target\n"
            "  as JSON     {\"name\": \"RireVEDO V3\", \"mac\": \"A0:01:01:01:01:01\", \"firmware\": \"0.116\", "
            "\"radio_firmware\": \"0.40\", \"firmware_ok\": true, \"layout\": \"pan_tilt\", \"modules\": [], "
            "\"axes\": [\"pan\", \"tilt\"], \"capabilities\": [\"focus\", \"manual_drive\", \"position\", "
            "\"settings\", \"stored_pose\", \"target\"]}\n"
            "reading       idle  \u00b7  battery 80%\n"
            "  poses       none stored\n"
            "  moving      False\n"
            "  calibrated  False\n"
            "  as JSON     {\"model\": \"RireVEDO V3\", \"at\": T, \"activity\": \"idle\", \"pose\": {\"pan_deg\": 0.0, "
            "\"tilt_deg\": 0.0, \"slide_cm\": null, \"focus_cm\": null, \"jib_pan_deg\": null, \"jib_tilt_deg\": null}, "
            "\"slide_fraction\": null, \"battery_percent\": 80.0, \"is_calibrated\": false, \"has_focus_motor\": false, "
            "\"layout\": \"pan_tilt\", \"stored_pose_slots\": [], \"modules_responding\": null, \"move_progress\": 0.0, "
            "\"position_is_trusted\": true, \"has_status_frame\": true, \"tilt_deg\": null, \"is_level\": null, "
            "\"orientation_warning\": false, \"accel_x_ms2\": null, \"accel_y_ms2\": null, \"accel_z_ms2\": null, "
            "\"dolly_x_cm\": null, \"dolly_y_cm\": null, \"dolly_heading_deg\": null, \"tripod_height_percent\": null, "
            "\"gimbal_connected\": null, \"gimbal_locked\": null}\n"
            "watching for 1 s ...\n"
            // The first reading prints at once; the next line would be due only after the watch.
            "  pan 0.00\u00b0  \u00b7  idle\n"
            "N readings in 1 s (R a second)\n");
  // About four readings a second (the library's polling rate); the rate is the count over the watch.
  std::smatch m;
  // The match results point into the string they were made from, so the line needs a named
  // variable that lives as long as they are read.
  const std::string end = lines_of(out_.str()).back();
  ASSERT_TRUE(std::regex_match(end, m, std::regex("([0-9]+) readings in 1 s \\(([0-9]+\\.[0-9]) a second\\)"))) << end;
  // The bounds are wide on both sides of the expected four because the watch runs in real time and
  // a busy machine may deliver fewer readings.
  EXPECT_GE(std::stoi(m[1]), 2);
  EXPECT_LE(std::stoi(m[1]), 8);
  // Over a watch of 1 s the rate equals the count: 4 readings must print as 4.0 a second.
  EXPECT_EQ(m[2].str(), m[1].str() + ".0");
  expect_closed_but_radio_kept();
}

TEST_F(ReadDeviceTest, StoredSlotsAndThePanAngleShowInTheReadingAndTheWatch) {
  struct Case {
    std::string what;
    ExampleUnit unit;
    std::string poses, watch_line;
  };
  auto with_slots = head_unit();
  with_slots.prepare = [](VirtualModel& m) {
    // Each set bit marks a used slot: bits 0 and 3 give the [0, 3] expected below.
    m.keypose_slots = 0b1001;  // slots 0 and 3
    m.pose.pan_deg = 12.5;
  };
  const std::vector<Case> cases{
      {"a head with two stored poses", with_slots, "  poses       [0, 3]", "  pan 12.50\u00b0  \u00b7  idle"},
      {"a slider reports no pan angle", slider_unit(), "  poses       none stored", "  pan n/a  \u00b7  idle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    radio({c.unit});
    out_.str("");
    ASSERT_EQ(run_main(0.6), 0) << out_.str();
    const auto lines = lines_of(out_.str());
    // The text has 15 lines up to the reading's JSON, then the watch heading, one watch line and
    // the summary, 18 in all. That puts the poses at index 11 and the watch line at index 16.
    ASSERT_EQ(lines.size(), 18u) << out_.str();
    EXPECT_EQ(lines[11], c.poses);
    EXPECT_EQ(lines[16], c.watch_line);
    expect_closed_but_radio_kept();
    // SetUp runs once per test, not once per case, so the loop itself has to forget the units
    // before the next radio comes.
    connecting::forget_open_units();
  }
}

TEST_F(ReadDeviceTest, NoWatchWhenItsLengthIsNotPositive) {
  // Zero and a negative length both skip the watch altogether, heading and summary included, which
  // leaves the 15 lines that end with the reading's JSON.
  for (double watch : {0.0, -1.0}) {
    radio({head_unit()});
    out_.str("");
    ASSERT_EQ(run_main(watch), 0) << out_.str();
    const auto lines = lines_of(out_.str());
    ASSERT_EQ(lines.size(), 15u) << out_.str();
    EXPECT_TRUE(lines.back().starts_with("  as JSON     {"));
    expect_closed_but_radio_kept();
  }
}

TEST_F(ReadDeviceTest, CtrlCDuringTheWatchStillClosesTheConnection) {
  radio({head_unit()});
  // Pressed while the watch runs: its clock is read first for the deadline, then once a loop.
  auto reads = std::make_shared<int>(0);
  auto clock = std::make_shared<const Timebase>(Timebase::Options{.now = [reads] {
    // Read 1 sets the deadline, read 2 belongs to the first loop and read 3 to the second, where
    // the interrupt is raised. The test for exactly 3 raises it once. The counter is shared so
    // that copies of the function count together.
    if (++*reads == 3) platform::request_interrupt();
    return monotonic_now();
  }});
  // The interrupt leaves main as an exception, so the connection has to be closed while the stack
  // unwinds. No reading has been printed by then, which is why the watch heading is still the last
  // line.
  EXPECT_THROW(main(radio_, {.scan_seconds = 0.3, .watch_seconds = 5.0, .time = clock}, out_), Interrupted);
  EXPECT_EQ(lines_of(out_.str()).back(), "watching for 5 s ...");
  expect_closed_but_radio_kept();
}

TEST_F(ReadDeviceTest, CtrlCDuringTheScanConnectsToNothing) {
  radio({head_unit()});
  // Raised after SetUp has cleared the flag and before main starts, so the interrupt is already
  // pending when the scan begins. The scanning line still prints, but no unit list follows.
  platform::request_interrupt();
  EXPECT_THROW(run_main(5.0), Interrupted);
  EXPECT_EQ(out_.str(), "scanning for 0 s ...\n");
  EXPECT_TRUE(radio_->virtual_units().empty());
}

TEST_F(ReadDeviceTest, RunRefusesArgumentsAndReportsUncaughtErrors) {
  std::ostringstream err;
  // Arguments are refused with status 2 before a radio is needed, so a null one will do. The usage
  // text goes to the error stream and the normal output stays empty.
  EXPECT_EQ(run({"--now"}, nullptr, out_, err), 2);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err.str(), "usage: daderuvid-read_device\ndaderuvid-read_device takes no arguments\n");

  // A radio that cannot scan: discover's error leaves main and is reported.
  radio({});
  radio_->fake().fail_next(FakeOperation::START_SCAN,
                           TransportError(TransportFailure::ADAPTER_UNAVAILABLE, "the Bluetooth adapter is unavailable"));
  err.str("");
  // Unlike main, run turns the exception into status 1 and one line holding the reason and the
  // message. The scan has its default length of 8 s, but the refused start ends it at once.
  EXPECT_EQ(run({}, radio_, out_, err), 1);
  EXPECT_EQ(out_.str(), "scanning for 8 s ...\n");
  EXPECT_EQ(err.str(), "error: no_radio: the Bluetooth adapter is unavailable\n");
}

}  // namespace
}  // namespace daderuvid::examples::read_device
