#include "app/ui/motion/time_spin.h"

#include <algorithm>

#include <QLineEdit>

#include "app/keyframes/clock_text.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {
namespace {

// Every character a clock text, plain seconds or a text with unit words holds
// (in lower case): digits, colon, point, comma, blank and the unit words' letters.
const QString TIME_CHARS = QStringLiteral("0123456789:., hrsoumintecd");

}  // namespace

TimeSpin::TimeSpin(bool clock, QWidget* parent) : NoScrollDoubleSpinBox(parent), clock_(clock) {
  setDecimals(1);
  setKeyboardTracking(false);
}

void TimeSpin::set_clock(bool on) {
  if (on == clock_) return;
  clock_ = on;
  // Setting a different value and then the old one redraws the text in the new
  // form; at the maximum the first is clamped and the second restores it.
  const double v = value();
  const bool was_blocked = blockSignals(true);
  setValue(v + 1.0);
  setValue(v);
  blockSignals(was_blocked);
}

QString TimeSpin::textFromValue(double v) const {
  return QString::fromStdString(clock_ ? fmt_clock(v) : daderuvid::pyfmt::fixed(v, 1));
}

double TimeSpin::valueFromText(const QString& text) const {
  return parse_clock(text.toStdString()).value_or(value());
}

QValidator::State TimeSpin::validate(QString& text, int& /*pos*/) const {
  const QString t = text.trimmed();
  for (const QChar c : t.toLower()) {
    if (!TIME_CHARS.contains(c)) return QValidator::Invalid;
  }
  const auto v = parse_clock(t.toStdString());
  return v && minimum() <= *v && *v <= maximum() ? QValidator::Acceptable : QValidator::Intermediate;
}

void TimeSpin::stepBy(int steps) {
  if (!clock_) {
    NoScrollDoubleSpinBox::stepBy(steps);
    return;
  }
  QLineEdit* edit = lineEdit();
  const QString before = edit->text();
  const int cur = edit->cursorPosition();
  // With two colons the cursor picks hours, minutes or seconds (a cursor just
  // before a colon belongs to the part on its left); while typing another form,
  // seconds.
  double unit = 1.0;
  if (before.count(QLatin1Char(':')) == 2) {
    const int first = before.indexOf(QLatin1Char(':'));
    const int second = before.indexOf(QLatin1Char(':'), first + 1);
    if (cur <= first) {
      unit = 3600.0;
    } else if (cur <= second) {
      unit = 60.0;
    }
  }
  setValue(std::min(maximum(), std::max(minimum(), value() + steps * unit)));
  // Keep the cursor's distance from the end, so it stays in its part when the
  // hours gain or lose a digit.
  const QString after = edit->text();
  edit->setCursorPosition(std::max(0, std::min<int>(after.size(), cur + (after.size() - before.size()))));
}

}  // namespace pivotta
