// The fourth kind of meanwhile: while a handler's box is open, its own state
// changes under it -- the PANORAMA tab re-plans (its follow timer, an axes
// rebuild), a unit links, a key read lands in MOTION's key list. What the
// question named is what runs: a re-plan or a new key changes the tab, not the
// press; a unit that links where the press acts (an axis the panorama would
// drive, one more unit to store a position on) ends the press with "<action>:
// the units changed while the question was open -- nothing was done.", except
// where the press takes its units afresh after the answer (CLEAR of P1-P6
// clears that unit too). A role offer before the question is one such box:
// declined while a unit links, START acts on the rig it read before the offer
// (PANORAMA one row without the newcomer, TURNTABLE its "No turntable"). And a
// guarded box that may not open because a run goes says so.
#include "tests/app/ui/scripted_units_window.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/gui_turns.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QPushButton>

#include "app/core/paths.h"
#include "app/panorama/pano_planning.h"
#include "app/ui/control/control_panel.h"
#include "app/ui/motion/motion_panel.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/tilt/tilt_limits_dialog.h"
#include "app/ui/tilt/tilt_reference.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/units/ask_guard.h"

namespace pivotta::testing {
namespace {

// A fourth head, scanned untilted: linked on its own it is used as PAN.
const std::string ASK_X = "02:5A:11:00:00:A4";
// A fifth head, used as Tilt: linked on its own it serves TILT, no limits taught.
const std::string ASK_Y = "02:5A:11:00:00:B5";

class AskingOwnStateTest;

// One handler, one change of its own state while its box is open, and what
// must come of the press.
struct OwnCase {
  const char* name;
  // The box in which the state changes, asked once: the OK / Cancel question,
  // or the role offer before it ("choose", left unanswered: declined).
  const char* box = "ask";
  std::function<std::unique_ptr<MainWindow>(AskingOwnStateTest&)> open;
  // Run while the box is open.
  std::function<void(AskingOwnStateTest&, MainWindow&)> meanwhile;
  std::function<void(AskingOwnStateTest&, MainWindow&)> press;
  std::function<bool(AskingOwnStateTest&, MainWindow&)> acted;
  // The press ends with this line (the warning colour); empty: it acts.
  std::string refused = {};
  // What the press must have done, when it acted.
  std::function<void(AskingOwnStateTest&, MainWindow&)> check = {};
};

void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }

class AskingOwnStateTest : public ScriptedUnitsWindow, public ::testing::WithParamInterface<OwnCase> {
 public:
  using ScriptedUnitsWindow::by_mac;
  using ScriptedUnitsWindow::deliver;
  using ScriptedUnitsWindow::open;
  using ScriptedUnitsWindow::open_pano;
  using ScriptedUnitsWindow::panel;
  using ScriptedUnitsWindow::row;
  using ScriptedUnitsWindow::said;
  using ScriptedUnitsWindow::stopped_pano;
  using ShellTest::clock;
  using ShellTest::prompter;
  using ShellTest::texts;
  using ShellTest::tmp;

  ~AskingOwnStateTest() override { clock->on_advance({}); }

  // The panorama window with three rows chosen by hand, centred on the camera's tilt.
  std::unique_ptr<MainWindow> open_rows() {
    auto w = open({ASK_H, ASK_T}, {ASK_H, ASK_T},
                  Json{{"pano_engine", "none"}, {"pano_out", path_to_utf8(tmp.path())}, {"pano_zenith", false},
                       {"pano_rows", 3}});
    w->gear().store().entry(ASK_T)["tilt_ref"] =
        Json{{"level", 0.0}, {"lowest", -70.0}, {"highest", 85.0}, {"when", "2026-12-17T09:00:00"}};
    by_mac.at(ASK_T)->emit_status(Json{{"pos", {{"pan", 0.0}}}});
    deliver();
    w->gear().rebuild_axes();
    return w;
  }
  // `mac` in the list, ticked alone and CONNECT pressed: its link is made, not yet linked.
  void connecting(MainWindow& w, const std::string& mac) {
    UnitTables& t = w.gear().tables();
    t.units.push_back(row(mac));
    t.checked = {mac};
    emit MainWindowProbe::connect(w)->clicked(false);
    ASSERT_EQ(by_mac.count(mac), 1U);
  }
  // `mac`, connecting, links now as a head on its own and serves `logical`.
  void links(MainWindow& w, const std::string& mac, const char* logical) {
    by_mac.at(mac)->emit_linked(single("pan", "HEAD", "PAN"));
    deliver();
    EXPECT_EQ(w.gear().axis_place(logical).value_or(AxisPlace{}).mac, mac);
  }
  // The tilt head turns the camera `degrees` from where the rows were centred.
  void tilt_moves(double degrees) {
    by_mac.at(ASK_T)->emit_status(Json{{"pos", {{"pan", degrees}}}});
    deliver();
  }

  // The panorama's shots as the question named them (as START read them before its first box).
  std::vector<Shot> asked;
};

PanoPanel* pano_of(MainWindow& w) { return AskingOwnStateTest::panel<PanoPanel>(w); }

// The run got the shots the question named, and the tab shows them.
void ran_as_asked(AskingOwnStateTest& t, MainWindow& w) {
  PanoPanel* pano = pano_of(w);
  ASSERT_FALSE(t.asked.empty());
  EXPECT_TRUE(AskingOwnStateTest::said(w, pano_start_log(t.asked, pano->plan(), true)))
      << ::testing::PrintToString(AskingOwnStateTest::texts(w));
  EXPECT_EQ(pano->shots(), t.asked);
}

const std::vector<OwnCase>& own_cases() {
  static const std::vector<OwnCase> all = {
      {.name = "PanoramaStart_FollowTimerTick",
       .open =
           [](AskingOwnStateTest& t) {
             auto w = t.open_rows();
             // The follow timer re-plans only a tab that is seen.
             w->resize(1100, 720);
             w->show();
             MainWindowProbe::show_tab(*w, "PANORAMA");
             return w;
           },
       .meanwhile =
           [](AskingOwnStateTest& t, MainWindow& w) {
             t.asked = pano_of(w)->shots();
             // The follow timer itself may tick while the move is delivered: either
             // re-plan counts.
             const int before = pano_of(w)->replans();
             t.tilt_moves(-20.0);
             pano_of(w)->follow_tilt();
             EXPECT_GT(pano_of(w)->replans(), before) << "the tick did not re-plan";
           },
       .press = [](AskingOwnStateTest&, MainWindow& w) { pano_of(w)->on_start(); },
       .acted = [](AskingOwnStateTest&, MainWindow& w) { return AskingOwnStateTest::said(w, "Panorama started: "); },
       .check = ran_as_asked},
      {.name = "PanoramaStart_AxesRebuilt",
       .open = [](AskingOwnStateTest& t) { return t.open_rows(); },
       .meanwhile =
           [](AskingOwnStateTest& t, MainWindow& w) {
             t.asked = pano_of(w)->shots();
             t.tilt_moves(-20.0);
             w.gear().rebuild_axes();
           },
       .press = [](AskingOwnStateTest&, MainWindow& w) { pano_of(w)->on_start(); },
       .acted = [](AskingOwnStateTest&, MainWindow& w) { return AskingOwnStateTest::said(w, "Panorama started: "); },
       .check = ran_as_asked},
      // The turntable head is the yaw axis; a pan head that links while the
      // box is open would take the yaw without its battery having been checked.
      {.name = "PanoramaStart_PanHeadLinks",
       .open =
           [](AskingOwnStateTest& t) {
             auto w = t.open_pano();
             w->gear().store().entry(ASK_H)["use_as"] = "turntable";
             w->gear().rebuild_axes();
             t.connecting(*w, ASK_X);
             return w;
           },
       .meanwhile = [](AskingOwnStateTest& t, MainWindow& w) { t.links(w, ASK_X, "PAN"); },
       .press = [](AskingOwnStateTest&, MainWindow& w) { pano_of(w)->on_start(); },
       .acted = [](AskingOwnStateTest&, MainWindow& w) { return AskingOwnStateTest::said(w, "Panorama started: "); },
       .refused = units_changed_line("Panorama")},
      // The same for RESUME: the yaw axis it checked is the one it drives.
      {.name = "PanoramaResume_PanHeadLinks",
       .open =
           [](AskingOwnStateTest& t) {
             auto w = t.open_pano();
             w->gear().store().entry(ASK_H)["use_as"] = "turntable";
             w->gear().rebuild_axes();
             t.stopped_pano(*pano_of(*w));
             t.connecting(*w, ASK_X);
             return w;
           },
       .meanwhile = [](AskingOwnStateTest& t, MainWindow& w) { t.links(w, ASK_X, "PAN"); },
       .press =
           [](AskingOwnStateTest&, MainWindow& w) {
             PanoPanel* pano = pano_of(w);
             pano->on_resume();
             // The search reads the logs off the GUI thread; its answer asks.
             ASSERT_TRUE(pano->search_posted()->wait(60.0));
             AskingOwnStateTest::deliver();
           },
       .acted = [](AskingOwnStateTest&, MainWindow& w) { return AskingOwnStateTest::said(w, "Panorama resumed: "); },
       .refused = units_changed_line("Resume panorama")},
      // A head in the Turntable role and no tilt axis: START offers it as Tilt
      // first. A tilt head that links while the offer is open, the offer
      // declined: START goes on as it read the rig before the offer, one row at
      // the camera's tilt with no question, and never drives the newcomer,
      // whose limits nobody taught and nobody checked.
      {.name = "PanoramaStartOffer_TiltHeadLinks",
       .box = "choose",
       .open =
           [](AskingOwnStateTest& t) {
             auto w = t.open_pano();
             w->gear().store().entry(ASK_T)["use_as"] = "turntable";
             w->gear().rebuild_axes();
             EXPECT_FALSE(pano_of(*w)->pitch_axis().has_value());
             w->gear().store().entry(ASK_Y)["use_as"] = "tilt";
             t.connecting(*w, ASK_Y);
             return w;
           },
       .meanwhile =
           [](AskingOwnStateTest& t, MainWindow& w) {
             t.asked = pano_of(w)->shots();
             t.links(w, ASK_Y, "TILT");
           },
       .press = [](AskingOwnStateTest&, MainWindow& w) { pano_of(w)->on_start(); },
       .acted = [](AskingOwnStateTest&, MainWindow& w) { return AskingOwnStateTest::said(w, "Panorama started: "); },
       .check =
           [](AskingOwnStateTest& t, MainWindow& w) {
             PanoPanel* pano = pano_of(w);
             ASSERT_EQ(rows_of_shots(t.asked).size(), 1U);
             // No tilt: nothing to confirm. Auto rows: no centre.
             EXPECT_EQ(t.prompter->log().count("ask"), 0U);
             EXPECT_TRUE(AskingOwnStateTest::said(w, pano_start_log(t.asked, pano->plan(), false)))
                 << ::testing::PrintToString(AskingOwnStateTest::texts(w));
             EXPECT_EQ(pano->shots().size(), t.asked.size());
             EXPECT_EQ(pano->shots(), t.asked);
             // The run's first jobs: the yaw's start position, then whatever
             // comes next on either head.
             ScriptedLink& yaw = *t.by_mac.at(ASK_H);
             ScriptedLink& tilt = *t.by_mac.at(ASK_Y);
             ASSERT_TRUE(turn_until([&yaw] { return yaw.job_count("where") == 1; }));
             ASSERT_TRUE(yaw.settle(0, Json{{"pos", 0.0}}));
             ASSERT_TRUE(turn_until([&yaw, &tilt] { return yaw.jobs().size() > 1 || !tilt.jobs().empty(); }));
             EXPECT_EQ(tilt.job_names(), std::vector<std::string>{});
             EXPECT_EQ(yaw.job_names(), (std::vector<std::string>{"where", "move YAW"}));
           }},
      // TURNTABLE's offer, declined while a turntable links: START refuses as
      // it read the rig before the offer.
      {.name = "TurntableStartOffer_TurntableLinks",
       .box = "choose",
       .open =
           [](AskingOwnStateTest& t) {
             auto w = t.open({ASK_H}, {ASK_H});
             w->gear().store().entry(ASK_X)["use_as"] = "turntable";
             t.connecting(*w, ASK_X);
             return w;
           },
       .meanwhile = [](AskingOwnStateTest& t, MainWindow& w) { t.links(w, ASK_X, "TURN"); },
       .press = [](AskingOwnStateTest&, MainWindow& w) { w.turntable_panel()->btn_start->click(); },
       .acted = [](AskingOwnStateTest&, MainWindow& w) { return AskingOwnStateTest::said(w, "Capture started: "); },
       .refused = "No turntable: on the CONTROL tab, set a ZudaREZ to 'Use as: Turntable' and connect it."},
      // A head that links while "Store P1" is asked would be left out of P1.
      {.name = "StoreP1_UnitLinks",
       .open =
           [](AskingOwnStateTest& t) {
             auto w = t.open({ASK_H, ASK_S}, {ASK_H, ASK_S});
             t.connecting(*w, ASK_T);
             return w;
           },
       .meanwhile = [](AskingOwnStateTest& t, MainWindow& w) { t.links(w, ASK_T, "TILT"); },
       .press = [](AskingOwnStateTest&, MainWindow& w) { w.control_panel()->on_position_clicked(0); },
       .acted =
           [](AskingOwnStateTest& t, MainWindow&) {
             return t.by_mac.at(ASK_H)->count("store") + t.by_mac.at(ASK_S)->count("store") +
                        t.by_mac.at(ASK_T)->count("store") >
                    0;
           },
       .refused = units_changed_line("Store P1")},
      // A head that links while "Clear P1" is asked clears P1 too: its copy of
      // the slot would be left, and GO to P1 refused.
      {.name = "ClearP1_UnitLinks",
       .open =
           [](AskingOwnStateTest& t) {
             auto w = t.open({ASK_H, ASK_S}, {ASK_H, ASK_S});
             for (const std::string& mac : {ASK_H, ASK_S}) {
               t.by_mac.at(mac)->emit_status(Json{{"slots", Json::array({0})}});
               AskingOwnStateTest::deliver();
             }
             t.connecting(*w, ASK_T);
             // The menu's box only turns its loop; the head links in the question's.
             t.prompter->meanwhile({});
             t.prompter->answer_menu(0);
             return w;
           },
       .meanwhile = [](AskingOwnStateTest& t, MainWindow& w) { t.links(w, ASK_T, "TILT"); },
       .press =
           [](AskingOwnStateTest&, MainWindow& w) {
             w.control_panel()->on_pos_menu(w.control_panel()->position_buttons().at(0), QPoint(4, 4));
           },
       .acted = [](AskingOwnStateTest& t, MainWindow&) { return t.by_mac.at(ASK_H)->count("clear") > 0; },
       .check =
           [](AskingOwnStateTest& t, MainWindow&) {
             for (const std::string& mac : {ASK_H, ASK_S, ASK_T}) {
               ASSERT_EQ(t.by_mac.at(mac)->count("clear"), 1U) << mac;
               EXPECT_EQ(t.by_mac.at(mac)->calls("clear")[0].args, Json::array({0})) << mac;
             }
           }},
      // ADD KEY's reading lands while "Is the path clear?" is open: the move
      // played is the one checked and asked about, two keys. The reading is the
      // worker's own: the head answers "where" at the first step of the
      // worker's wait on the clock, and its report reaches the tab queued, so it
      // cannot land before the question's loop takes it.
      {.name = "RealTimeMove_KeyRead",
       .open =
           [](AskingOwnStateTest& t) {
             const Json keys = Json::array(
                 {Json{{"t", 0.0}, {"v", {{"PAN", 0.0}}}}, Json{{"t", 8.0}, {"v", {{"PAN", 40.0}}}}});
             auto w = t.open({ASK_H}, {ASK_H}, Json{{"motion_keys", keys}, {"motion_mode", "realtime"}});
             t.clock->on_advance([head = t.by_mac.at(ASK_H)](double) {
               const std::vector<SubmittedJob> jobs = head->jobs();
               for (std::size_t i = 0; i < jobs.size(); ++i) {
                 if (jobs[i].name == "where") (void)head->settle(i, Json{{"pos", 20.0}});
               }
             });
             return w;
           },
       .meanwhile =
           [](AskingOwnStateTest&, MainWindow& w) {
             MotionPanel* motion = AskingOwnStateTest::panel<MotionPanel>(w);
             // The reading's report, whenever the worker posts it.
             ASSERT_TRUE(turn_until([motion] { return motion->keys().size() == 3; }));
             const double* pan = motion->keys().back().v.find("PAN");
             ASSERT_NE(pan, nullptr);
             EXPECT_EQ(*pan, 20.0);
           },
       .press =
           [](AskingOwnStateTest&, MainWindow& w) {
             MotionPanel* motion = AskingOwnStateTest::panel<MotionPanel>(w);
             // ADD KEY reads only linked axes, and none while the window is busy:
             // the head's link report, taken.
             ASSERT_TRUE(turn_until([&w] { return w.gear().axis_place("PAN").has_value() && !w.run_list().busy(); }));
             QPushButton* add = by_text(*motion, "ADD KEY");
             ASSERT_NE(add, nullptr);
             add->click();
             // Asked at once; answered only by the report the worker queues.
             ASSERT_EQ(motion->key_editor().requests().size(), 1U);
             motion->start("realtime");
           },
       .acted = [](AskingOwnStateTest&, MainWindow& w) { return AskingOwnStateTest::said(w, "Motion: "); },
       .check =
           [](AskingOwnStateTest&, MainWindow& w) {
             EXPECT_TRUE(AskingOwnStateTest::said(w, "Motion: Real-time move started (2 keys)."))
                 << ::testing::PrintToString(AskingOwnStateTest::texts(w));
             EXPECT_EQ(AskingOwnStateTest::panel<MotionPanel>(w)->keys().size(), 3U);
           }},
  };
  return all;
}

TEST_P(AskingOwnStateTest, WhatTheQuestionNamedIsWhatRuns) {
  const OwnCase& c = GetParam();
  std::unique_ptr<MainWindow> w = c.open(*this);
  MainWindow* window = w.get();
  prompter->answer_ask(true);
  prompter->meanwhile([this, &c, window] { c.meanwhile(*this, *window); });
  const std::size_t from = lines(*w).size();
  c.press(*this, *w);
  deliver();
  ASSERT_EQ(prompter->log().count(c.box), 1U) << ::testing::PrintToString(texts(*w, from));
  EXPECT_EQ(c.acted(*this, *w), c.refused.empty()) << ::testing::PrintToString(texts(*w, from));
  if (!c.refused.empty()) {
    EXPECT_TRUE(warned(*w, from, c.refused));
  } else if (c.check) {
    c.check(*this, *w);
  }
  settle(*w);
}

INSTANTIATE_TEST_SUITE_P(OwnState, AskingOwnStateTest, ::testing::ValuesIn(own_cases()),
                         [](const ::testing::TestParamInfo<OwnCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- a box that may not open

using AskingBesideARunTest = ScriptedUnitsWindow;

// CLEAR in the tilt limits window while a run goes: nothing is cleared, and
// the line says why (the question is never opened).
TEST_F(AskingBesideARunTest, ClearingTheTiltLimitsWhileARunGoesSaysNothingWasDone) {
  const auto w = open_pano();
  std::vector<std::string> calls;
  FakeRunPage other("other", calls);
  w->run_list().replace(MainWindowProbe::tab(*w, "PHOTOGRAMMETRY"), &other);
  other.running_now = true;
  w->tilt_reference().open_tilt_limits();
  auto* dialog = w->findChild<TiltLimitsDialog*>();
  ASSERT_NE(dialog, nullptr);
  QPushButton* clear = by_text(*dialog, "CLEAR LIMITS");
  ASSERT_NE(clear, nullptr);
  const std::size_t from = lines(*w).size();
  clear->click();
  dialog->close();
  EXPECT_EQ(prompter->log().count("ask"), 0U);
  EXPECT_TRUE(warned(*w, from, run_going_line("Clear tilt limits")));
  EXPECT_TRUE(w->gear().store().entry(ASK_T)["tilt_ref"].contains("lowest"));
  other.running_now = false;
}

}  // namespace
}  // namespace pivotta::testing
