/*
 * Builds the focus stack tab's page: one StackPanel, parented to the host, serves as widget, panel
 * and activity, and receives the jog release separately.
 */
#include "app/ui/stack/stack_tab.h"

#include "app/ui/seams/jog_release.h"
#include "app/ui/stack/stack_panel.h"

namespace pivotta {

TabFactory stack_tab() {
  return TabFactoryOf<StackPanel>([](const TabServices& s, QWidget* host) {
           auto* panel = new StackPanel(StackPanel::Deps{.services = s.run}, host);
           return TabPage{.widget = panel, .panel = panel, .activity = panel};
         })
      .takes<JogRelease>([](StackPanel& p, JogRelease* jog) { p.set_jog_release(jog); });
}

}  // namespace pivotta
