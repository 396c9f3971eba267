#pragma once
// The wheel-proof editors: Qt's combo box, spin boxes, date and time boxes and
// slider, except that a mouse wheel over them never changes their value and goes
// on to the enclosing widgets, so a form inside a scroll area scrolls. The
// keyboard and the spin buttons still step them. Every combo box, spin box and
// slider the application makes is one of these or derives from one. GUI thread
// only; no time is read.

#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QWheelEvent>

namespace pivotta {

namespace detail {
// The one wheel handler of the family: the event stays unaccepted and the base
// class never sees it, so Qt offers it to the parents in turn, whatever the focus
// and the modifier keys.
template <class Base>
class WheelProof : public Base {
 public:
  using Base::Base;

 protected:
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};
}  // namespace detail

// Focus by Tab and by click, and at least `min_h` px high (0: no minimum).
class NoScrollComboBox : public detail::WheelProof<QComboBox> {
  Q_OBJECT
 public:
  static constexpr int MIN_H = 30;
  explicit NoScrollComboBox(QWidget* parent = nullptr, int min_h = MIN_H);
};

class NoScrollSpinBox : public detail::WheelProof<QSpinBox> {
  Q_OBJECT
 public:
  explicit NoScrollSpinBox(QWidget* parent = nullptr);
};

class NoScrollDoubleSpinBox : public detail::WheelProof<QDoubleSpinBox> {
  Q_OBJECT
 public:
  explicit NoScrollDoubleSpinBox(QWidget* parent = nullptr);
};

class NoScrollDateEdit : public detail::WheelProof<QDateEdit> {
  Q_OBJECT
 public:
  explicit NoScrollDateEdit(QWidget* parent = nullptr);
  explicit NoScrollDateEdit(QDate date, QWidget* parent = nullptr);
};

class NoScrollTimeEdit : public detail::WheelProof<QTimeEdit> {
  Q_OBJECT
 public:
  explicit NoScrollTimeEdit(QWidget* parent = nullptr);
  explicit NoScrollTimeEdit(QTime time, QWidget* parent = nullptr);
};

class NoScrollDateTimeEdit : public detail::WheelProof<QDateTimeEdit> {
  Q_OBJECT
 public:
  explicit NoScrollDateTimeEdit(QWidget* parent = nullptr);
  explicit NoScrollDateTimeEdit(const QDateTime& datetime, QWidget* parent = nullptr);
  explicit NoScrollDateTimeEdit(QDate date, QWidget* parent = nullptr);
  explicit NoScrollDateTimeEdit(QTime time, QWidget* parent = nullptr);
};

// Keeps the toolkit's focus policy unless `no_focus`, which takes no focus at all.
class NoScrollSlider : public detail::WheelProof<QSlider> {
  Q_OBJECT
 public:
  static constexpr bool NO_FOCUS = false;
  explicit NoScrollSlider(QWidget* parent = nullptr, bool no_focus = NO_FOCUS);
  explicit NoScrollSlider(Qt::Orientation orientation, QWidget* parent = nullptr, bool no_focus = NO_FOCUS);
};

}  // namespace pivotta
