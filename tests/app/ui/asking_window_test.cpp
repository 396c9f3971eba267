// The window's handlers that ask, with a unit that drops while the question is
// open: the question box's event loop delivers the link's end before the
// answer, and the handler reads again what it read before asking. TUNE MY
// GEAR, UNWIND, storing and clearing P1-P6, linking as one rig (the relink
// offer and the first explanation), a new name while a scan rebuilds the
// tiles, and the head offered at START.
#include "tests/app/ui/scripted_units_window.h"

#include <QPointer>
#include <QPushButton>

#include "app/ui/control/control_panel.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/ui/gear/unit_tile.h"

namespace pivotta::testing {
namespace {

const char* const GONE_H = "is no longer connected -- nothing was done.";

std::string gone(const std::string& action, const std::string& unit) { return action + ": " + unit + " " + GONE_H; }

using AskingTest = ScriptedUnitsWindow;

// ---------------------------------------------------------------- PRECISION TUNING

TEST_F(AskingTest, TuningWhoseUnitDropsWhileAskedTunesNothing) {
  const auto w = open({ASK_H}, {ASK_H});
  TuningPanel* tab = w->tuning_panel();
  ASSERT_EQ(tab->checks().count("PAN"), 1U);
  ASSERT_TRUE(tab->checks().at("PAN")->isChecked());
  drops_while_asked(ASK_H);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  tab->on_tune();
  ASSERT_EQ(prompter->log().count("ask"), 1U);
  EXPECT_TRUE(warned(*w, from, gone("Precision Tuning", "Pan ZudaREZ 00:A1")));
  EXPECT_TRUE(tab->queue().empty());
  EXPECT_FALSE(w->run_list().busy());
  EXPECT_EQ(by_mac.at(ASK_H)->count("submit"), 0U);
}

// ---------------------------------------------------------------- UNWIND

TEST_F(AskingTest, UnwindWhoseUnitDropsWhileAskedSendsNothing) {
  const auto w = open({ASK_H}, {ASK_H});
  by_mac.at(ASK_H)->script([](LinkScript& sc) { sc.unwind["pan"] = UnwindTarget{0.0, 540.0}; });
  drops_while_asked(ASK_H);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  w->control_panel()->on_unwind("PAN");
  ASSERT_EQ(prompter->log().count("ask"), 1U);
  EXPECT_TRUE(warned(*w, from, gone("Unwind", "Pan ZudaREZ 00:A1")));
  EXPECT_EQ(by_mac.at(ASK_H)->count("submit"), 0U);
  // Nothing says it turns: the unwind line would come before the job.
  for (const std::string& line : texts(*w, from)) EXPECT_EQ(line.find("back"), std::string::npos) << line;
}

// ---------------------------------------------------------------- P1-P6

TEST_F(AskingTest, StoringWhenOneOfTheUnitsDropsStoresOnNone) {
  const auto w = open({ASK_H, ASK_S}, {ASK_H, ASK_S});
  drops_while_asked(ASK_S);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  w->control_panel()->on_position_clicked(0);
  ASSERT_EQ(prompter->log().count("ask"), 1U);
  EXPECT_EQ(prompter->log().calls("ask")[0].args[0], "Store P1");
  EXPECT_TRUE(warned(*w, from, gone("Store P1", "ZuvovaZUV 00:C3")));
  EXPECT_EQ(by_mac.at(ASK_H)->count("store"), 0U);
  EXPECT_EQ(by_mac.at(ASK_S)->count("store"), 0U);
}

// The clear menu and its question each run an event loop: a unit that drops in
// either clears nothing anywhere.
TEST_F(AskingTest, ClearingWhenAUnitDropsInTheMenuOrTheQuestionClearsNothing) {
  struct Case {
    const char* name;
    bool in_menu;
    std::size_t entry;
    const char* action;
    std::size_t asks;
  };
  for (const Case c : {Case{"question", false, 0, "Clear P1", 1}, Case{"menu", true, 0, "Clear P1", 0},
                       Case{"clear all", false, 1, "Clear all positions", 1}}) {
    SCOPED_TRACE(c.name);
    prompter = std::make_shared<ScriptedPrompter>();
    by_mac.clear();
    const auto w = open({ASK_H, ASK_S}, {ASK_H, ASK_S});
    for (const std::string& mac : {ASK_H, ASK_S}) {
      by_mac.at(mac)->emit_status(Json{{"slots", Json::array({0})}});
      deliver();
    }
    prompter->answer_menu(c.entry);
    prompter->answer_ask(true);
    if (!c.in_menu) prompter->meanwhile({});
    drops_while_asked(ASK_H);
    const std::size_t asks = prompter->log().count("ask");
    const std::size_t from = lines(*w).size();
    QPushButton* p1 = w->control_panel()->position_buttons().at(0);
    w->control_panel()->on_pos_menu(p1, QPoint(4, 4));
    EXPECT_EQ(prompter->log().count("ask") - asks, c.asks);
    EXPECT_TRUE(warned(*w, from, gone(c.action, "Pan ZudaREZ 00:A1")));
    for (const std::string& mac : {ASK_H, ASK_S}) {
      EXPECT_EQ(by_mac.at(mac)->count("clear") + by_mac.at(mac)->count("clear_all"), 0U) << mac;
    }
  }
}

// ---------------------------------------------------------------- linking as one rig

TEST_F(AskingTest, RelinkWhoseHeadDropsWhileAskedLeavesNoRelinkWaiting) {
  const auto w = open({ASK_H, ASK_S}, {ASK_H});
  prefs(*w).set("link_explained", true);
  set_link_box(*w, true);
  drops_while_asked(ASK_H);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  const std::size_t links_made = made.size();
  emit MainWindowProbe::connect(*w)->clicked(false);
  ASSERT_EQ(prompter->log().count("ask"), 1U);
  EXPECT_EQ(prompter->log().calls("ask")[0].args[0], "Link as one rig");
  EXPECT_TRUE(warned(*w, from, gone("Link as one rig", "Pan ZudaREZ 00:A1")));
  // No relink waits for a link that is already gone, and none is quit.
  EXPECT_FALSE(w->gear().tables().relink);
  EXPECT_EQ(by_mac.at(ASK_H)->count("quit"), 0U);
  EXPECT_EQ(made.size(), links_made);
}

// The first rig is explained before it links; a unit still waiting in the
// queue of an earlier CONNECT connects on its own while the question is open,
// so the rig asked about can no longer be made.
TEST_F(AskingTest, ARigWhoseHeadConnectedAloneWhileExplainedIsNotPlanned) {
  const std::string table = "02:5A:11:00:00:D4";  // a head used as the turntable
  const auto w = open({ASK_H, ASK_S}, {});
  ScanRow turntable = row(ASK_H);
  turntable.mac = table;
  turntable.id = "00:D4";
  turntable.role = "-";
  w->gear().tables().units.insert(w->gear().tables().units.begin(), turntable);
  w->gear().tables().checked.insert(table);
  w->gear().store().entry(table)["use_as"] = "turntable";
  emit MainWindowProbe::connect(*w)->clicked(false);  // the turntable connects, the others wait
  ASSERT_EQ(made.size(), 1U);
  ASSERT_EQ(made[0]->mac(), table);
  set_link_box(*w, true);
  std::shared_ptr<ScriptedLink> first = by_mac.at(table);
  prompter->meanwhile([first] { first->emit_linked(single("pan", "HEAD", "PAN")); });
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  emit MainWindowProbe::connect(*w)->clicked(false);
  ASSERT_EQ(prompter->log().count("ask"), 1U);
  // The rig is explained, not offered for relinking.
  ASSERT_EQ(prompter->log().calls("ask")[0].args[1].get<std::string>().find("not all linked yet"), std::string::npos);
  // The head connected on its own inside the question, from the earlier queue.
  ASSERT_EQ(made.size(), 2U);
  EXPECT_EQ(made[1]->mac(), ASK_H);
  EXPECT_FALSE(records[1].contains("link_with"));
  EXPECT_TRUE(warned(*w, from,
                     "Link as one rig: the units changed while the question was open -- nothing was connected. "
                     "Press CONNECT again."));
  EXPECT_EQ(w->gear().tables().rig_links.count(ASK_H), 0U);
  EXPECT_FALSE(prefs(*w).boolean("link_explained"));
}

// ---------------------------------------------------------------- names

// The tile whose NAME was pressed is deleted by a scan that rebuilds the list
// while the name dialog is open: the name still goes to its unit.
TEST_F(AskingTest, ANameGivenWhileAScanRebuildsTheTilesGoesToItsUnit) {
  const auto w = open({ASK_H, ASK_S}, {});
  MainWindowProbe::bridge(*w).scan_done({row(ASK_H), row(ASK_S)}, "");
  deliver();
  QPointer<UnitTile> tile = MainWindowProbe::tiles(*w).at(ASK_H);
  ASSERT_TRUE(tile);
  BridgeSink& hub = MainWindowProbe::bridge(*w);
  // The next scan finds the units in another order, so the list is rebuilt anew.
  prompter->meanwhile([&hub] { hub.scan_done({row(ASK_S), row(ASK_H)}, ""); });
  prompter->answer_name(std::string("Bench head"));
  const std::size_t from = lines(*w).size();
  tile->btn_name->click();
  ASSERT_EQ(prompter->log().count("ask_name"), 1U);
  EXPECT_FALSE(tile) << "the tile lives on: the dialog's loop did not rebuild the list";
  UnitStore& store = w->gear().store();
  EXPECT_EQ(store.entry(ASK_H)["alias"], "Bench head");
  EXPECT_EQ(store.entry(ASK_S)["alias"], "");
  EXPECT_GE(line_of(*w, from, "Pan ZudaREZ 00:A1 is now shown as 'Bench head' (in this tool only; the unit keeps its own "
                              "name)."),
            0)
      << ::testing::PrintToString(texts(*w, from));
}

// ---------------------------------------------------------------- the head offered at START

TEST_F(AskingTest, AHeadOfferedAtStartThatDropsWhileAskedKeepsItsRole) {
  const auto w = open({ASK_H}, {ASK_H});
  drops_while_asked(ASK_H);
  prompter->answer_choose(0);
  const std::size_t from = lines(*w).size();
  w->turntable_panel()->btn_start->click();
  ASSERT_EQ(prompter->log().count("choose"), 1U);
  EXPECT_TRUE(warned(*w, from, gone("Use a ZudaREZ as Turntable", "Pan ZudaREZ 00:A1")));
  EXPECT_EQ(w->gear().store().entry(ASK_H)["use_as"], "auto");
  EXPECT_EQ(line_of(*w, from, "Check the plan, then press START again."), -1);
  EXPECT_FALSE(w->run_list().busy());
}

}  // namespace
}  // namespace pivotta::testing
