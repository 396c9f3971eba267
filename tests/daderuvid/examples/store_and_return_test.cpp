#include "daderuvid/examples/store_and_return.h"

#include <gmock/gmock.h>

#include "daderuvid/examples/interrupt.h"
#include "daderuvid/protocol/generated/head_module.h"
#include "tests/daderuvid/examples/examples_fixture.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid::examples::store_and_return {
namespace {

using namespace daderuvid::testing;

// The command code a head's builder writes, to pick its frames out of what the
// virtual head received.
template <class F>
std::int64_t head_code(F&& build) {
  Cells ptr(64, 0), len(1, 0);
  build(ptr, len);
  return ptr[1];
}
const std::int64_t ABORT = head_code([](Cells& p, Cells& l) { LibHeadModule::keypose_abort(p, l); });
const std::int64_t PAN_TILT_DRIVE = head_code([](Cells& p, Cells& l) { LibHeadModule::manual_pan_tilt(p, l, 0, 0); });
const std::int64_t DELETE = head_code([](Cells& p, Cells& l) { LibHeadModule::keypose_delete(p, l, 0); });

// What a head received, as a word per frame: 'D' a pan and tilt drive with a
// speed, 'z' one that holds both still, 'A' a stop of the move, '.' anything else.
std::string frames_of(const VirtualUnit& unit) {
  std::string out;
  for (const auto& f : unit.received()) {
    if (f.code == PAN_TILT_DRIVE) {
      bool speed = false;
      for (std::size_t i = 2; i + 2 < f.packet.size(); ++i) speed = speed || f.packet[i] != 0;
      out += speed ? 'D' : 'z';
    } else if (f.code == ABORT) {
      out += 'A';
    } else if (f.code == DELETE) {
      out += 'x';
    } else {
      out += '.';
    }
  }
  return out;
}
std::size_t count_of(const std::string& frames, char kind) {
  return static_cast<std::size_t>(std::count(frames.begin(), frames.end(), kind));
}
// Stops sent after the last drive with a speed (all of them when there was none).
std::size_t stops_after_the_drive(const std::string& frames) {
  const auto last = frames.rfind('D');
  return count_of(last == std::string::npos ? frames : frames.substr(last), 'A');
}

const std::string SCANNING = "scanning for 0 s ...\n";
const std::string HEAD_CONNECTED = "connected to RireVEDO V3, layout pan_tilt\n";

// The program runs on a virtual clock: its scan, its waits and its drive take no
// real time. Its heads answer an abort with their status, as some firmware does,
// so the stops' aborts need not wait out the reply time that a drive is given.
class StoreAndReturnTest : public ExamplesTest {
 protected:
  std::shared_ptr<ExampleRadio> radio(std::vector<ExampleUnit> units) {
    for (auto& unit : units) unit.options.answer_aborts = true;
    return ExamplesTest::radio(std::move(units));
  }
  int run_main(double drive = 0.3, double scan = 0.3) {
    return main(radio_, {.scan_seconds = scan, .drive_seconds = drive, .time = clock_.timebase()}, out_);
  }
  // Calls `act` once, at the first pause after the unit has received `drives`
  // drive packets with a speed.
  void at_the_pause_after(std::size_t drives, std::function<void()> act) {
    clock_.on_sleep([this, drives, act = std::move(act), done = false](double) mutable {
      const auto unit = radio_->unit();
      if (done || !unit || count_of(frames_of(*unit), 'D') < drives) return;
      done = true;
      act();
    });
  }
  VirtualClock clock_;
  // The outcome's duration varies with the machine; its form does not.
  std::string with_durations_masked() const {
    std::string text = masked(out_.str(), "arrived in [0-9]+\\.[0-9] s", "arrived in D s");
    return masked(text, "\"duration\": [0-9.e+-]+", "\"duration\": D");
  }
};

TEST_F(StoreAndReturnTest, ConnectRefusalsArePrintedAndNothingIsOpened) {
  struct Case {
    std::string what;
    std::vector<ExampleUnit> units;
    std::string starts, ends;
    std::size_t lines;
    std::function<void(ExampleRadio&)> setup = {};
  };
  const std::vector<Case> cases{
      {"nothing in range", {}, SCANNING + "no daderuvid device found: is it powered, in range, and is Bluetooth on?\n",
       "", 2},
      {"two units and no address given",
       {head_unit(), head_unit(HEAD2_MAC, "H2", -70)},
       SCANNING + "more than one unit matches; say which with name= or mac=: RireVEDO V3",
       "\n\nThis program moves the unit it connects to and does not choose one. Enter the unit's address in MAC at "
       "the top of this file.\n",
       4},
      {"a unit without the device's characteristics",
       {head_unit()},
       SCANNING + "could not connect: ",
       "",
       2,
       [](ExampleRadio& r) { r.fake().set_gatt("H", {}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    radio(c.units);
    if (c.setup) c.setup(*radio_);
    out_.str("");
    EXPECT_EQ(run_main(), 1);
    const std::string text = out_.str();
    EXPECT_TRUE(text.starts_with(c.starts)) << text;
    EXPECT_TRUE(text.ends_with(c.ends)) << text;
    EXPECT_EQ(lines_of(text).size(), c.lines) << text;
    expect_closed_but_radio_kept();
  }
}

TEST_F(StoreAndReturnTest, OtherConnectErrorsLeaveMainAfterTheScanningLine) {
  // A scan length that is no positive number: refused before anything is searched.
  radio({head_unit()});
  EXPECT_THROW(run_main(0.3, 0.0), CommandError);
  EXPECT_EQ(out_.str(), SCANNING);
  EXPECT_TRUE(radio_->virtual_units().empty());

  // A unit that is heard but never answers: nothing can, so its reply waits
  // pass on the clock alone.
  radio({head_unit(HEAD_MAC, "H", -40, false)});
  out_.str("");
  try {
    main(radio_, {.scan_seconds = 0.3, .drive_seconds = 0.3, .time = clock_.unanswered_timebase()}, out_);
    ADD_FAILURE() << "no error left main";
  } catch (const ConnectionError& e) {
    ADD_FAILURE() << "a connection error is the program's to report: " << e.what();
  } catch (const Error&) {
  }
  EXPECT_EQ(out_.str(), SCANNING);
  expect_closed_but_radio_kept();
}

TEST_F(StoreAndReturnTest, RefusalsAfterConnectingStillStopAndDisconnect) {
  struct Case {
    std::string what;
    ExampleUnit unit;
    std::string printed;  // after the scanning line
    bool is_head = true;
  };
  auto all_slots = head_unit();
  all_slots.prepare = [](VirtualModel& m) { m.keypose_slots = 0xFFF; };  // 0 to 11; 12 to 15 are free
  auto refuses_store = head_unit();
  refuses_store.prepare = [](VirtualModel& m) { m.keypose_slots = 0b1011; };  // 0, 1 and 3
  refuses_store.options.slot_polls = 1000;  // the slot never shows as stored
  const std::vector<Case> cases{
      {"a tripod has neither", tripod_unit(),
       "connected to " + DORIRO_Z().display_name() + ", layout (not reported)\n" + DORIRO_Z().display_name() +
           " does not support stored poses or joystick control; this program requires both\n",
       false},
      {"a dolly has no axis the program drives", dolly_unit(),
       "connected to " + DUZAZ_IZ().display_name() +
           ", layout dolly_only\nthis program does not support the dolly_only layout; use a head, a slider or a "
           "jib\n",
       false},
      {"every slot the program may use holds a pose", all_slots,
       HEAD_CONNECTED + "every pose slot is in use; clear one and run the program again\n"},
      {"the device does not confirm the store", refuses_store,
       HEAD_CONNECTED + "the device did not store slot 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    radio({c.unit});
    out_.str("");
    EXPECT_EQ(run_main(), 1);
    EXPECT_EQ(out_.str(), SCANNING + c.printed);
    expect_closed_but_radio_kept();
    if (c.is_head) {
      const auto sent = frames_of(*radio_->unit());
      EXPECT_EQ(count_of(sent, 'D'), 0u) << "nothing is driven";
      EXPECT_GE(count_of(sent, 'A'), 1u) << "the clean-up stops";
      EXPECT_EQ(count_of(sent, 'x'), 0u) << "nothing is cleared";
    }
    connecting::forget_open_units();
  }
}

TEST_F(StoreAndReturnTest, StoresDrivesReturnsAndClears) {
  struct Case {
    std::string what;
    ExampleUnit unit;
    double drive_seconds;
    std::int64_t slot;
    std::string printed;  // after the scanning line
  };
  auto gaps = head_unit();
  gaps.prepare = [](VirtualModel& m) { m.keypose_slots = 0b1011; };  // 0, 1 and 3
  // A fitted focus motor that already knows the lens ends: the set-up moves
  // nothing, and the stored pose is no longer refused.
  auto focus = head_unit();
  focus.prepare = [](VirtualModel& m) {
    m.focus_motor = true;
    m.focus_motor_referenced = true;
    m.lens_ends_learned = true;
  };
  const std::string outcome =
      "arrived in D s\n"
      "as JSON       {\"accepted\": true, \"completed\": true, \"duration\": D, \"reason\": null}\n";
  const std::vector<Case> cases{
      {"a head drives pan", head_unit(), 0.3, 0,
       HEAD_CONNECTED + "stored        slot 0\ndriving       pan at +0.25 for 0.3 s\nreturning     slot 0, 15% speed\n" +
           outcome},
      {"the first free slot is taken", gaps, 0.3, 2,
       HEAD_CONNECTED + "stored        slot 2\ndriving       pan at +0.25 for 0.3 s\nreturning     slot 2, 15% speed\n" +
           outcome},
      {"a fitted focus motor is prepared first", focus, 0.3, 0,
       HEAD_CONNECTED +
           "focus motor   preparing; the first time after power-on the ring turns end to end ...\n"
           "stored        slot 0\ndriving       pan at +0.25 for 0.3 s\nreturning     slot 0, 15% speed\n" +
           outcome},
      {"no drive time sends only the stop", head_unit(), 0.0, 0,
       HEAD_CONNECTED + "stored        slot 0\ndriving       pan at +0.25 for 0.0 s\nreturning     slot 0, 15% speed\n" +
           outcome},
      {"a slider drives its carriage", slider_unit(), 0.3, 0,
       "connected to " + SLIDE_MODULE_V3().display_name() +
           ", layout slide_only\nstored        slot 0\ndriving       slide at +0.25 for 0.3 s\nreturning     slot 0, "
           "15% speed\n" +
           outcome},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    radio({c.unit});
    out_.str("");
    EXPECT_EQ(run_main(c.drive_seconds), 0) << out_.str();
    EXPECT_EQ(with_durations_masked(), SCANNING + c.printed);
    expect_closed_but_radio_kept();
    const auto unit = radio_->unit();
    EXPECT_EQ(unit->model().keypose_slots & (1U << c.slot), 0u) << "the slot is empty again";
    if (unit->family() == VirtualFamily::HEAD) {
      const auto sent = frames_of(*unit);
      if (c.drive_seconds > 0) {
        EXPECT_GE(count_of(sent, 'D'), 2u) << "the joystick command is repeated";
      }
      // The drive's own stop and the clean-up's.
      EXPECT_GE(stops_after_the_drive(sent), 2u);
      EXPECT_FALSE(unit->model().moving);
    }
    connecting::forget_open_units();
  }
}

TEST_F(StoreAndReturnTest, AMoveBackThatFallsShortIsReportedAndTheSlotStillCleared) {
  radio({head_unit()});
  // The joystick turns the head away; the virtual head's move back then stops
  // where it stands, short of the stored pose.
  at_the_pause_after(1, [this] {
    radio_->unit()->update_model([](VirtualModel& m) {
      m.pose.pan_deg = 30.0;
      m.current_pose = 255;  // off every stored pose
    });
  });
  EXPECT_EQ(run_main(0.3), 1);
  const auto lines = lines_of(out_.str());
  ASSERT_EQ(lines.size(), 7u) << out_.str();
  EXPECT_EQ(lines[4], "returning     slot 0, 15% speed");
  EXPECT_TRUE(lines[5].starts_with("did not arrive: ")) << lines[5];
  EXPECT_GT(lines[5].size(), std::string("did not arrive: ").size());
  EXPECT_THAT(lines[6], ::testing::MatchesRegex(
                            "as JSON       \\{\"accepted\": true, \"completed\": false, \"duration\": [0-9.e+-]+, "
                            "\"reason\": \".+\"\\}"));
  EXPECT_EQ(radio_->unit()->model().keypose_slots & 1U, 0u);
  expect_closed_but_radio_kept();
}

TEST_F(StoreAndReturnTest, CtrlCDuringTheDriveStopsDisconnectsAndKeepsThePose) {
  radio({head_unit()});
  at_the_pause_after(2, [] { platform::request_interrupt(); });
  EXPECT_THROW(run_main(5.0), Interrupted);
  EXPECT_EQ(out_.str(), SCANNING + HEAD_CONNECTED + "stored        slot 0\ndriving       pan at +0.25 for 5.0 s\n");
  expect_closed_but_radio_kept();
  const auto unit = radio_->unit();
  const auto sent = frames_of(*unit);
  EXPECT_GE(count_of(sent, 'D'), 2u);
  EXPECT_GE(stops_after_the_drive(sent), 2u) << "the drive's stop, then the clean-up's";
  EXPECT_FALSE(unit->model().moving);
  EXPECT_EQ(unit->model().keypose_slots & 1U, 1u) << "the stored pose stays in its slot";
  EXPECT_EQ(count_of(sent, 'x'), 0u);
}

TEST_F(StoreAndReturnTest, CtrlCWhileConnectingStoresAndMovesNothing) {
  radio({head_unit()});
  platform::request_interrupt();
  EXPECT_THROW(run_main(), Interrupted);
  EXPECT_EQ(out_.str(), SCANNING);
  expect_closed_but_radio_kept();
  const auto sent = frames_of(*radio_->unit());
  EXPECT_EQ(count_of(sent, 'D'), 0u);
  EXPECT_GE(count_of(sent, 'A'), 1u);
  EXPECT_EQ(radio_->unit()->model().keypose_slots, 0u);
}

TEST(StoreAndReturnRun, TakesNoArguments) {
  std::ostringstream out, err;
  EXPECT_EQ(run({"--mac", "A0:01:01:01:01:01"}, nullptr, out, err), USAGE_STATUS);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(), "usage: daderuvid-store_and_return\ndaderuvid-store_and_return takes no arguments\n");
}

}  // namespace
}  // namespace daderuvid::examples::store_and_return
