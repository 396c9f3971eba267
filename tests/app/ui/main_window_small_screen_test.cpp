// The window on small screens: its minimum size fits a 1366x768 screen and a
// 1920x1080 one at 150 % scaling (1280x720 points), and at such sizes every
// button of every tab can be scrolled into full view, every wrapped text has the
// height it needs and STOP stays in view. Offscreen, on the simulated units.
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/shell_fixture.h"

namespace pivotta {
namespace testing {
namespace {

class SmallScreenTest : public ShellTest {
 protected:
  // The window shown (it takes its first place then) and set to `size`.
  std::unique_ptr<MainWindow> shown_at(QSize size) {
    auto w = make();
    w->show();
    w->resize(size);
    settle(*w);
    return w;
  }
  static void settle(MainWindow& w) {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      if (w.layout() != nullptr) w.layout()->activate();
    }
  }
  static QTabWidget* tabs(MainWindow& w) { return w.findChild<QTabWidget*>(); }
  static QPushButton* stop(MainWindow& w) {
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
      if (b->objectName() == QLatin1String("stop") && b->window() == &w) return b;
    }
    return nullptr;
  }
  // The part of `widget` that its ancestors up to the window leave in view, in
  // the widget's own coordinates.
  static QRect visible_part(const QWidget* widget) {
    QRect r = widget->rect();
    QPoint offset(0, 0);
    for (const QWidget* w = widget; !w->isWindow(); w = w->parentWidget()) {
      offset += w->pos();
      const QWidget* parent = w->parentWidget();
      r = r.intersected(parent->rect().translated(-offset));
    }
    return r;
  }
  static bool fully_visible(const QWidget* widget) { return visible_part(widget) == widget->rect(); }
  // Scrolls every scroll area between `widget` and the window so it comes into view.
  static void bring_into_view(QWidget* widget) {
    for (QWidget* p = widget->parentWidget(); p != nullptr && !p->isWindow(); p = p->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(p)) {
        QWidget* target = widget;
        // An inner scroll area shows its own part; the outer one scrolls to that.
        area->ensureWidgetVisible(target, 0, 0);
      }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
  static std::string title(QTabWidget* tabs, int i) { return tabs->tabText(i).toStdString(); }
  // Brings each tab to the front in turn, laid out, and hands `look` its index,
  // title and page.
  template <class Look>
  static void each_tab(MainWindow& w, Look look) {
    QTabWidget* tab_widget = tabs(w);
    ASSERT_NE(tab_widget, nullptr);
    for (int i = 0; i < tab_widget->count(); ++i) {
      tab_widget->setCurrentIndex(i);
      settle(w);
      look(i, title(tab_widget, i), tab_widget->widget(i));
    }
  }
  // What `w` names a widget by in a failure: its class, object name and text.
  static std::string named(const QWidget* w) {
    std::string out = w->metaObject()->className();
    if (!w->objectName().isEmpty()) out += " '" + w->objectName().toStdString() + "'";
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) out += " \"" + b->text().toStdString() + "\"";
    if (const auto* l = qobject_cast<const QLabel*>(w)) out += " \"" + l->text().left(30).toStdString() + "\"";
    return out;
  }
  // Widgets a layout placed over each other, or past its own widget's edge: a
  // layout does that only when it has less room than its widgets' least sizes.
  static std::vector<std::string> crowded(QWidget* page) {
    std::vector<std::string> out;
    for (QLayout* layout : page->findChildren<QLayout*>()) {
      QWidget* host = layout->parentWidget();
      if (host == nullptr || !host->isVisible()) continue;
      std::vector<QWidget*> shown;
      for (int i = 0; i < layout->count(); ++i) {
        QWidget* child = layout->itemAt(i)->widget();
        if (child != nullptr && child->isVisible()) shown.push_back(child);
      }
      for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!host->rect().contains(shown[i]->geometry())) out.push_back(named(shown[i]) + " sticks out of " + named(host));
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
          if (shown[i]->geometry().intersects(shown[j]->geometry())) {
            out.push_back(named(shown[i]) + " overlaps " + named(shown[j]));
          }
        }
      }
    }
    return out;
  }
};

TEST_F(SmallScreenTest, MinimumSizeFitsA720PixelHighScreenAndKeepsItsWidth) {
  auto w = make();
  EXPECT_EQ(w->minimumWidth(), 1100);
  EXPECT_LE(w->minimumHeight(), 720);
  EXPECT_LE(w->minimumSizeHint().height(), 720);
  w->show();
  w->resize(1100, 720);
  EXPECT_EQ(w->size(), QSize(1100, 720));
}

struct ScreenCase {
  int width;
  int height;
};

class SmallScreenSizes : public SmallScreenTest, public ::testing::WithParamInterface<ScreenCase> {};

// Every shown button of every tab can be scrolled into full view, and STOP is whole in view.
TEST_P(SmallScreenSizes, EveryTabReachesEveryButtonAndKeepsStopInView) {
  const ScreenCase c = GetParam();
  auto w = shown_at(QSize(c.width, c.height));
  ASSERT_EQ(w->size(), QSize(c.width, c.height));
  each_tab(*w, [&](int i, const std::string& tab, QWidget* page) {
    grab(w.get(), QString("%1x%2_%3").arg(c.width).arg(c.height).arg(i));
    ASSERT_NE(stop(*w), nullptr);
    EXPECT_TRUE(fully_visible(stop(*w))) << tab;
    EXPECT_GE(stop(*w)->height(), 50) << tab;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
      if (!b->isVisibleTo(w.get())) continue;
      bring_into_view(b);
      EXPECT_TRUE(fully_visible(b)) << tab << ": " << b->text().toStdString() << " shows "
                                    << visible_part(b).height() << " of " << b->height() << " px";
    }
  });
}

// Every wrapped text of every tab is as high as its lines need where it is seen.
TEST_P(SmallScreenSizes, EveryWrappedTextHasTheHeightItsLinesNeed) {
  const ScreenCase c = GetParam();
  auto w = shown_at(QSize(c.width, c.height));
  each_tab(*w, [&](int /*i*/, const std::string& tab, QWidget* page) {
    for (QLabel* l : page->findChildren<QLabel*>()) {
      if (!l->isVisibleTo(w.get()) || !l->wordWrap() || l->text().isEmpty()) continue;
      bring_into_view(l);
      EXPECT_GE(l->height(), l->heightForWidth(l->width()))
          << tab << ": \"" << l->text().left(40).toStdString() << "\" is cut";
      EXPECT_TRUE(fully_visible(l)) << tab << ": \"" << l->text().left(40).toStdString() << "\"";
    }
  });
}

// No tab needs a sideways scroll bar at the window's least width or above.
TEST_P(SmallScreenSizes, NoTabScrollsSideways) {
  const ScreenCase c = GetParam();
  auto w = shown_at(QSize(c.width, c.height));
  each_tab(*w, [&](int /*i*/, const std::string& tab, QWidget* page) {
    QList<QScrollArea*> areas = page->findChildren<QScrollArea*>();
    if (auto* self = qobject_cast<QScrollArea*>(page)) areas.push_back(self);
    for (QScrollArea* area : areas) {
      if (!area->isVisible()) continue;
      EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
          << tab << ": scrolls sideways, its content is " << area->widget()->width() << " px in "
          << area->viewport()->width();
    }
  });
}

// The CONTROL page has room for every widget's least size: no layout puts
// widgets over each other or past its edge (the MOVE row's fields once did).
TEST_P(SmallScreenSizes, TheControlPageCrowdsNoWidgets) {
  const ScreenCase c = GetParam();
  auto w = shown_at(QSize(c.width, c.height));
  tabs(*w)->setCurrentIndex(0);
  settle(*w);
  for (const std::string& fault : crowded(tabs(*w)->widget(0))) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenSizes,
                         ::testing::Values(ScreenCase{1100, 720}, ScreenCase{1366, 768}, ScreenCase{1920, 1080}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// Maximised on a full HD screen the CONTROL page has room for everything: it
// does not scroll, and every widget on it shows whole.
TEST_F(SmallScreenTest, TheControlPageShowsWholeWithoutScrollingOnAFullHdScreen) {
  auto w = shown_at(QSize(1920, 1080));
  tabs(*w)->setCurrentIndex(0);
  settle(*w);
  auto* area = qobject_cast<QScrollArea*>(tabs(*w)->widget(0));
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->verticalScrollBar()->isVisible())
      << "the page is " << area->widget()->height() << " px high in " << area->viewport()->height();
  for (QWidget* child : area->widget()->findChildren<QWidget*>()) {
    if (!child->isVisibleTo(w.get()) || child->isWindow()) continue;
    EXPECT_TRUE(fully_visible(child)) << named(child) << " shows " << visible_part(child).height() << " of "
                                      << child->height() << " px";
  }
}

// Maximised on a full HD screen the hint under the stored positions shows whole.
TEST_F(SmallScreenTest, TheStoredPositionsHintShowsWholeOnAFullHdScreen) {
  auto w = shown_at(QSize(1920, 1080));
  tabs(*w)->setCurrentIndex(0);
  settle(*w);
  QLabel* hint = nullptr;
  for (QGroupBox* box : w->findChildren<QGroupBox*>()) {
    if (box->title() != QLatin1String("STORED POSITIONS")) continue;
    for (QLabel* l : box->findChildren<QLabel*>()) {
      if (l->objectName() == QLatin1String("hint")) hint = l;
    }
  }
  ASSERT_NE(hint, nullptr);
  grab(w.get(), "stored_positions_1920x1080");
  EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
  EXPECT_TRUE(fully_visible(hint));
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
