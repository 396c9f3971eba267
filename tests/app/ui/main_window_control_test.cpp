// The CONTROL tab's joystick, STOP, MOVE BY / TO, UNWIND and zero points in the
// real window on scripted links: three units (a pan head, a tilt head, a
// slider) connected one after another, their reports and job results emitted as
// their threads would.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSignalBlocker>
#include <QTest>

#include <QMessageBox>

#include "app/core/palette.h"
#include "app/core/release_check.h"
#include "app/core/prefs.h"
#include "app/ui/control/joy_pad.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/control_reach.h"
#include "tests/app/ui/shell_fixture.h"

namespace pivotta {


namespace testing {
namespace {

using Probe = ControlReach;

// QColor::name() gives "#rrggbb" in lower case, so a palette constant takes the same form here
// before it is compared with the colour of a log line.
std::string low(std::string_view colour) {
  return QColor(QString::fromLatin1(colour.data(), static_cast<int>(colour.size()))).name().toStdString();
}

// These addresses are also the keys of by_mac and of the rows in open(). Their last five
// characters must differ, because row() makes the unit's id from them.
const std::string H = "02:5A:11:00:00:A1";  // pan head
const std::string T = "02:5A:11:00:00:B2";  // tilt head
const std::string S = "02:5A:11:00:00:C3";  // slider

// The id is the tail of the address: "02:5A:11:00:00:A1" gives "00:A1". An address shorter than
// five characters would make substr throw.
ScanRow row(const std::string& mac, const std::string& name, const std::string& role) {
  ScanRow r;
  r.mac = mac;
  r.name = name;
  r.role = role;
  r.id = mac.substr(mac.size() - 5);
  r.group = 0;
  return r;
}

// A link whose STOP fails after it has been recorded.
class ThrowingStopLink final : public ScriptedLink {
 public:
  using ScriptedLink::ScriptedLink;
  // The call is recorded before the throw, so count("stop_all") includes the failed attempt and a
  // test can tell "tried and failed" from "not tried".
  void stop_all() override {
    ScriptedLink::stop_all();
    throw std::runtime_error("the radio is gone");
  }
};

// Fixture for a window on scripted links. open() builds the window and links the units. A test
// then emits reports through by_mac, calls deliver() so the window takes them in, and calls tick()
// for each jog period it wants. What the window did is read back from the calls recorded on the
// links and from the log lines.
class ControlTest : public ShellTest {
 protected:
  // The window with the units of `macs` scanned and ticked, each linked unit by unit.
  std::unique_ptr<MainWindow> open(const std::vector<std::string>& macs) {
    // make_link has to be replaced before the services are moved into the window below; after that
    // this copy is spent.
    Services s = services();
    s.make_link = [this](const Json& unit, const std::string& display, std::shared_ptr<BridgeSink> hub) {
      const std::string mac = unit["mac"].get<std::string>();
      std::shared_ptr<ScriptedLink> link = mac == throwing ? std::make_shared<ThrowingStopLink>(clock)
                                                           : std::make_shared<ScriptedLink>(clock);
      // The script is filled in before attach(), so the link has its identity before it can
      // report. The counter gives every link its own epoch, "1a2b.1", then "1a2b.2", and a unit
      // that reconnects gets a new one too.
      link->script([&](LinkScript& sc) {
        sc.mac = mac;
        sc.display = display;
        sc.epoch = "1a2b." + std::to_string(++epochs);
      });
      link->attach(std::move(hub));
      link->hold_thread_in(workers);
      made.push_back(link);
      // A reconnection overwrites this entry, so by_mac leads to the newest link of a unit, while
      // made keeps the earlier ones for the destructor.
      by_mac[mac] = link;
      return link;
    };
    auto w = std::make_unique<MainWindow>(std::move(s));
    Probe::set_link_box(*w, false);
    UnitTables& t = Probe::tables(*w);
    // Both heads carry the same name and differ in address and role. The role "tilt" is what sets
    // the second one apart as TILT.
    const std::map<std::string, ScanRow> rows = {{H, row(H, "ZudaREZ V2", "pan")},
                                                 {T, row(T, "ZudaREZ V2", "tilt")},
                                                 {S, row(S, "ZuvovaZUV V3", "-")}};
    for (const std::string& mac : macs) {
      t.units.push_back(rows.at(mac));
      t.checked.insert(mac);
    }
    Probe::press_connect(*w);
    // link_unit() looks the link up with by_mac.at(), which throws if make_link has not run for
    // that address, so pressing CONNECT must come first.
    for (const std::string& mac : macs) link_unit(mac);
    return w;
  }
  void link_unit(const std::string& mac) {
    // The tilt head also reports its axis as "pan". That is why the tests expect {"pan", ...} in
    // the commands to T although the window shows the axis as TILT.
    by_mac.at(mac)->emit_linked(mac == S ? single("slide", "SLIDE", "SLIDE") : single("pan", "HEAD", "PAN"));
    deliver();
  }
  // Runs the events waiting in the Qt loop. Tests call it after an emit_... and before they look
  // at the window, since a link's report is to be taken in by the GUI thread.
  static void deliver() { QCoreApplication::processEvents(); }
  // One jog period.
  void tick() { scheduler->advance(0.1); }
  std::string last_colour(MainWindow& w) { return colour_of_line(w, static_cast<int>(lines(w).size()) - 1); }
  std::string last_line(MainWindow& w) { return texts(w, lines(w).size() - 1).at(0); }
  void status(const std::string& mac, const Json& st) {
    by_mac.at(mac)->emit_status(st);
    deliver();
  }
  // The axis speeds of each set_jog the unit's current link was sent, oldest first. After a
  // reconnection the list starts empty, because by_mac then holds another link.
  std::vector<Json> jogs(const std::string& mac) {
    std::vector<Json> out;
    for (const LinkCall& c : by_mac.at(mac)->calls("set_jog")) out.push_back(c.args.at(0));
    return out;
  }
  // The links end their threads before the join, which waits for the threads they hold in workers.
  // Going through made rather than by_mac also covers links that a reconnection replaced.
  ~ControlTest() override {
    for (const auto& link : made) link->end_thread();
    workers->join_within(*std::make_shared<VirtualClock>(), 1e9, 0.1);
  }

  // The address of the unit whose STOP throws. It is read as each link is made, so a test must set
  // it before open().
  std::string throwing;
  int epochs = 0;
  std::vector<std::shared_ptr<ScriptedLink>> made;
  std::map<std::string, std::shared_ptr<ScriptedLink>> by_mac;
};

// ---------------------------------------------------------------- the jog

TEST_F(ControlTest, PadsDriveEachLinkItsOwnAxesAndLettingGoReleasesThem) {
  const auto w = open({H, T, S});
  // Precondition for the rest: TILT is served by the "pan" axis of unit T.
  ASSERT_EQ(Probe::tables(*w).axis_map.at("TILT"), (AxisPlace{T, "pan"}));
  emit Probe::pad_xy(*w)->moved(1.0, 0.0);
  EXPECT_TRUE(jogs(H).empty());  // the tick sends, not the pad
  tick();
  // Full deflection 1.0 times the speed limit 0.3 gives 0.3. The other two links are sent an
  // explicit 0.0 in the same tick.
  EXPECT_EQ(jogs(H), (std::vector<Json>{{{"pan", 0.3}}}));
  EXPECT_EQ(jogs(T), (std::vector<Json>{{{"pan", 0.0}}}));
  EXPECT_EQ(jogs(S), (std::vector<Json>{{{"slide", 0.0}}}));
  // The slide pad drives the slider; its vertical movement has no effect.
  emit Probe::pad_s(*w)->moved(-0.5, 0.9);
  tick();
  // Half deflection to the left: -0.5 times 0.3 is -0.15. The 0.9 on the vertical axis appears
  // nowhere.
  EXPECT_EQ(jogs(S).back(), (Json{{"slide", -0.15}}));
  // JOYSTICK SPEED takes effect at the next tick.
  Probe::prefs(*w).set("jog_max", 0.5);
  tick();
  // The pad has not moved since; the same deflection 1.0 is scaled again by the new limit, 1.0
  // times 0.5.
  EXPECT_EQ(jogs(H).back(), (Json{{"pan", 0.5}}));
  // Letting go of the TURN/TILT pad sends at once: head axes 0, the slide still moving.
  emit Probe::pad_xy(*w)->moved(0.0, 0.0);
  emit Probe::pad_xy(*w)->released();
  EXPECT_EQ(jogs(H).back(), (Json{{"pan", 0.0}}));
  // The slide pad is still held at -0.5, now under the limit 0.5, so -0.25. No tick() came
  // between, so letting go did the sending.
  EXPECT_EQ(jogs(S).back(), (Json{{"slide", -0.25}}));
  // With the slide pad still held the joystick as a whole is still driving, so even the head that
  // now stands at 0 has not been released.
  EXPECT_EQ(by_mac.at(H)->count("release"), 0U);
  emit Probe::pad_s(*w)->released();
  // Letting go of the last held pad releases every link once, including those whose speed was
  // already 0.
  for (const std::string& mac : {H, T, S}) EXPECT_EQ(by_mac.at(mac)->count("release"), 1U) << mac;
  // Idle ticks send nothing.
  const std::size_t sent = jogs(H).size();
  tick();
  tick();
  EXPECT_EQ(jogs(H).size(), sent);
  EXPECT_EQ(by_mac.at(H)->count("release"), 1U);
}

// release_jog() does two separate things: it latches a pad that is held, and it sends a release
// with a log line if a tick has driven the links. The first half of the test has the pad held with
// no tick yet, the second half has both.
TEST_F(ControlTest, ReleasingTheJogLogsOnlyAfterDrivingAndLatchesAHeldPad) {
  const auto w = open({H});
  const std::size_t before = lines(*w).size();
  emit Probe::pad_xy(*w)->moved(0.5, 0.0);
  Probe::release_jog(*w, "The window lost focus -- joystick stopped.");
  EXPECT_TRUE(texts(*w, before).empty());  // nothing was sent yet
  EXPECT_TRUE(Probe::jog(*w).stop_latched);
  EXPECT_EQ(by_mac.at(H)->count("release"), 0U);
  // Letting go clears the latch, so the next movement and tick really drive the unit and the
  // second release_jog() has something to end.
  emit Probe::pad_xy(*w)->released();
  emit Probe::pad_xy(*w)->moved(0.5, 0.0);
  tick();
  Probe::release_jog(*w, "The window lost focus -- joystick stopped.");
  EXPECT_EQ(by_mac.at(H)->count("release"), 1U);
  EXPECT_EQ(last_line(*w), "The window lost focus -- joystick stopped.");
  EXPECT_EQ(last_colour(*w), low(C_WARN));
  // Latched: the held pad drives nothing more.
  const std::size_t sent = jogs(H).size();
  tick();
  EXPECT_EQ(jogs(H).size(), sent);
}

TEST_F(ControlTest, ALinkThatFailsWhileJoggingLeavesThePadsAndTheOtherLinkDrivesOn) {
  const auto w = open({H, T});
  emit Probe::pad_xy(*w)->moved(0.4, 0.6);
  tick();
  // Vertical deflection 0.6 times the limit 0.3 is 0.18.
  EXPECT_EQ(jogs(T).back(), (Json{{"pan", 0.18}}));
  const std::size_t before = lines(*w).size();
  by_mac.at(T)->emit_unlinked("the unit stopped answering");
  deliver();
  const std::vector<std::string> said = texts(*w, before);
  ASSERT_FALSE(said.empty());
  // The reason was emitted without a full stop; the log line puts the unit's display name before
  // it and the full stop after it.
  EXPECT_EQ(said[0], by_mac.at(T)->display() + ": the unit stopped answering.");
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(before)), low(C_RED));
  // TILT has left the pads.
  EXPECT_EQ(Probe::tables(*w).axis_map.find("TILT"), Probe::tables(*w).axis_map.end());
  // With TILT gone the pad itself is narrowed to its horizontal axis.
  EXPECT_EQ(Probe::pad_xy(*w)->axes().toStdString(), "x");
  const std::size_t t_sent = jogs(T).size();
  tick();
  tick();
  EXPECT_EQ(jogs(T).size(), t_sent);
  // PAN goes on at 0.4 times 0.3, which is 0.12, although the other half of the same pad has lost
  // its unit.
  EXPECT_EQ(jogs(H).back(), (Json{{"pan", 0.12}}));
  emit Probe::pad_xy(*w)->released();
  EXPECT_EQ(by_mac.at(H)->count("release"), 1U);
  // The unlinked unit is no longer among the jogged links, so letting go sends it no release.
  EXPECT_EQ(by_mac.at(T)->count("release"), 0U);
}

TEST_F(ControlTest, SlidersLockAndMuteGoToTheSettingsAndTheLinks) {
  const auto w = open({H, T});
  // The slider counts in whole percent and the setting holds a fraction: 2 becomes 0.02, and 100
  // on the MOVE slider below becomes 1.0.
  Probe::jog_speed(*w)->setValue(2);
  EXPECT_DOUBLE_EQ(Probe::prefs(*w).real("jog_max"), 0.02);
  EXPECT_EQ(Probe::jog_label(*w)->text(), "2 %");
  Probe::move_speed(*w)->setValue(100);
  EXPECT_DOUBLE_EQ(Probe::prefs(*w).real("move_speed"), 1.0);
  EXPECT_EQ(Probe::speed_label(*w)->text(), "100 %");

  // The lock narrows the pad itself and the tick.
  Probe::lock(*w, "y")->click();
  EXPECT_EQ(Probe::prefs(*w).text("joy_lock"), "y");
  EXPECT_EQ(Probe::pad_xy(*w)->axes().toStdString(), "y");
  // The slider above left the limit at 0.02. It is put back to 0.3 so that the speeds below are
  // 0.5 times 0.3, which is 0.15.
  Probe::prefs(*w).set("jog_max", 0.3);
  emit Probe::pad_xy(*w)->moved(0.5, 0.5);
  tick();
  // The horizontal 0.5 is dropped by the lock, yet PAN is still sent a 0.0 rather than being left
  // out.
  EXPECT_EQ(jogs(H).back(), (Json{{"pan", 0.0}}));
  EXPECT_EQ(jogs(T).back(), (Json{{"pan", 0.15}}));
  emit Probe::pad_xy(*w)->released();
  Probe::lock(*w, "xy")->click();
  EXPECT_EQ(Probe::pad_xy(*w)->axes().toStdString(), "xy");

  // Muting: every link is told, and the settings file holds it at once.
  Probe::mute(*w)->click();
  for (const std::string& mac : {H, T}) {
    ASSERT_EQ(by_mac.at(mac)->calls("set_mute").size(), 2U) << mac;  // at connect, then now
    EXPECT_EQ(by_mac.at(mac)->calls("set_mute").back().args, Json::array({true})) << mac;
  }
  // The file is read afresh here, so this holds only if the click itself wrote the settings,
  // without waiting for the window to close.
  EXPECT_TRUE(load_prefs(paths.prefs_file).boolean("mute_beeps"));
}

// ---------------------------------------------------------------- STOP

TEST_F(ControlTest, StopReachesEveryUnitOnEveryRoadInEveryState) {
  throwing = T;  // its STOP fails: the others are still stopped
  const auto w = open({H, T, S});
  std::vector<std::string> calls;
  // The export keeps its own page: what STOP leaves it is the page's own decision.
  FakeRunPage pano("pano", calls), motion("motion", calls), stack("stack", calls);
  MainWindowProbe::set_pages(*w, {{"PANORAMA", &pano}, {"MOTION", &motion}, {"FOCUS STACK", &stack}});
  // MOVE BY on PAN works from a reading, so the pan head reports one before the loop starts.
  status(H, Json{{"pos", {{"pan", 10.0}}}, {"upos", {{"pan", 10.0}}}});

  const std::vector<std::pair<std::string, std::function<void()>>> roads = {
      {"STOP button", [&] { Probe::stop(*w)->click(); }},
      {"Esc", [&] { Probe::esc(*w)->trigger(); }},
  };
  const std::vector<std::pair<std::string, std::function<void()>>> states = {
      {"idle", [] {}},
      {"jogging", [&] {
         emit Probe::pad_xy(*w)->moved(1.0, 0.0);
         tick();
       }},
      {"MOVE BY", [&] {
         Probe::move_axis(*w)->setCurrentText("PAN");
         Probe::move_value(*w)->setValue(10.0);
         Probe::go(*w)->click();
         // A failed ASSERT in a lambda leaves the lambda only; the loop would still press STOP and
         // check the rest.
         ASSERT_TRUE(Probe::pending(*w));
       }},
      {"run pages", [&] {
         pano.running_now = motion.running_now = stack.running_now = true;
       }},
      {"SET armed", [&] { Probe::set(*w)->setChecked(true); }},
  };
  // Counted over both loops, because the links' call counts are never reset: after the third press
  // each link must show three stop_all calls.
  std::size_t presses = 0;
  for (const auto& [road, press] : roads) {
    for (const auto& [state, enter] : states) {
      const std::string what = road + " / " + state;
      calls.clear();
      enter();
      // Read before the press: STOP latches the joystick exactly when a pad was held at that
      // moment, and this value is what the latch is compared with.
      const bool held = Probe::jog(*w).held();
      press();
      ++presses;
      // T is included: its link records the call before it throws, and the throw must not keep S,
      // which is linked after it, from being reached.
      for (const std::string& mac : {H, T, S}) EXPECT_EQ(by_mac.at(mac)->count("stop_all"), presses) << what << mac;
      for (const char* page : {"pano.stop", "motion.stop", "stack.stop"}) {
        EXPECT_NE(std::find(calls.begin(), calls.end(), page), calls.end()) << what << page;
      }
      EXPECT_FALSE(Probe::set(*w)->isChecked()) << what;
      EXPECT_EQ(last_line(*w), "STOP.") << what;
      EXPECT_EQ(last_colour(*w), low(C_RED)) << what;
      EXPECT_EQ(Probe::jog(*w).stop_latched, held) << what;
      EXPECT_FALSE(Probe::jog(*w).jog_was_active) << what;
      // Back to idle for the next state: the pads let go, the move's job ended.
      if (held) {
        // The count grows over the loop, so it is compared with its value just before letting go
        // and not with a fixed number.
        const std::size_t released = by_mac.at(H)->count("release");
        emit Probe::pad_xy(*w)->released();
        EXPECT_EQ(by_mac.at(H)->count("release"), released) << what;  // no release after STOP
        EXPECT_FALSE(Probe::jog(*w).stop_latched) << what;
      }
      // True in the MOVE BY state. The pending move outlives the press and has to be ended here,
      // or GO would stay blocked for the states that follow.
      if (Probe::pending(*w)) {
        // STOP leaves the move to its job's own report.
        by_mac.at(H)->emit_job_done("move by", Json{{"error", "stopped"}});
        deliver();
        EXPECT_EQ(last_line(*w), "MOVE BY PAN: stopped") << what;
        EXPECT_FALSE(Probe::busy(*w)) << what;
      }
    }
  }
  const std::vector<std::string> all = texts(*w, 0);
  const std::string failed = by_mac.at(T)->display() + ": STOP could not reach the unit -- RuntimeError: the radio is gone";
  // One failure line per press, so ten: a STOP that failed before is tried and reported again each
  // time.
  EXPECT_EQ(std::count(all.begin(), all.end(), failed), static_cast<std::ptrdiff_t>(presses));
  // The pages are locals declared after the window, so they are destroyed before it. The window
  // must let go of its pointers to them first.
  MainWindowProbe::set_pages(*w, {});
}

TEST_F(ControlTest, TheEscKeyStopsInTheWindowAndWithTheReleaseCheckBoxOpen) {
  const auto w = open({H, S});
  w->show();
  w->activateWindow();
  // Key presses are sent to a real window here, so the test waits until it is active before it
  // types.
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  QTest::keyClick(w.get(), Qt::Key_Escape);
  EXPECT_EQ(by_mac.at(H)->count("stop_all"), 1U);
  EXPECT_EQ(by_mac.at(S)->count("stop_all"), 1U);
  EXPECT_EQ(last_line(*w), "STOP.");

  Probe::release_box(*w);
  // The box is found as a child of the window, which is how the test gets hold of it without
  // release_box() returning it.
  auto* box = w->findChild<QMessageBox*>();
  ASSERT_NE(box, nullptr);
  box->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(box));
  QTest::keyClick(box, Qt::Key_Escape);
  // The key was pressed in the box, which has the focus, and still reached both units: one
  // stop_all more than before.
  EXPECT_EQ(by_mac.at(H)->count("stop_all"), 2U);
  EXPECT_EQ(by_mac.at(S)->count("stop_all"), 2U);
  EXPECT_EQ(last_line(*w), "STOP.");
}

TEST_F(ControlTest, StopWhileHoldingAPadMovesNothingUntilLetGo) {
  const auto w = open({H});
  emit Probe::pad_xy(*w)->moved(1.0, 0.0);
  tick();
  Probe::stop(*w)->click();
  const std::size_t sent = jogs(H).size();
  // The pad moves the other way without having been let go, so the latch set by STOP must still
  // swallow it.
  emit Probe::pad_xy(*w)->moved(-1.0, 0.0);
  tick();
  tick();
  EXPECT_EQ(jogs(H).size(), sent);
  emit Probe::pad_xy(*w)->released();
  // STOP has already ended the jog, so letting go has nothing left to release; it only clears the
  // latch for the movement below.
  EXPECT_EQ(by_mac.at(H)->count("release"), 0U);
  emit Probe::pad_xy(*w)->moved(-1.0, 0.0);
  tick();
  // Full deflection to the left after a fresh grip: -1.0 times 0.3.
  EXPECT_EQ(jogs(H).back(), (Json{{"pan", -0.3}}));
}

// ---------------------------------------------------------------- MOVE BY / TO

TEST_F(ControlTest, TheMoveRowFollowsTheAxesInUse) {
  // A window with no unit linked: the axis list is empty and GO is disabled.
  const auto before = make();
  EXPECT_EQ(Probe::move_axis(*before)->count(), 0);
  EXPECT_FALSE(Probe::go(*before)->isEnabled());

  // A slider alone: centimetres, 3 decimals, -100 to 100, step 0.5.
  const auto w = open({S});
  EXPECT_EQ(Probe::move_axis(*w)->currentText(), "SLIDE");
  EXPECT_EQ(Probe::move_value(*w)->decimals(), 3);
  EXPECT_EQ(Probe::move_value(*w)->minimum(), -100.0);
  EXPECT_EQ(Probe::move_value(*w)->maximum(), 100.0);
  EXPECT_EQ(Probe::move_value(*w)->singleStep(), 0.5);
  EXPECT_EQ(Probe::move_unit(*w)->text(), "cm");
  EXPECT_TRUE(Probe::go(*w)->isEnabled());
  // A value other than 0, so that a refresh which rebuilt the row would show by resetting it.
  Probe::move_value(*w)->setValue(-1.25);
  // A refresh with the same axes keeps the value.
  status(S, Json{{"pos", {{"slide", 3.0}}}});
  EXPECT_EQ(Probe::move_value(*w)->value(), -1.25);
  // The last axis gone: empty, back to degrees' settings with no unit text.
  by_mac.at(S)->emit_unlinked("disconnected");
  deliver();
  EXPECT_EQ(Probe::move_axis(*w)->count(), 0);
  // The slider's range and decimals must not linger once the axis is gone: two decimals and up to
  // 720, as for degrees.
  EXPECT_EQ(Probe::move_value(*w)->decimals(), 2);
  EXPECT_EQ(Probe::move_value(*w)->maximum(), 720.0);
  EXPECT_EQ(Probe::move_unit(*w)->text(), "");
  EXPECT_FALSE(Probe::go(*w)->isEnabled());
}

TEST_F(ControlTest, GoRefusesSmallMovesAndTiltWithoutLimitsAndKeepsOneMoveInFlight) {
  const auto w = open({H, T, S});
  status(H, Json{{"pos", {{"pan", 350.0}}}, {"upos", {{"pan", 350.0}}}});
  status(T, Json{{"pos", {{"pan", 4.0}}}, {"upos", {{"pan", 4.0}}}});
  status(S, Json{{"pos", {{"slide", 3.0}}}, {"upos", {{"slide", 3.0}}}});

  // BY 0: nothing.
  Probe::move_axis(*w)->setCurrentText("SLIDE");
  // A MOVE BY of 0 goes nowhere, so GO asks the link for no job and writes no line.
  Probe::move_value(*w)->setValue(0.0);
  std::size_t before = lines(*w).size();
  Probe::go(*w)->click();
  EXPECT_EQ(by_mac.at(S)->count("submit"), 0U);
  EXPECT_TRUE(texts(*w, before).empty());

  // TILT without taught limits: the warning, no job, GO stays enabled.
  Probe::move_axis(*w)->setCurrentText("TILT");
  Probe::move_value(*w)->setValue(10.0);
  Probe::go(*w)->click();
  EXPECT_EQ(by_mac.at(T)->count("submit"), 0U);
  EXPECT_EQ(last_line(*w),
            "MOVE: set the tilt LIMITS first (the TILT row on this tab) -- the tool will not tilt by a typed amount "
            "without them.");
  EXPECT_EQ(last_colour(*w), low(C_WARN));
  EXPECT_TRUE(Probe::go(*w)->isEnabled());

  // TO 10 on PAN reading 350: the shorter way, +20.
  emit Probe::pad_s(*w)->moved(0.5, 0.0);
  // This tick drives the slider, so the GO on PAN below finds a joystick to release even though it
  // belongs to another unit.
  tick();
  Probe::move_axis(*w)->setCurrentText("PAN");
  Probe::mode(*w, "to")->click();
  Probe::move_value(*w)->setValue(10.0);
  Probe::go(*w)->click();
  ASSERT_EQ(by_mac.at(H)->jobs().size(), 1U);
  EXPECT_EQ(by_mac.at(H)->jobs()[0].name, "move by");
  // The plain difference is 10 - 350 = -340; a full turn more gives +20, which is shorter and ends
  // at the same heading.
  EXPECT_EQ(last_line(*w), "Moving PAN to +10.00° (from +350.00°, +20.00°), precisely.");
  EXPECT_EQ(last_colour(*w), low(C_TEAL));
  EXPECT_EQ(by_mac.at(S)->count("release"), 1U);  // the joystick was released first
  // The record holds the unit, the axis, the distance to turn (20) and the typed target (10). The
  // end line needs the target, as it tells what was asked.
  EXPECT_EQ(Probe::pending(*w), (MovePending{H, "PAN", 20.0, 10.0}));
  EXPECT_TRUE(Probe::busy(*w));
  EXPECT_FALSE(Probe::go(*w)->isEnabled());
  // Busy: a held pad drives nothing, a second GO asks nothing.
  emit Probe::pad_s(*w)->released();
  // The pad is let go and gripped again, so no latch is in play; it is the move under way that
  // keeps the tick from sending.
  emit Probe::pad_s(*w)->moved(0.5, 0.0);
  const std::size_t s_sent = jogs(S).size();
  tick();
  EXPECT_EQ(jogs(S).size(), s_sent);
  emit Probe::pad_s(*w)->released();
  Probe::go(*w)->click();
  EXPECT_EQ(by_mac.at(H)->jobs().size(), 1U);

  // Another unit's result leaves the move pending, silently.
  before = lines(*w).size();
  // The job name is the same as that of the pending move. Only the unit it comes from tells that
  // this result belongs to something else.
  by_mac.at(S)->emit_job_done("move by", Json{{"error", "stopped"}});
  deliver();
  EXPECT_TRUE(Probe::pending(*w));
  EXPECT_TRUE(texts(*w, before).empty());

  // Its own result ends it: the end line, GO back.
  by_mac.at(H)->emit_job_done("move by", Json{{"start", 350.0}, {"final", 370.05}, {"seconds", 3.2}, {"error", 0.05}});
  deliver();
  EXPECT_FALSE(Probe::pending(*w));
  EXPECT_FALSE(Probe::busy(*w));
  EXPECT_EQ(last_line(*w), "MOVE TO PAN: asked +10.00°, reads +10.05° by the unit's own reading (+0.05° off) in 3 s.");
  EXPECT_EQ(last_colour(*w), low(C_TEAL));
  EXPECT_TRUE(Probe::go(*w)->isEnabled());

  // A move whose unit unlinks ends in red with the reason.
  Probe::mode(*w, "by")->click();
  // The value box still holds 10 from the TO move, now taken as a distance.
  Probe::go(*w)->click();
  ASSERT_EQ(by_mac.at(H)->jobs().size(), 2U);
  EXPECT_EQ(last_line(*w), "Moving PAN by +10.00°, precisely.");
  before = lines(*w).size();
  by_mac.at(H)->emit_unlinked("link lost");
  deliver();
  const std::vector<std::string> said = texts(*w, before);
  // Looks for the line anywhere among the new ones; the next test checks its place.
  EXPECT_NE(std::find(said.begin(), said.end(), "MOVE BY PAN: the unit disconnected (link lost)"), said.end());
  EXPECT_FALSE(Probe::pending(*w));
  EXPECT_FALSE(Probe::busy(*w));
}

// One drop writes two lines: the move's own end, then the unit's. The order matters to a reader of
// the log, who sees first what became of the move.
TEST_F(ControlTest, AMoveWhoseUnitDropsEndsBeforeTheUnitsOwnLine) {
  const auto w = open({H});
  status(H, Json{{"pos", {{"pan", 350.0}}}, {"upos", {{"pan", 350.0}}}});
  Probe::move_axis(*w)->setCurrentText("PAN");
  Probe::mode(*w, "by")->click();
  Probe::move_value(*w)->setValue(10.0);
  Probe::go(*w)->click();
  ASSERT_EQ(by_mac.at(H)->jobs().size(), 1U);
  const std::size_t before = lines(*w).size();
  by_mac.at(H)->emit_unlinked("link lost");
  deliver();
  const std::vector<std::string> said = texts(*w, before);
  ASSERT_GE(said.size(), 2U);
  EXPECT_EQ(said[0], "MOVE BY PAN: the unit disconnected (link lost)");
  // Compares only the end of the line, as the unit's name stands before it.
  EXPECT_EQ(said[1].substr(said[1].size() - std::string(": link lost.").size()), ": link lost.") << said[1];
  EXPECT_FALSE(Probe::pending(*w));
}

TEST_F(ControlTest, AMoveOnALinkThatHasEndedEndsAtOnce) {
  const auto w = open({S});
  status(S, Json{{"pos", {{"slide", 3.0}}}});
  // The link ends without deliver(), so when GO is pressed the window has not yet taken in any
  // such news and still offers the axis.
  by_mac.at(S)->die("link lost");
  Probe::move_value(*w)->setValue(1.0);
  Probe::go(*w)->click();
  EXPECT_FALSE(Probe::pending(*w));
  EXPECT_EQ(last_colour(*w), low(C_RED));
  // rfind from position 0 tests for a prefix, so the reason that follows may vary.
  EXPECT_EQ(last_line(*w).rfind("MOVE BY SLIDE: the unit disconnected", 0), 0U) << last_line(*w);
  EXPECT_TRUE(Probe::go(*w)->isEnabled());
}

// ---------------------------------------------------------------- UNWIND

TEST_F(ControlTest, UnwindAsksPastHalfATurnAndQueuesTheJob) {
  const auto w = open({H});
  // The second number is the angle to turn back. 180 is exactly half a turn, the limit at which
  // UNWIND still does nothing: no question and no job.
  by_mac.at(H)->script([](LinkScript& sc) { sc.unwind["pan"] = UnwindTarget{0.0, 180.0}; });
  Probe::unwind(*w, "PAN")->click();
  EXPECT_EQ(prompter->log().count("ask"), 0U);
  EXPECT_EQ(by_mac.at(H)->count("submit"), 0U);

  // 540 is one and a half turns, past the limit, so now the question comes. The first answer is
  // no, which must leave the link without a job.
  by_mac.at(H)->script([](LinkScript& sc) { sc.unwind["pan"] = UnwindTarget{0.0, 540.0}; });
  prompter->answer_ask(false);
  Probe::unwind(*w, "PAN")->click();
  ASSERT_EQ(prompter->log().count("ask"), 1U);
  EXPECT_EQ(prompter->log().calls("ask")[0].args,
            (Json::array({"Unwind",
                          "Turn PAN back 540° the way it came, to where it was when the tool connected? Check that "
                          "nothing is in the way.\n\nStored positions (P1-P6) set while it was wound still point at the "
                          "wound angle: set them again afterwards."})));
  EXPECT_EQ(by_mac.at(H)->count("submit"), 0U);

  prompter->answer_ask(true);
  Probe::unwind(*w, "PAN")->click();
  // The refused attempt queued nothing, so this is the first job on the link.
  ASSERT_EQ(by_mac.at(H)->jobs().size(), 1U);
  EXPECT_EQ(by_mac.at(H)->jobs()[0].name, "unwind PAN");
  EXPECT_EQ(last_line(*w), "Unwinding PAN: 540° back the way it came.");
  // Unlike a MOVE, UNWIND leaves no pending record, so GO and the joystick are not held back by
  // it, and its result is told apart by the job's name.
  EXPECT_FALSE(Probe::busy(*w));  // no pending record

  // Its failure is told in red; "stopped" is not.
  by_mac.at(H)->emit_job_done("unwind PAN", Json{{"error", "stopped"}});
  deliver();
  EXPECT_EQ(last_line(*w), "Unwinding PAN: 540° back the way it came.");
  by_mac.at(H)->emit_job_done("unwind PAN", Json{{"error", "PAN: no position reading"}});
  deliver();
  EXPECT_EQ(last_line(*w), by_mac.at(H)->display() + ": UNWIND move did not finish -- PAN: no position reading");
  EXPECT_EQ(last_colour(*w), low(C_RED));
}

// While a MOVE BY is under way UNWIND neither asks nor turns; a move started
// while its question is open stops it after the answer.
TEST_F(ControlTest, UnwindWaitsForAMoveUnderWay) {
  const auto w = open({H, S});
  status(S, Json{{"pos", {{"slide", 3.0}}}, {"upos", {{"slide", 3.0}}}});
  by_mac.at(H)->script([](LinkScript& sc) { sc.unwind["pan"] = UnwindTarget{0.0, 540.0}; });
  // Used twice: called directly, and handed to the prompter to run while the question is open.
  const auto move_slider = [&] {
    Probe::move_axis(*w)->setCurrentText("SLIDE");
    Probe::move_value(*w)->setValue(1.0);
    Probe::go(*w)->click();
  };
  move_slider();
  ASSERT_TRUE(Probe::busy(*w));
  prompter->answer_ask(true);
  const std::size_t before = lines(*w).size();
  // Calls the handler itself rather than clicking, so the refusal is checked in the handler and
  // does not depend on the state of the button.
  w->control_panel()->on_unwind("PAN");
  EXPECT_EQ(prompter->log().count("ask"), 0U);
  EXPECT_EQ(by_mac.at(H)->count("submit"), 0U);
  EXPECT_TRUE(texts(*w, before).empty());

  // The move ends; a move begun while the question is open.
  by_mac.at(S)->emit_job_done("move by", Json{{"final", 4.0}});
  deliver();
  ASSERT_FALSE(Probe::busy(*w));
  // Runs while the question waits for its answer. The answer is still yes, so what stops the turn
  // is the second check for a move, made after the question.
  prompter->meanwhile(move_slider);
  w->control_panel()->on_unwind("PAN");
  EXPECT_EQ(prompter->log().count("ask"), 1U);
  EXPECT_TRUE(Probe::busy(*w));
  // Asked once and answered yes, yet no job: the slider's move began in between and takes
  // precedence.
  EXPECT_EQ(by_mac.at(H)->count("submit"), 0U);
  for (const std::string& line : texts(*w, before)) EXPECT_EQ(line.find("Unwinding"), std::string::npos) << line;
}

// ---------------------------------------------------------------- zero points

TEST_F(ControlTest, ZeroPointsReadFromZeroAndDieWithTheirLink) {
  const auto w = open({H});
  // No position yet: ZERO does nothing and says nothing.
  std::size_t before = lines(*w).size();
  Probe::zero(*w, "PAN")->click();
  EXPECT_TRUE(texts(*w, before).empty());
  EXPECT_FALSE(Probe::zero_clear(*w, "PAN")->isVisibleTo(w.get()));

  // The folded reading is 90 and the unfolded one 450, a full turn further. ZERO takes the
  // unfolded one, which the next report brings out.
  status(H, Json{{"pos", {{"pan", 90.0}}}, {"upos", {{"pan", 450.0}}}, {"wound", {{"pan", 0.0}}}});
  EXPECT_EQ(Probe::readout(*w, "PAN")->text(), "90.00");
  Probe::zero(*w, "PAN")->click();
  EXPECT_EQ(last_line(*w), "PAN reads 0 here now (the readout only; stored positions and keys are unchanged).");
  EXPECT_EQ(last_colour(*w), low(C_TEAL));
  EXPECT_EQ(Probe::readout(*w, "PAN")->text(), "+0.00");
  EXPECT_TRUE(Probe::zero_clear(*w, "PAN")->isVisibleTo(w.get()));
  // One full turn back: -360, not folded.
  status(H, Json{{"pos", {{"pan", 90.0}}}, {"upos", {{"pan", 90.0}}}, {"wound", {{"pan", 0.0}}}});
  // 90 - 450 = -360. Measured from the folded readings, 90 - 90, it would wrongly show 0.
  EXPECT_EQ(Probe::readout(*w, "PAN")->text(), "-360.00");
  // MOVE TO 0 on the zeroed axis goes back the whole way.
  Probe::mode(*w, "to")->click();
  Probe::move_value(*w)->setValue(0.0);
  Probe::go(*w)->click();
  // From -360 to 0 is +360. The shorter way round would be no movement at all, so a zeroed axis is
  // not folded to the nearest turn.
  EXPECT_EQ(last_line(*w), "Moving PAN to +0.00° (from -360.00°, +360.00°), precisely.");
  // Ends the pending move, so that the steps below start from an idle window.
  by_mac.at(H)->emit_job_done("move by", Json{{"error", "stopped"}});
  deliver();
  // CLEAR: the unit's own value again.
  before = lines(*w).size();
  Probe::zero_clear(*w, "PAN")->click();
  EXPECT_EQ(Probe::readout(*w, "PAN")->text(), "90.00");
  EXPECT_TRUE(texts(*w, before).empty());
  EXPECT_FALSE(Probe::zero_clear(*w, "PAN")->isVisibleTo(w.get()));

  // A reconnection of the same unit drops the zero point: a new link, a new count.
  Probe::zero(*w, "PAN")->click();
  EXPECT_TRUE(Probe::zero_clear(*w, "PAN")->isVisibleTo(w.get()));
  by_mac.at(H)->emit_unlinked("disconnected");
  deliver();
  EXPECT_TRUE(Probe::zero_clear(*w, "PAN")->isVisibleTo(w.get()) == false);
  Probe::press_connect(*w);
  link_unit(H);
  status(H, Json{{"pos", {{"pan", 90.0}}}, {"upos", {{"pan", 90.0}}}, {"wound", {{"pan", 0.0}}}});
  // The unit reports the same 90 as when ZERO was pressed. A zero point kept across links would
  // show +0.00 here.
  EXPECT_EQ(Probe::readout(*w, "PAN")->text(), "90.00");
  EXPECT_FALSE(Probe::zero_clear(*w, "PAN")->isVisibleTo(w.get()));
}

// ---------------------------------------------------------------- the tab as it looks

TEST_F(ControlTest, TheTabWhileJoggingAndAfterAMove) {
  const auto w = open({H, T, S});
  w->show();
  w->resize(1280, 860);
  // Lets the show and the resize take effect before the middle of the pad is used as the place to
  // press.
  deliver();
  status(H, Json{{"battery", 80.0}, {"pos", {{"pan", 12.5}}}, {"upos", {{"pan", 12.5}}}, {"busy", "jog"}});
  status(T, Json{{"battery", 64.0}, {"pos", {{"pan", -3.0}}}, {"upos", {{"pan", -3.0}}}});
  status(S, Json{{"battery", 41.0}, {"pos", {{"slide", 20.125}}}, {"upos", {{"slide", 20.125}}}});
  // Here the pad is worked with real mouse events instead of emitted signals. Screen coordinates
  // grow downwards, so (40, -25) is right and up, and both PAN and TILT must come out positive.
  QTest::mousePress(Probe::pad_xy(*w), Qt::LeftButton, {}, Probe::pad_xy(*w)->rect().center() + QPoint(40, -25));
  tick();
  ASSERT_FALSE(jogs(H).empty());
  EXPECT_GT(jogs(H).back().at("pan").get<double>(), 0.0);
  EXPECT_GT(jogs(T).back().at("pan").get<double>(), 0.0);
  grab(w.get(), "control_jogging");
  // The button is let go where it was pressed; this alone must bring the single release.
  QTest::mouseRelease(Probe::pad_xy(*w), Qt::LeftButton, {}, Probe::pad_xy(*w)->rect().center() + QPoint(40, -25));
  EXPECT_EQ(by_mac.at(H)->count("release"), 1U);

  Probe::move_axis(*w)->setCurrentText("SLIDE");
  Probe::move_value(*w)->setValue(-1.25);
  Probe::go(*w)->click();
  // The slider went from 20.125 to 18.874, which is -1.251 where -1.250 was asked, so -0.001 off.
  // The 1.6 seconds are shown as 2, and centimetres keep three decimals.
  by_mac.at(S)->emit_job_done("move by", Json{{"start", 20.125}, {"final", 18.874}, {"seconds", 1.6}, {"error", -0.001}});
  deliver();
  status(S, Json{{"battery", 41.0}, {"pos", {{"slide", 18.874}}}, {"upos", {{"slide", 18.874}}}});
  EXPECT_EQ(last_line(*w), "MOVE BY SLIDE: asked -1.250cm, moved -1.251cm by the unit's own reading (-0.001cm off) in 2 s.");
  grab(w.get(), "control_after_move_by");
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
