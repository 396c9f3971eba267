#pragma once
// The large painted tick box of a unit tile: easy to hit, display only. It takes
// no focus and no mouse input (every press, release and move falls through to the
// tile beneath it, which does the toggling), emits nothing and keeps no getter:
// the tile keeps its own copy of the ticked state and tells the box. Painted
// dimmer while disabled. GUI thread only; no time is read.

#include <QWidget>

namespace pivotta {

class BigCheck : public QWidget {
  Q_OBJECT
 public:
  explicit BigCheck(QWidget* parent = nullptr);

  // Ticks or clears the box and repaints, also when the state is unchanged.
  void set_checked(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_ = false;
};

}  // namespace pivotta
