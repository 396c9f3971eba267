#pragma once
// The input field for a time in seconds. In clock mode it shows h:mm:ss (with a
// tenths digit when there is one) and its arrows step the part under the cursor:
// hours, minutes or seconds. In plain mode it shows seconds with one decimal and
// steps like any spin box. In both modes the user may type a clock text, plain
// seconds or numbers with hour, minute and second words; characters that belong
// to none of these are refused as they are typed. Typed text becomes the value
// only when the edit is committed. Wheel-proof like every editor of the
// application. GUI thread only; no time is read.

#include <QString>
#include <QValidator>

#include "app/ui/widgets/no_scroll.h"

namespace pivotta {

class TimeSpin : public NoScrollDoubleSpinBox {
  Q_OBJECT
 public:
  // One decimal, no keyboard tracking. The owner sets the range and step.
  explicit TimeSpin(bool clock = true, QWidget* parent = nullptr);

  // Switches between clock mode and plain seconds and shows the value in the
  // new form, without signalling a change.
  void set_clock(bool on);
  bool clock() const noexcept { return clock_; }

  // Clock mode: h:mm:ss; plain: one decimal with "." whatever the locale.
  QString textFromValue(double v) const override;
  // The seconds the text stands for in either form; the current value when it
  // is not a time.
  double valueFromText(const QString& text) const override;
  // Invalid for a character no time text holds; Acceptable for a time inside
  // the range (both ends included); Intermediate for everything else.
  QValidator::State validate(QString& text, int& pos) const override;
  // Clock mode steps the committed value by the part under the cursor, within
  // the range, and keeps the cursor in its part; plain mode steps as usual.
  void stepBy(int steps) override;

 private:
  bool clock_;
};

}  // namespace pivotta
