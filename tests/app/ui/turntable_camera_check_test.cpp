// The TURNTABLE tab's camera check with the shutter cable, in the window on
// scripted links: arriving at the tab only looks at the units that could fire
// the camera (no test photo lands on the card unasked), and CHECK follows the
// busy state as START does.
#include "tests/app/ui/scripted_units_window.h"

#include <algorithm>

#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "app/ui/widgets/no_scroll.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/turntable/turntable_panel.h"

namespace pivotta::testing {
namespace {

class TurntableCameraCheck : public ScriptedUnitsWindow {
 protected:
  static void show_tab(MainWindow& w, const QString& title) {
    MainWindowProbe::show_tab(w, title.toStdString());
  }
  static void choose_card(TurntablePanel& t) { t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("card"))); }
  bool check_running() const {
    const std::vector<std::string> names = workers->running();
    return std::find(names.begin(), names.end(), "engine-check") != names.end();
  }
  static std::string style(const std::string_view colour) { return "color:" + std::string(colour) + ";"; }
};

TEST_F(TurntableCameraCheck, ArrivingWithTheShutterCableLooksAtTheUnitsAndFiresNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> linked;
    const char* text;
    bool ready;
  };
  for (const Case& c :
       {Case{"no unit", {}, "Shutter cable: no unit is connected to fire the shutter", false},
        Case{"two units", {ASK_H, ASK_S}, "Shutter cable: ready on 2 unit(s) -- press CHECK to fire a test photo.", true}}) {
    SCOPED_TRACE(c.name);
    by_mac.clear();
    const auto w = open({ASK_H, ASK_S}, c.linked);
    TurntablePanel& t = *w->turntable_panel();
    choose_card(t);
    show_tab(*w, "TURNTABLE");
    EXPECT_EQ(t.lb_engine->text().toStdString(), c.text);
    EXPECT_EQ(t.lb_engine->styleSheet().toStdString(), style(c.ready ? C_TEAL : C_WARN));
    EXPECT_EQ(t.engine_ok(), c.ready);
    EXPECT_FALSE(check_running());
    for (const auto& [mac, link] : by_mac) EXPECT_EQ(link->count("submit"), 0U) << mac;
    show_tab(*w, "CONTROL");
  }
}

TEST_F(TurntableCameraCheck, ArrivingWithAnotherCameraChecksItAsCheckDoes) {
  const auto w = open({ASK_H}, {ASK_H});
  TurntablePanel& t = *w->turntable_panel();
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("watch")));
  t.ed_watch->setText(QString());
  show_tab(*w, "TURNTABLE");
  EXPECT_EQ(t.lb_engine->text(), QStringLiteral("Checking..."));
}

TEST_F(TurntableCameraCheck, CheckIsDisabledWhileTheUnitsAreBusy) {
  const auto w = open({ASK_H}, {ASK_H});
  TurntablePanel& t = *w->turntable_panel();
  choose_card(t);
  EXPECT_TRUE(t.btn_check->isEnabled());
  // TUNE MY GEAR's job waits on the link: the window is busy.
  prompter->answer_ask(true);
  w->tuning_panel()->on_tune();
  ASSERT_TRUE(w->run_list().busy());
  EXPECT_FALSE(t.btn_check->isEnabled());
  EXPECT_FALSE(t.btn_start->isEnabled());
  w->on_stop();
  ASSERT_FALSE(w->run_list().busy());
  EXPECT_TRUE(t.btn_check->isEnabled());
}

}  // namespace
}  // namespace pivotta::testing
