// What the run tabs offer while a run goes: the camera choice of PANORAMA,
// FOCUS STACK and MOTION is disabled as TURNTABLE's is (a choice made mid-run
// would have the tab tell another camera than the one the run fires), and
// MOTION's SET START HERE and SET END HERE are disabled while Precision Tuning
// drives the units. Through the window, on scripted links.
#include "tests/app/ui/scripted_units_window.h"
#include "tests/support/app/by_text.h"

#include <string>
#include <vector>

#include <QComboBox>
#include <QPushButton>

#include "app/ui/motion/motion_panel.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/tuning/tuning_panel.h"

namespace pivotta::testing {
namespace {

using RunTabsBesideARunTest = ScriptedUnitsWindow;

TEST_F(RunTabsBesideARunTest, TheCameraChoiceIsDisabledWhileARunGoes) {
  const auto w = open({ASK_H, ASK_S}, {ASK_H, ASK_S}, Json{{"motion_mode", "timelapse"}});
  std::vector<std::string> calls;
  FakeRunPage other("other", calls);
  w->run_list().replace(MainWindowProbe::tab(*w, "PHOTOGRAMMETRY"), &other);
  const std::vector<std::pair<const char*, QWidget*>> tabs = {{"PANORAMA", panel<PanoPanel>(*w)},
                                                               {"FOCUS STACK", panel<StackPanel>(*w)},
                                                               {"MOTION", panel<MotionPanel>(*w)}};
  const auto camera = [](QWidget* tab) { return tab->findChild<QComboBox*>(QStringLiteral("camera")); };
  for (const auto& [name, tab] : tabs) {
    ASSERT_NE(camera(tab), nullptr) << name;
    EXPECT_TRUE(camera(tab)->isEnabled()) << name;
  }
  other.running_now = true;
  w->run_list().refresh();
  for (const auto& [name, tab] : tabs) EXPECT_FALSE(camera(tab)->isEnabled()) << name << " while a run goes";
  other.running_now = false;
  w->run_list().refresh();
  for (const auto& [name, tab] : tabs) EXPECT_TRUE(camera(tab)->isEnabled()) << name << " after the run";
}

// The MOTION page made before the tuning starts, and made while it goes.
TEST_F(RunTabsBesideARunTest, SetStartAndEndHereAreDisabledWhileTheUnitsAreTuned) {
  const Json keys = Json::array({Json{{"t", 0.0}, {"v", {{"PAN", 0.0}}}}, Json{{"t", 8.0}, {"v", {{"PAN", 40.0}}}}});
  for (const bool made_first : {true, false}) {
    SCOPED_TRACE(made_first ? "made before" : "made while tuning");
    prompter = std::make_shared<ScriptedPrompter>();
    by_mac.clear();
    const auto w = open({ASK_H}, {ASK_H}, Json{{"motion_keys", keys}, {"motion_mode", "timelapse"}});
    if (made_first) {
      MotionPanel* motion = panel<MotionPanel>(*w);
      ASSERT_NE(by_text(*motion, "SET START HERE"), nullptr);
      EXPECT_TRUE(by_text(*motion, "SET START HERE")->isEnabled());
    }
    // The tuning's job waits on the link: Precision Tuning goes on.
    prompter->answer_ask(true);
    w->tuning_panel()->on_tune();
    ASSERT_TRUE(w->run_list().busy());
    MainWindowProbe::show_tab(*w, "MOTION");
    MotionPanel* motion = panel<MotionPanel>(*w);
    QPushButton* start_here = by_text(*motion, "SET START HERE");
    QPushButton* end_here = by_text(*motion, "SET END HERE");
    ASSERT_NE(start_here, nullptr);
    ASSERT_NE(end_here, nullptr);
    EXPECT_FALSE(start_here->isEnabled());
    EXPECT_FALSE(end_here->isEnabled());
    settle(*w);
    EXPECT_TRUE(start_here->isEnabled());
    EXPECT_TRUE(end_here->isEnabled());
  }
}

}  // namespace
}  // namespace pivotta::testing
