// The run tabs' handlers that ask before a run, with a unit that drops while
// the question is open: the question box's event loop delivers the link's end
// before the answer, and no run starts on a link that is gone. PANORAMA's START
// and RESUME, FOCUS STACK's RESUME, MOTION's real-time move, and the tilt
// limits window's CLEAR, which holds the tilt head across its question.
#include "tests/app/ui/scripted_units_window.h"
#include "tests/support/app/by_text.h"

#include <QPushButton>
#include <QTabWidget>

#include "app/core/paths.h"
#include "app/ui/motion/motion_panel.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/tilt/tilt_limits_dialog.h"
#include "app/ui/tilt/tilt_reference.h"

namespace pivotta::testing {
namespace {

std::string gone(const std::string& action, const std::string& unit) {
  return action + ": " + unit + " is no longer connected -- nothing was done.";
}

class AskingRunsTest : public ScriptedUnitsWindow {
 protected:
  // Every line since `from`, for a failure's message.
  std::string said(MainWindow& w, std::size_t from) { return ::testing::PrintToString(texts(w, from)); }
};

TEST_F(AskingRunsTest, APanoramaWhoseTiltHeadDropsWhileAskedDoesNotStart) {
  const auto w = open_pano();
  PanoPanel* pano = panel<PanoPanel>(*w);
  drops_while_asked(ASK_T);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  pano->on_start();
  ASSERT_EQ(prompter->log().count("ask"), 1U) << said(*w, from);
  EXPECT_EQ(prompter->log().calls("ask")[0].args[0], "Panorama");
  EXPECT_TRUE(warned(*w, from, gone("Panorama", "Tilt ZudaREZ 00:B2")));
  EXPECT_FALSE(pano->running());
  EXPECT_EQ(by_mac.at(ASK_H)->count("submit"), 0U);
}

TEST_F(AskingRunsTest, APanoramaResumedWhoseHeadDropsWhileAskedDoesNotStart) {
  const auto w = open_pano();
  PanoPanel* pano = panel<PanoPanel>(*w);
  stopped_pano(*pano);
  drops_while_asked(ASK_H);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  pano->on_resume();
  // The search reads the logs off the GUI thread; its answer comes as an event.
  ASSERT_TRUE(pano->search_posted()->wait(60.0));
  deliver();
  ASSERT_EQ(prompter->log().count("ask"), 1U) << said(*w, from);
  EXPECT_EQ(prompter->log().calls("ask")[0].args[0], "Resume panorama");
  EXPECT_TRUE(warned(*w, from, gone("Resume panorama", "Pan ZudaREZ 00:A1")));
  EXPECT_FALSE(pano->running());
}

TEST_F(AskingRunsTest, AFocusStackResumedWhoseSliderDropsWhileAskedDoesNotStart) {
  const auto w = open({ASK_S}, {ASK_S}, Json{{"stack_engine", "none"}, {"stack_out", path_to_utf8(tmp.path())}});
  StackPanel* stack = panel<StackPanel>(*w);
  stopped_stack(*stack);
  drops_while_asked(ASK_S);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  stack->on_resume();
  ASSERT_TRUE(stack->search_posted()->wait(60.0));
  deliver();
  ASSERT_EQ(prompter->log().count("ask"), 1U) << said(*w, from);
  EXPECT_EQ(prompter->log().calls("ask")[0].args[0], "Resume focus stack");
  EXPECT_TRUE(warned(*w, from, gone("Resume focus stack", "ZuvovaZUV 00:C3")));
  EXPECT_FALSE(stack->running());
}

TEST_F(AskingRunsTest, ARealTimeMoveWhoseHeadDropsWhileAskedDoesNotStart) {
  const Json keys = Json::array({Json{{"t", 0.0}, {"v", {{"PAN", 0.0}}}}, Json{{"t", 8.0}, {"v", {{"PAN", 40.0}}}}});
  const auto w = open({ASK_H}, {ASK_H}, Json{{"motion_keys", keys}, {"motion_mode", "realtime"}});
  MotionPanel* motion = panel<MotionPanel>(*w);
  drops_while_asked(ASK_H);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  motion->start("realtime");
  ASSERT_EQ(prompter->log().count("ask"), 1U) << said(*w, from);
  EXPECT_EQ(prompter->log().calls("ask")[0].args[0], "Real-time move");
  EXPECT_TRUE(warned(*w, from, gone("Real-time move", "Pan ZudaREZ 00:A1")));
  EXPECT_FALSE(motion->running());
}

// CLEAR in the tilt limits window holds the tilt head across its question: a
// head gone meanwhile keeps its limits, and the line says why.
TEST_F(AskingRunsTest, ClearingTheTiltLimitsOfAHeadGoneWhileAskedClearsNothing) {
  const auto w = open_pano();
  w->tilt_reference().open_tilt_limits();
  auto* dialog = w->findChild<TiltLimitsDialog*>();
  ASSERT_NE(dialog, nullptr);
  QPushButton* clear = by_text(*dialog, "CLEAR LIMITS");
  ASSERT_NE(clear, nullptr);
  drops_while_asked(ASK_T);
  prompter->answer_ask(true);
  const std::size_t from = lines(*w).size();
  clear->click();
  dialog->close();
  ASSERT_EQ(prompter->log().count("ask"), 1U) << said(*w, from);
  EXPECT_EQ(prompter->log().calls("ask")[0].args[0], "Clear tilt limits");
  EXPECT_EQ(prompter->log().calls("ask")[0].args[1],
            "Forget the level and the tilt limits? Panorama will not start until they are set again.");
  EXPECT_TRUE(w->gear().store().entry(ASK_T)["tilt_ref"].contains("lowest"));
  EXPECT_GE(line_of(*w, from, "Tilt ZudaREZ 00:B2: the Bluetooth link was lost."), 0) << said(*w, from);
  EXPECT_TRUE(warned(*w, from, gone("Clear tilt limits", "Tilt ZudaREZ 00:B2")));
}

}  // namespace
}  // namespace pivotta::testing
