// The launch fade: transparent until the first paint (or the fallback), one
// fade however many paints, full opacity and the window's transitions back at
// its end; and where the window opens, maximised or in its normal state.
#include <memory>

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ui/shell/launch_fade.h"
#include "app/ui/widgets/layout_helpers.h"
#include "tests/app/ui/shell_fixture.h"

namespace pivotta {
namespace {

using testing::FakePlatform;
using testing::ManualScheduler;
using testing::VirtualClock;

class LaunchFadeTest : public ::testing::Test {
 protected:
  void paint() {
    QPaintEvent event(QRect(0, 0, 10, 10));
    QCoreApplication::sendEvent(win.get(), &event);
  }
  // The transitions switch as the platform was asked: true for on.
  std::vector<bool> switches() const {
    std::vector<bool> out;
    for (const auto& call : platform->log().calls("set_window_transitions")) {
      EXPECT_EQ(call.args[0], static_cast<std::uint64_t>(win->winId()));
      out.push_back(call.args[1].get<bool>());
    }
    return out;
  }

  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  std::unique_ptr<QWidget> win = std::make_unique<QWidget>();
};

TEST_F(LaunchFadeTest, TwoPaintsStartOneFadeHeldAfterTheFirstAndTheEndGivesEverythingBack) {
  auto* fade = new LaunchFade(win.get(), scheduler, platform);
  EXPECT_EQ(fade->parent(), win.get());
  EXPECT_EQ(win->windowOpacity(), 0.0);
  EXPECT_EQ(switches(), std::vector<bool>{false});
  ASSERT_EQ(scheduler->pending_delays().size(), 1u);
  EXPECT_NEAR(scheduler->pending_delays()[0], LaunchFade::FALLBACK_MS / 1000.0, 1e-9);
  paint();
  clock->advance(0.05);
  paint();
  EXPECT_EQ(scheduler->pending_delays().size(), 3u);
  // 120 ms after the first paint, 50 ms of which have passed.
  scheduler->advance(0.065);
  EXPECT_FALSE(fade->started());
  scheduler->advance(0.01);
  ASSERT_TRUE(fade->started());
  QPropertyAnimation* anim = fade->animation();
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->targetObject(), win.get());
  EXPECT_EQ(anim->propertyName(), "windowOpacity");
  EXPECT_EQ(anim->duration(), 260);
  EXPECT_EQ(anim->startValue().toDouble(), 0.0);
  EXPECT_EQ(anim->endValue().toDouble(), 1.0);
  EXPECT_EQ(anim->easingCurve().type(), QEasingCurve::OutCubic);
  // The second paint's start and the fallback change nothing; a later paint queues nothing.
  scheduler->advance(2.0);
  EXPECT_EQ(fade->animation(), anim);
  paint();
  EXPECT_EQ(scheduler->pending(), 0u);
  EXPECT_EQ(switches(), std::vector<bool>{false});
  anim->setCurrentTime(anim->duration());
  EXPECT_EQ(win->windowOpacity(), 1.0);
  EXPECT_EQ(switches(), (std::vector<bool>{false, true}));
}

TEST_F(LaunchFadeTest, WithoutAPaintTheFadeStartsAtTheFallback) {
  auto* fade = new LaunchFade(win.get(), scheduler, platform);
  scheduler->advance(1.19);
  EXPECT_FALSE(fade->started());
  scheduler->advance(0.02);
  EXPECT_TRUE(fade->started());
  // The filter is gone: a paint now queues nothing.
  paint();
  EXPECT_EQ(scheduler->pending(), 0u);
}

TEST_F(LaunchFadeTest, ASystemWithoutTheSwitchStillFadesIn) {
  platform->set_transitions(false);
  auto* fade = new LaunchFade(win.get(), scheduler, platform);
  paint();
  scheduler->advance(0.12);
  fade->animation()->setCurrentTime(LaunchFade::FADE_MS);
  EXPECT_EQ(win->windowOpacity(), 1.0);
  EXPECT_EQ(switches(), (std::vector<bool>{false, true}));
}

TEST_F(LaunchFadeTest, AWindowGoneBeforeItsFadeLeavesNothingBehindToRun) {
  new LaunchFade(win.get(), scheduler, platform);
  paint();
  win.reset();
  EXPECT_EQ(scheduler->advance(2.0), 2u);
}

class OpenWindow : public testing::ShellTest {};

TEST_F(OpenWindow, OpensMaximisedByDefaultWithItsRestoredPlaceSetFirst) {
  const auto w = make();
  w->open_window();
  ASSERT_NE(MainWindowProbe::fade(*w), nullptr);
  EXPECT_TRUE(w->isMaximized());
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  const std::optional<QRect> want = normal_geometry(avail, w->minimumSizeHint(), w->minimumSize());
  ASSERT_TRUE(want);
  EXPECT_EQ(w->normalGeometry().size(), want->size());
  // The place is the frame's; the normal geometry is inside the frame.
  EXPECT_NEAR(w->normalGeometry().x(), want->x(), 10);
  EXPECT_NEAR(w->normalGeometry().y(), want->y(), 10);
  EXPECT_EQ(w->windowOpacity(), 0.0);
  w->close();
}

TEST_F(OpenWindow, WindowMaxOffOpensNormalPlacedByItsFirstShowOnly) {
  tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"window_max\": false}");
  const auto w = make();
  const QSize before = w->size();
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  const std::optional<QRect> want = fit_rect(avail, before, w->minimumSizeHint());
  w->open_window();
  EXPECT_FALSE(w->isMaximized());
  ASSERT_TRUE(want);
  // Held to the window's minimum size where the screen is smaller.
  EXPECT_EQ(w->pos(), want->topLeft());
  w->hide();
  w->move(5, 5);
  w->show();
  EXPECT_EQ(w->pos(), QPoint(5, 5));
  w->close();
}

}  // namespace
}  // namespace pivotta
