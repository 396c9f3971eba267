/*
 * Builds the recipe for the PANORAMA page rather than the page itself: the first lambda runs when
 * a host widget is supplied, the seam lambdas only once there is a panel to act on.
 */
#include "app/ui/panorama/pano_tab.h"

#include <utility>

#include "app/ui/panorama/pano_panel.h"
#include "app/ui/seams/focal_source.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"

namespace pivotta {

TabFactory pano_tab() {
  return TabFactoryOf<PanoPanel>([](const TabServices& s, QWidget* host) {
           auto* panel = new PanoPanel(PanoPanel::Deps{.services = s.run, .tilt = s.tilt}, host);
           // One panel fills all three roles, so its seams and its part in STOP and closing belong
           // to the same object.
           return TabPage{.widget = panel, .panel = panel, .activity = panel};
         })
      // The lens the tilt limits are taught for.
      .offers<FocalSource>([](PanoPanel& p) { return &p; })
      .takes<JogRelease>([](PanoPanel& p, JogRelease* jog) { p.set_jog_release(jog); })
      .reaches<LandingCheck>([](PanoPanel& p, SeamRef<LandingCheck> check) { p.set_landing_check(std::move(check)); });
}

}  // namespace pivotta
