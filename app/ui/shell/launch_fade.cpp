/*
 * Opens the window by fading it in, and works out the place of a restored window. The constructor
 * hides the window and arms two ways into start(): a paint seen by the event filter, or the
 * fallback timer. Whichever fires first runs the animation, whose end calls done().
 */
#include "app/ui/shell/launch_fade.h"

#include <algorithm>

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidget>

#include "app/core/services.h"

namespace pivotta {

LaunchFade::LaunchFade(QWidget* win, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Platform> platform)
    : QObject(win), win_(win), scheduler_(std::move(scheduler)), platform_(std::move(platform)) {
  win->setWindowOpacity(0.0);
  transitions(false);
  win->installEventFilter(this);
  // The timer is not cancelled when a paint comes first: start() ignores the second call. The
  // QPointer covers a window, and with it this object, destroyed before the 1.2 s are over.
  scheduler_->after(FALLBACK_MS / 1000.0, [self = QPointer<LaunchFade>(this)] {
    if (self) self->start();
  });
}

void LaunchFade::transitions(bool on) {
  if (!win_ || !platform_) return;
  // Asking for the handle makes the native window when it does not exist yet.
  platform_->set_window_transitions(static_cast<std::uintptr_t>(win_->winId()), on);
}

bool LaunchFade::eventFilter(QObject* obj, QEvent* event) {
  if (obj == win_ && event->type() == QEvent::Paint && !started_) {
    // Each paint before the start queues its own call; the earliest wins, so the fade begins 120
    // ms after the first paint, not the last.
    scheduler_->after(HOLD_MS / 1000.0, [self = QPointer<LaunchFade>(this)] {
      if (self) self->start();
    });
  }
  return false;
}

void LaunchFade::start() {
  if (started_ || !win_) return;
  started_ = true;
  win_->removeEventFilter(this);
  anim_ = new QPropertyAnimation(win_, "windowOpacity", this);
  anim_->setDuration(FADE_MS);
  anim_->setStartValue(0.0);
  anim_->setEndValue(1.0);
  anim_->setEasingCurve(QEasingCurve::OutCubic);
  connect(anim_, &QPropertyAnimation::finished, this, &LaunchFade::done);
  anim_->start();
}

void LaunchFade::done() {
  if (!win_) return;
  win_->setWindowOpacity(1.0);
  transitions(true);
}

std::optional<QRect> normal_geometry(const std::optional<QRect>& available, QSize hint, QSize minimum) {
  if (!available) return std::nullopt;
  const QRect& avail = *available;
  const int w = std::min(std::max(1160, hint.width()), avail.width() - 40);
  // For an area of 1024 x 728, a hint of 1100 x 900 and the same minimum: w is 984 and h is 648,
  // then the minimum raises them to 1100 x 900 and the left offset is 0.
  const int h = std::min(std::max(hint.height() + 30, 880), avail.height() - 80);
  // The window's minimum size still holds, so it may come out larger.
  const int width = std::max(w, minimum.width());
  const int height = std::max(h, minimum.height());
  // Never left of the area, however narrow it is.
  return QRect(avail.left() + std::max(0, (avail.width() - width) / 2), avail.top() + 36, width, height);
}

void center_normal(QWidget* win) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  // Always holds a value here, since a real area is passed in.
  const std::optional<QRect> rect = normal_geometry(screen->availableGeometry(), win->minimumSizeHint(), win->minimumSize());
  win->resize(rect->size());
  win->move(rect->topLeft());
}

}  // namespace pivotta
