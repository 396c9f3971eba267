#include "app/ui/turntable/turntable_tab.h"

#include <memory>
#include <string>
#include <utility>

#include "app/core/form_text.h"
#include "app/ui/seams/capture_planner.h"
#include "app/ui/seams/jog_release.h"
#include "app/ui/seams/landing_check.h"
#include "app/ui/seams/ring_check_driver.h"
#include "app/ui/seams/session_target.h"
#include "app/ui/seams/turntable_rings.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/units/trace_folder.h"

namespace pivotta {

namespace {

// The trace folder while the page is not made: the output folder its field
// would show, trimmed, were it made now (the setting as loaded; only the page
// changes it). Answering makes no page.
class LoadedOutFolder final : public TraceFolder {
 public:
  explicit LoadedOutFolder(const Prefs& prefs) {
    if (const Json& out = prefs.value("out_folder"); out.is_string()) folder_ = trimmed(out.get<std::string>());
  }
  std::string out_folder() const override { return folder_; }

 private:
  std::string folder_;
};

}  // namespace

TabFactory turntable_tab() {
  return TabFactoryOf<TurntablePanel>([](const TabServices& s, QWidget* host) {
           auto* panel = new TurntablePanel(
               TurntablePanel::Deps{
                   .services = s.run,
                   .tilt = s.tilt,
                   .platform = s.platform,
                   .show_page = s.show_page,
               },
               host);
           return TabPage{.widget = panel, .panel = panel, .activity = panel};
         })
      .offers<TurntableRings>([](TurntablePanel& p) { return &p; })
      .offers<CapturePlanner>([](TurntablePanel& p) { return &p; })
      .offers<TraceFolder>([](TurntablePanel& p) { return &p; })
      .answers_unmade<TraceFolder>(
          [](const TabServices& s) { return std::make_shared<LoadedOutFolder>(s.run.prefs); })
      .takes<JogRelease>([](TurntablePanel& p, JogRelease* jog) { p.set_jog_release(jog); })
      .reaches<LandingCheck>([](TurntablePanel& p, SeamRef<LandingCheck> check) { p.set_landing_check(std::move(check)); })
      // A finished photogrammetry capture's session.
      .reaches<SessionTarget>(
          [](TurntablePanel& p, SeamRef<SessionTarget> target) { p.set_session_target(std::move(target)); })
      // CHECK RINGS: made together with PRECISION TUNING, which checks the rings.
      .takes<RingCheckDriver>([](TurntablePanel& p, RingCheckDriver* driver) { p.set_ring_check(driver); })
      .file_action("&Import Card Photos...",
                   "Put the photos of a shutter-cable run, still on the camera's card, into their session with their "
                   "positions",
                   [](TurntablePanel& p) { p.on_import_card(); });
}

}  // namespace pivotta
