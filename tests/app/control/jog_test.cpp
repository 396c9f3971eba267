// The jog tick over the pads' edge cases: which links get which speeds, the lock,
// Shift, the tilt direction, the STOP latch, the busy window and a link still
// connecting.
#include "app/control/jog.h"

#include <gtest/gtest.h>

namespace pivotta {
namespace {

const std::string H = "02:5A:11:00:00:A1";  // pan/tilt rig head, or a pan head
const std::string T = "02:5A:11:00:00:B2";  // tilt head
const std::string S = "02:5A:11:00:00:C3";  // slider

using Sends = std::vector<std::pair<std::string, AxisSpeeds>>;

struct Rig {
  ByKey<AxisPlace> map;
  JogInputs in;
  Rig(std::initializer_list<std::pair<const char*, AxisPlace>> axes, std::vector<std::string> links) {
    for (const auto& [logical, place] : axes) map[logical] = place;
    in.axis_map = &map;
    in.links = links;
    in.linked = {links.begin(), links.end()};
  }
};

TEST(JogTick, SpeedsPerLinkTable) {
  struct Case {
    const char* name;
    Rig rig;
    double x, y, s;
    bool xy, s_held;
    std::string lock;
    Sends want;
  };
  const std::vector<Case> cases = {
      {"full right on one link",
       Rig({{"PAN", {H, "pan"}}, {"TILT", {H, "tilt"}}}, {H}),
       1.0, 0.0, 0.0, true, false, "xy",
       {{H, {{"pan", 0.3}, {"tilt", 0.0}}}}},
      {"full right on two links",
       Rig({{"TURN", {H, "pan"}}, {"TILT", {T, "pan"}}}, {H, T}),
       1.0, 0.0, 0.0, true, false, "xy",
       {{H, {{"pan", 0.3}}}, {T, {{"pan", 0.0}}}}},
      {"four decimals",
       Rig({{"PAN", {H, "pan"}}}, {H}),
       0.123456 / 0.3, 0.0, 0.0, true, false, "xy",
       {{H, {{"pan", 0.1235}}}}},
      {"slide only: head axes 0, vertical of the slide pad ignored",
       Rig({{"PAN", {H, "pan"}}, {"TILT", {H, "tilt"}}, {"SLIDE", {H, "slide"}}}, {H}),
       0.0, 0.0, -0.5, false, true, "xy",
       {{H, {{"pan", 0.0}, {"slide", -0.15}, {"tilt", 0.0}}}}},
      {"dead zone held: zeros keep the units stopped",
       Rig({{"PAN", {H, "pan"}}, {"SLIDE", {S, "slide"}}}, {H, S}),
       0.0, 0.0, 0.0, true, false, "xy",
       {{H, {{"pan", 0.0}}}, {S, {{"slide", 0.0}}}}},
      {"TURN and PAN: TURN only",
       Rig({{"TURN", {S, "pan"}}, {"PAN", {H, "pan"}}}, {H, S}),
       1.0, 0.0, 0.0, true, false, "xy",
       {{H, {}}, {S, {{"pan", 0.3}}}}},
      {"lock y without a tilt head is ignored",
       Rig({{"PAN", {H, "pan"}}}, {H}),
       0.5, 0.5, 0.0, true, false, "y",
       {{H, {{"pan", 0.15}}}}},
      {"lock y with a tilt head",
       Rig({{"PAN", {H, "pan"}}, {"TILT", {H, "tilt"}}}, {H}),
       0.5, 0.5, 0.0, true, false, "y",
       {{H, {{"pan", 0.0}, {"tilt", 0.15}}}}},
      {"lock x with a tilt head",
       Rig({{"PAN", {H, "pan"}}, {"TILT", {H, "tilt"}}}, {H}),
       0.5, 0.5, 0.0, true, false, "x",
       {{H, {{"pan", 0.15}, {"tilt", 0.0}}}}},
      {"a linked unit with none of the axes gets an empty map",
       Rig({{"PAN", {H, "pan"}}}, {H, S}),
       1.0, 0.0, 0.0, true, false, "xy",
       {{H, {{"pan", 0.3}}}, {S, {}}}},
  };
  for (const Case& c : cases) {
    JogState st;
    if (c.xy) st.xy_moved(c.x, c.y);
    if (c.s_held) st.s_moved(c.s);
    JogInputs in = c.rig.in;
    in.axis_map = &c.rig.map;
    in.lock = c.lock;
    const JogAction a = jog_tick(st, in);
    EXPECT_EQ(a.kind, JogAction::Kind::send) << c.name;
    EXPECT_EQ(a.sends, c.want) << c.name;
    EXPECT_TRUE(st.jog_was_active) << c.name;
  }
}

TEST(JogTick, ShiftChoosesAnAxisOnceAndKeepsIt) {
  Rig rig({{"PAN", {H, "pan"}}, {"TILT", {H, "tilt"}}}, {H});
  rig.in.shift = true;
  rig.in.top = 1.0;
  JogState st;
  // (0.05, 0.07): nothing chosen, both pass.
  st.xy_moved(0.05, 0.07);
  EXPECT_EQ(jog_tick(st, rig.in).sends, (Sends{{H, {{"pan", 0.05}, {"tilt", 0.07}}}}));
  EXPECT_FALSE(st.shift_axis);
  // The larger component exactly 0.08 chooses nothing.
  st.xy_moved(0.08, 0.02);
  (void)jog_tick(st, rig.in);
  EXPECT_FALSE(st.shift_axis);
  // (0.2, 0.2): a tie keeps the horizontal axis; y is sent as 0 from then on.
  st.xy_moved(0.2, 0.2);
  EXPECT_EQ(jog_tick(st, rig.in).sends, (Sends{{H, {{"pan", 0.2}, {"tilt", 0.0}}}}));
  EXPECT_EQ(st.shift_axis, 'x');
  st.xy_moved(0.01, 0.9);
  EXPECT_EQ(jog_tick(st, rig.in).sends, (Sends{{H, {{"pan", 0.01}, {"tilt", 0.0}}}}));
  // The SLIDE pad's release keeps the choice; the TURN/TILT pad's clears it.
  st.s_moved(0.5);
  st.s_released();
  EXPECT_EQ(st.shift_axis, 'x');
  st.xy_released();
  EXPECT_FALSE(st.shift_axis);
  // Shift let go clears a choice too.
  st.xy_moved(0.0, 0.5);
  (void)jog_tick(st, rig.in);
  EXPECT_EQ(st.shift_axis, 'y');
  rig.in.shift = false;
  EXPECT_EQ(jog_tick(st, rig.in).sends, (Sends{{H, {{"pan", 0.0}, {"tilt", 0.5}}}}));
  EXPECT_FALSE(st.shift_axis);
}

TEST(JogTick, TiltSignFollowsTheTaughtReference) {
  struct Case {
    Json ref;
    double want;
  };
  const std::vector<Case> cases = {
      {Json{{"level", 0.0}, {"lowest", 60.0}}, -0.3},   // the angle grows looking down
      {Json{{"level", 0.0}, {"lowest", -60.0}}, 0.3},   // it falls looking down
      {Json::object(), 0.3},                           // no usable reference
      {Json{{"level", 0.0}, {"lowest", 0.5}}, 0.3},     // too close to tell
  };
  for (const Case& c : cases) {
    Rig rig({{"TILT", {T, "pan"}}}, {T});
    rig.in.tilt_ref = c.ref;
    JogState st;
    st.xy_moved(0.0, 1.0);
    EXPECT_EQ(jog_tick(st, rig.in).sends, (Sends{{T, {{"pan", c.want}}}})) << c.ref.dump();
  }
}

TEST(JogTick, LatchBusyConnectingAndRelease) {
  Rig rig({{"PAN", {H, "pan"}}}, {H, S});
  rig.in.linked = {H};  // S still connecting
  JogState st;

  // Nothing held, nothing sent: idle ticks do nothing.
  EXPECT_EQ(jog_tick(st, rig.in).kind, JogAction::Kind::nothing);

  // A link still connecting gets nothing while driving ...
  st.xy_moved(1.0, 0.0);
  EXPECT_EQ(jog_tick(st, rig.in).sends, (Sends{{H, {{"pan", 0.3}}}}));
  // ... but the release goes to every link (the window calls release() on all).
  st.xy_released();
  EXPECT_EQ(jog_tick(st, rig.in).kind, JogAction::Kind::release_all);
  EXPECT_FALSE(st.jog_was_active);
  EXPECT_EQ(jog_tick(st, rig.in).kind, JogAction::Kind::nothing);

  // Busy: a held pad sends nothing and does not count as jogging.
  rig.in.busy = true;
  st.xy_moved(1.0, 0.0);
  EXPECT_EQ(jog_tick(st, rig.in).kind, JogAction::Kind::nothing);
  EXPECT_FALSE(st.jog_was_active);
  rig.in.busy = false;

  // STOP while held: latched; nothing sent however the pad moves; no release
  // follows the let-go, and the next press drives again.
  EXPECT_EQ(jog_tick(st, rig.in).kind, JogAction::Kind::send);
  st.stop();
  EXPECT_TRUE(st.stop_latched);
  EXPECT_FALSE(st.jog_was_active);
  st.xy_moved(-1.0, 0.0);
  EXPECT_EQ(jog_tick(st, rig.in).kind, JogAction::Kind::nothing);
  st.xy_released();
  EXPECT_EQ(jog_tick(st, rig.in).kind, JogAction::Kind::nothing);
  EXPECT_FALSE(st.stop_latched);
  st.xy_moved(-1.0, 0.0);
  EXPECT_EQ(jog_tick(st, rig.in).sends, (Sends{{H, {{"pan", -0.3}}}}));

  // STOP with no pad held leaves the joystick usable at once.
  st.xy_released();
  (void)jog_tick(st, rig.in);
  st.stop();
  EXPECT_FALSE(st.stop_latched);

  // Releasing the jog: only after speeds were sent; a held pad latches either way.
  EXPECT_FALSE(st.release());
  st.s_moved(0.4);
  EXPECT_FALSE(st.release());
  EXPECT_TRUE(st.stop_latched);
  st.s_released();
  (void)jog_tick(st, rig.in);
  st.s_moved(0.4);
  rig.map["SLIDE"] = {H, "slide"};
  (void)jog_tick(st, rig.in);
  EXPECT_TRUE(st.release());
  EXPECT_TRUE(st.stop_latched);
}

TEST(JogTick, ReleasingThePadWhileTheSlideIsHeldSendsAtOnce) {
  Rig rig({{"PAN", {H, "pan"}}, {"SLIDE", {S, "slide"}}}, {H, S});
  JogState st;
  st.xy_moved(1.0, 0.0);
  st.s_moved(1.0);
  (void)jog_tick(st, rig.in);
  st.xy_released();
  EXPECT_EQ(jog_tick(st, rig.in).sends, (Sends{{H, {{"pan", 0.0}}}, {S, {{"slide", 0.3}}}}));
}

TEST(JogSliders, PercentAndLabel) {
  EXPECT_DOUBLE_EQ(slider_fraction(2), 0.02);
  EXPECT_DOUBLE_EQ(slider_fraction(100), 1.0);
  EXPECT_EQ(percent_label(2), "2 %");
  EXPECT_EQ(percent_label(100), "100 %");
}

}  // namespace
}  // namespace pivotta
