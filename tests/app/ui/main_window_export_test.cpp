// The PHOTOGRAMMETRY tab in the window: the export panel under its title, the
// tooltips the window's tooltip pass gives its controls, a close during an
// export that asks the job to stop and joins it within the shut-down budget,
// an export whose session folder is moved away between two of its steps, one
// whose session is replaced between EXPORT's read and the job's start, and one
// whose photos' folder outside the session is renamed between two steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/ui/export/export_panel.h"
#include "app/ui/widgets/style.h"
#include "tests/app/ui/export_panel_waits.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/file_tree.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/app/worker_join.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

class ExportTabTest : public ShellTest {
 protected:
  // The tab shown with the session in `folder` loaded and Metashape, COLMAP
  // and the spin viewer chosen, nothing else.
  ExportPanel* ready(MainWindow& w, const fs::path& folder) {
    auto* panel = MainWindowProbe::page<ExportPanel>(w, "PHOTOGRAMMETRY");
    if (panel == nullptr) return nullptr;
    MainWindowProbe::show_tab(w, "PHOTOGRAMMETRY");
    panel->set_session(path_to_utf8(folder));
    take_load(*panel);
    for (QCheckBox* c : panel->findChildren<QCheckBox*>()) {
      const QString t = c->text();
      if (t.startsWith("Make masks") || t.startsWith("RealityCapture")) c->setChecked(false);
      if (t.startsWith("Agisoft Metashape") || t.startsWith("COLMAP") || t.startsWith("Spin viewer")) {
        c->setChecked(true);
      }
    }
    return panel;
  }

  // Presses EXPORT and runs the export to its end, `at_colmap` called on the
  // export's thread as the COLMAP step begins; the window's texts said since.
  std::vector<std::string> export_moving_at_colmap(MainWindow& w, ExportPanel& panel,
                                                   const std::function<void()>& at_colmap) {
    QObject::connect(
        &MainWindowProbe::hub(w), &BridgeSignals::export_progress, &MainWindowProbe::hub(w),
        [at_colmap](std::int64_t, std::int64_t, const std::string& text) {
          if (text == "colmap") at_colmap();
        },
        Qt::DirectConnection);
    const std::size_t from = texts(w).size();
    QPushButton* exp = by_text(panel, "EXPORT");
    if (exp == nullptr) {
      ADD_FAILURE() << "no EXPORT button";
      return {};
    }
    exp->click();
    take_load(panel);
    settle_workers(*workers);
    return texts(w, from);
  }

  // The export ended with `why` in the log, in the colour of a failure, never
  // finished, and its state line says `why` whole at the smallest window and
  // at a laptop's (grabbed as `grab_name`_<size>).
  void expect_ended_saying(MainWindow& w, ExportPanel& panel, const std::vector<std::string>& said,
                           const std::string& why, const QString& grab_name) {
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Export: " + why) << ::testing::PrintToString(said);
    EXPECT_EQ(colour_of_line(w, static_cast<int>(lines(w).size()) - 1), hex(qcolor(C_RED)));
    EXPECT_EQ(std::count(said.begin(), said.end(), "Export finished."), 0);
    QLabel* state = nullptr;
    for (QLabel* l : panel.findChildren<QLabel*>()) {
      if (l->text().toStdString() == why) state = l;
    }
    ASSERT_NE(state, nullptr);
    w.show();
    for (const QSize size : {QSize(1100, 720), QSize(1366, 768)}) {
      w.resize(size);
      QCoreApplication::processEvents();
      grab(&panel, QString("%1_%2x%3").arg(grab_name).arg(size.width()).arg(size.height()));
      EXPECT_GE(state->height(), state->heightForWidth(state->width())) << size.width();
    }
  }
};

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

// The session renamed, or copied to another disk and removed, as the COLMAP
// step begins (after Metashape, before the spin viewer): the export ends with
// the line that says so, in the colour of a failure, in the tab's state line
// and the log; nothing is made under the old name and no success is said.
TEST_F(ExportTabTest, ASessionMovedBetweenTwoStepsEndsTheExportSayingSoWithNothingUnderTheOldName) {
  for (const bool renamed : {true, false}) {
    SCOPED_TRACE(renamed ? "renamed" : "copied, then removed");
    const fs::path folder = tmp / (renamed ? "vase" : "jug");
    write_session(folder, turntable({.stops = 4}));
    const auto w = make();
    w->resize(1100, 720);
    ExportPanel* panel = ready(*w, folder);
    ASSERT_NE(panel, nullptr);
    // On the export's thread, as the step begins.
    const fs::path moved_to = renamed ? tmp / "vase_tidied" : tmp / "other_disk" / "jug";
    const std::vector<std::string> said = export_moving_at_colmap(*w, *panel, [&] {
      if (renamed) {
        fs::rename(folder, moved_to);
      } else {
        fs::create_directories(moved_to.parent_path());
        fs::copy(folder, moved_to, fs::copy_options::recursive);
        fs::remove_all(folder);
      }
    });
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder))) << "made again: " << folder;
    EXPECT_TRUE(fs::exists(moved_to / "export_metashape" / "reference.csv"));
    EXPECT_FALSE(fs::exists(moved_to / "export_colmap"));
    EXPECT_FALSE(fs::exists(moved_to / "vase_spin.html"));
    expect_ended_saying(*w, *panel, said,
                        path_to_utf8(folder) +
                            " was moved, renamed or removed while the export wrote into it; what it wrote before went "
                            "with it.",
                        QString("export_session_moved_%1").arg(renamed ? "renamed" : "removed"));
    w->close();
  }
}

// EXPORT reads the session again, then starts the job: the session renamed and
// a folder made under its name in between (a tidy-up, a sync program) gets
// nothing written into it, nor does the renamed session, and the export says
// so. The folder the export writes into is the one it read.
TEST_F(ExportTabTest, ASessionReplacedBetweenTheReadAndTheStartGetsNothingWritten) {
  const fs::path folder = tmp / "vase";
  write_session(folder, turntable({.stops = 4}));
  const auto w = make();
  ExportPanel* panel = ready(*w, folder);
  ASSERT_NE(panel, nullptr);
  const std::size_t from = texts(*w).size();
  QPushButton* exp = by_text(*panel, "EXPORT");
  ASSERT_NE(exp, nullptr);
  exp->click();
  // Read, and not yet taken by the GUI thread.
  ASSERT_TRUE(panel->load_posted() && panel->load_posted()->wait(60.0));
  const fs::path tidied = tmp / "vase_tidied";
  fs::rename(folder, tidied);
  fs::create_directory(folder);
  const std::map<std::string, std::string> in_tidied = file_contents(tidied);
  take_load(*panel);
  settle_workers(*workers);
  const std::vector<std::string> said = texts(*w, from);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "Export: " + export_folder_lost_text(folder)) << ::testing::PrintToString(said);
  EXPECT_TRUE(fs::is_empty(folder)) << ::testing::PrintToString(file_contents(folder));
  EXPECT_EQ(file_contents(tidied), in_tidied);
}

// A watch session whose photos are in the camera's folder, renamed as the
// COLMAP step begins and made again empty by the camera software: the export
// ends with the line naming that folder in the colour of a failure, never
// finished, and nothing goes into the folder made again.
TEST_F(ExportTabTest, TheCameraFolderRenamedBetweenTwoStepsEndsTheExportNamingIt) {
  const fs::path folder = tmp / "vase";
  const fs::path camera = tmp / "camera";
  write_session(folder, turntable({.stops = 4, .engine = "watch", .watch_folder = path_to_utf8(camera)}));
  fs::create_directories(camera);
  for (const auto& e : fs::directory_iterator(folder)) {
    const fs::path ext = e.path().extension();
    if (ext == ".jpg" || ext == ".xmp") fs::rename(e.path(), camera / e.path().filename());
  }
  const auto w = make();
  w->resize(1100, 720);
  ExportPanel* panel = ready(*w, folder);
  ASSERT_NE(panel, nullptr);
  const fs::path tidied = tmp / "camera_tidied";
  const std::vector<std::string> said = export_moving_at_colmap(*w, *panel, [&] {
    if (fs::exists(tidied)) return;
    fs::rename(camera, tidied);
    fs::create_directory(camera);
  });
  EXPECT_TRUE(fs::is_empty(camera)) << ::testing::PrintToString(file_contents(camera));
  EXPECT_FALSE(fs::exists(folder / "export_colmap" / "run_colmap.bat"));
  expect_ended_saying(*w, *panel, said, export_photos_lost_text(camera), "export_camera_folder_moved");
  w->close();
}

}  // namespace
}  // namespace pivotta::testing
