// What the main window does with the gear's announcements: the tabs that plan
// on the axes, and the output folder the links' traces go to. The tabs that
// act on a unit's report or a link's end connect to the gear themselves.
// GUI thread only.
#include "app/ui/shell/main_window.h"
#include "app/ui/shell/run_list.h"
#include "app/units/gear.h"
#include "app/units/trace_folder.h"

namespace pivotta {

void MainWindow::wire_gear() {
  Gear* gear = gear_.get();
  connect(gear, &Gear::axes_changed, this, [this] { on_axes_changed(); });
  // The output folder TURNTABLE shows, or would show as loaded.
  gear->set_trace_folder(reach<const TraceFolder>());
  gear->wire_hub();
}

// ---------------------------------------------------------------- the logical axes

void MainWindow::on_axes_changed() {
  // Every tab that shows or plans on the axes, in the list's order.
  run_list_->refresh_for_axes();
}

}  // namespace pivotta
