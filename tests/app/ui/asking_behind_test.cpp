// Every handler that asks, by what happens while its box is open: nothing (the
// press acts), a unit it holds drops, an axis it holds goes to another unit or
// device axis while its unit stays linked, a run starts elsewhere, or the
// window begins to close. After the answer each handler reads again the units
// it held, the busy state and closing: a unit gone ends it with the gone line,
// a moved axis with "<action>: the units changed while the question was open --
// nothing was done." (tilt limits CLEAR: "the tilt head changed"), a run started
// with "<action>: a run started while the question was open -- nothing was
// done." (each in the warning colour), and closing ends it without a word. The
// folder choosers, the card import and the name dialog hold no unit; the
// folder choosers and the card import work beside a run.
#include "tests/app/ui/scripted_units_window.h"
#include "tests/support/app/by_text.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "app/core/paths.h"
#include "app/ui/control/control_panel.h"
#include "app/ui/export/export_panel.h"
#include "app/ui/gear/unit_tile.h"
#include "app/ui/motion/motion_panel.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/tilt/tilt_limits_dialog.h"
#include "app/ui/tilt/tilt_reference.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/units/ask_guard.h"
#include "app/units/held_units.h"

namespace pivotta::testing {
namespace {

enum class Meanwhile { nothing, unit_drops, axis_moves, run_starts, window_closes };

const char* name_of(Meanwhile m) {
  switch (m) {
    case Meanwhile::nothing:
      return "Nothing";
    case Meanwhile::unit_drops:
      return "UnitDrops";
    case Meanwhile::axis_moves:
      return "AxisMoves";
    case Meanwhile::run_starts:
      return "RunStarts";
    case Meanwhile::window_closes:
      return "WindowCloses";
  }
  return "?";
}

class AskingBehindTest;

// One handler that asks: the window it needs with the answers queued, the
// press, and whether the press acted.
struct Handler {
  const char* name;
  // The action the log names: the title (or caption) of the box that matters.
  std::string action;
  // The unit dropped in the unit-drops case (none: no such case), and whether
  // the handler holds it (its drop then stops the press).
  std::string drops = {};
  bool holds = true;
  // It works beside a run: a run started meanwhile does not stop it.
  bool beside_runs = false;
  // Boxes opened before the one in which it happens (the clear menu's question).
  std::size_t boxes_before = 0;
  std::function<std::unique_ptr<MainWindow>(AskingBehindTest&)> open;
  std::function<void(AskingBehindTest&, MainWindow&)> press;
  std::function<bool(AskingBehindTest&, MainWindow&)> acted;
  // Gives an axis it holds to another unit or device axis, its unit still
  // linked (none: no such case), and the line that then ends the press
  // (empty: the units-changed line).
  std::function<void(AskingBehindTest&, MainWindow&)> moves = {};
  std::string moved_line = {};
};

struct Case {
  const Handler* handler;
  Meanwhile meanwhile;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.handler->name << "/" << name_of(c.meanwhile); }

class AskingBehindTest : public ScriptedUnitsWindow, public ::testing::WithParamInterface<Case> {
 public:
  // What the table's handlers reach of the fixture.
  using ScriptedUnitsWindow::by_mac;
  using ScriptedUnitsWindow::deliver;
  using ScriptedUnitsWindow::line_of;
  using ScriptedUnitsWindow::made;
  using ScriptedUnitsWindow::open;
  using ScriptedUnitsWindow::open_pano;
  using ScriptedUnitsWindow::panel;
  using ScriptedUnitsWindow::prefs;
  using ScriptedUnitsWindow::row;
  using ScriptedUnitsWindow::said;
  using ScriptedUnitsWindow::set_link_box;
  using ScriptedUnitsWindow::stopped_pano;
  using ScriptedUnitsWindow::stopped_stack;
  using ShellTest::prompter;
  using ShellTest::tmp;

  // The slider, linked after the pan head (which may take its axis, below).
  std::unique_ptr<MainWindow> open_stack() {
    return open({ASK_H, ASK_S}, {ASK_H, ASK_S}, Json{{"stack_engine", "none"}, {"stack_out", path_to_utf8(tmp.path())}});
  }
  // `mac` is used as `as` from now on, and the gear rebuilds its axes: the
  // axis the unit served goes, the unit stays linked.
  static void use_as(MainWindow& w, const std::string& mac, const char* as) {
    w.gear().store().entry(mac)["use_as"] = as;
    w.gear().rebuild_axes();
  }
  // The pan head's link reports the rig it heads, the slider in it: linked
  // first, the head serves SLIDE, and the slider's own link stays.
  void head_takes_slide(MainWindow& w) {
    by_mac.at(ASK_H)->emit_linked(Json{{"axes", {{"pan", "HEAD"}, {"slide", "SLIDE"}}},
                                       {"sdk_axes", {"PAN", "SLIDE"}},
                                       {"firmware", "sim"},
                                       {"layout", "?"},
                                       {"modules", Json::array()},
                                       {"rig", true},
                                       {"rig_tilt", false}});
    deliver();
    EXPECT_EQ(w.gear().axis_place("SLIDE").value_or(AxisPlace{}).mac, ASK_H);
    EXPECT_NE(w.gear().link_of(ASK_S), nullptr);
  }
  // The search's answer, once it is on its way, taken on the GUI thread.
  static void take_search(const std::shared_ptr<const daderuvid::Signal>& posted) {
    ASSERT_NE(posted, nullptr);
    ASSERT_TRUE(posted->wait(60.0));
    deliver();
  }
  // The folder the choosers are answered with, as a field shows it.
  std::filesystem::path chosen() {
    tmp.write("chosen/.keep", "");
    return tmp.path() / "chosen";
  }
  QString chosen_shown() { return QDir::toNativeSeparators(path_to_qstring(chosen())); }
  // The session folders a panorama made in the temporary folder.
  std::vector<std::string> sessions_made() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) {
      const std::string name = path_to_utf8(entry.path().filename());
      if (entry.is_directory() && name.starts_with("pano_")) out.push_back(name);
    }
    return out;
  }
  // Every line since `from` that says nothing was done.
  std::vector<std::string> nothing_done(MainWindow& w, std::size_t from) {
    std::vector<std::string> out;
    for (const std::string& line : texts(w, from)) {
      if (line.find("nothing was done") != std::string::npos) out.push_back(line);
    }
    return out;
  }

  std::vector<std::string> calls;
};

const std::vector<Handler>& handlers() {
  static const std::vector<Handler> all = {
      {.name = "TuneMyGear",
       .action = "Precision Tuning",
       .drops = ASK_H,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H}, {ASK_H});
             EXPECT_TRUE(w->tuning_panel()->checks().at("PAN")->isChecked());
             t.prompter->answer_ask(true);
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { w.tuning_panel()->on_tune(); },
       .acted = [](AskingBehindTest& t, MainWindow&) { return t.by_mac.at(ASK_H)->count("submit") > 0; },
       .moves = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::use_as(w, ASK_H, "turntable"); }},
      {.name = "Unwind",
       .action = "Unwind",
       .drops = ASK_H,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H}, {ASK_H});
             t.by_mac.at(ASK_H)->script([](LinkScript& sc) { sc.unwind["pan"] = UnwindTarget{0.0, 540.0}; });
             t.prompter->answer_ask(true);
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { w.control_panel()->on_unwind("PAN"); },
       .acted = [](AskingBehindTest& t, MainWindow&) { return t.by_mac.at(ASK_H)->count("submit") > 0; },
       .moves = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::use_as(w, ASK_H, "turntable"); }},
      {.name = "StoreP1",
       .action = "Store P1",
       .drops = ASK_S,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H, ASK_S}, {ASK_H, ASK_S});
             t.prompter->answer_ask(true);
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { w.control_panel()->on_position_clicked(0); },
       .acted = [](AskingBehindTest& t, MainWindow&) { return t.by_mac.at(ASK_H)->count("store") > 0; }},
      {.name = "ClearP1",
       .action = "Clear P1",
       .drops = ASK_H,
       .boxes_before = 1,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H, ASK_S}, {ASK_H, ASK_S});
             for (const std::string& mac : {ASK_H, ASK_S}) {
               t.by_mac.at(mac)->emit_status(Json{{"slots", Json::array({0})}});
               AskingBehindTest::deliver();
             }
             t.prompter->answer_menu(0);
             t.prompter->answer_ask(true);
             return w;
           },
       .press =
           [](AskingBehindTest&, MainWindow& w) {
             w.control_panel()->on_pos_menu(w.control_panel()->position_buttons().at(0), QPoint(4, 4));
           },
       .acted = [](AskingBehindTest& t, MainWindow&) { return t.by_mac.at(ASK_S)->count("clear") > 0; }},
      {.name = "Relink",
       .action = "Link as one rig",
       .drops = ASK_H,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H, ASK_S}, {ASK_H});
             AskingBehindTest::prefs(*w).set("link_explained", true);
             AskingBehindTest::set_link_box(*w, true);
             t.prompter->answer_ask(true);
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { emit MainWindowProbe::connect(w)->clicked(false); },
       .acted =
           [](AskingBehindTest& t, MainWindow& w) {
             return t.line_of(w, 0, "Disconnecting Pan ZudaREZ 00:A1 to link it.") >= 0;
           }},
      {.name = "RigExplained",
       .action = "Link as one rig",
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H, ASK_S}, {});
             AskingBehindTest::set_link_box(*w, true);
             t.prompter->answer_ask(true);
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { emit MainWindowProbe::connect(w)->clicked(false); },
       .acted = [](AskingBehindTest& t, MainWindow&) { return !t.made.empty(); }},
      {.name = "NameDialog",
       .action = "Name this unit",
       .drops = ASK_H,
       .holds = false,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H}, {ASK_H});
             MainWindowProbe::bridge(*w).scan_done({AskingBehindTest::row(ASK_H)}, "");
             AskingBehindTest::deliver();
             t.prompter->answer_name(std::string("Bench head"));
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { MainWindowProbe::tiles(w).at(ASK_H)->btn_name->click(); },
       .acted =
           [](AskingBehindTest&, MainWindow& w) { return w.gear().store().entry(ASK_H)["alias"] == "Bench head"; }},
      {.name = "TurntableStartOffer",
       .action = "Use a ZudaREZ as Turntable",
       .drops = ASK_H,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H}, {ASK_H});
             t.prompter->answer_choose(0);
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { w.turntable_panel()->btn_start->click(); },
       .acted =
           [](AskingBehindTest&, MainWindow& w) { return w.gear().store().entry(ASK_H)["use_as"] == "turntable"; }},
      {.name = "PanoramaStartOffer",
       .action = "Use a ZudaREZ as Tilt",
       .drops = ASK_T,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H, ASK_T}, {ASK_H, ASK_T},
                             Json{{"pano_engine", "none"}, {"pano_out", path_to_utf8(t.tmp.path())}});
             w->gear().store().entry(ASK_T)["use_as"] = "turntable";
             w->gear().rebuild_axes();
             t.prompter->answer_choose(0);
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::panel<PanoPanel>(w)->on_start(); },
       .acted = [](AskingBehindTest&, MainWindow& w) { return w.gear().store().entry(ASK_T)["use_as"] == "tilt"; }},
      // The offer declined, START goes on as it read the rig before it (one row
      // at the camera's tilt, no question): checked as after an answer, before
      // any session folder is made.
      {.name = "PanoramaStartOfferDeclined",
       .action = "Panorama",
       .drops = ASK_H,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open_pano();
             AskingBehindTest::use_as(*w, ASK_T, "turntable");
             EXPECT_FALSE(AskingBehindTest::panel<PanoPanel>(*w)->pitch_axis().has_value());
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::panel<PanoPanel>(w)->on_start(); },
       .acted =
           [](AskingBehindTest& t, MainWindow& w) {
             return t.said(w, "Panorama started: ") || !t.sessions_made().empty();
           },
       .moves = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::use_as(w, ASK_H, "turntable"); }},
      {.name = "PanoramaStart",
       .action = "Panorama",
       .drops = ASK_T,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open_pano();
             t.prompter->answer_ask(true);
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::panel<PanoPanel>(w)->on_start(); },
       .acted = [](AskingBehindTest& t, MainWindow& w) { return t.said(w, "Panorama started: "); },
       .moves = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::use_as(w, ASK_H, "turntable"); }},
      {.name = "PanoramaResume",
       .action = "Resume panorama",
       .drops = ASK_H,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open_pano();
             t.stopped_pano(*AskingBehindTest::panel<PanoPanel>(*w));
             t.prompter->answer_ask(true);
             return w;
           },
       .press =
           [](AskingBehindTest&, MainWindow& w) {
             PanoPanel* pano = AskingBehindTest::panel<PanoPanel>(w);
             pano->on_resume();
             // The search reads the logs off the GUI thread; its answer asks.
             AskingBehindTest::take_search(pano->search_posted());
           },
       .acted = [](AskingBehindTest& t, MainWindow& w) { return t.said(w, "Panorama resumed: "); },
       .moves = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::use_as(w, ASK_T, "turntable"); }},
      {.name = "FocusStackResume",
       .action = "Resume focus stack",
       .drops = ASK_S,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open_stack();
             t.stopped_stack(*AskingBehindTest::panel<StackPanel>(*w));
             t.prompter->answer_ask(true);
             return w;
           },
       .press =
           [](AskingBehindTest&, MainWindow& w) {
             StackPanel* stack = AskingBehindTest::panel<StackPanel>(w);
             stack->on_resume();
             AskingBehindTest::take_search(stack->search_posted());
           },
       .acted = [](AskingBehindTest& t, MainWindow& w) { return t.said(w, "Focus stack resumed: "); },
       .moves = [](AskingBehindTest& t, MainWindow& w) { t.head_takes_slide(w); }},
      {.name = "RealTimeMove",
       .action = "Real-time move",
       .drops = ASK_H,
       .open =
           [](AskingBehindTest& t) {
             const Json keys = Json::array(
                 {Json{{"t", 0.0}, {"v", {{"PAN", 0.0}}}}, Json{{"t", 8.0}, {"v", {{"PAN", 40.0}}}}});
             auto w = t.open({ASK_H}, {ASK_H}, Json{{"motion_keys", keys}, {"motion_mode", "realtime"}});
             t.prompter->answer_ask(true);
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::panel<MotionPanel>(w)->start("realtime"); },
       .acted = [](AskingBehindTest& t, MainWindow& w) { return t.said(w, "Motion: ", " started ("); },
       .moves = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::use_as(w, ASK_H, "turntable"); }},
      {.name = "TiltLimitsClear",
       .action = "Clear tilt limits",
       .drops = ASK_T,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open_pano();
             w->tilt_reference().open_tilt_limits();
             t.prompter->answer_ask(true);
             return w;
           },
       .press =
           [](AskingBehindTest&, MainWindow& w) {
             QPushButton* clear = by_text(*w.findChild<TiltLimitsDialog*>(), "CLEAR LIMITS");
             ASSERT_NE(clear, nullptr);
             clear->click();
           },
       .acted =
           [](AskingBehindTest&, MainWindow& w) {
             return !w.gear().store().entry(ASK_T)["tilt_ref"].contains("lowest");
           },
       .moves = [](AskingBehindTest&, MainWindow& w) { AskingBehindTest::use_as(w, ASK_T, "turntable"); },
       .moved_line = "Clear tilt limits: the tilt head changed while the question was open -- nothing was done."},
      {.name = "RunTabFolder",
       .action = "Output folder",
       .drops = ASK_H,
       .holds = false,
       .beside_runs = true,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H}, {ASK_H});
             t.prompter->answer_folder(t.chosen());
             return w;
           },
       .press =
           [](AskingBehindTest&, MainWindow& w) {
             auto* out = AskingBehindTest::panel<PanoPanel>(w)->findChild<QLineEdit*>(QStringLiteral("out"));
             ASSERT_NE(out, nullptr);
             out->parentWidget()->findChild<QPushButton*>(QStringLiteral("small"))->click();
           },
       .acted =
           [](AskingBehindTest& t, MainWindow& w) {
             return AskingBehindTest::panel<PanoPanel>(w)->findChild<QLineEdit*>(QStringLiteral("out"))->text() ==
                    t.chosen_shown();
           }},
      {.name = "TurntableFolder",
       .action = "Folder for the capture sessions",
       .drops = ASK_H,
       .holds = false,
       .beside_runs = true,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H}, {ASK_H});
             t.prompter->answer_folder(t.chosen());
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { w.turntable_panel()->btn_out->click(); },
       .acted =
           [](AskingBehindTest& t, MainWindow& w) { return w.turntable_panel()->ed_out->text() == t.chosen_shown(); }},
      {.name = "PhotogrammetryFolder",
       .action = "Developed images",
       .drops = ASK_H,
       .holds = false,
       .beside_runs = true,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H}, {ASK_H});
             t.prompter->answer_folder(t.chosen());
             return w;
           },
       .press =
           [](AskingBehindTest&, MainWindow& w) {
             ExportPanel* exp = AskingBehindTest::panel<ExportPanel>(w);
             QWidget* group = exp->findChild<QLineEdit*>(QStringLiteral("images"))->parentWidget();
             const QList<QPushButton*> small =
                 group->findChildren<QPushButton*>(QStringLiteral("small"), Qt::FindDirectChildrenOnly);
             ASSERT_EQ(small.size(), 2);
             small.at(1)->click();
           },
       .acted =
           [](AskingBehindTest& t, MainWindow& w) {
             return AskingBehindTest::panel<ExportPanel>(w)->findChild<QLineEdit*>(QStringLiteral("images"))->text() ==
                    path_to_qstring(t.chosen());
           }},
      {.name = "CardImportFolders",
       .action = "Session to fill (the folder the run saved, with card_shots.csv)",
       .drops = ASK_H,
       .holds = false,
       .beside_runs = true,
       .open =
           [](AskingBehindTest& t) {
             auto w = t.open({ASK_H}, {ASK_H});
             t.tmp.write("card_session/card_shots.csv", "");
             t.prompter->answer_folder(t.tmp.path() / "card_session");
             t.prompter->answer_folder(t.chosen());
             return w;
           },
       .press = [](AskingBehindTest&, MainWindow& w) { w.turntable_panel()->on_import_card(); },
       // The import began: its worker may have ended by now (the shot log is empty).
       .acted =
           [](AskingBehindTest&, MainWindow& w) {
             return AskingBehindTest::said(w, "Importing the card photos of card_session");
           }},
  };
  return all;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const Handler& h : handlers()) {
    for (const Meanwhile m : {Meanwhile::nothing, Meanwhile::unit_drops, Meanwhile::axis_moves, Meanwhile::run_starts,
                              Meanwhile::window_closes}) {
      if (m == Meanwhile::unit_drops && h.drops.empty()) continue;
      if (m == Meanwhile::axis_moves && !h.moves) continue;
      out.push_back({&h, m});
    }
  }
  return out;
}

TEST_P(AskingBehindTest, ActsOnlyOnWhatStillHoldsAfterTheAnswer) {
  const Handler& h = *GetParam().handler;
  const Meanwhile m = GetParam().meanwhile;
  std::unique_ptr<MainWindow> w = h.open(*this);
  // A run of another page, started while the box is open.
  FakeRunPage other("other", calls);
  w->run_list().replace(MainWindowProbe::tab(*w, "PHOTOGRAMMETRY"), &other);
  const std::string unit = h.drops.empty() ? std::string() : w->gear().display(h.drops);
  for (std::size_t i = 0; i < h.boxes_before; ++i) prompter->meanwhile({});
  MainWindow* window = w.get();
  switch (m) {
    case Meanwhile::nothing:
      prompter->meanwhile({});
      break;
    case Meanwhile::unit_drops:
      drops_while_asked(h.drops);
      break;
    case Meanwhile::axis_moves:
      prompter->meanwhile([this, &h, window] { h.moves(*this, *window); });
      break;
    case Meanwhile::run_starts:
      prompter->meanwhile([&other] { other.running_now = true; });
      break;
    case Meanwhile::window_closes:
      prompter->meanwhile([window] { window->close(); });
      break;
  }
  const std::size_t from = lines(*w).size();
  h.press(*this, *w);
  deliver();
  ASSERT_GE(prompter->log().calls().size(), h.boxes_before + 1) << "nothing was asked";
  const bool stops = (m == Meanwhile::unit_drops && h.holds) || m == Meanwhile::axis_moves ||
                     (m == Meanwhile::run_starts && !h.beside_runs) || m == Meanwhile::window_closes;
  EXPECT_EQ(h.acted(*this, *w), !stops) << ::testing::PrintToString(texts(*w, from));
  if (m == Meanwhile::unit_drops && h.holds) {
    EXPECT_TRUE(warned(*w, from, gone_line(h.action, {unit})));
  } else if (m == Meanwhile::axis_moves) {
    EXPECT_TRUE(warned(*w, from, h.moved_line.empty() ? units_changed_line(h.action) : h.moved_line));
    EXPECT_EQ(nothing_done(*w, from).size(), 1U) << ::testing::PrintToString(texts(*w, from));
  } else if (m == Meanwhile::run_starts && !h.beside_runs) {
    EXPECT_TRUE(warned(*w, from, run_started_line(h.action)));
  } else {
    EXPECT_EQ(nothing_done(*w, from), std::vector<std::string>{});
  }
  if (m != Meanwhile::window_closes) settle(*w);
}

INSTANTIATE_TEST_SUITE_P(EveryHandler, AskingBehindTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.handler->name) + "_" + name_of(info.param.meanwhile);
                         });

}  // namespace
}  // namespace pivotta::testing
