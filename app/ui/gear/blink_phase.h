// The batteries' blink phase: one 0.5 s ticker for the whole window that flips
// the phase every low battery glyph and strip label is drawn in, then tells the
// views that show one (the status strip first, the YOUR GEAR tiles second).
// GUI thread only. Time: the scheduler's ticker.
#pragma once

#include <memory>

#include <QObject>

#include "app/core/services.h"

namespace pivotta {

class BlinkPhase final : public QObject {
  Q_OBJECT

 public:
  explicit BlinkPhase(QObject* parent = nullptr) : QObject(parent) {}

  // The ticks begin now; a second start does nothing.
  void start(Scheduler& scheduler);
  // The phase flipped now, then ticked().
  void tick();

 signals:
  // The phase flipped: redraw what blinks.
  void ticked();

 private:
  std::unique_ptr<Ticker> ticker_;
};

}  // namespace pivotta
