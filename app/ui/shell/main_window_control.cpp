// The rig panel's focus check as the window loses focus, and the one STOP
// that halts everything. GUI thread only.
#include <QEvent>

#include "app/core/palette.h"
#include "app/ui/control/control_panel.h"
#include "app/ui/shell/main_window.h"
#include "app/ui/shell/run_list.h"
#include "app/units/gear.h"

namespace pivotta {

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
    // After the activation settles: the rig panel may be the window that became active.
    later(0.0, [this] {
      if (control_ != nullptr) control_->focus_check();
    });
  }
}

// ---------------------------------------------------------------- STOP

void MainWindow::on_stop() {
  // Every page before the links: the tuning's queue is empty when their
  // "stopped" results come back.
  run_list_->stop();
  gear_->stop_links();
  log("STOP.", std::string(C_RED));
  set_busy_ui();
}

}  // namespace pivotta
