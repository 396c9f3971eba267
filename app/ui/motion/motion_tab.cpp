/*
 * Ties one MotionPanel to its tab: the first lambda builds it from the tab's services, and the
 * chained calls say how that same panel is offered as a PoseSlotWatcher and how it receives its
 * JogRelease and LandingCheck.
 */
#include "app/ui/motion/motion_tab.h"

#include <utility>

#include "app/control/pose_slot_watcher.h"
#include "app/ui/motion/motion_panel.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"

namespace pivotta {

TabFactory motion_tab() {
  return TabFactoryOf<MotionPanel>([](const TabServices& s, QWidget* host) {
           auto* panel = new MotionPanel(MotionPanel::Deps{.services = s.run, .scheduler = s.scheduler}, host);
           // One object fills all three roles of the page.
           return TabPage{.widget = panel, .panel = panel, .activity = panel};
         })
      // The CONTROL tab's stored and cleared positions reach the panel's keys.
      .offers<PoseSlotWatcher>([](MotionPanel& p) { return &p; })
      .takes<JogRelease>([](MotionPanel& p, JogRelease* jog) { p.set_jog_release(jog); })
      .reaches<LandingCheck>([](MotionPanel& p, SeamRef<LandingCheck> check) { p.set_landing_check(std::move(check)); });
}

}  // namespace pivotta
