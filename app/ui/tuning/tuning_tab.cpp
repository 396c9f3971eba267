#include "app/ui/tuning/tuning_tab.h"

#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"
#include "app/ui/seams/ring_check_driver.h"
#include "app/ui/seams/turntable_rings.h"
#include "app/ui/tuning/tuning_panel.h"

namespace pivotta {

TabFactory tuning_tab() {
  return TabFactoryOf<TuningPanel>([](const TabServices& s, QWidget* host) {
           auto* panel = new TuningPanel(TuningPanel::Deps{.gear = s.run.gear,
                                                           .tilt = s.tilt,
                                                           .prefs = s.run.prefs,
                                                           .log = s.run.log,
                                                           .asking = s.run.asking,
                                                           .bridge = s.run.bridge,
                                                           .clock = s.run.clock,
                                                           .busy = s.run.busy},
                                         host);
           return TabPage{.widget = panel, .panel = panel, .activity = panel};
         })
      .offers<LandingCheck>([](TuningPanel& p) { return &p; })
      .offers<RingCheckDriver>([](TuningPanel& p) { return &p; })
      .takes<JogRelease>([](TuningPanel& p, JogRelease* jog) { p.set_jog_release(jog); })
      // CHECK RINGS: the button and the rings are TURNTABLE's, the check this
      // tab's, so the two pages are made together; the caption is read from
      // the rings once both are there.
      .takes<TurntableRings>([](TuningPanel& p, TurntableRings* rings) {
        p.set_rings(rings);
        p.update_check_rings();
      })
      .joined([](TuningPanel& p, const TabServices& s) {
        p.wire(s.jobs);
        p.rebuild_tune_list();
      })
      .routes_jobs();
}

}  // namespace pivotta
