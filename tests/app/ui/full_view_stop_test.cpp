// Esc in the full-size view of any photo-taking tab's last photo is the
// window's STOP, as it is everywhere else in the program: the real window, its
// tab's preview double-clicked, Esc pressed in the view that opens.
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/ui/motion/motion_panel.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/turntable/turntable_page.h"
#include "app/ui/turntable/turntable_panel.h"
#include "tests/app/ui/photo_fixtures.h"
#include "tests/app/ui/shell_fixture.h"

namespace pivotta::testing {
namespace {

FullViewDialog* open_view() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* view = qobject_cast<FullViewDialog*>(w);
    if (view && view->isVisible()) return view;
  }
  return nullptr;
}

using FullViewStop = ShellTest;

TEST_F(FullViewStop, EscapeInEveryTabsFullViewStopsEverything) {
  const PhotoFixture p = photo("landscape.jpg");
  const auto w = make();
  w->resize(1280, 800);
  w->show();
  const struct {
    const char* tab;
    std::function<QWidget*()> page;
  } cases[] = {
      {"TURNTABLE", [&]() -> QWidget* { return w->turntable_panel(); }},
      {"PANORAMA", [&]() -> QWidget* { return MainWindowProbe::page<PanoPanel>(*w, "PANORAMA"); }},
      {"MOTION", [&]() -> QWidget* { return MainWindowProbe::page<MotionPanel>(*w, "MOTION"); }},
      {"FOCUS STACK", [&]() -> QWidget* { return MainWindowProbe::page<StackPanel>(*w, "FOCUS STACK"); }},
  };
  for (const auto& c : cases) {
    QWidget* page = c.page();
    ASSERT_NE(page, nullptr) << c.tab;
    MainWindowProbe::show_tab(*w, c.tab);
    auto* preview = page->findChild<PreviewLabel*>();
    ASSERT_NE(preview, nullptr) << c.tab;
    // The photo as a run hands it to the tab.
    preview->show_photo(p.path, p.jpeg);
    const std::size_t before = lines(*w).size();
    bool opened = false;
    bool closed = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      FullViewDialog* view = open_view();
      if (view == nullptr || opened) return;
      opened = true;
      timer.stop();
      QTest::keyClick(view, Qt::Key_Escape);
      closed = !view->isVisible();
      if (view->isVisible()) view->reject();
    });
    timer.start(0);
    QTest::mouseDClick(preview, Qt::LeftButton);
    ASSERT_TRUE(opened) << c.tab;
    EXPECT_TRUE(closed) << c.tab;
    const std::vector<std::string> all = lines(*w);
    ASSERT_EQ(all.size(), before + 1) << c.tab;
    EXPECT_NE(all.back().find("]  STOP."), std::string::npos) << c.tab << ": " << all.back();
  }
  w->close();
}

}  // namespace
}  // namespace pivotta::testing
