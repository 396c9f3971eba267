#pragma once
// The floating rig panel: a small tool window over the main window with the
// CONTROL tab's two joystick pads, P1-P6, SET and STOP, so the rig can be driven
// and positions stored or recalled from any tab. It holds no state and no motion
// logic of its own: every control goes to the CONTROL tab's handlers through
// the hooks it is given, and `sync` mirrors the CONTROL tab's pads, position
// buttons and SET. Esc runs STOP and never closes the panel; closing it (or
// hiding it) releases the joystick. GUI thread only; no time is read.

#include <cstdint>
#include <functional>
#include <vector>

#include <QDialog>
#include <QPoint>
#include <QRect>

class QLabel;
class QPushButton;

namespace pivotta {

class JoyPad;

// Where a window whose frame is `frame` goes so that it lies inside `avail`
// with 8 px to spare on every side; a window larger than the area is aligned
// 8 px from its right and bottom edges. A window already inside keeps its place.
QPoint keep_on_screen(const QRect& frame, const QRect& avail);

// Makes `b` at least as wide as it needs for `longest` too, so a button whose
// text changes (SET and "PICK A SLOT") keeps one width and never clips.
void keep_width_for(QPushButton* b, const QString& longest);

class RigPanel final : public QDialog {
  Q_OBJECT
 public:
  // What the panel's controls call on the CONTROL tab.
  struct Hooks {
    std::function<void(std::int64_t slot)> position_clicked;
    std::function<void(QPushButton* button, const QPoint& pt)> position_menu;
    std::function<void(bool checked)> set_clicked;
    std::function<void()> stop;
    // The panel stopped being the active window.
    std::function<void()> focus_check;
    // The panel was closed by its title bar: the joystick is released.
    std::function<void()> closed;
  };

  // Built as a tool window of `parent` (the main window); not shown.
  RigPanel(QWidget* parent, Hooks hooks);

  // Mirrors the main pads' labels, axes and enabled states, the position
  // buttons' "stored" and "armed" looks (re-polished only when changed) and
  // enabled states, and SET's state, text and enabled state (its signals
  // blocked, so mirroring never feeds back).
  void sync(const JoyPad& xy, const JoyPad& s, const std::vector<QPushButton*>& positions, const QPushButton& set);

  JoyPad* pad_xy = nullptr;
  JoyPad* pad_s = nullptr;
  QLabel* lb_pos = nullptr;  // written by the CONTROL tab on each status report
  std::vector<QPushButton*> pos_buttons;
  QPushButton* btn_set = nullptr;
  QPushButton* btn_stop = nullptr;

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  Hooks hooks_;
};

}  // namespace pivotta
