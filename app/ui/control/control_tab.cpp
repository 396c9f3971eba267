/*
 * Builds the CONTROL page and declares how it is joined to the rest of the program. The factory
 * function makes a scroll area, puts the ControlPanel with its GearBox inside it, and returns the
 * scroll area as the page's widget and the panel as the object behind it. The chained calls offer
 * the panel as a JogRelease, hand it the landing check and the pose watcher, and wire it with the
 * job services.
 */
#include "app/ui/control/control_tab.h"

#include <QFrame>
#include <QScrollArea>

#include "app/control/pose_slot_watcher.h"
#include "app/ui/control/control_panel.h"
#include "app/ui/gear/gear_box.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"

namespace pivotta {

TabFactory control_tab() {
  return TabFactoryOf<ControlPanel>([](const TabServices& s, QWidget* host) {
           // A scrolling page: on a small screen the unit list keeps its height and the page scrolls.
           auto* scroll = new QScrollArea(host);
           scroll->setFrameShape(QFrame::NoFrame);
           scroll->setWidgetResizable(true);
           // The busy state is asked anew at each call through a captured reference, so the object
           // it names must outlive the box.
           auto* gear_box = new GearBox(GearBox::Deps{.gear = s.run.gear,
                                                      .asking = s.run.asking,
                                                      .scheduler = s.scheduler,
                                                      .busy = [&busy = s.run.busy] { return busy.busy(); },
                                                      .blink = s.blink});
           auto* panel = new ControlPanel(
               ControlPanel::Deps{
                   .gear = s.run.gear,
                   .tilt = s.tilt,
                   .prefs = s.run.prefs,
                   .log = s.run.log,
                   .asking = s.run.asking,
                   .bridge = s.run.bridge,
                   .busy = s.run.busy,
                   .save_settings = s.run.save_settings,
                   .scheduler = s.scheduler,
                   .modifiers = s.modifiers,
                   .stop = s.stop,
               },
               gear_box, scroll->viewport());
           scroll->setWidget(panel);
           // Must follow setWidget, which turns the panel's background fill on; set earlier, this
           // would be undone.
           panel->setAutoFillBackground(false);
           return TabPage{.widget = scroll, .panel = panel, .activity = panel};
         })
      .offers<JogRelease>([](ControlPanel& p) { return &p; })
      .reaches<LandingCheck>([](ControlPanel& p, SeamRef<LandingCheck> check) { p.set_landing_check(std::move(check)); })
      .reaches<PoseSlotWatcher>(
          [](ControlPanel& p, SeamRef<PoseSlotWatcher> watcher) { p.set_pose_watcher(std::move(watcher)); })
      .joined([](ControlPanel& p, const TabServices& s) { p.wire(s.jobs); });
}

}  // namespace pivotta
