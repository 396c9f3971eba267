// The MOTION tab's factory: its page from the window's services, the seams it
// offers and takes. GUI thread only.
#pragma once

#include "app/ui/seams/tab_factory.h"

namespace pivotta {

TabFactory motion_tab();

}  // namespace pivotta
