// The main window's side of the floating rig panel: made at its first toggle
// (RIG CONTROL or Ctrl+J) and placed inside the window near its right edge,
// shown again where it was last (pulled back onto the screen), hidden with the
// joystick released; mirrored from the CONTROL tab while visible, with a line of
// the readouts on each status report; and the focus guard that stops a sending
// joystick when neither this window nor the panel is the active one. GUI thread.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>

#include "app/core/constants.h"
#include "app/core/palette.h"
#include "app/ui/joy_pad.h"
#include "app/ui/layout_helpers.h"
#include "app/ui/main_window.h"
#include "app/ui/rig_panel.h"

namespace pivotta {

void MainWindow::toggle_rig_panel() {
  if (rig_panel_ == nullptr) {
    RigPanel::Hooks hooks{
        .position_clicked = [this](std::int64_t slot) { on_position_clicked(slot); },
        .position_menu = [this](QPushButton* b, const QPoint& pt) { on_pos_menu(b, pt); },
        .set_clicked = [this](bool checked) {
          if (btn_set_ != nullptr) btn_set_->setChecked(checked);
        },
        .stop = [this] { stop_from_rig_panel(); },
        .focus_check = [this] { focus_check(); },
        .closed = [this] { release_jog(); },
    };
    rig_panel_ = new RigPanel(this, std::move(hooks));
    // The panel's pads are the CONTROL pads: whatever drives the units from those hears these.
    if (pad_xy_ != nullptr) {
      connect(rig_panel_->pad_xy, &JoyPad::moved, pad_xy_, &JoyPad::moved);
      connect(rig_panel_->pad_xy, &JoyPad::released, pad_xy_, &JoyPad::released);
    }
    if (pad_s_ != nullptr) {
      connect(rig_panel_->pad_s, &JoyPad::moved, pad_s_, &JoyPad::moved);
      connect(rig_panel_->pad_s, &JoyPad::released, pad_s_, &JoyPad::released);
    }
    polish_buttons(rig_panel_);
    const QRect g = frameGeometry();
    const int pw = std::max(rig_panel_->sizeHint().width(), rig_panel_->minimumSizeHint().width());
    rig_panel_->move(g.right() - pw - 40, g.top() + 120);
  }
  if (rig_panel_->isVisible()) {
    rig_panel_->hide();
    release_jog();
    return;
  }
  rig_panel_->sync(*pad_xy_, *pad_s_, pos_buttons_, *btn_set_);
  rig_panel_->show();
  keep_on_screen(rig_panel_);
  rig_panel_->raise();
}

void MainWindow::keep_on_screen(QWidget* w) {
  QScreen* screen = this->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect f = w->frameGeometry();
  const QPoint to = pivotta::keep_on_screen(f, screen->availableGeometry());
  if (to != f.topLeft()) w->move(to);
}

void MainWindow::sync_rig_panel() {
  if (rig_panel_ == nullptr || !rig_panel_->isVisible()) return;
  if (pad_xy_ == nullptr || pad_s_ == nullptr || btn_set_ == nullptr) return;
  rig_panel_->sync(*pad_xy_, *pad_s_, pos_buttons_, *btn_set_);
}

void MainWindow::update_rig_readout() {
  if (rig_panel_ == nullptr || !rig_panel_->isVisible()) return;
  QStringList parts;
  for (std::string_view axis : LOGICAL) {
    const std::string logical(axis);
    const auto place = tables_.axis_map.find(logical);
    if (place == tables_.axis_map.end() || tables_.link_info.count(place->second.mac) == 0) continue;
    const auto readout = readouts_.find(logical);
    if (readout == readouts_.end()) continue;
    parts << QString::fromStdString(logical) + " " + readout->second->text();
  }
  rig_panel_->lb_pos->setText(parts.join(QStringLiteral("   ")));
}

void MainWindow::focus_check() {
  QWidget* act = QApplication::activeWindow();
  if (act != nullptr && (act == this || act == rig_panel_)) return;
  // A joystick held while the program is in the background must stop; with no
  // jog sending, a focus change does nothing and logs nothing.
  release_jog("The window lost focus -- joystick stopped.");
}

void MainWindow::stop_from_rig_panel() {
  // Every STOP road ends in the window's one STOP.
  on_stop();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    // After the activation settles: the panel may be the window that became active.
    later(0.0, [this] { focus_check(); });
  }
}

}  // namespace pivotta
