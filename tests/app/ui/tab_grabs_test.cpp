// Pictures of every tab at the sizes users run the window at, as a fresh start
// on the simulated units shows them. With PIVOTTA_GRAB_DIR set they are written
// there ("<width>x<height>_<tab index>_<TITLE>.png"), so two builds' pictures can
// be compared file for file: the window must paint the same state the same way,
// which is what this checks (clock, scheduler and the batteries' blink phase are
// the fixture's, so nothing moves between two grabs). Offscreen.
#include <memory>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/shell_fixture.h"

namespace pivotta {
namespace testing {
namespace {

struct GrabSize {
  int width;
  int height;
};

class TabGrabs : public ShellTest, public ::testing::WithParamInterface<GrabSize> {
 protected:
  // The layouts, and the queued calls by which a scroll area shows or hides its
  // bars after its range changed, as the event loop delivers both before it paints.
  static void settle(MainWindow& w) {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      if (w.layout() != nullptr) w.layout()->activate();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
  }
};

TEST_P(TabGrabs, EveryTabPaintsTheSamePictureTwice) {
  const GrabSize size = GetParam();
  auto w = make();
  w->show();
  w->resize(size.width, size.height);
  settle(*w);
  auto* tabs = w->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    settle(*w);
    const QString name =
        QString("%1x%2_%3_%4").arg(size.width).arg(size.height).arg(i).arg(tabs->tabText(i).replace(' ', '_'));
    const QImage first = grab(w.get(), name);
    settle(*w);
    const QImage second = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(first.size(), QSize(size.width, size.height)) << name.toStdString();
    EXPECT_TRUE(first == second) << name.toStdString() << " changed between two grabs";
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, TabGrabs,
                         ::testing::Values(GrabSize{1100, 720}, GrabSize{1366, 768}, GrabSize{1920, 1080}),
                         [](const ::testing::TestParamInfo<GrabSize>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace testing
}  // namespace pivotta
