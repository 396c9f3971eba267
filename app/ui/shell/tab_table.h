// The window's tabs, one row each, in the order the tab bar shows them: the
// title, when the page is made, where it stands in the list of activities,
// and its folder's factory (which builds the page and says which seams it
// offers and takes). Everything the window knows of a tab comes from its row:
// its place on the tab bar, its holder until it is made, its part in busy,
// STOP, the refreshes and closing, its seams and its File menu entries.
//
// Adding a tab: its folder with its `<tab>_tab` factory, its row here, and its
// library on the shell's link line.
#pragma once

#include <array>
#include <string_view>

#include "app/ui/control/control_tab.h"
#include "app/ui/export/export_tab.h"
#include "app/ui/motion/motion_tab.h"
#include "app/ui/panorama/pano_tab.h"
#include "app/ui/seams/tab_factory.h"
#include "app/ui/stack/stack_tab.h"
#include "app/ui/tuning/tuning_tab.h"
#include "app/ui/turntable/turntable_tab.h"

namespace pivotta {

enum class Made {
  // With the window: the page shown first.
  at_start,
  // After the window's first paint, one per turn of the event loop, or at once
  // when its tab is shown or something reaches it.
  after_paint,
};

struct TabRow {
  std::string_view title;
  Made made;
  // Busy, STOP, the refreshes and closing walk the pages by this, lowest first.
  int walk;
  TabFactory (*factory)();
};

inline constexpr std::array TAB_TABLE{
    TabRow{"CONTROL", Made::at_start, 1, control_tab},
    TabRow{"PRECISION TUNING", Made::after_paint, 6, tuning_tab},
    TabRow{"TURNTABLE", Made::after_paint, 2, turntable_tab},
    TabRow{"MOTION", Made::after_paint, 4, motion_tab},
    TabRow{"PANORAMA", Made::after_paint, 3, pano_tab},
    TabRow{"FOCUS STACK", Made::after_paint, 5, stack_tab},
    TabRow{"PHOTOGRAMMETRY", Made::after_paint, 7, export_tab},
};

}  // namespace pivotta
