#include "tests/support/app/gui_turns.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace pivotta::testing {

bool turn_until(const std::function<bool()>& done, double seconds) {
  const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0));
  // The watchdog's own event wakes the loop once the time is up.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.start(static_cast<int>(seconds * 1000.0));
  QCoreApplication::processEvents();
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace pivotta::testing
