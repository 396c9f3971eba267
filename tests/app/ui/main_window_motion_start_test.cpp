// The MOTION tab's START in the real window on a scripted link: a pan head
// linked, its status reports in the shape the unit link sends them, and the
// photo run refused with the tab's own problem lines.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>

#include "app/core/atomic_file.h"
#include "app/core/palette.h"
#include "app/link/unit_link.h"
#include "app/ui/motion/motion_panel.h"
#include "tests/app/ui/scripted_head_window.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

const std::string H = "02:5A:11:00:00:A1";  // pan head

class MotionStartWindow : public ScriptedHeadWindow {
 protected:
  // The window on the settings `prefs`, the pan head scanned, ticked and linked.
  std::unique_ptr<MainWindow> open(const Json& prefs) {
    auto w = open_with_head(prefs, H, "1a2b.1");
    EXPECT_TRUE(link_head(*w));
    return w;
  }
  // The log's texts from line `from` on, without their time stamps.
};

// A photo run on a unit whose battery reads 9.6 %: every problem logged in
// amber, the battery in the tab's short form, nothing started.
TEST_F(MotionStartWindow, APhotoRunOnAFlatBatteryIsRefusedWithTheTabsLines) {
  const Json keys = Json::array({Json{{"t", 0.0}, {"v", {{"PAN", 0.0}}}}, Json{{"t", 5.0}, {"v", {{"PAN", 10.0}}}}});
  const auto w = open(Json{{"motion_keys", keys}, {"motion_mode", "timelapse"}, {"motion_engine", "none"}});
  ASSERT_FALSE(made.empty());
  StatusReport report;
  report.battery = 9.6;
  report.pos = {{"pan", 0.0}};
  report.upos = {{"pan", 0.0}};
  made[0]->emit_status(report.to_json());
  QCoreApplication::processEvents();

  MotionPanel* tab = motion_tab(*w);
  ASSERT_NE(tab, nullptr);
  QPushButton* start = by_text(*tab, "START TIMELAPSE");
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start->isEnabled());
  const std::size_t before = lines(*w).size();
  start->click();

  const std::string unit = w->gear().display(H);
  EXPECT_EQ(texts(*w, before), (std::vector<std::string>{"Choose an output folder.", unit + " battery is at 10 %."}));
  const QColor amber(QString::fromLatin1(C_WARN.data(), static_cast<int>(C_WARN.size())));
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(before)), amber.name().toStdString());
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(before) + 1), amber.name().toStdString());
  EXPECT_FALSE(tab->running());
  EXPECT_TRUE(made[0]->calls("release").empty());  // refused before the joysticks are let go
}

}  // namespace
}  // namespace pivotta::testing
