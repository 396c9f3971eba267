#pragma once
// The main window's opening: LaunchFade keeps the new window fully transparent
// until it has painted at its final size and then fades it in, with the
// system's window animations switched off for the launch and back on once the
// window is open (minimising and restoring then animate as usual). Also the size
// and place a maximised window takes when it is restored: centred across the
// screen, near its top.
//
// GUI thread only. Time: the hold after the first paint and the fallback go
// through the Services' Scheduler; the fade itself is a Qt animation on the
// event loop's real time.

#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QPropertyAnimation;
class QWidget;

namespace pivotta {

class Platform;
class Scheduler;

class LaunchFade final : public QObject {
  Q_OBJECT

 public:
  // From a paint of the window to the start of the fade.
  static constexpr int HOLD_MS = 120;
  // The fade from opacity 0.0 to 1.0.
  static constexpr int FADE_MS = 260;
  // From the fade's making to its start when no paint was seen.
  static constexpr int FALLBACK_MS = 1200;

  // Makes the window transparent, switches its transitions off, watches its
  // paints and arms the fallback. The fade is the window's child.
  LaunchFade(QWidget* win, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<Platform> platform);

  bool started() const { return started_; }
  // The running or finished fade; null before it starts.
  QPropertyAnimation* animation() const { return anim_; }

 protected:
  // Every event goes on to the window; a paint before the start queues the start.
  bool eventFilter(QObject* obj, QEvent* event) override;

 private:
  void transitions(bool on);
  // Starts the fade once; later calls do nothing.
  void start();
  // Full opacity, transitions back on.
  void done();

  QPointer<QWidget> win_;
  std::shared_ptr<Scheduler> scheduler_;
  std::shared_ptr<Platform> platform_;
  bool started_ = false;
  QPropertyAnimation* anim_ = nullptr;
};

// The normal (restored) geometry of a window on a screen whose available area
// is `available`: 1160 wide or the hint's width if larger, the hint's height +
// 30 or 880 if larger, each kept 40 and 80 px inside the area, then held to the
// window's `minimum` size; centred across (never left of the area) and 36 px
// below its top. None without a screen.
std::optional<QRect> normal_geometry(const std::optional<QRect>& available, QSize hint, QSize minimum);

// Gives `win` that size and place on the primary screen; nothing without one.
void center_normal(QWidget* win);

}  // namespace pivotta
