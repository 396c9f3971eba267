// What must not happen behind a run, through the window on scripted units: a
// RESUME search's answer that comes while another box is open waits until the
// box has closed (so two runs never start from one press), STOP and closing
// drop a pending search's answer, TURNTABLE's RESUME waits for a card import of
// its session, a scan that changes a linked unit's row reaches the axes (at
// once when idle, at the end of the run when busy), and tilt limits CLEAR
// clears nothing on a head that took TILT while it asked.
#include "tests/app/ui/scripted_units_window.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/gui_turns.h"

#include <ostream>
#include <string>

#include <QPushButton>

#include "app/core/paths.h"
#include "app/runs/turntable_plan.h"
#include "app/ui/gear/unit_tile.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/tilt/tilt_limits_dialog.h"
#include "app/ui/tilt/tilt_reference.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/turntable/turntable_panel.h"

namespace pivotta::testing {
namespace {

class BehindARun : public ScriptedUnitsWindow {
 protected:
  static void wait_posted(const std::shared_ptr<const daderuvid::Signal>& posted) {
    ASSERT_NE(posted, nullptr);
    ASSERT_TRUE(posted->wait(60.0));
  }

  std::vector<std::string> calls;
};

// ---------------------------------------------------------------- an answer that comes inside another box

// FOCUS STACK's RESUME searches; PANORAMA's START offers a head as tilt, and
// the search answers while the offer is open. The offer is cancelled, so START
// goes on with a panorama of one row: the stack's question waits until the box
// has closed, and by then the panorama runs, so nothing is resumed beside it.
TEST_F(BehindARun, AResumeAnsweredInsideStartsOfferStartsNoSecondRun) {
  const auto w = open({ASK_H, ASK_T, ASK_S}, {ASK_H, ASK_T, ASK_S},
                      Json{{"stack_engine", "none"},
                           {"stack_out", path_to_utf8(tmp.path() / "stacks")},
                           {"pano_engine", "none"},
                           {"pano_out", path_to_utf8(tmp.path() / "panos")}});
  w->gear().store().entry(ASK_T)["use_as"] = "turntable";
  w->gear().rebuild_axes();
  StackPanel* stack = panel<StackPanel>(*w);
  PanoPanel* pano = panel<PanoPanel>(*w);
  stopped_stack(*stack, "stacks");
  tmp.write("panos/.keep", "");
  stack->on_resume();
  wait_posted(stack->search_posted());
  prompter->meanwhile([] { deliver(); });
  prompter->answer_choose(std::nullopt);
  prompter->answer_ask(true);
  pano->on_start();
  ASSERT_EQ(prompter->log().count("choose"), 1U);
  EXPECT_EQ(asks("Resume focus stack"), 0U) << "asked inside the offer's box";
  EXPECT_TRUE(said(*w, "Panorama started: ")) << ::testing::PrintToString(texts(*w));
  // The box has closed: the waiting answer finds the panorama running.
  scheduler->run_due();
  deliver();
  EXPECT_EQ(asks("Resume focus stack"), 0U);
  EXPECT_FALSE(said(*w, "Focus stack resumed: "));
  settle(*w);
}

// The same answer inside a box whose handler starts nothing: once the box has
// closed the RESUME question comes, and a yes resumes.
TEST_F(BehindARun, AResumeAnsweredInsideAnotherBoxAsksOnceItHasClosed) {
  const auto w = open({ASK_H, ASK_S}, {ASK_H, ASK_S},
                      Json{{"stack_engine", "none"}, {"stack_out", path_to_utf8(tmp.path() / "stacks")}});
  StackPanel* stack = panel<StackPanel>(*w);
  stopped_stack(*stack, "stacks");
  MainWindowProbe::bridge(*w).scan_done({row(ASK_H), row(ASK_S)}, "");
  deliver();
  stack->on_resume();
  wait_posted(stack->search_posted());
  prompter->meanwhile([] { deliver(); });
  prompter->answer_name(std::nullopt);
  prompter->answer_ask(true);
  MainWindowProbe::tiles(*w).at(ASK_H)->btn_name->click();
  ASSERT_EQ(prompter->log().count("ask_name"), 1U);
  EXPECT_EQ(asks("Resume focus stack"), 0U) << "asked inside the name dialog";
  scheduler->run_due();
  EXPECT_EQ(asks("Resume focus stack"), 1U);
  EXPECT_TRUE(said(*w, "Focus stack resumed: ")) << ::testing::PrintToString(texts(*w));
  settle(*w);
}

// ---------------------------------------------------------------- STOP and closing during a search

struct SearchCase {
  const char* tab;  // "PANORAMA" or "FOCUS STACK"
  bool close;       // closing, else STOP
  bool box_open;    // the answer came inside a box, and waits for it to close
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.tab << (c.close ? " closing" : " STOP") << (c.box_open ? " while a box waits" : " while searching");
}

class PendingSearch : public BehindARun, public ::testing::WithParamInterface<SearchCase> {
 protected:
  // The unit's tile in the list, as a scan lists it (before the search, whose
  // answer the scan's delivery would take).
  void tiles_of(MainWindow& w, const std::string& mac) {
    MainWindowProbe::bridge(w).scan_done({row(mac)}, "");
    deliver();
  }
};

TEST_P(PendingSearch, DropsTheAnswer) {
  const SearchCase c = GetParam();
  const bool is_pano = std::string(c.tab) == "PANORAMA";
  std::unique_ptr<MainWindow> w;
  std::shared_ptr<const daderuvid::Signal> posted;
  std::string title;
  std::string mac;
  if (is_pano) {
    w = open({ASK_H, ASK_T}, {ASK_H, ASK_T},
             Json{{"pano_engine", "none"}, {"pano_out", path_to_utf8(tmp.path())}, {"pano_zenith", false}});
    w->gear().store().entry(ASK_T)["tilt_ref"] =
        Json{{"level", 0.0}, {"lowest", -70.0}, {"highest", 85.0}, {"when", "2026-12-17T09:00:00"}};
    w->gear().rebuild_axes();
    PanoPanel* pano = panel<PanoPanel>(*w);
    stopped_pano(*pano);
    mac = ASK_H;
    tiles_of(*w, mac);
    pano->on_resume();
    posted = pano->search_posted();
    title = "Resume panorama";
  } else {
    w = open({ASK_S}, {ASK_S}, Json{{"stack_engine", "none"}, {"stack_out", path_to_utf8(tmp.path() / "stacks")}});
    StackPanel* stack = panel<StackPanel>(*w);
    stopped_stack(*stack, "stacks");
    mac = ASK_S;
    tiles_of(*w, mac);
    stack->on_resume();
    posted = stack->search_posted();
    title = "Resume focus stack";
  }
  MainWindow* window = w.get();
  const auto stop_or_close = [window, c] {
    if (c.close) {
      window->close();
    } else {
      window->on_stop();
    }
  };
  prompter->answer_ask(true);
  wait_posted(posted);
  if (c.box_open) {
    // The answer arrives while the name dialog is open; STOP or closing comes before it closes.
    prompter->meanwhile([stop_or_close] {
      deliver();
      stop_or_close();
    });
    prompter->answer_name(std::nullopt);
    MainWindowProbe::tiles(*w).at(mac)->btn_name->click();
  } else {
    stop_or_close();
  }
  deliver();
  scheduler->run_due();
  deliver();
  EXPECT_EQ(asks(title), 0U);
  EXPECT_FALSE(said(*w, is_pano ? "Panorama resumed: " : "Focus stack resumed: "));
  EXPECT_FALSE(w->run_list().busy());
}

INSTANTIATE_TEST_SUITE_P(
    StopAndClosing, PendingSearch,
    ::testing::Values(SearchCase{"PANORAMA", false, false}, SearchCase{"PANORAMA", true, false},
                      SearchCase{"PANORAMA", false, true}, SearchCase{"PANORAMA", true, true},
                      SearchCase{"FOCUS STACK", false, false}, SearchCase{"FOCUS STACK", true, false},
                      SearchCase{"FOCUS STACK", false, true}, SearchCase{"FOCUS STACK", true, true}),
    [](const ::testing::TestParamInfo<SearchCase>& info) {
      return std::string(std::string(info.param.tab) == "PANORAMA" ? "Panorama" : "FocusStack") +
             (info.param.close ? "Closing" : "Stop") + (info.param.box_open ? "WhileABoxWaits" : "WhileSearching");
    });

// ---------------------------------------------------------------- TURNTABLE's RESUME and the card import

// A stopped capture of session "vase" waits for RESUME; a card import fills
// "vase" (or another session) meanwhile. RESUME of the session the import
// rewrites is refused with a line; of another session it resumes.
TEST_F(BehindARun, TurntableResumeWaitsForTheCardImportOfItsSession) {
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "the import fills the stopped session" : "the import fills another session");
    prompter = std::make_shared<ScriptedPrompter>();
    by_mac.clear();
    const auto w = open({ASK_H}, {ASK_H}, Json{{"engine", "none"}});
    w->gear().store().entry(ASK_H)["use_as"] = "turntable";
    w->gear().rebuild_axes();
    TurntablePanel* tab = w->turntable_panel();
    const std::string name = same ? "vase" : "bowl";
    tmp.write("sessions/vase/card_shots.csv", "");
    tmp.write("sessions/bowl/card_shots.csv", "");
    tmp.write("card/DCIM/.keep", "");
    ResumeState state;
    state.folder = path_to_utf8(tmp.path() / "sessions" / "vase");
    tab->hold_resume(TurntableResume{.state = state, .plan = tab->plan()});
    prompter->answer_folder(tmp.path() / "sessions" / name);
    prompter->answer_folder(tmp.path() / "card" / "DCIM");
    tab->on_import_card();
    // The import's result has not been taken yet: it is under way.
    ASSERT_TRUE(tab->importing());
    const std::size_t from = lines(*w).size();
    tab->btn_resume->click();
    if (same) {
      EXPECT_TRUE(warned(*w, from, "Resume: " + state.folder + " is in use by the card import -- nothing was done."));
      EXPECT_FALSE(tab->running());
    } else {
      EXPECT_GE(line_of(*w, from, "Capture resumed in " + state.folder + "."), 0)
          << ::testing::PrintToString(texts(*w, from));
    }
    settle(*w);
    // The import's end report taken.
    EXPECT_TRUE(turn_until([tab] { return !tab->importing(); }));
  }
}

// ---------------------------------------------------------------- a scan under the axes

// The head links as the pan head; a later scan sees it tilted. Idle, the axes
// follow at once; while a run goes they follow once it has ended, never mid-run.
TEST_F(BehindARun, AScanThatChangesALinkedUnitsRowReachesTheAxes) {
  for (const bool busy : {false, true}) {
    SCOPED_TRACE(busy ? "during a run" : "idle");
    prompter = std::make_shared<ScriptedPrompter>();
    by_mac.clear();
    const auto w = open({ASK_H}, {ASK_H});
    ASSERT_EQ(w->gear().axis_place("PAN")->mac, ASK_H);
    FakeRunPage other("other", calls);
    w->run_list().replace(MainWindowProbe::tab(*w, "PHOTOGRAMMETRY"), &other);
    other.running_now = busy;
    ScanRow tilted = row(ASK_H);
    tilted.role = "tilt";
    MainWindowProbe::bridge(*w).scan_done({tilted}, "");
    deliver();
    if (busy) {
      EXPECT_TRUE(w->gear().axis_place("PAN").has_value()) << "assigned anew mid-run";
      EXPECT_FALSE(w->gear().axis_place("TILT").has_value());
      // The run ends, and says so as every run does.
      other.running_now = false;
      w->run_list().refresh();
    }
    ASSERT_TRUE(w->gear().axis_place("TILT").has_value());
    EXPECT_EQ(w->gear().axis_place("TILT")->mac, ASK_H);
    EXPECT_FALSE(w->gear().axis_place("PAN").has_value());
    w->run_list().replace(MainWindowProbe::tab(*w, "PHOTOGRAMMETRY"), nullptr);
  }
}

// ---------------------------------------------------------------- tilt limits CLEAR

// Two heads set up for TILT: the first linked holds it. It drops while CLEAR
// asks, and the other head takes TILT: its limits are not the ones asked about.
TEST_F(BehindARun, ClearingTheTiltLimitsLeavesAHeadThatTookTiltMeanwhile) {
  const auto w = open({ASK_T, ASK_H}, {ASK_T, ASK_H});
  const Json ref = Json{{"level", 0.0}, {"lowest", -70.0}, {"highest", 85.0}, {"when", "2026-12-17T09:00:00"}};
  w->gear().store().entry(ASK_T)["tilt_ref"] = ref;
  w->gear().store().entry(ASK_H)["tilt_ref"] = ref;
  w->gear().store().entry(ASK_H)["use_as"] = "tilt";
  w->gear().rebuild_axes();
  ASSERT_EQ(w->gear().axis_place("TILT")->mac, ASK_T);
  w->tilt_reference().open_tilt_limits();
  QPushButton* clear = by_text(*w->findChild<TiltLimitsDialog*>(), "CLEAR LIMITS");
  ASSERT_NE(clear, nullptr);
  drops_while_asked(ASK_T);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  clear->click();
  ASSERT_EQ(w->gear().axis_place("TILT")->mac, ASK_H);
  EXPECT_EQ(w->gear().store().entry(ASK_H)["tilt_ref"], ref);
  EXPECT_TRUE(warned(*w, from, "Clear tilt limits: Tilt ZudaREZ 00:B2 is no longer connected -- nothing was done."));
}

}  // namespace
}  // namespace pivotta::testing
