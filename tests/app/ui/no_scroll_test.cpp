// The wheel-proof editors: a wheel over any of them leaves its value and scrolls
// the form around it; keys still step; focus policies; the combo box's height.
#include "app/ui/widgets/no_scroll.h"

#include <functional>
#include <memory>

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pivotta {
namespace {

struct Editor {
  const char* name;
  std::function<QWidget*()> make;         // set up with room to step both ways
  std::function<double(QWidget*)> value;  // the value as a number
  Qt::FocusPolicy focus;                  // NoFocus here: the toolkit's default for a slider
};

template <class W>
W* as(QWidget* w) {
  return static_cast<W*>(w);
}

const Editor EDITORS[] = {
    {"combo",
     [] {
       auto* c = new NoScrollComboBox;
       c->addItems({"a", "b", "c", "d", "e"});
       c->setCurrentIndex(2);
       return c;
     },
     [](QWidget* w) { return double(as<QComboBox>(w)->currentIndex()); }, Qt::StrongFocus},
    {"spin",
     [] {
       auto* s = new NoScrollSpinBox;
       s->setRange(0, 100);
       s->setValue(50);
       return s;
     },
     [](QWidget* w) { return double(as<QSpinBox>(w)->value()); }, Qt::StrongFocus},
    {"double_spin",
     [] {
       auto* s = new NoScrollDoubleSpinBox;
       s->setRange(0, 100);
       s->setValue(50);
       return s;
     },
     [](QWidget* w) { return as<QDoubleSpinBox>(w)->value(); }, Qt::StrongFocus},
    {"date", [] { return new NoScrollDateEdit(QDate(2024, 6, 15)); },
     [](QWidget* w) { return double(as<QDateEdit>(w)->date().toJulianDay()); }, Qt::StrongFocus},
    {"time", [] { return new NoScrollTimeEdit(QTime(12, 30, 30)); },
     [](QWidget* w) { return double(as<QTimeEdit>(w)->time().msecsSinceStartOfDay()); }, Qt::StrongFocus},
    {"datetime", [] { return new NoScrollDateTimeEdit(QDateTime(QDate(2024, 6, 15), QTime(12, 30))); },
     [](QWidget* w) { return double(as<QDateTimeEdit>(w)->dateTime().toMSecsSinceEpoch()); },
     Qt::StrongFocus},
    {"slider",
     [] {
       auto* s = new NoScrollSlider(Qt::Horizontal);
       s->setRange(0, 100);
       s->setValue(50);
       return s;
     },
     [](QWidget* w) { return double(as<QSlider>(w)->value()); }, Qt::NoFocus},
};

// A tall form in a short scroll area with the editor near its top.
struct Form {
  QScrollArea area;
  QWidget* editor;
  explicit Form(QWidget* e) : editor(e) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(editor);
    column->addSpacing(2000);
    area.setWidget(content);
    area.resize(300, 200);
    area.show();
  }
};

// One notch down over the middle of `w`, delivered as the mouse would deliver it:
// Qt passes an ignored wheel on to the parents only for an event from the system.
void wheel_down(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&event);
  QApplication::instance()->notify(w, &event);
}

TEST(NoScroll, AWheelOverAnyEditorLeavesItsValueAndScrollsTheForm) {
  for (const Editor& e : EDITORS) {
    SCOPED_TRACE(e.name);
    for (const bool focused : {false, true}) {
      Form form(e.make());
      if (focused) form.editor->setFocus();
      const double before = e.value(form.editor);
      QScrollBar* bar = form.area.verticalScrollBar();
      ASSERT_GT(bar->maximum(), 0);
      ASSERT_EQ(bar->value(), 0);
      wheel_down(form.editor);
      EXPECT_EQ(e.value(form.editor), before) << (focused ? "focused" : "not focused");
      EXPECT_GT(bar->value(), 0) << (focused ? "focused" : "not focused");
    }
  }
}

TEST(NoScroll, AQtEditorWouldHaveTakenTheWheel) {
  // The same form with Qt's own spin box: the value moves and the form stays.
  auto* plain = new QSpinBox;
  plain->setRange(0, 100);
  plain->setValue(50);
  Form form(plain);
  form.editor->setFocus();
  wheel_down(form.editor);
  EXPECT_NE(plain->value(), 50);
  EXPECT_EQ(form.area.verticalScrollBar()->value(), 0);
}

TEST(NoScroll, ArrowAndPageKeysStillStep) {
  for (const Editor& e : EDITORS) {
    SCOPED_TRACE(e.name);
    std::unique_ptr<QWidget> w(e.make());
    w->show();
    w->setFocus();
    const double start = e.value(w.get());
    QTest::keyClick(w.get(), Qt::Key_Up);
    EXPECT_NE(e.value(w.get()), start);
    QTest::keyClick(w.get(), Qt::Key_Down);
    EXPECT_EQ(e.value(w.get()), start);
    QTest::keyClick(w.get(), Qt::Key_PageUp);
    EXPECT_NE(e.value(w.get()), start);
    QTest::keyClick(w.get(), Qt::Key_PageDown);
    EXPECT_EQ(e.value(w.get()), start);
  }
}

TEST(NoScroll, FocusPolicies) {
  const Qt::FocusPolicy slider_default = QSlider(Qt::Horizontal).focusPolicy();
  for (const Editor& e : EDITORS) {
    std::unique_ptr<QWidget> w(e.make());
    EXPECT_EQ(w->focusPolicy(), e.focus == Qt::NoFocus ? slider_default : e.focus) << e.name;
  }
  EXPECT_EQ(NoScrollSlider(Qt::Horizontal, nullptr, true).focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(NoScrollSlider(nullptr, true).focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(NoScrollSlider().orientation(), QSlider().orientation());
  EXPECT_FALSE(NoScrollSlider::NO_FOCUS);
}

TEST(NoScroll, AComboBoxIsThirtyPixelsHighAtOnce) {
  EXPECT_EQ(NoScrollComboBox::MIN_H, 30);
  NoScrollComboBox combo;
  EXPECT_EQ(combo.minimumHeight(), 30);
  // A class of its own for Qt too, under the combo box.
  EXPECT_STREQ(combo.metaObject()->className(), "pivotta::NoScrollComboBox");
  EXPECT_TRUE(combo.inherits("QComboBox"));
  QWidget parent;
  NoScrollComboBox child(&parent);
  EXPECT_EQ(child.parent(), &parent);
  EXPECT_EQ(child.minimumHeight(), 30);
  EXPECT_EQ(NoScrollComboBox(nullptr, 44).minimumHeight(), 44);
  EXPECT_EQ(NoScrollComboBox(nullptr, 0).minimumHeight(), 0);
  combo.show();
  EXPECT_GE(combo.height(), 30);
}

TEST(NoScroll, AClickGivesASpinBoxTheFocus) {
  QWidget form;
  auto* column = new QVBoxLayout(&form);
  auto* first = new NoScrollSpinBox;
  auto* second = new NoScrollDoubleSpinBox;
  column->addWidget(first);
  column->addWidget(second);
  form.show();
  QApplication::setActiveWindow(&form);
  first->setFocus();
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(10, second->height() / 2));
  EXPECT_TRUE(second->hasFocus());
}

}  // namespace
}  // namespace pivotta
