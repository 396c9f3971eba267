// The window's stored positions on scripted links: P1-P6 and SET looks and
// enabling, the click cases (store, replace, store on all, go), the units'
// answers, the clear menu, STOP's part, and the floating rig panel (placing,
// mirroring, its SET, P buttons, STOP and Esc, hiding, the focus guard).
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QTabWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QTest>

#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "app/ui/shell/services_factory.h"
#include "app/ui/gear/unit_tile.h"
#include "app/core/palette.h"
#include "app/ui/control/joy_pad.h"
#include "app/ui/control/rig_panel.h"
#include "app/ui/shell/qt_services.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/modal_util.h"
#include "tests/app/ui/control_reach.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/app/ui/sim_units_window.h"
#include "tests/support/app/log_texts.h"
#include "tests/support/polling.h"

namespace pivotta {


namespace testing {
namespace {

using Probe = ControlReach;

const std::string H = "02:5A:11:00:00:A1";  // pan head
const std::string S = "02:5A:11:00:00:C3";  // slider

// Counts the polish calls a widget's style gets.
class CountingStyle final : public QProxyStyle {
 public:
  int polished = 0;
  void polish(QWidget* w) override {
    ++polished;
    QProxyStyle::polish(w);
  }
  using QProxyStyle::polish;
};

class PositionsTest : public ShellTest {
 protected:
  void SetUp() override { w = make(); }
  void TearDown() override { w.reset(); }

  // The window made anew, with no unit linked.
  void remake() {
    w.reset();
    links.clear();
    w = make();
  }
  // The MOTION keys K1..Kn, on the pan and slide axes, that the MOTION page
  // finds when it is made: the window makes it when the CONTROL tab first tells
  // it of a position.
  void motion_keys(int n) {
    ASSERT_FALSE(w->page_made("MOTION"));
    Json keys = Json::array();
    for (int i = 0; i < n; ++i) keys.push_back(Json{{"t", 5.0 * i}, {"v", {{"PAN", 10.0 * i}, {"SLIDE", 1.0 * i}}}});
    w->prefs().set("motion_keys", keys);
  }
  // The "where" readings the links were asked for once the MOTION page's
  // reading of the positions (on a worker of its own) has ended.
  std::size_t readings_asked() {
    EXPECT_TRUE(testsupport::eventually([&] { return workers->running().empty(); }, 30.0));
    return links[H]->job_count("where") + links[S]->job_count("where");
  }

  // A linked unit driving one logical axis.
  std::shared_ptr<ScriptedLink> link(const std::string& mac, const std::string& sdk, const std::string& natural) {
    auto l = std::make_shared<ScriptedLink>(clock);
    l->script([&](LinkScript& s) {
      s.mac = mac;
      s.axes = {{sdk, natural}};
    });
    UnitTables& t = Probe::tables(*w);
    t.links[mac] = l;
    t.link_info[mac] = Json{{"axes", Json{{sdk, natural}}}};
    links[mac] = l;
    return l;
  }
  void two_units() {
    link(H, "pan", "PAN");
    link(S, "slide", "SLIDE");
    Probe::rebuild(*w);
  }
  void slots_of(const std::string& mac, const std::vector<int>& held) {
    Json st = Json::object();
    st["slots"] = Json::array();
    for (const int s : held) st["slots"].push_back(s);
    Probe::status(*w, mac, st);
  }
  std::string last_colour() { return colour_of_line(*w, static_cast<int>(lines(*w).size()) - 1); }
  std::size_t asks() const { return prompter->log().count("ask"); }
  Json last_ask() const { return prompter->log().calls("ask").back().args; }
  static std::string prop(QWidget* b, const char* name) { return b->property(name).toString().toStdString(); }
  std::string name(const std::string& mac) { return Probe::display(*w, mac); }

  std::unique_ptr<MainWindow> w;
  std::map<std::string, std::shared_ptr<ScriptedLink>> links;
};

std::string low(std::string_view colour) { return QColor(QString::fromLatin1(colour.data(), colour.size())).name().toStdString(); }

TEST_F(PositionsTest, NoUnitOrBusyShowsNothing) {
  for (QPushButton* b : Probe::pos(*w)) {
    EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(prop(b, "stored"), "false");
  }
  EXPECT_FALSE(Probe::set(*w)->isEnabled());
  const std::size_t before = lines(*w).size();
  Probe::click(*w, 0);
  Probe::menu(*w, Probe::pos(*w)[0], QPoint(5, 5));
  EXPECT_EQ(prompter->log().calls().size(), 0U);
  EXPECT_EQ(lines(*w).size(), before);

  // A run under way: the buttons are disabled and a click still does nothing.
  two_units();
  slots_of(H, {0});
  slots_of(S, {0});
  std::vector<std::string> calls;
  FakeRunPage pano("pano", calls);
  pano.running_now = true;
  MainWindowProbe::set_pages(*w, {{"PANORAMA", &pano}});
  Probe::set(*w)->setChecked(true);
  Probe::busy_ui(*w);
  EXPECT_FALSE(Probe::pos(*w)[0]->isEnabled());
  EXPECT_FALSE(Probe::set(*w)->isChecked()) << "SET is disarmed when the buttons become unusable";
  Probe::click(*w, 0);
  Probe::menu(*w, Probe::pos(*w)[0], QPoint(5, 5));
  EXPECT_EQ(prompter->log().calls().size(), 0U);
  EXPECT_EQ(links[H]->count("go"), 0U);
  MainWindowProbe::set_pages(*w, {});
}

TEST_F(PositionsTest, LooksFollowTheSlotHeldByEveryUnit) {
  two_units();
  for (QPushButton* b : Probe::pos(*w)) EXPECT_TRUE(b->isEnabled());
  EXPECT_TRUE(Probe::set(*w)->isEnabled());
  slots_of(H, {2});
  EXPECT_EQ(prop(Probe::pos(*w)[2], "stored"), "false") << "on one unit only";
  slots_of(S, {2, 4});
  EXPECT_EQ(prop(Probe::pos(*w)[2], "stored"), "true");
  EXPECT_EQ(prop(Probe::pos(*w)[4], "stored"), "false");

  // Reports that change nothing re-polish nothing.
  auto* style = new CountingStyle;
  style->setParent(w.get());
  QPushButton* p3 = Probe::pos(*w)[2];
  p3->setStyle(style);
  style->polished = 0;
  slots_of(S, {2, 4});
  slots_of(H, {2});
  EXPECT_EQ(style->polished, 0);
  slots_of(H, {});
  EXPECT_EQ(style->polished, 1);
  EXPECT_EQ(prop(p3, "stored"), "false");
  p3->setStyle(nullptr);
}

TEST_F(PositionsTest, SetThenAPositionStoresOnEveryPoseLink) {
  two_units();
  const std::size_t before = lines(*w).size();
  Probe::set(*w)->click();
  EXPECT_EQ(Probe::set(*w)->text(), "PICK A SLOT");
  for (QPushButton* b : Probe::pos(*w)) EXPECT_EQ(prop(b, "armed"), "true");
  EXPECT_EQ(texts(*w, before), (std::vector<std::string>{"SET is on: click P1-P6 to store where the units are now."}));
  EXPECT_EQ(last_colour(), low(C_WARN));

  slots_of(H, {0, 2});
  slots_of(S, {0});
  w->show();
  QCoreApplication::processEvents();
  (void)grab(Probe::set(*w)->parentWidget(), "positions_card_armed");
  Probe::pos(*w)[1]->click();
  EXPECT_EQ(asks(), 0U) << "an empty slot is stored without a question";
  EXPECT_FALSE(Probe::set(*w)->isChecked());
  EXPECT_EQ(Probe::set(*w)->text(), "SET");
  for (QPushButton* b : Probe::pos(*w)) EXPECT_EQ(prop(b, "armed"), "false");
  for (const std::string& mac : {H, S}) {
    ASSERT_EQ(links[mac]->count("store"), 1U) << mac;
    EXPECT_EQ(links[mac]->calls("store")[0].args, Json::array({1}));
  }
  EXPECT_EQ(texts(*w, before).back(), "Storing P2...");
}

// The MOTION page the question reads its keys from is the window's own, made
// when the question first asks it.
TEST_F(PositionsTest, ReplaceIsAskedWhenHeldWithTheKeyParagraphForAKeysSlot) {
  motion_keys(3);
  two_units();
  slots_of(H, {2});
  Probe::set(*w)->setChecked(true);
  prompter->answer_ask(false);
  Probe::click(*w, 2);
  ASSERT_EQ(asks(), 1U);
  EXPECT_EQ(last_ask()[0], "Replace P3");
  EXPECT_EQ(last_ask()[1],
            "P3 already holds a position (it may have been set in the phone app). Replace it with where the units are "
            "now?\n\nP3 is also MOTION key K3: the key moves with it.");
  EXPECT_FALSE(Probe::set(*w)->isChecked()) << "SET stays off after Cancel";
  EXPECT_EQ(links[H]->count("store") + links[S]->count("store"), 0U);
  EXPECT_TRUE(w->page_made("MOTION"));

  // Two keys: P3 is no key's slot.
  remake();
  motion_keys(2);
  two_units();
  slots_of(H, {2});
  Probe::set(*w)->setChecked(true);
  prompter->answer_ask(true);
  Probe::click(*w, 2);
  EXPECT_EQ(last_ask()[1],
            "P3 already holds a position (it may have been set in the phone app). Replace it with where the units are "
            "now?");
  EXPECT_EQ(links[H]->count("store"), 1U);
  EXPECT_EQ(links[S]->count("store"), 1U);
}

TEST_F(PositionsTest, EmptyAndPartlyHeldSlotsAskAndNameTheMissingUnit) {
  two_units();
  // A: empty everywhere, SET off.
  prompter->answer_ask(false);
  Probe::click(*w, 3);
  EXPECT_EQ(last_ask(), Json::array({"Store P4", "P4 is empty. Store where the units are now as P4?"}));
  EXPECT_EQ(links[H]->count("store"), 0U);

  // C: on the head only.
  slots_of(H, {0});
  const std::size_t before = lines(*w).size();
  prompter->answer_ask(true);
  Probe::click(*w, 0);
  EXPECT_EQ(last_ask(), Json::array({"Store P1", "P1 is stored on some units but not on " + name(S) +
                                                     ", so they can't move to it together. Store where ALL the "
                                                     "units are now as P1?"}));
  EXPECT_EQ(links[H]->count("store"), 1U);
  EXPECT_EQ(links[S]->count("store"), 1U);
  EXPECT_EQ(texts(*w, before), (std::vector<std::string>{"Storing P1 on all units..."}));
}

TEST_F(PositionsTest, GoSendsEveryUnitAndTheLastArrivalSaysAtTheSlot) {
  two_units();
  slots_of(H, {0});
  slots_of(S, {0});
  std::size_t before = lines(*w).size();
  Probe::click(*w, 0);
  EXPECT_EQ(asks(), 0U);
  for (const std::string& mac : {H, S}) {
    ASSERT_EQ(links[mac]->count("go"), 1U);
    EXPECT_EQ(links[mac]->calls("go")[0].args, Json::array({0, 0.3, 0.25}));
  }
  EXPECT_EQ(texts(*w, before), (std::vector<std::string>{"Moving to P1 (speed 30%, acceleration 25%)..."}));
  EXPECT_EQ(Probe::pending_moves(*w), (PendingMoves{{0, {H, S}}}));

  // An error, then the other's arrival: one red line, then "At P1." in teal.
  BridgeSink& hub = MainWindowProbe::bridge(*w);
  before = lines(*w).size();
  hub.move_done(H, 0, "timed out");
  EXPECT_EQ(last_colour(), low(C_RED));
  hub.move_done(S, 0, "");
  EXPECT_EQ(texts(*w, before), (std::vector<std::string>{name(H) + ": P1 -- timed out", "At P1."}));
  EXPECT_EQ(last_colour(), low(C_TEAL));
  EXPECT_TRUE(Probe::pending_moves(*w).empty());

  // The other way round: the red line only.
  Probe::click(*w, 0);
  before = lines(*w).size();
  hub.move_done(S, 0, "");
  hub.move_done(H, 0, "no route from here");
  EXPECT_EQ(texts(*w, before), (std::vector<std::string>{name(H) + ": P1 -- no route from here"}));

  // A unit whose link ends is no longer awaited.
  Probe::click(*w, 0);
  hub.unlinked(S, "disconnected");
  EXPECT_EQ(Probe::pending_moves(*w), (PendingMoves{{0, {H}}}));
  before = lines(*w).size();
  hub.move_done(H, 0, "");
  EXPECT_EQ(texts(*w, before), (std::vector<std::string>{"At P1."}));
}

TEST_F(PositionsTest, StopEndsTheMovesAndDisarmsSet) {
  two_units();
  slots_of(H, {0});
  slots_of(S, {0});
  Probe::click(*w, 0);
  Probe::stop(*w)->click();
  EXPECT_TRUE(Probe::pending_moves(*w).empty());
  Probe::set(*w)->setChecked(true);
  Probe::stop(*w)->click();
  EXPECT_FALSE(Probe::set(*w)->isChecked());
  EXPECT_EQ(Probe::set(*w)->text(), "SET");
  const std::size_t before = lines(*w).size();
  MainWindowProbe::bridge(*w).move_done(H, 0, "");
  MainWindowProbe::bridge(*w).move_done(S, 0, "");
  EXPECT_TRUE(texts(*w, before).empty()) << "no arrival after STOP";
}

// The MOTION page told of a stored P2, its key K2's slot, reads where the
// units are now for that key (on the links the keys' axes are on).
TEST_F(PositionsTest, AStoredAnswerTellsTheMotionPageOnlyWhenStored) {
  motion_keys(2);
  two_units();
  const std::size_t before = lines(*w).size();
  MainWindowProbe::bridge(*w).stored(S, 1, false);
  EXPECT_EQ(last_colour(), low(C_RED));
  EXPECT_EQ(readings_asked(), 0U);
  MainWindowProbe::bridge(*w).stored(H, 1, true);
  EXPECT_EQ(last_colour(), low(C_TEAL));
  EXPECT_EQ(texts(*w, before),
            (std::vector<std::string>{name(S) + ": P2 was not stored by the unit.", name(H) + ": P2 stored."}));
  EXPECT_TRUE(w->page_made("MOTION"));
  EXPECT_EQ(readings_asked(), 2U);
}

TEST_F(PositionsTest, TheClearMenuClearsOneOrAllOnEveryUnitThenTellsTheMotionPage) {
  motion_keys(3);
  two_units();
  slots_of(H, {0, 1, 2, 4});
  slots_of(S, {0, 1});
  QPushButton* p2 = Probe::pos(*w)[1];
  // The MOTION page's keys from the slot cleared on are stored again before its next move.
  const std::string again_k2 = "MOTION keys: K2-K3 will be stored again (as P2-P3) before the next move.";
  const std::string again_all = "MOTION keys: K1-K3 will be stored again (as P1-P3) before the next move.";
  const std::size_t before = lines(*w).size();
  const auto said = [&](const std::string& line) {
    const std::vector<std::string> since = texts(*w, before);
    return std::count(since.begin(), since.end(), line);
  };

  // Closed without a choice, then Cancel on the question: nothing is sent.
  Probe::menu(*w, p2, QPoint(4, 6));
  prompter->answer_menu(0);
  prompter->answer_ask(false);
  Probe::menu(*w, p2, QPoint(4, 6));
  EXPECT_EQ(links[H]->count("clear") + links[S]->count("clear"), 0U);
  EXPECT_EQ(said(again_k2) + said(again_all), 0);
  const auto menus = prompter->log().calls("menu");
  ASSERT_EQ(menus.size(), 2U);
  EXPECT_EQ(menus[0].args[0], (Json{"Clear P2-P5  (the units clear the ones after it too)", "Clear all positions (P1-P6)"}));
  const QPoint at = p2->mapToGlobal(QPoint(4, 6));
  EXPECT_EQ(menus[0].args[1], at.x());
  EXPECT_EQ(menus[0].args[2], at.y());
  EXPECT_EQ(last_ask(), Json::array({"Clear P2", "Delete P2 on the connected units? (The phone app shares these "
                                                 "positions.)\n\nThe units also delete every position after it (P3, "
                                                 "P5) -- that is how they keep them."}));

  prompter->answer_menu(0);
  prompter->answer_ask(true);
  Probe::menu(*w, p2, QPoint(4, 6));
  for (const std::string& mac : {H, S}) {
    ASSERT_EQ(links[mac]->count("clear"), 1U);
    EXPECT_EQ(links[mac]->calls("clear")[0].args, Json::array({1}));
  }
  EXPECT_EQ(said(again_k2), 1);
  EXPECT_EQ(said(again_all), 0);

  prompter->answer_menu(1);
  prompter->answer_ask(true);
  Probe::menu(*w, Probe::pos(*w)[5], QPoint(1, 1));
  EXPECT_EQ(prompter->log().calls("menu").back().args[0], (Json{"Clear P6", "Clear all positions (P1-P6)"}));
  EXPECT_EQ(last_ask(),
            Json::array({"Clear all positions", "Delete P1-P6 on the connected units? (The phone app shares these positions.)"}));
  EXPECT_EQ(links[H]->count("clear_all"), 1U);
  EXPECT_EQ(links[S]->count("clear_all"), 1U);
  EXPECT_EQ(links[H]->count("clear"), 1U);
  EXPECT_EQ(said(again_k2), 1);
  EXPECT_EQ(said(again_all), 1);
}

TEST(QtPrompterMenu, GivesThePositionOfTheChosenEntryOrNoneWhenClosed) {
  QtPrompter prompter;
  const std::vector<std::string> entries{"Clear P2-P5  (the units clear the ones after it too)",
                                         "Clear all positions (P1-P6)"};
  for (const std::optional<std::size_t> pick : {std::optional<std::size_t>(1), std::optional<std::size_t>(0),
                                                std::optional<std::size_t>()}) {
    std::optional<std::size_t> answer = 7;
    const bool shown = with_modal<QMenu>([&] { answer = prompter.menu(entries, {200, 150}); },
                                         [&](QMenu* menu) {
                                           const QList<QAction*> actions = menu->actions();
                                           ASSERT_EQ(actions.size(), 2);
                                           EXPECT_EQ(actions[0]->text().toStdString(), entries[0]);
                                           if (pick) {
                                             QAction* a = actions[static_cast<qsizetype>(*pick)];
                                             QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                                                               menu->actionGeometry(a).center());
                                           } else {
                                             QTest::keyClick(menu, Qt::Key_Escape);
                                           }
                                         });
    EXPECT_TRUE(shown);
    EXPECT_EQ(answer, pick);
  }
}

// ---------------------------------------------------------------- the rig panel

TEST(KeepOnScreen, EightPixelsInsideAndTheLowerRightWinsWhenTooLarge) {
  const QRect avail(0, 0, 1920, 1040);
  struct Case {
    QRect frame;
    QPoint want;
  };
  const std::vector<Case> cases = {
      {{100, 100, 380, 410}, {100, 100}},       // inside: unchanged
      {{-50, 3, 380, 410}, {8, 8}},             // off the top left
      {{1800, 900, 380, 410}, {1919 - 380 - 8, 1039 - 410 - 8}},  // off the bottom right
      {{10, 10, 2000, 1200}, {1919 - 2000 - 8, 1039 - 1200 - 8}},  // larger than the area
  };
  for (const Case& c : cases) EXPECT_EQ(keep_on_screen(c.frame, avail), c.want) << c.frame.x();
  EXPECT_EQ(keep_on_screen({0, 0, 100, 100}, QRect(200, 50, 800, 600)), QPoint(208, 58));
}

TEST_F(PositionsTest, RigPanelTogglesInPlaceAndHidingReleasesTheJoystick) {
  two_units();
  w->resize(1200, 880);
  w->move(40, 30);
  w->show();
  ASSERT_EQ(Probe::panel(*w), nullptr);
  Probe::rig_button(*w)->click();
  RigPanel* p = Probe::panel(*w);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isVisible());
  const QRect g = w->frameGeometry();
  const int pw = std::max(p->sizeHint().width(), p->minimumSizeHint().width());
  const QPoint placed(g.right() - pw - 40, g.top() + 120);
  EXPECT_EQ(p->frameGeometry().topLeft(), keep_on_screen(QRect(placed, p->frameGeometry().size()),
                                                         w->screen()->availableGeometry()));
  EXPECT_EQ(p->windowTitle(), "Rig control");

  // The panel's pad sends through the window's jog tick.
  emit p->pad_xy->moved(1.0, 0.0);
  Probe::jog_tick(*w);
  Probe::toggle(*w);
  EXPECT_FALSE(p->isVisible());
  EXPECT_EQ(links[H]->count("release"), 1U);
  EXPECT_EQ(links[S]->count("release"), 1U);
  const QPoint where = p->pos();
  Probe::toggle(*w);
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(p->pos(), where);
  EXPECT_EQ(Probe::panel(*w), p) << "made once";

  // Closing by the title bar hides it and releases the joystick too; the pad
  // let go and moved again drives once more first (hiding latched it).
  emit p->pad_xy->released();
  emit p->pad_xy->moved(1.0, 0.0);
  Probe::jog_tick(*w);
  p->close();
  EXPECT_FALSE(p->isVisible());
  EXPECT_EQ(links[H]->count("release"), 2U);
}

TEST_F(PositionsTest, RigPanelMirrorsTheControlTabAndLeadsToItsHandlers) {
  two_units();
  slots_of(H, {0, 3});
  slots_of(S, {0});
  w->show();
  Probe::toggle(*w);
  RigPanel* p = Probe::panel(*w);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pad_xy->label(), Probe::pad_xy(*w)->label());
  EXPECT_EQ(p->pad_xy->axes(), Probe::pad_xy(*w)->axes());
  EXPECT_EQ(p->pad_s->isEnabled(), Probe::pad_s(*w)->isEnabled());
  EXPECT_EQ(prop(p->pos_buttons[0], "stored"), "true");
  EXPECT_EQ(prop(p->pos_buttons[3], "stored"), "false");
  for (QPushButton* b : p->pos_buttons) EXPECT_TRUE(b->isEnabled());
  EXPECT_EQ(p->pos_buttons[1]->toolTip(),
            "Go to P2 (click), or store it (SET, then click). Right-click to clear. Also MOTION key K2.");

  // The panel's SET arms the main one: both read PICK A SLOT, twelve armed buttons, one log line.
  const std::size_t before = lines(*w).size();
  p->btn_set->click();
  EXPECT_TRUE(Probe::set(*w)->isChecked());
  EXPECT_EQ(p->btn_set->text(), "PICK A SLOT");
  EXPECT_TRUE(p->btn_set->isChecked());
  for (QPushButton* b : p->pos_buttons) EXPECT_EQ(prop(b, "armed"), "true");
  EXPECT_EQ(texts(*w, before), (std::vector<std::string>{"SET is on: click P1-P6 to store where the units are now."}));

  // A panel P button stores as the tab's would, and SET goes off in both.
  p->pos_buttons[4]->click();
  EXPECT_EQ(links[H]->calls("store").back().args, Json::array({4}));
  EXPECT_FALSE(p->btn_set->isChecked());
  EXPECT_EQ(p->btn_set->text(), "SET");

  // A right click opens the same menu, at that button.
  emit p->pos_buttons[2]->customContextMenuRequested(QPoint(3, 3));
  const auto menus = prompter->log().calls("menu");
  ASSERT_EQ(menus.size(), 1U);
  EXPECT_EQ(menus[0].args[0][0], "Clear P3-P4  (the units clear the ones after it too)");
  EXPECT_EQ(menus[0].args[1], p->pos_buttons[2]->mapToGlobal(QPoint(3, 3)).x());

  // The readout line follows the status reports.
  Json st = Json::object();
  st["pos"] = Json{{"pan", 12.0}};
  st["slots"] = Json::array({0, 3});
  Probe::status(*w, H, st);
  EXPECT_EQ(p->lb_pos->text().toStdString(), "PAN " + Probe::readouts(*w).at("PAN")->text().toStdString() +
                                                   "   SLIDE " + Probe::readouts(*w).at("SLIDE")->text().toStdString());

  // A unit gone: the buttons disable in the panel too, with no re-polish where nothing changed.
  auto* style = new CountingStyle;
  style->setParent(p);
  p->pos_buttons[5]->setStyle(style);
  style->polished = 0;
  slots_of(S, {0});
  EXPECT_EQ(style->polished, 0);
  p->pos_buttons[5]->setStyle(nullptr);
  (void)grab(p, "rig_panel");
}

TEST_F(PositionsTest, RigPanelStopAndEscRunStopAndThePanelStays) {
  two_units();
  slots_of(H, {0});
  slots_of(S, {0});
  w->show();
  Probe::toggle(*w);
  RigPanel* p = Probe::panel(*w);
  Probe::click(*w, 0);
  ASSERT_FALSE(Probe::pending_moves(*w).empty());
  p->btn_stop->click();
  EXPECT_TRUE(Probe::pending_moves(*w).empty());
  // The panel's STOP is the window's: every unit is stopped and it says so in red.
  EXPECT_EQ(links[H]->count("stop_all"), 1U);
  EXPECT_EQ(links[S]->count("stop_all"), 1U);
  EXPECT_EQ(texts(*w, 0).back(), "STOP.");
  EXPECT_EQ(last_colour(), low(C_RED));

  Probe::click(*w, 0);
  Probe::set(*w)->setChecked(true);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(p, &esc);
  EXPECT_TRUE(Probe::pending_moves(*w).empty());
  EXPECT_FALSE(Probe::set(*w)->isChecked());
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(links[H]->count("stop_all"), 2U);
  EXPECT_EQ(links[S]->count("stop_all"), 2U);
}

TEST_F(PositionsTest, FocusGuardStopsAJoystickOnlyWhenNeitherWindowIsActive) {
  two_units();
  w->show();
  Probe::toggle(*w);
  RigPanel* p = Probe::panel(*w);
  QWidget other;
  other.show();
  const std::string lost = "The window lost focus -- joystick stopped.";
  struct Case {
    const char* name;
    QWidget* active;
    bool jogging;
    bool stops;
  };
  const std::vector<Case> cases = {
      {"main, jogging", w.get(), true, false},   {"panel, jogging", p, true, false},
      {"other, jogging", &other, true, true},    {"none, jogging", nullptr, true, true},
      {"other, idle", &other, false, false},     {"none, idle", nullptr, false, false},
  };
  JoyPad* pad = p->pad_xy;
  for (const Case& c : cases) {
    if (c.jogging) {
      QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center() + QPoint(20, 0));
      Probe::jog_tick(*w);  // the tick has sent the pad's speeds
    }
    // Counted before the activation moves: the panel's own deactivation runs the guard at once.
    const std::size_t releases = links[H]->count("release");
    const std::size_t before = lines(*w).size();
    if (c.active != nullptr) {
      QApplication::setActiveWindow(c.active);
    } else if (QApplication::activeWindow() != nullptr) {
      QApplication::setActiveWindow(nullptr);
    }
    Probe::focus_check(*w);
    const bool released = links[H]->count("release") > releases;
    EXPECT_EQ(released, c.stops) << c.name;
    EXPECT_EQ(texts(*w, before), c.stops ? std::vector<std::string>{lost} : std::vector<std::string>{}) << c.name;
    if (c.jogging) QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, pad->rect().center() + QPoint(20, 0));
  }
}

TEST_F(PositionsTest, ThePanelsPadsDriveWhatTheControlPadsDrive) {
  two_units();
  w->show();
  Probe::toggle(*w);
  RigPanel* p = Probe::panel(*w);
  std::vector<std::pair<double, double>> moved;
  int released = 0;
  QObject::connect(Probe::pad_xy(*w), &JoyPad::moved, [&](double x, double y) { moved.emplace_back(x, y); });
  QObject::connect(Probe::pad_xy(*w), &JoyPad::released, [&] { ++released; });
  QTest::mousePress(p->pad_xy, Qt::LeftButton, Qt::NoModifier, p->pad_xy->rect().center() + QPoint(30, 0));
  QTest::mouseRelease(p->pad_xy, Qt::LeftButton, Qt::NoModifier, p->pad_xy->rect().center() + QPoint(30, 0));
  ASSERT_FALSE(moved.empty());
  EXPECT_GT(moved.front().first, 0.0);
  EXPECT_EQ(released, 1);
}

// ---------------------------------------------------------------- on the simulator

// On the stepped clock: the simulator's scan waits 8 s of it, and a "nothing
// more happens" check lets the time it means pass before it looks.
class SimPositions : public SimUnitsWindow {
 protected:
  std::unique_ptr<MainWindow> open() { return window(sim_services(7)); }
  bool logged(MainWindow& w, const std::string& text, std::size_t from = 0) {
    const std::vector<std::string> said = log_texts(lines(w), from);
    return std::find(said.begin(), said.end(), text) != said.end();
  }
  static std::optional<double> pos_of(MainWindow& w, const std::string& mac, const std::string& sdk) {
    const std::optional<double>* p = entry_of(Probe::tables(w).link_status[mac].pos, sdk);
    return p != nullptr ? *p : std::nullopt;
  }
  // Every unit reports that it holds the slot.
  static bool all_hold(MainWindow& w, std::int64_t slot) {
    const UnitTables& t = Probe::tables(w);
    for (const auto& [mac, link] : t.links) {
      const auto st = t.link_status.find(mac);
      if (st == t.link_status.end() || !holds_slot(st->second, slot)) return false;
    }
    return !t.links.empty();
  }
};

TEST_F(SimPositions, SetAndP1StoreThenP1BringsTheRigBackAndStopEndsTheNextMove) {
  const auto w = open();
  w->show();
  w->resize(1280, 860);
  const std::vector<std::string> units{std::string(SimWorld::PAN_HEAD), std::string(SimWorld::TILT_HEAD),
                                       std::string(SimWorld::SLIDER)};
  ASSERT_NO_FATAL_FAILURE(connect_units(*w, {{units[0], ""}, {units[1], ""}, {units[2], ""}}));
  ASSERT_TRUE(wait_for([&] { return Probe::tables(*w).link_status.size() >= units.size(); }));
  ASSERT_TRUE(Probe::pos(*w)[0]->isEnabled());
  const std::string pan = std::string(SimWorld::PAN_HEAD);
  ASSERT_TRUE(wait_for([&] { return pos_of(*w, pan, "pan").has_value(); }));
  const double start = *pos_of(*w, pan, "pan");

  // SET, then P1: stored on every unit, without a question.
  Probe::set(*w)->click();
  Probe::pos(*w)[0]->click();
  EXPECT_EQ(prompter->log().count("ask"), 0U);
  for (const std::string& mac : units) {
    const std::string line = Probe::display(*w, mac) + ": P1 stored.";
    EXPECT_TRUE(wait_for([&] { return logged(*w, line); })) << line;
  }
  ASSERT_TRUE(wait_for([&] { return all_hold(*w, 0) && Probe::pos(*w)[0]->property("stored").toString() == "true"; }));

  // The head moves away, then P1 brings it back.
  const auto link = Probe::tables(*w).links.at(pan);
  // The head is jogged away, as a pad held to the right does.
  const auto jog_away = [&](double by) {
    const double from_pos = pos_of(*w, pan, "pan").value_or(start);
    const bool moved = wait_for([&] {
      // Given again on every pass, as the pad's jog tick does: a signal that stops is a let-go pad.
      link->set_jog({{"pan", 0.8}});
      const auto p = pos_of(*w, pan, "pan");
      return p && std::abs(*p - from_pos) > by;
    });
    link->release();
    return moved;
  };
  ASSERT_TRUE(jog_away(30.0));
  std::size_t from = lines(*w).size();
  Probe::pos(*w)[0]->click();
  EXPECT_TRUE(logged(*w, "Moving to P1 (speed 30%, acceleration 25%)...", from));
  ASSERT_TRUE(wait_for([&] { return logged(*w, "At P1.", from); })) << ::testing::PrintToString(lines(*w));
  ASSERT_TRUE(wait_for([&] {
    const auto p = pos_of(*w, pan, "pan");
    return p && std::abs(*p - start) < 2.0;
  }));
  (void)grab(w.get(), "sim_positions_control");

  // Away again; STOP during the move back: every unit comes to rest and no arrival is told.
  ASSERT_TRUE(jog_away(60.0));
  // At rest before the move back starts.
  double last = *pos_of(*w, pan, "pan");
  ASSERT_TRUE(wait_for([&] {
    pace.pass(2.0);
    const double now = *pos_of(*w, pan, "pan");
    const bool rest = std::abs(now - last) < 0.01;
    last = now;
    return rest;
  }));
  const double away_at = last;
  from = lines(*w).size();
  Probe::pos(*w)[0]->click();
  ASSERT_FALSE(Probe::pending_moves(*w).empty());
  // STOP once the head is on its way.
  ASSERT_TRUE(wait_for([&] { return std::abs(*pos_of(*w, pan, "pan") - away_at) > 3.0; }));
  Probe::stop(*w)->click();
  EXPECT_TRUE(Probe::pending_moves(*w).empty());
  // The links halt their units and end their watches without an answer.
  const std::string halted = Probe::display(*w, pan) + ": stopped.";
  EXPECT_TRUE(wait_for([&] { return logged(*w, halted, from); })) << ::testing::PrintToString(lines(*w));
  // The head runs down from its speed; where it comes to rest it stays.
  ASSERT_TRUE(wait_for([&] {
    const ByKey<StatusReport>& st = Probe::tables(*w).link_status;
    const auto it = st.find(pan);
    return it != st.end() && !it->second.moving;
  }));
  const double stopped_at = *pos_of(*w, pan, "pan");
  pace.pass(12.0);  // a move that went on would have arrived
  EXPECT_FALSE(logged(*w, "At P1.", from));
  EXPECT_NEAR(*pos_of(*w, pan, "pan"), stopped_at, 1.0);
  EXPECT_GT(std::abs(*pos_of(*w, pan, "pan") - start), 5.0) << "it stopped on the way";

  Probe::disconnect(*w)->click();
  ASSERT_TRUE(wait_for([&] { return Probe::tables(*w).links.empty(); }));
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
