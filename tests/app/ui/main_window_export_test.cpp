// The PHOTOGRAMMETRY tab in the window: the export panel under its title, the
// tooltips the window's tooltip pass gives its controls, and a close during an
// export that asks the job to stop and joins it within the shut-down budget.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/core/paths.h"
#include "app/ui/export/export_panel.h"
#include "tests/app/ui/export_panel_waits.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

class ExportTabTest : public ShellTest {};

TEST_F(ExportTabTest, ThePanelUnderItsTitleWithItsTooltips) {
  const auto w = make();
  auto* panel = MainWindowProbe::page<ExportPanel>(*w, "PHOTOGRAMMETRY");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(MainWindowProbe::tab(*w, "PHOTOGRAMMETRY")->isAncestorOf(panel));
  scheduler->run_due();
  std::map<std::string, std::string> tips;
  for (QPushButton* b : panel->findChildren<QPushButton*>()) tips[b->text().toStdString()] = b->toolTip().toStdString();
  for (QCheckBox* c : panel->findChildren<QCheckBox*>()) tips[c->text().toStdString()] = c->toolTip().toStdString();
  EXPECT_EQ(tips["..."], "Choose a folder.");
  EXPECT_EQ(tips["PREVIEW A MASK"], "Show the mask the current settings make for one photo.");
  EXPECT_EQ(tips["OPEN SESSION FOLDER"], "Show the photos, sidecars and logs of this session.");
  EXPECT_EQ(tips["EXPORT"], "Write the chosen project files for the loaded session.");
  EXPECT_EQ(tips["Make masks (keep only the object)"], "Masks that keep the object and hide the background.");
  EXPECT_EQ(tips["RealityCapture / RealityScan  (pose priors + masks)"], "Camera positions as starting poses, plus masks.");
  EXPECT_EQ(tips["Agisoft Metashape  (reference positions + masks)"], "Camera positions as references, plus masks.");
  EXPECT_EQ(tips["COLMAP  (masks, known poses, script)"], "Known camera poses, masks and a script to run.");
  EXPECT_EQ(tips["Spin viewer  (one HTML page to share)"], "A single web page you can turn with the mouse.");
  EXPECT_EQ(tips["TILT going up points the camera up"], "Tick if a bigger TILT reading points the camera up.");
  EXPECT_EQ(tips["HOW IT WORKS  \u25BE"], "Show or hide how this tab works.");
  // PLAN A CAPTURE has the TURNTABLE tab's plan behind it.
  QPushButton* plan = by_text(*panel, "PLAN A CAPTURE");
  ASSERT_NE(plan, nullptr);
  EXPECT_TRUE(plan->isEnabled());
}

TEST_F(ExportTabTest, ClosingDuringAnExportStopsAndJoinsIt) {
  const fs::path folder = tmp / "vase";
  write_session(folder, turntable({.rings = 2, .stops = 12, .width = 640, .height = 480}));
  const auto w = make();
  auto* panel = MainWindowProbe::page<ExportPanel>(*w, "PHOTOGRAMMETRY");
  ASSERT_NE(panel, nullptr);
  panel->set_session(path_to_utf8(folder));
  take_load(*panel);
  QPushButton* exp = by_text(*panel, "EXPORT");
  ASSERT_NE(exp, nullptr);
  ASSERT_TRUE(exp->isEnabled());
  exp->click();
  take_load(*panel);
  EXPECT_EQ(exp->text(), "EXPORTING...");
  w->close();
  // Closing asked the job to stop; it ends at its next check (real time, bounded).
  QElapsedTimer guard;
  guard.start();
  while (!workers->running().empty() && guard.elapsed() < 60000) {
    workers->join_within(*clock, 0.0, 0.0);
  }
  EXPECT_TRUE(workers->running().empty());
  // Every file was written whole: nothing half-written is left.
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
}

}  // namespace
}  // namespace pivotta::testing
