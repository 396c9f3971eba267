/*
 * Sets how the wheel-proof editors take focus; the wheel handling itself sits in their shared base
 * template. The combo, spin, date and time boxes use StrongFocus because it leaves out the wheel:
 * under WheelFocus, scrolling a form could still move the focus into an editor.
 */
#include "app/ui/widgets/no_scroll.h"

namespace pivotta {

NoScrollComboBox::NoScrollComboBox(QWidget* parent, int min_h) : WheelProof(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // With 0 the toolkit's own minimum height stays.
  if (min_h != 0) setMinimumHeight(min_h);
}

NoScrollSpinBox::NoScrollSpinBox(QWidget* parent) : WheelProof(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

NoScrollDoubleSpinBox::NoScrollDoubleSpinBox(QWidget* parent) : WheelProof(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

NoScrollDateEdit::NoScrollDateEdit(QWidget* parent) : WheelProof(parent) {
  setFocusPolicy(Qt::StrongFocus);
}
// No overload delegates to another, so each sets the policy itself, and a new one must too.
NoScrollDateEdit::NoScrollDateEdit(QDate date, QWidget* parent) : WheelProof(date, parent) {
  setFocusPolicy(Qt::StrongFocus);
}

NoScrollTimeEdit::NoScrollTimeEdit(QWidget* parent) : WheelProof(parent) {
  setFocusPolicy(Qt::StrongFocus);
}
NoScrollTimeEdit::NoScrollTimeEdit(QTime time, QWidget* parent) : WheelProof(time, parent) {
  setFocusPolicy(Qt::StrongFocus);
}

NoScrollDateTimeEdit::NoScrollDateTimeEdit(QWidget* parent) : WheelProof(parent) {
  setFocusPolicy(Qt::StrongFocus);
}
NoScrollDateTimeEdit::NoScrollDateTimeEdit(const QDateTime& datetime, QWidget* parent)
    : WheelProof(datetime, parent) {
  setFocusPolicy(Qt::StrongFocus);
}
NoScrollDateTimeEdit::NoScrollDateTimeEdit(QDate date, QWidget* parent) : WheelProof(date, parent) {
  setFocusPolicy(Qt::StrongFocus);
}
NoScrollDateTimeEdit::NoScrollDateTimeEdit(QTime time, QWidget* parent) : WheelProof(time, parent) {
  setFocusPolicy(Qt::StrongFocus);
}

NoScrollSlider::NoScrollSlider(QWidget* parent, bool no_focus) : WheelProof(parent) {
  // Without focus the arrow keys do not reach the slider, but the mouse still drags it.
  if (no_focus) setFocusPolicy(Qt::NoFocus);
}
NoScrollSlider::NoScrollSlider(Qt::Orientation orientation, QWidget* parent, bool no_focus)
    : WheelProof(orientation, parent) {
  if (no_focus) setFocusPolicy(Qt::NoFocus);
}

}  // namespace pivotta
