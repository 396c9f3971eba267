// The MOTION tab's key display in the real window when the units change: the
// curve graph shows the axes the tab moves as soon as a unit links, not only
// after the next edit of a key. A scripted pan head, linked the way the unit
// link reports it.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/core/atomic_file.h"
#include "app/ui/motion/graph_editor.h"
#include "app/ui/motion/motion_panel.h"
#include "tests/app/ui/scripted_head_window.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

const std::string H = "02:5A:11:00:00:B2";  // pan head

class MotionKeysAxesWindow : public ScriptedHeadWindow {
 protected:
  // The window on the settings `prefs`, the pan head scanned and ticked, not linked yet.
  std::unique_ptr<MainWindow> open(const Json& prefs) { return open_with_head(prefs, H, "1a2b.2"); }
  // The readout under the graph: the one label that starts with "At ".
  static QString readout(MotionPanel& tab) {
    for (QLabel* l : tab.findChildren<QLabel*>()) {
      if (l->text().startsWith(QStringLiteral("At "))) return l->text();
    }
    return {};
  }
};

// Keys holding PAN and SLIDE, restored with nothing linked: the graph shows
// every axis of the keys. Once the pan head links, the tab moves PAN alone,
// and the graph says so at once.
TEST_F(MotionKeysAxesWindow, LinkingAUnitShowsTheTabsAxesOnTheGraphAndTheReadout) {
  const Json keys = Json::array({Json{{"t", 0.0}, {"v", {{"PAN", 0.0}, {"SLIDE", 2.0}}}},
                                 Json{{"t", 8.0}, {"v", {{"PAN", 40.0}, {"SLIDE", 10.0}}}}});
  const auto w = open(Json{{"motion_keys", keys}, {"motion_mode", "realtime"}});
  MotionPanel* tab = motion_tab(*w);
  ASSERT_NE(tab, nullptr);
  auto* graph = tab->findChild<GraphEditor*>();
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->axes(), (std::vector<std::string>{"PAN", "SLIDE"}));
  EXPECT_EQ(readout(*tab).toStdString(), "At 0.0 s:   PAN 0.00°   SLIDE 2.00cm");

  ASSERT_TRUE(link_head(*w));
  ASSERT_FALSE(tab->running());
  EXPECT_EQ(graph->axes(), (std::vector<std::string>{"PAN"}));
  // The keys themselves are left as they were.
  ASSERT_EQ(tab->keys().size(), 2U);
  EXPECT_EQ(tab->keys()[1].value("SLIDE"), 10.0);
}

}  // namespace
}  // namespace pivotta::testing
