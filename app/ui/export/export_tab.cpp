#include "app/ui/export/export_tab.h"

#include "app/core/constants.h"
#include "app/ui/export/coming_soon.h"
#include "app/ui/export/export_panel.h"
#include "app/ui/seams/capture_planner.h"
#include "app/ui/seams/session_target.h"

namespace pivotta {

TabFactory export_tab() {
  // Until the exports are released the tab shows what is coming, and takes
  // part in nothing.
  if constexpr (!PHOTOGRAMMETRY_RELEASED) {
    return TabFactoryOf<ComingSoonPanel>([](const TabServices&, QWidget* host) {
      auto* panel = new ComingSoonPanel(host);
      return TabPage{.widget = panel, .panel = panel, .activity = nullptr};
    });
  }
  return TabFactoryOf<ExportPanel>([](const TabServices& s, QWidget* host) {
           auto* panel = new ExportPanel(ExportPanel::Deps{
                                             .bridge = s.run.bridge,
                                             .prefs = s.run.prefs,
                                             .log = s.run.log,
                                             .save_settings = s.run.save_settings,
                                             .asking = s.run.asking,
                                             .opener = s.urls,
                                             .workers = *s.run.workers,
                                         },
                                         host);
           return TabPage{.widget = panel, .panel = panel, .activity = panel};
         })
      // A finished photogrammetry capture's session.
      .offers<SessionTarget>([](ExportPanel& p) { return &p; })
      // PLAN A CAPTURE sets the TURNTABLE tab up for photogrammetry.
      .takes<CapturePlanner>([](ExportPanel& p, CapturePlanner* planner) { p.set_planner(planner); });
}

}  // namespace pivotta
