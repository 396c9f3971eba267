// The FOCUS STACK tab offscreen with a fake owner: stored settings clamped and
// stale choices, the rows per step mode and engine, START's problems, the
// readouts per progress record, the photo labels, the done texts, SET HERE and
// the grab of the whole tab.
#include "app/ui/stack_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/core/bridge.h"
#include "app/core/engine_factory.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/core/worker_set.h"
#include "app/stack/stack_run.h"
#include "app/ui/film_strip.h"
#include "app/ui/no_scroll.h"
#include "app/ui/preview_label.h"
#include "app/ui/tab_owner.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/stack_panel_probe.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/fake_tab_owner.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace testing {
namespace {


class StackPanelTest : public ::testing::Test {
 protected:
  StackPanelTest() {
    owner.display = [](const std::string&) { return std::string("ZuvovaZUV"); };
  }
  void add_slider() {
    slider = std::make_shared<ScriptedLink>(owner.clock_);
    owner.add_link("SLIDE", "slide", slider);
  }
  std::unique_ptr<StackPanel> make() {
    auto p = std::make_unique<StackPanel>(owner);
    p->set_jog_release(&owner);
    return p;
  }
  FakeTabOwner owner;
  std::shared_ptr<ScriptedLink> slider;
};

TEST_F(StackPanelTest, StoredSettingsClampedAndStaleChoices) {
  owner.prefs_.set("stack_near_mm", 2500.0);
  owner.prefs_.set("stack_fnum", 0.5);
  owner.prefs_.set("stack_count", 1);
  owner.prefs_.set("stack_step_by", "sideways");
  owner.prefs_.set("stack_sensor", "custom");
  owner.prefs_.set("stack_engine", "telepathy");
  owner.prefs_.set("out_folder", "/photos/turntable");
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  EXPECT_EQ(probe.near()->text(), "2000.00");
  EXPECT_EQ(probe.fnum()->text(), "1.0");
  EXPECT_EQ(probe.count()->value(), 2);
  EXPECT_EQ(probe.by()->currentText(), "From the lens");
  EXPECT_EQ(probe.sensor()->currentText(), "Full frame 36 x 24");
  EXPECT_EQ(probe.sensor()->count(), 4);
  EXPECT_EQ(probe.engine()->currentData().toString(), "dcc");
  EXPECT_EQ(probe.out()->text(), "/photos/turntable");  // the TURNTABLE tab's folder when the stack's is empty
  // no slider: every button off, the plan line says so
  EXPECT_FALSE(probe.start()->isEnabled());
  EXPECT_FALSE(probe.set_near()->isEnabled());
  EXPECT_TRUE(probe.plan_line().startsWith("Connect a ZuvovaZUV (on its own or linked). "));
}

TEST_F(StackPanelTest, RowsPerStepModeAndEngine) {
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  struct Case {
    const char* by;
    const char* engine;
    std::vector<bool> rows;  // overlap, step, count, watch, wait, card
  };
  for (const Case& c : std::initializer_list<Case>{{"lens", "dcc", {true, false, false, false, false, false}},
                                                   {"step", "watch", {false, true, false, true, true, false}},
                                                   {"count", "card", {false, false, true, false, false, true}},
                                                   {"lens", "none", {true, false, false, false, false, false}}}) {
    probe.by()->setCurrentIndex(probe.by()->findData(QString::fromLatin1(c.by)));
    probe.engine()->setCurrentIndex(probe.engine()->findData(QString::fromLatin1(c.engine)));
    EXPECT_EQ(probe.rows(), c.rows) << c.by << " " << c.engine;
  }
}

TEST_F(StackPanelTest, StartProblemsInOrder) {
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  probe.out()->clear();
  probe.start_click();  // disabled: nothing happens
  EXPECT_TRUE(owner.lines.empty());
  probe.on_start();
  ASSERT_EQ(owner.lines.size(), 2u);
  EXPECT_EQ(owner.lines[0], (std::pair<std::string, std::string>{
                                "No slider: connect a ZuvovaZUV (on its own or linked).", std::string(C_WARN)}));
  EXPECT_EQ(owner.lines[1].first, "Choose an output folder.");
  EXPECT_EQ(probe.state(), "No slider: connect a ZuvovaZUV (on its own or linked).");

  // a slider with a flat battery: the battery after the folder
  owner.lines.clear();
  add_slider();
  owner.status[slider->mac()] = Json{{"battery", 9.6}};
  panel->refresh_for_axes();
  probe.engine()->setCurrentIndex(probe.engine()->findData("watch"));
  probe.on_start();
  std::vector<std::string> got;
  for (const auto& [line, colour] : owner.lines) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"Choose an output folder.", "Choose the folder the camera software saves into.",
                                           "ZuvovaZUV battery is at 10 % -- charge or swap it first."}));
  EXPECT_FALSE(panel->running());
  EXPECT_EQ(owner.saved, 0);
}

// RESUME searches off the GUI thread (the window's workers), then names each
// stopped stack it does not offer and why, before it says there is none.
TEST_F(StackPanelTest, ResumeSearchesOffTheGuiThreadAndNamesWhatItDoesNotOffer) {
  TempDir tmp;
  tmp.write("bug_1/session.json", R"({"kind": "focus_stack", "plan": {"session": "bug", "positions": [50, 51]}})");
  std::filesystem::create_directories(tmp / "bug_1" / "stack_log.csv");
  WorkerSet workers;
  owner.workers_ = &workers;
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  add_slider();
  panel->refresh_for_axes();
  probe.out()->setText(QString::fromStdString(tmp.path().string()));
  panel->on_resume();
  EXPECT_TRUE(panel->searching());
  EXPECT_EQ(probe.state(), "Looking for a stopped focus stack...");
  panel->on_resume();  // a second press while it searches does nothing
  ASSERT_TRUE(panel->search_posted()->wait(60.0));
  EXPECT_TRUE(owner.lines.empty()) << "nothing said before the GUI thread takes the answer";
  QCoreApplication::processEvents();
  ASSERT_FALSE(panel->searching());
  EXPECT_EQ(owner.lines, (std::vector<std::pair<std::string, std::string>>{
                             {"bug_1 is not offered for RESUME: the log stack_log.csv cannot be read.", std::string(C_WARN)},
                             {"No stopped focus stack to resume in the output folder.", std::string(C_WARN)}}));
  EXPECT_EQ(probe.state(), "No stopped focus stack in the output folder.");
  EXPECT_FALSE(panel->running());
  EXPECT_TRUE(owner.asked.empty());
  EXPECT_TRUE(workers.join_within(*std::make_shared<VirtualClock>(), 1e9, 0.1).empty());
  EXPECT_TRUE(workers.deaths().empty());
  owner.workers_ = nullptr;
}

TEST_F(StackPanelTest, ReadoutsPerRecord) {
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  std::vector<double> pos;
  for (int i = 0; i < 20; ++i) pos.push_back(50.0 + 1.25 * i);
  probe.set_run_pos(pos);
  probe.progress(Json{{"phase", "move"}, {"index", 0}, {"text", "To the near end: 50.00 mm"}});
  EXPECT_EQ(probe.photo(), "1 / 20");
  EXPECT_EQ(probe.depth(), "0.00 mm");
  EXPECT_EQ(probe.state(), "To the near end: 50.00 mm");
  probe.progress(Json{{"phase", "shot"}, {"index", 1}, {"eta", 3725.9}, {"text", "Photo 1 of 20 done"}});
  EXPECT_EQ(probe.photo(), "1 / 20");
  EXPECT_EQ(probe.bar(), 1);
  EXPECT_EQ(probe.eta(), "62:05");
  probe.progress(Json{{"phase", "move"}, {"index", 3}});
  EXPECT_EQ(probe.photo(), "4 / 20");
  EXPECT_EQ(probe.depth(), "3.75 mm");
  EXPECT_EQ(probe.state(), "Photo 1 of 20 done");  // no text: the line stays
  probe.progress(Json{{"phase", "wait"}, {"text", "Fire the camera now -- photo 4 of 20"}});
  EXPECT_EQ(probe.state_style(), QString::fromStdString("color:" + std::string(C_WARN) + ";"));
  probe.progress(Json{{"phase", "shot"}, {"index", 20}});
  EXPECT_EQ(probe.state_style(), "");
  EXPECT_EQ(probe.photo(), "20 / 20");
}

TEST_F(StackPanelTest, PhotosAndLabels) {
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  EXPECT_TRUE(probe.strip()->isHidden());
  probe.photo("/stacks/bug_20240501/bug_003.jpg");
  EXPECT_FALSE(probe.strip()->isHidden());
  EXPECT_TRUE(probe.preview()->isHidden());
  probe.photo("/camera/DSC0042.NEF");
  probe.photo("/camera/IMG_0042.CR3");
  ASSERT_EQ(probe.strip()->items().size(), 3u);
  EXPECT_EQ(probe.strip()->items()[0].label, "003");
  EXPECT_EQ(probe.strip()->items()[1].label, "DSC0042");
  EXPECT_EQ(probe.strip()->items()[2].label, "0042");
}

TEST_F(StackPanelTest, DoneTexts) {
  add_slider();
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  struct Case {
    std::string why;
    QString state;
    std::string log;
    std::string colour;
  };
  for (const Case& c : std::vector<Case>{
           {"stopped", "Ended: stopped", "Focus stack ended: stopped.", std::string(C_WARN)},
           {"SLIDE: the axis did not start moving", "Ended: SLIDE: the axis did not start moving",
            "Focus stack ended: SLIDE: the axis did not start moving.", std::string(C_RED)},
           {"", "Finished. Open the folder in your focus stacking program (the photos are numbered near to far).",
            "Focus stack finished: 0 photos and stack_log.csv are in .", std::string(C_TEAL)},
       }) {
    owner.lines.clear();
    probe.done(c.why);
    EXPECT_EQ(probe.state(), c.state) << c.why;
    ASSERT_EQ(owner.lines.size(), 1u) << c.why;
    EXPECT_EQ(owner.lines[0], (std::pair{c.log, c.colour}));
  }
  EXPECT_EQ(probe.eta(), "0:00");
  // a GO TO move: where the slider is now, no log line
  owner.lines.clear();
  owner.status[slider->mac()] = Json{{"pos", {{"slide", 5.0}}}};
  probe.done("moved");
  EXPECT_EQ(probe.state(), "Slider at 50.00 mm.");
  EXPECT_TRUE(owner.lines.empty());
  owner.status = Json::object();
  probe.done("moved");
  EXPECT_EQ(probe.state(), "");
}

TEST_F(StackPanelTest, SetHereAndTheGrab) {
  add_slider();
  owner.prefs_.set("stack_out", "/photos/stacks");
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  EXPECT_TRUE(probe.start()->isEnabled());
  EXPECT_TRUE(probe.set_near()->isEnabled());
  probe.set_near()->click();
  EXPECT_EQ(probe.state(), "Connect a ZuvovaZUV first (CONTROL tab).");
  // 0.0 cm is a reading; beyond the field's range it is clamped but logged as read
  owner.status[slider->mac()] = Json{{"pos", {{"slide", 0.0}}}};
  probe.set_near()->click();
  EXPECT_EQ(probe.near()->value(), 0.0);
  owner.status[slider->mac()] = Json{{"pos", {{"slide", -3.0}}}};
  probe.set_near()->click();
  EXPECT_EQ(probe.near()->value(), -10.0);
  ASSERT_EQ(owner.lines.size(), 2u);
  EXPECT_EQ(owner.lines[1].first, "Focus stack: near end set at -30.00 mm.");
  probe.near()->setValue(50.0);

  panel->resize(1180, 760);
  panel->show();
  QApplication::processEvents();
  const QImage image = grab(panel.get(), "stack_panel");
  EXPECT_EQ(image.width(), 1180);
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
