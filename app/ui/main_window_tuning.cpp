// What the main window answers the PRECISION TUNING tab: whether units are
// linked as one rig and UNLINK TO TUNE's part, both the gear's.
#include "app/ui/main_window.h"
#include "app/units/gear.h"

namespace pivotta {

bool MainWindow::rig_linked() const { return gear_->rig_linked(); }

void MainWindow::unlink_rig() { gear_->unlink_rig(); }

}  // namespace pivotta
