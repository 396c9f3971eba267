// The window's unit links on scripted links: CONNECT one unit at a time, a
// linked rig and its axes, relinking a pair, failures and ends, DISCONNECT ALL,
// closing with hanging links, and the status reports on the readouts and strip.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/ui/gear/battery_glyph.h"
#include "app/ui/gear/status_battery.h"
#include "app/ui/control/joy_pad.h"
#include "tests/app/ui/grab_util.h"
#include "app/ui/control/control_panel.h"
#include "tests/app/ui/scripted_units_window.h"

namespace pivotta {

// The window's links as its tests reach them: the YOUR GEAR buttons (their
// clicked signal, which CONNECT's handler hears even while the button waits to
// be enabled), the tables, the settings and store through the window's public
// faces, and the CONTROL tab's widgets through its panel.
struct MainWindowLinksProbe {
  static UnitTables& tables(MainWindow& w) { return w.gear().tables(); }
  static void connect(MainWindow& w) { emit MainWindowProbe::connect(w)->clicked(); }
  static void disconnect_all(MainWindow& w) { emit MainWindowProbe::disconnect(w)->clicked(); }
  static Prefs& prefs(MainWindow& w) { return w.prefs(); }
  static QCheckBox* link_box(MainWindow& w) { return MainWindowProbe::link_box(w); }
  static UnitStore& store(MainWindow& w) { return w.gear().store(); }
  static JoyPad* pad_xy(MainWindow& w) { return w.control_panel()->pad_xy(); }
  static JoyPad* pad_s(MainWindow& w) { return w.control_panel()->pad_s(); }
  // The keys stand in the order xy, x, y, and TheControlGroupsStartFromTheSettings writes its
  // expected check marks in this same order, walking the map this returns. Reordering the keys
  // here means reordering those lists.
  static ByKey<QPushButton*> locks(MainWindow& w) {
    ByKey<QPushButton*> out;
    for (const char* key : {"xy", "x", "y"}) out[key] = w.control_panel()->lock_button(key);
    return out;
  }
  static ByKey<QFrame*> rows(MainWindow& w) {
    ByKey<QFrame*> out;
    for (const char* axis : {"TURN", "PAN", "TILT", "SLIDE"}) out[axis] = w.control_panel()->readout_row(axis);
    return out;
  }
  static ByKey<QLabel*> readouts(MainWindow& w) {
    ByKey<QLabel*> out;
    for (const char* axis : {"TURN", "PAN", "TILT", "SLIDE"}) out[axis] = w.control_panel()->readout(axis);
    return out;
  }
  static ByKey<QPushButton*> unwind(MainWindow& w) {
    ByKey<QPushButton*> out;
    // UNWIND is asked for on the two turning axes here; the row test below shows that SLIDE's row
    // has ZERO and CLEAR but no UNWIND.
    for (const char* axis : {"TURN", "PAN"}) out[axis] = w.control_panel()->unwind_button(axis);
    return out;
  }
  static ByKey<QLabel*> strip_labels(MainWindow& w) { return MainWindowProbe::strip_labels(w); }
  // The strip's battery glyphs by address.
  static ByKey<StatusBattery*> glyphs(MainWindow& w) {
    ByKey<StatusBattery*> out;
    for (StatusBattery* glyph : w.findChildren<StatusBattery*>()) {
      // The key is the glyph's "mac" property, so the map can be read with the same addresses as
      // the tables. A glyph that carries no such property is left out instead of landing under an
      // empty key.
      const QVariant mac = glyph->property("mac");
      if (mac.isValid()) out[mac.toString().toStdString()] = glyph;
    }
    return out;
  }
  static QLabel* strip_state(MainWindow& w) { return MainWindowProbe::strip_state(w); }
  static ByKey<QPushButton*> modes(MainWindow& w) {
    ByKey<QPushButton*> out;
    for (const char* key : {"by", "to"}) out[key] = w.control_panel()->mode_button(key);
    return out;
  }
  static QDoubleSpinBox* move_value(MainWindow& w) { return w.control_panel()->move_amount(); }
  static QSlider* jog(MainWindow& w) { return w.control_panel()->jog_speed(); }
  static QSlider* speed(MainWindow& w) { return w.control_panel()->move_speed(); }
  static QSlider* accel(MainWindow& w) { return w.control_panel()->move_accel(); }
  // The zero point of `logical` taken at `value`: ZERO pressed while the axis
  // reads it, then the unit's last report given back.
  static void set_zero(MainWindow& w, const std::string& logical, double value) {
    // at() throws if the axis is not mapped or its unit has not reported yet, so a test must link
    // the unit and deliver a status before it takes a zero point.
    const AxisPlace place = tables(w).axis_map.at(logical);
    const Json before = tables(w).link_status.at(place.mac).to_json();
    // The whole last report is copied and just this axis is changed, so the other readings and the
    // battery stay as they were while ZERO is pressed. With SLIDE at 12.3456 and `value` 10, the
    // copy reads 10 at the click; the old report then brings 12.3456 back and the readout shows
    // the difference, +2.346.
    Json at = before;
    at["pos"][place.sdk] = value;
    // The unwrapped reading must agree with the plain one while ZERO is pressed. It is changed
    // just when the report had one, so that a unit reporting no "upos" does not seem to gain it.
    if (at.contains("upos")) at["upos"][place.sdk] = value;
    MainWindowProbe::bridge(w).status(place.mac, at);
    w.control_panel()->zero_button(logical)->click();
    // Without this the axis would go on reading `value`, and the tests would compare against a
    // position the unit never reported.
    MainWindowProbe::bridge(w).status(place.mac, before);
  }
};

namespace testing {
namespace {

using Probe = MainWindowLinksProbe;

// A palette colour as the log view names it.
std::string low(std::string_view colour) { return QColor(QString::fromLatin1(colour.data(), colour.size())).name().toStdString(); }

const std::string& H = ASK_H;  // pan head
const std::string& T = ASK_T;  // tilt head
const std::string& S = ASK_S;  // slider


// What the head of a linked rig reports: one link that carries three axes, with "rig" set and its
// modules named. The keys of "axes" are the names that end up in AxisPlace, so TILT sits at {H,
// "tilt"} here, while a tilt head linked on its own sits at {T, "pan"}.
Json rig_info() {
  return Json{{"axes", {{"pan", "PAN"}, {"tilt", "TILT"}, {"slide", "SLIDE"}}},
              {"sdk_axes", {"PAN", "TILT", "SLIDE"}},
              {"firmware", "sim"},
              {"layout", "?"},
              {"modules", {"slider", "tilt"}},
              {"rig", true},
              {"rig_tilt", true}};
}

// The window with the pan head, the slider and the tilt head in the list,
// ticked, none connected yet; the link box as `link_box` says.
class LinksTest : public ScriptedUnitsWindow {
 protected:
  // The list order H, S, T is also the order in which CONNECT takes the units: the tests count on
  // H being first and on {S, T} as the queue or as the members of the rig. A test that wants fewer
  // units narrows `checked` afterwards.
  std::unique_ptr<MainWindow> open(bool link_box) {
    auto w = ScriptedUnitsWindow::open({H, S, T}, {});
    set_link_box(*w, link_box);
    return w;
  }
  // Compares whole lines, so a changed full stop or name fails the test; a part of a line is not
  // enough.
  static bool has_line(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
};

// `made` grows by one link per connection attempt, which makes it the measure of "one at a time":
// one link after CONNECT, two once H is linked, three once S has failed. A failure moves the queue
// on just as a success does.
TEST_F(LinksTest, ThreeSingleUnitsConnectOneAtATimeWhateverEachOutcome) {
  const auto w = open(false);
  const std::size_t before = lines(*w).size();
  Probe::connect(*w);
  ASSERT_EQ(made.size(), 1U);
  // The mute setting has to be the first call the link gets, ahead of "start", so that it is known
  // before the link begins its work.
  EXPECT_EQ(by_mac.at(H)->calls().front().method, "set_mute");
  EXPECT_EQ(by_mac.at(H)->count("start"), 1U);
  EXPECT_FALSE(records[0].contains("link_with"));
  EXPECT_EQ(Probe::tables(*w).connect_queue, (std::vector<std::string>{S, T}));
  // No outcome has been emitted yet, so handling the pending events must not start the next unit.
  // S is made after H's own result, not merely after some time.
  deliver();
  EXPECT_EQ(made.size(), 1U);
  by_mac.at(H)->emit_linked(single("pan", "HEAD", "PAN"));
  deliver();
  ASSERT_EQ(made.size(), 2U) << ::testing::PrintToString(lines(*w));
  by_mac.at(S)->emit_link_failed("timed_out");
  deliver();
  ASSERT_EQ(made.size(), 3U);
  // T is being connected at this moment, yet the strip gives the count: once one unit is linked,
  // the number wins over CONNECTING...
  EXPECT_EQ(Probe::strip_state(*w)->text(), "SIMULATED  -  1 CONNECTED");
  by_mac.at(T)->emit_linked(single("pan", "HEAD", "PAN"));
  deliver();
  const auto log = texts(*w, before);
  EXPECT_EQ(log[0], "Connecting to Pan ZudaREZ 00:A1...");
  EXPECT_TRUE(has_line(log, "Pan ZudaREZ 00:A1 connected (unit reports PAN, firmware sim)."));
  EXPECT_TRUE(has_line(log, "Could not connect to ZuvovaZUV 00:C3: timed_out"));
  EXPECT_TRUE(has_line(log, "Connecting to Tilt ZudaREZ 00:B2..."));
  EXPECT_EQ(Probe::strip_state(*w)->text(), "SIMULATED  -  2 CONNECTED");
  EXPECT_EQ(Probe::tables(*w).axis_map.at("PAN"), (AxisPlace{H, "pan"}));
  // T's report is the same as H's, a single "pan" axis, so the report alone cannot tell them
  // apart. The window still files it as TILT, and keeps "pan" as the name the unit itself uses.
  EXPECT_EQ(Probe::tables(*w).axis_map.at("TILT"), (AxisPlace{T, "pan"}));
}

TEST_F(LinksTest, StripSaysConnectingWhileTheFirstLinkConnects) {
  const auto w = open(false);
  EXPECT_EQ(Probe::strip_state(*w)->text(), "SIMULATED  -  NOT CONNECTED");
  Probe::connect(*w);
  EXPECT_EQ(Probe::strip_state(*w)->text(), "SIMULATED  -  CONNECTING...");
  by_mac.at(H)->emit_link_failed("no");
  deliver();
  // H has failed, but S took its place in the same delivery. The strip must not drop back to NOT
  // CONNECTED between two units of one queue.
  EXPECT_EQ(Probe::strip_state(*w)->text(), "SIMULATED  -  CONNECTING...");
  by_mac.at(S)->emit_linked(single("slide", "SLIDE", "SLIDE"));
  deliver();
  EXPECT_EQ(Probe::strip_state(*w)->text(), "SIMULATED  -  1 CONNECTED");
}

TEST_F(LinksTest, ALinkedRigRebuildsTheAxesAndTellsItsHeadEverything) {
  const auto w = open(true);
  UnitStore& store = Probe::store(*w);
  // The profiles and the tilt limits are stored before CONNECT, under each unit's own axis name:
  // "slide" for the slider and "pan" for the tilt head. The checks on set_roles below follow them
  // to the rig's axis names.
  store.entry(S)["profile"] = Json{{"slide", {{"own", "slider"}}}};
  store.entry(T)["profile"] = Json{{"pan", {{"own", "tilt head"}}}};
  store.entry(T)["tilt_ref"] = Json{{"level", 2.5}, {"lowest", -60.0}, {"highest", 80.0}, {"when", "2026-12-01T14:05:09"}};
  // The answer must be waiting before CONNECT, because the question is asked inside the click and
  // the link is made in the same call.
  prompter->answer_ask(true);
  const std::size_t before = lines(*w).size();
  Probe::connect(*w);
  ASSERT_EQ(prompter->log().count("ask"), 1U);
  EXPECT_TRUE(Probe::prefs(*w).boolean("link_explained"));
  // Checked in the file as well as in memory: the explanation is to be given once, so the setting
  // has to be on disk by now and not wait for the window to close.
  EXPECT_NE(tmp.read(paths.prefs_file).find("\"link_explained\": true"), std::string::npos);
  ASSERT_EQ(made.size(), 1U);
  // The head alone gets a link; the slider and the tilt head are handed to it as members, in list
  // order.
  EXPECT_EQ(records[0]["link_with"], (Json{S, T}));
  EXPECT_EQ(texts(*w, before).back(), "Linking Pan ZudaREZ 00:A1 with ZuvovaZUV 00:C3, Tilt ZudaREZ 00:B2 as one rig...");

  by_mac.at(H)->emit_linked(rig_info());
  deliver();
  const UnitTables& t = Probe::tables(*w);
  EXPECT_EQ(t.axis_map.at("PAN"), (AxisPlace{H, "pan"}));
  EXPECT_EQ(t.axis_map.at("TILT"), (AxisPlace{H, "tilt"}));
  EXPECT_EQ(t.axis_map.at("SLIDE"), (AxisPlace{H, "slide"}));
  // The roles may be sent more than once while the window rebuilds, so the last call is the one
  // that counts. Its first argument names the axes, the second holds the profiles and the fourth
  // the tilt limits.
  const auto roles = by_mac.at(H)->calls("set_roles");
  ASSERT_FALSE(roles.empty());
  const Json& args = roles.back().args;
  EXPECT_EQ(args[0], (Json{{"pan", "PAN"}, {"slide", "SLIDE"}, {"tilt", "TILT"}}));
  EXPECT_EQ(args[1]["slide"]["own"], "slider");
  // Stored under T's "pan", it must arrive under "tilt", the name the same motor has within the
  // rig.
  EXPECT_EQ(args[1]["tilt"]["own"], "tilt head");
  // The limits were taken on the tilt head by itself and change sign for the rig: level 2.5
  // becomes -2.5, lowest -60 becomes 60 and highest 80 becomes -80. All three must turn together,
  // or the level would no longer lie between the two ends.
  EXPECT_EQ(args[3]["tilt"]["level"], -2.5);
  EXPECT_EQ(args[3]["tilt"]["lowest"], 60.0);
  EXPECT_EQ(args[3]["tilt"]["highest"], -80.0);
  EXPECT_EQ(Probe::pad_xy(*w)->label(), "PAN\nTILT");
  EXPECT_EQ(Probe::pad_xy(*w)->axes(), "xy");
  EXPECT_EQ(Probe::pad_s(*w)->label(), "SLIDE");
  EXPECT_EQ(Probe::pad_s(*w)->axes(), "x");
  EXPECT_TRUE(Probe::pad_xy(*w)->isEnabled() && Probe::pad_s(*w)->isEnabled());
  for (const auto& [key, button] : Probe::locks(*w)) EXPECT_TRUE(button->isEnabled()) << key;
  EXPECT_EQ(Probe::locks(*w).at("x")->text(), "PAN ONLY");
  // isVisibleTo() asks whether the row would show if the window did, which works here although the
  // window has not been shown. TURN gives way to PAN once the rig has a pan axis.
  EXPECT_FALSE(Probe::rows(*w).at("TURN")->isVisibleTo(w.get()));
  for (const char* axis : {"PAN", "TILT", "SLIDE"}) EXPECT_TRUE(Probe::rows(*w).at(axis)->isVisibleTo(w.get())) << axis;
  // Counts units, not links: the one link to H stands for the head and its two members.
  EXPECT_EQ(Probe::strip_state(*w)->text(), "SIMULATED  -  3 CONNECTED");
  const auto log = texts(*w, before);
  EXPECT_TRUE(has_line(log, "Pan ZudaREZ 00:A1 connected as a linked rig with ZuvovaZUV 00:C3, Tilt ZudaREZ 00:B2 (axes PAN, TILT, "
                            "SLIDE). Every move of the rig is one move that starts and ends together."));
  const std::string note =
      "Tilt limits in use (set 2026-12-01 14:05). If the camera, lens or mount changed since, SET LIMITS again "
      "before tilting.";
  // Counted instead of just looked for, since a rebuild that repeated the note would still pass a
  // plain search.
  EXPECT_EQ(std::count(log.begin(), log.end(), note), 1);
  // Another rebuild (a busy change) does not give the note again.
  by_mac.at(H)->emit_status(Json::object());
  deliver();
  EXPECT_EQ(std::count(log.begin(), log.end(), note), 1);

  // The card camera fires through the head only.
  EXPECT_EQ(MainWindowProbe::tables(*w).links.size(), 1U);
  (void)grab(w.get(), "control_rig");
}

TEST_F(LinksTest, RelinkQuitsTheLoneHeadThenConnectsTheRigWithoutTheExplanation) {
  const auto w = open(false);
  // With the explanation marked as given, the only question left to ask is the one about linking,
  // so the single "ask" counted at the end must be that one.
  Probe::prefs(*w).set("link_explained", true);
  Probe::connect(*w);
  by_mac.at(H)->emit_linked(single("pan", "HEAD", "PAN"));
  deliver();
  // S connecting now; let it fail so only the head stays.
  by_mac.at(S)->emit_link_failed("no");
  deliver();
  by_mac.at(T)->emit_link_failed("no");
  deliver();
  set_link_box(*w, true);
  prompter->answer_ask(true);
  const std::size_t before = lines(*w).size();
  Probe::connect(*w);
  EXPECT_EQ(prompter->log().calls("ask").back().args[0], "Link as one rig");
  // The rig cannot be linked while H still holds its own link. CONNECT therefore quits H, sets
  // `relink` and makes nothing new; the rig's link is made when H reports its end, and the flag is
  // cleared then.
  EXPECT_TRUE(Probe::tables(*w).relink);
  EXPECT_EQ(by_mac.at(H)->count("quit"), 1U);
  EXPECT_EQ(texts(*w, before), (std::vector<std::string>{"Disconnecting Pan ZudaREZ 00:A1 to link it."}));
  const std::size_t made_before = made.size();
  by_mac.at(H)->emit_unlinked("disconnected");
  deliver();
  EXPECT_FALSE(Probe::tables(*w).relink);
  ASSERT_EQ(made.size(), made_before + 1);
  EXPECT_EQ(records.back()["link_with"], (Json{S, T}));
  EXPECT_EQ(prompter->log().count("ask"), 1U);  // no explanation
}

TEST_F(LinksTest, RelinkCancelledConnectsTheSliderAlone) {
  const auto w = open(true);
  // T is left out so that the rig in question is just H with S. S is made to fail below, which
  // leaves H linked alone with a ticked slider beside it.
  Probe::tables(*w).checked = {H, S};
  set_link_box(*w, false);
  Probe::connect(*w);
  by_mac.at(H)->emit_linked(single("pan", "HEAD", "PAN"));
  deliver();
  by_mac.at(S)->emit_link_failed("no");
  deliver();
  set_link_box(*w, true);
  prompter->answer_ask(false);
  Probe::connect(*w);
  // Declining must cost nothing: H keeps its link, and S, which is ticked and not linked, is
  // connected as a single unit, so its record has no "link_with".
  EXPECT_EQ(by_mac.at(H)->count("quit"), 0U);
  ASSERT_EQ(made.back()->mac(), S);
  EXPECT_FALSE(records.back().contains("link_with"));
}

TEST_F(LinksTest, AHeadQuitWhileConnectingThatFailsEndsTheRelink) {
  const auto w = open(false);
  Probe::tables(*w).checked = {H};
  Probe::connect(*w);  // H connecting
  Probe::tables(*w).checked = {H, S};
  set_link_box(*w, true);
  Probe::prefs(*w).set("link_explained", true);
  prompter->answer_ask(true);
  // H has not linked yet, so it is asked to quit in the middle of connecting. Such a link ends
  // with a failure and not with an unlinked report, and the wait for the relink has to end on
  // either one; otherwise the rig would never be connected.
  Probe::connect(*w);
  EXPECT_TRUE(Probe::tables(*w).relink);
  by_mac.at(H)->emit_link_failed("stopped");
  deliver();
  EXPECT_FALSE(Probe::tables(*w).relink);
  EXPECT_EQ(records.back()["link_with"], (Json{S}));
}

TEST_F(LinksTest, FailuresAndEndsAreLoggedInTheirColours) {
  const auto w = open(false);
  // A unit with an alias is called by it alone in the log, as in "Rail: disconnected.", without
  // the name and the end of its address.
  Probe::store(*w).entry(S)["alias"] = "Rail";
  Probe::connect(*w);
  const std::size_t at = lines(*w).size();
  // This reason is recognised and turned into advice in the warning colour. It names the slider by
  // its scan name, while the line says Rail, so the unit meant is looked up among the known ones.
  // T's plain "refused" further down stays a red error with the reason as given.
  by_mac.at(H)->emit_link_failed("unit is a module of ZuvovaZUV 00:C3 (02:5a:11:00:00:c3)");
  deliver();
  EXPECT_EQ(texts(*w, at)[0],
            "Pan ZudaREZ 00:A1 is still linked to Rail -- linked units stay linked until they lose power. Take the batteries "
            "out of ALL the units for a few seconds, put them back, then CONNECT.");
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(at)), low(C_WARN));
  by_mac.at(S)->emit_linked(single("slide", "SLIDE", "SLIDE"));
  deliver();
  const std::size_t at2 = lines(*w).size();
  by_mac.at(T)->emit_link_failed("refused");
  deliver();
  EXPECT_EQ(texts(*w, at2)[0], "Could not connect to Tilt ZudaREZ 00:B2: refused");
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(at2)), low(C_RED));
  const std::size_t at3 = lines(*w).size();
  by_mac.at(S)->emit_unlinked("disconnected");
  deliver();
  EXPECT_EQ(texts(*w, at3)[0], "Rail: disconnected.");
  // An end with the reason "disconnected" is no error and must not be red; the next test has "link
  // lost", which is.
  EXPECT_NE(colour_of_line(*w, static_cast<int>(at3)), low(C_RED));
  EXPECT_TRUE(Probe::tables(*w).links.empty());
  EXPECT_TRUE(Probe::tables(*w).axis_map.empty());
  EXPECT_EQ(Probe::strip_state(*w)->text(), "SIMULATED  -  NOT CONNECTED");
}

TEST_F(LinksTest, ARigHeadThatEndsLeavesTheRigNoteByTheLinkBox) {
  for (const bool box : {true, false}) {
    SCOPED_TRACE(box);
    // Both rounds share the fixture, so the first round's links are forgotten here and
    // by_mac.at(H) can only mean the link of this round's window.
    made.clear();
    by_mac.clear();
    const auto w = open(true);
    Probe::prefs(*w).set("link_explained", true);
    Probe::connect(*w);
    by_mac.at(H)->emit_linked(rig_info());
    deliver();
    // The box is set after the rig has linked, because the note goes by the box as it stands when
    // the link ends. Ticked, CONNECT will link the units again; unticked, they need their
    // batteries out before they can be used singly.
    set_link_box(*w, box);
    const std::size_t at = lines(*w).size();
    by_mac.at(H)->emit_unlinked("link lost");
    deliver();
    const auto log = texts(*w, at);
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log[0], "Pan ZudaREZ 00:A1: link lost.");
    EXPECT_EQ(colour_of_line(*w, static_cast<int>(at)), low(C_RED));
    EXPECT_EQ(log[1], box ? "Pan ZudaREZ 00:A1 and ZuvovaZUV 00:C3, Tilt ZudaREZ 00:B2 are still linked: CONNECT links them again; take "
                            "their batteries out for a few seconds to use them on their own."
                          : "Pan ZudaREZ 00:A1 and ZuvovaZUV 00:C3, Tilt ZudaREZ 00:B2 stay linked until they lose power: take their "
                            "batteries out for a few seconds now, put them back, then CONNECT.");
    EXPECT_EQ(colour_of_line(*w, static_cast<int>(at) + 1), low(C_TEAL));
    // The next round clears `made`, so the threads of this round's links are ended while they can
    // still be reached and before the window goes.
    for (const auto& link : made) link->end_thread();
  }
}

TEST_F(LinksTest, DisconnectAllEmptiesTheQueueAndQuitsEveryLink) {
  const auto w = open(false);
  Probe::prefs(*w).set("mute_beeps", true);
  std::size_t at = lines(*w).size();
  // With nothing linked there is no unit that could stay muted, so just the one line is given
  // although "mute_beeps" is on. The second DISCONNECT ALL, with H connecting, adds the note about
  // the beeps.
  Probe::disconnect_all(*w);
  EXPECT_EQ(texts(*w, at), (std::vector<std::string>{"Disconnecting..."}));
  Probe::connect(*w);
  EXPECT_EQ(by_mac.at(H)->calls("set_mute").front().args[0], true);
  at = lines(*w).size();
  Probe::disconnect_all(*w);
  // The queue has to be emptied along with the quit: H's end would otherwise start S, just as any
  // outcome moves the queue on.
  EXPECT_TRUE(Probe::tables(*w).connect_queue.empty());
  EXPECT_EQ(by_mac.at(H)->count("quit"), 1U);
  const auto log = texts(*w, at);
  ASSERT_EQ(log.size(), 2U);
  EXPECT_EQ(log[1], "The units stay muted after disconnecting. To hear their beeps again, untick 'Mute the units' "
                    "beeps' while they are connected.");
  by_mac.at(H)->emit_unlinked("disconnected");
  deliver();
  EXPECT_EQ(made.size(), 1U);  // nothing more connects
}

TEST_F(LinksTest, ClosingWithThreeHangingLinksJoinsThemInOneBudget) {
  const auto w = open(false);
  Probe::connect(*w);
  by_mac.at(H)->emit_linked(single("pan", "HEAD", "PAN"));
  deliver();
  by_mac.at(S)->emit_linked(single("slide", "SLIDE", "SLIDE"));
  deliver();
  by_mac.at(T)->emit_linked(single("pan", "HEAD", "PAN"));
  deliver();
  ASSERT_EQ(made.size(), 3U);
  // The clock keeps every wait since the start of the test, so the ones made by closing are cut
  // out from this index on.
  const std::size_t waits_before = clock->waits().size();
  w->close();
  for (const auto& link : made) EXPECT_EQ(link->count("quit"), 1U);
  const std::vector<double> all = clock->waits();
  const std::vector<double> waits(all.begin() + static_cast<std::ptrdiff_t>(waits_before), all.end());
  // The links share one allowance. The first hanging link uses up the 4.0 and each of the other
  // two gets 0.1, which makes 4.2 in all; a full wait for each would be 12.0 and would grow with
  // the number of units.
  EXPECT_EQ(waits, (std::vector<double>{4.0, 0.1, 0.1}));
  // Outcomes after closing only remove.
  by_mac.at(H)->emit_unlinked("disconnected");
  deliver();
  EXPECT_EQ(made.size(), 3U);
}

TEST_F(LinksTest, StatusReportsWriteTheReadoutsAndTheStrip) {
  const auto w = open(true);
  Probe::prefs(*w).set("link_explained", true);
  Probe::connect(*w);
  by_mac.at(H)->emit_linked(rig_info());
  deliver();
  // One report from the head serves the whole rig. The pan reading of -12 is shown within one turn
  // as 348.00, and a wound angle of 540, one and a half turns, reads as +2 TURNS. "module_battery"
  // is keyed by axis, so its "slide" level goes to S's label, and "busy" gives the head's tooltip
  // its "moving".
  by_mac.at(H)->emit_status(Json{{"battery", 63.0}, {"pos", {{"pan", -12.0}, {"tilt", 1.5}, {"slide", 12.3456}}},
                                 {"wound", {{"pan", 540.0}}}, {"module_battery", {{"slide", 42.0}, {"tilt", 63.0}}},
                                 {"busy", "move by"}});
  deliver();
  EXPECT_EQ(Probe::readouts(*w).at("PAN")->text(), "348.00   +2 TURNS");
  EXPECT_EQ(Probe::readouts(*w).at("SLIDE")->text(), "12.346");
  // Angles are shown with two decimals and the slide with three: 1.5 becomes 1.50, and 12.3456
  // becomes 12.346.
  EXPECT_EQ(Probe::readouts(*w).at("TILT")->text(), "1.50");
  EXPECT_TRUE(Probe::unwind(*w).at("PAN")->isVisibleTo(w.get()));
  EXPECT_TRUE(Probe::strip_labels(*w).at(S)->text().endsWith("42%"));
  EXPECT_TRUE(Probe::strip_labels(*w).at(H)->toolTip().endsWith("  -- moving"));
  EXPECT_EQ(Probe::strip_labels(*w).at(S)->styleSheet(), QString("color:%1;").arg(C_WARN.data()));
  // A zero point: the signed difference of the unwrapped reading.
  Probe::set_zero(*w, "SLIDE", 10.0);
  // The members' level is no longer passed on: the slider keeps its last one; the
  // tilt head's record is replaced by the head's report.
  by_mac.at(H)->emit_status(Json{{"battery", 9.9}, {"pos", {{"slide", 12.3456}}}, {"busy", ""}});
  deliver();
  EXPECT_EQ(Probe::readouts(*w).at("SLIDE")->text(), "+2.346");
  EXPECT_EQ(Probe::readouts(*w).at("PAN")->text(), "348.00   +2 TURNS");  // no pos for pan: kept
  // The rig member whose level is not reported: the note with the last reading.
  MainWindowProbe::tables(*w).link_status[T] = StatusReport{};
  // The blink tick touches only the unit below 10 %.
  const QString head_style = Probe::strip_labels(*w).at(H)->styleSheet();
  const QString slider_style = Probe::strip_labels(*w).at(S)->styleSheet();
  scheduler->advance(0.5);  // the strip's next blink
  EXPECT_EQ(Probe::strip_labels(*w).at(H)->styleSheet(), QString("color:%1;").arg(C_TEXT_MUTED.data()));
  // At 9.9 the head is below 10 and its label is red; the blink has just changed it to the muted
  // colour. The slider, at its kept 42, must hold its style through the same tick.
  EXPECT_EQ(head_style, QString("color:%1;").arg(C_RED.data()));
  EXPECT_EQ(Probe::strip_labels(*w).at(S)->styleSheet(), slider_style);
  EXPECT_TRUE(Probe::glyphs(*w).at(T)->toolTip().isEmpty());  // not applied by the tick
  by_mac.at(H)->emit_status(Json{{"battery", 50.0}});
  deliver();
  // Applied once the window rebuilds the strip.
  by_mac.at(H)->emit_linked(rig_info());
  deliver();
  const QString note = Probe::glyphs(*w).at(T)->toolTip();
  // The 63 % comes from the first report's "module_battery" for "tilt". It is still known although
  // T's status record was emptied above, so the last reading is kept apart from that record.
  EXPECT_EQ(note.toStdString(),
            "Battery: not reported -- the pan head passes on no level for this unit right now; check it on the unit "
            "itself. Last reading: 63 % at 09:30.");
  EXPECT_EQ(Probe::strip_labels(*w).at(T)->toolTip().toStdString(), "Tilt ZudaREZ 00:B2\n" + note.toStdString());
  (void)grab(w.get(), "control_status");
}

TEST_F(LinksTest, ConnectDuringAScanWaitsForIt) {
  const auto w = open(false);
  // The scan's state is set by hand, so no scanner runs. CONNECT must make no link now, but leave
  // `connect_after_scan` set and take back the time up to which automatic scanning was due.
  Probe::tables(*w).scanning = true;
  Probe::tables(*w).auto_scan_until = 12.0;
  const std::size_t at = lines(*w).size();
  Probe::connect(*w);
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(Probe::tables(*w).connect_after_scan);
  EXPECT_EQ(Probe::tables(*w).auto_scan_until, 0.0);
  EXPECT_EQ(texts(*w, at), (std::vector<std::string>{"Connecting as soon as the scan in progress ends (a few seconds)."}));
}

TEST_F(LinksTest, CardLinksAreTheLinkedOnesNotQuittingAndUntickedUnitsDisconnect) {
  const auto w = open(false);
  const Gear& gear = w->gear();
  Probe::connect(*w);
  EXPECT_TRUE(gear.shutter_links().empty());  // still connecting
  by_mac.at(H)->emit_linked(single("pan", "HEAD", "PAN"));
  deliver();
  ASSERT_EQ(gear.shutter_links().size(), 1U);
  EXPECT_EQ(gear.shutter_links()[0], by_mac.at(H));
  by_mac.at(S)->emit_linked(single("slide", "SLIDE", "SLIDE"));
  deliver();
  by_mac.at(T)->emit_link_failed("no");
  deliver();
  // One unit of each kind: H is linked but no longer ticked, S is linked and ticked, T is ticked
  // and failed before. A single CONNECT must quit the first, leave the second alone and try the
  // third again.
  Probe::tables(*w).checked = {S, T};
  const std::size_t at = lines(*w).size();
  const std::size_t made_before = made.size();
  Probe::connect(*w);
  EXPECT_EQ(texts(*w, at)[0], "Disconnecting Pan ZudaREZ 00:A1 (unticked).");
  EXPECT_EQ(by_mac.at(H)->count("quit"), 1U);
  EXPECT_EQ(by_mac.at(S)->count("quit"), 0U);
  EXPECT_EQ(made.size(), made_before + 1);  // T again, nothing else
  EXPECT_EQ(made.back()->mac(), T);
  // H has been told to quit but has not reported its end, so it is excluded for quitting and not
  // for being gone.
  ASSERT_EQ(gear.shutter_links().size(), 1U);  // H quits: it fires nothing more
  EXPECT_EQ(gear.shutter_links()[0], by_mac.at(S));
}

TEST_F(LinksTest, ARigNobodyPlannedTakesItsMembersFromTheScanGroup) {
  const auto w = open(false);
  // With H alone ticked, CONNECT plans no rig and there are no members on record. They have to be
  // found when the head reports itself as a rig, and they count on the strip although nobody
  // ticked them.
  Probe::tables(*w).checked = {H};
  Probe::connect(*w);
  by_mac.at(H)->emit_linked(rig_info());
  deliver();
  const UnitTables& t = Probe::tables(*w);
  EXPECT_EQ(t.rig_links.at(H), (RigMembers{S, T}));
  EXPECT_EQ(Probe::strip_state(*w)->text(), "SIMULATED  -  3 CONNECTED");
  // A head on its own reporting two axes without modules: the warning.
  made.clear();
  by_mac.clear();
  const auto v = open(false);
  Probe::tables(*v).checked = {T};
  Probe::connect(*v);
  Json two = single("pan", "HEAD", "PAN");
  // "axes" still names the pan alone while "sdk_axes" has two entries. That mismatch, on a unit
  // that names no modules, is what brings the warning; the connected line lists the two.
  two["sdk_axes"] = Json{"PAN", "TILT"};
  const std::size_t at = lines(*v).size();
  by_mac.at(T)->emit_linked(two);
  deliver();
  const auto log = texts(*v, at);
  ASSERT_GE(log.size(), 2U);
  EXPECT_EQ(log[0], "Tilt ZudaREZ 00:B2 connected (unit reports PAN, TILT, firmware sim).");
  EXPECT_TRUE(log[1].starts_with("Tilt ZudaREZ 00:B2 is still linked with other units")) << log[1];
  EXPECT_EQ(colour_of_line(*v, static_cast<int>(at) + 1), low(C_WARN));
  for (const auto& link : made) link->end_thread();
}

TEST_F(LinksTest, TheControlGroupsStartFromTheSettings) {
  struct Case {
    const char* lock;
    double jog;
    double speed;
    int jog_pct;
    int speed_pct;
    std::vector<bool> checked;
  };
  // The settings are fractions and the sliders whole percents: 0.333 gives 33 and 0.125 gives 12.
  // A value of 0.01 would be 1 percent and is raised to the slider's lowest, 2 for the jog and 5
  // for the move speed. The unknown lock "zz" leaves all three buttons unchecked.
  const Case cases[] = {{"xy", 0.3, 0.3, 30, 30, {true, false, false}},
                        {"zz", 0.333, 0.125, 33, 12, {false, false, false}},
                        {"y", 0.01, 0.01, 2, 5, {false, false, true}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lock);
    Prefs prefs;
    prefs.set("joy_lock", c.lock);
    prefs.set("jog_max", c.jog);
    prefs.set("move_speed", c.speed);
    // Saved before make(), because the new window takes its starting values from this file.
    // save_json returns something that tests true when it fails, hence the ASSERT_FALSE.
    ASSERT_FALSE(save_json(paths.prefs_file, prefs.json()));
    const auto w = make();
    EXPECT_EQ(Probe::jog(*w)->value(), c.jog_pct);
    EXPECT_EQ(Probe::speed(*w)->value(), c.speed_pct);
    // No case sets the acceleration, so this is its default.
    EXPECT_EQ(Probe::accel(*w)->value(), 25);
    std::vector<bool> checked;
    for (const auto& [key, button] : Probe::locks(*w)) checked.push_back(button->isChecked());
    EXPECT_EQ(checked, c.checked);
    if (std::string(c.lock) == "zz") {
      // A disabled button takes no click, and with no head connected the test has to enable it
      // itself. The click shows that a group which started with nothing checked can still be given
      // a choice.
      Probe::locks(*w).at("x")->setEnabled(true);
      QTest::mouseClick(Probe::locks(*w).at("x"), Qt::LeftButton);
      EXPECT_TRUE(Probe::locks(*w).at("x")->isChecked());
    }
  }
}

TEST_F(LinksTest, ThePositionGroupRowsAndTheMoveRow) {
  const auto w = make();
  // Buttons sit between the axis name and the readout.
  const auto texts = [&](const char* axis) {
    // Collects the row from left to right, a button by its caption and a label by its object name.
    // A layout item that is no widget gives a null pointer, for which qobject_cast returns null,
    // so spacers drop out.
    std::vector<std::string> out;
    QLayout* lay = Probe::rows(*w).at(axis)->layout();
    for (int i = 0; i < lay->count(); ++i) {
      QWidget* wdg = lay->itemAt(i)->widget();
      if (const auto* b = qobject_cast<QPushButton*>(wdg)) out.push_back(b->text().toStdString());
      if (const auto* l = qobject_cast<QLabel*>(wdg)) out.push_back(l->objectName().toStdString());
    }
    return out;
  };
  EXPECT_EQ(texts("TURN"), (std::vector<std::string>{"fieldname", "ZERO", "CLEAR", "UNWIND", "readout", "unit"}));
  EXPECT_EQ(texts("TILT")[1], "SET LIMITS...");  // LIMITS..., captioned by the first rebuild
  EXPECT_EQ(texts("SLIDE"), (std::vector<std::string>{"fieldname", "ZERO", "CLEAR", "readout", "unit"}));
  // BY and TO: one of them is always checked.
  QPushButton* by = Probe::modes(*w).at("by");
  QPushButton* to = Probe::modes(*w).at("to");
  EXPECT_TRUE(by->isChecked());
  // Clicking the checked button must not uncheck it, or the move row would be left with neither BY
  // nor TO.
  QTest::mouseClick(by, Qt::LeftButton);
  EXPECT_TRUE(by->isChecked());
  QTest::mouseClick(to, Qt::LeftButton);
  EXPECT_TRUE(to->isChecked() && !by->isChecked());
  // The value field keeps to its range and ignores the wheel.
  QDoubleSpinBox* value = Probe::move_value(*w);
  // The field clamps instead of refusing: 900 becomes 720, the top of its range.
  value->setValue(900.0);
  EXPECT_EQ(value->value(), 720.0);
  value->setValue(1.0);
  // One notch upwards, 120 in Qt's units, which a plain QDoubleSpinBox would take as a step up.
  // The value must stay at 1.0, so that scrolling over the panel cannot change a move.
  QWheelEvent wheel(QPointF(5, 5), value->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::sendEvent(value, &wheel);
  EXPECT_EQ(value->value(), 1.0);
  // With nothing connected: TURN, TILT and SLIDE stand, PAN is hidden, the pads say so.
  w->show();
  // isVisible() is true only within a shown window, which is why show() comes first; before it,
  // the check on PAN would pass whatever the row's state.
  EXPECT_FALSE(Probe::rows(*w).at("PAN")->isVisible());
  EXPECT_TRUE(Probe::rows(*w).at("TURN")->isVisible());
  EXPECT_EQ(Probe::pad_xy(*w)->label(), "NO\nHEAD");
  EXPECT_FALSE(Probe::pad_xy(*w)->isEnabled());
  EXPECT_EQ(Probe::pad_s(*w)->label(), "NO\nSLIDER");
  (void)grab(w.get(), "control_empty");
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
