// A hold is of a folder, not of its name, and of each folder an activity
// writes, through the window under --simulate on the stepped clock. A session
// renamed while a run (or its RESUME) of each tab writes it: File > Import
// Card Photos into it under its new name is refused, and so is an export of
// it beside a TURNTABLE RESUME. The folders an export makes below its session
// are each held while it writes (a watch START on one is refused; on another
// folder of the session it starts), and so is the folder TURNTABLE's backlit
// pass writes (an export whose developed images are there is refused; without
// the pass it begins).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/core/paths.h"
#include "app/ui/export/export_panel.h"
#include "app/ui/turntable/turntable_panel.h"
#include "tests/app/ui/one_writer.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta::testing {
namespace {

// ---------------------------------------------------------------- a session renamed beside its run

class ARenamedSession : public OneWriter, public ::testing::WithParamInterface<ShootCase> {};

// The user tidies the session folder up between two shots: the run still
// writes into it (its log is open there), so an import into it under the new
// name would rewrite that log beside it. Refused, naming the new name.
TEST_P(ARenamedSession, IsRefusedForAnImportUnderItsNewName) {
  const ShootCase c = GetParam();
  const auto w = open(*c.kind);
  const fs::path session = shooting(*w, c);
  ASSERT_FALSE(session.empty());
  ASSERT_TRUE(busy(*w));
  // The tab has heard of the run's session; the run is between two shots.
  pace.pass(0.5);
  ASSERT_TRUE(busy(*w)) << ::testing::PrintToString(texts(*w));
  const fs::path tidied = out / "tidied";
  fs::rename(session, tidied);

  const std::size_t from = lines(*w).size();
  import(*w, tidied, false);
  EXPECT_TRUE(warned(*w, from, in_use("Import Card Photos", tidied, c.kind->by)));
  EXPECT_FALSE(w->turntable_panel()->importing());
  EXPECT_FALSE(said_since(*w, from, "Importing the card photos of "));
  stop(*w);
}

INSTANTIATE_TEST_SUITE_P(EveryRun, ARenamedSession, ::testing::ValuesIn(EVERY_SHOOT), shoot_case_name);

class HoldFollows : public OneWriter {};

// A TURNTABLE RESUME shoots a finished-looking session; the user renames it
// and loads it under its new name into the PHOTOGRAMMETRY tab. EXPORT would
// replace the sidecars the RESUME writes: refused, as is a card import there.
TEST_F(HoldFollows, AnExportOfASessionRenamedWhileATurntableResumeShootsIt) {
  const auto w = open(TURNTABLE);
  TurntablePanel* tab = w->turntable_panel();
  const fs::path vase = stopped_capture(*w);
  tab->btn_resume->click();
  ASSERT_TRUE(busy(*w)) << ::testing::PrintToString(texts(*w));
  // Past its record, between two stops: from here it writes only its rows.
  pace.pass(3.0);
  ASSERT_TRUE(busy(*w)) << ::testing::PrintToString(texts(*w));
  const fs::path tidied = tmp / "sessions" / "vase_tidied";
  fs::rename(vase, tidied);

  ASSERT_NO_FATAL_FAILURE(load(*w, tidied));
  std::size_t from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  EXPECT_TRUE(warned(*w, from, in_use("Export", tidied, "the TURNTABLE run")));
  EXPECT_FALSE(exporting(*w));
  EXPECT_FALSE(said_since(*w, from, "Export started: "));
  from = lines(*w).size();
  import(*w, tidied, false);
  EXPECT_TRUE(warned(*w, from, in_use("Import Card Photos", tidied, "the TURNTABLE run")));
  EXPECT_FALSE(w->turntable_panel()->importing());
  stop(*w);
}

// ---------------------------------------------------------------- the folders an activity writes

// The folders an export with masks, Metashape and COLMAP (the lens described,
// the photos as shot) makes below its session and writes into.
const std::vector<const char*> EXPORT_WRITES{"masks",
                                             "export_metashape",
                                             "export_metashape/masks",
                                             "export_colmap",
                                             "export_colmap/images",
                                             "export_colmap/masks",
                                             "export_colmap/sparse_known"};

// A watch run on one of them would take the export's masks and JPEGs as its
// photos: START is refused on each while the export writes. A folder of the
// session the export does not write into is no concern of it.
TEST_F(HoldFollows, EachFolderAnExportMakesBelowItsSessionIsHeldWhileItWrites) {
  const fs::path vase = tmp / "sessions" / "vase";
  write_session(vase, turntable({.rings = 2, .stops = 12, .engine = "none", .width = 640, .height = 480}));
  // An earlier export left them, so a camera could save into them.
  for (const char* folder : EXPORT_WRITES) fs::create_directories(vase / folder);
  fs::create_directories(vase / "notes");
  const auto w = open(TURNTABLE, "watch");
  ASSERT_NO_FATAL_FAILURE(load(*w, vase));
  ExportPanel* exp = export_panel(*w);
  exp->findChild<QCheckBox*>(QStringLiteral("masks"))->setChecked(true);
  exp->findChild<QCheckBox*>(QStringLiteral("export_ms"))->setChecked(true);
  exp->findChild<QCheckBox*>(QStringLiteral("export_colmap"))->setChecked(true);
  exp->findChild<QDoubleSpinBox*>(QStringLiteral("focal"))->setValue(50.0);
  exp->findChild<QDoubleSpinBox*>(QStringLiteral("sensor_width"))->setValue(36.0);
  QPushButton* start_button = button(*w, TURNTABLE, TURNTABLE.start);
  ASSERT_NE(start_button, nullptr);
  TurntablePanel* tab = w->turntable_panel();

  std::size_t from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  ASSERT_TRUE(exporting(*w)) << ::testing::PrintToString(texts(*w, from));
  for (const char* folder : EXPORT_WRITES) {
    SCOPED_TRACE(folder);
    const fs::path held = vase / folder;
    tab->ed_watch->setText(path_to_qstring(held));
    from = lines(*w).size();
    start_button->click();
    EXPECT_TRUE(warned(*w, from, in_use("Capture", held, "the PHOTOGRAMMETRY export")));
    EXPECT_FALSE(busy(*w));
    EXPECT_FALSE(said_since(*w, from, "Capture started: "));
  }
  tab->ed_watch->setText(path_to_qstring(vase / "notes"));
  from = lines(*w).size();
  start_button->click();
  EXPECT_TRUE(busy(*w)) << ::testing::PrintToString(texts(*w, from));
  EXPECT_TRUE(said_since(*w, from, "Capture started: "));
  stop(*w);
  export_ended(*w);
}

class TheBacklitPass : public OneWriter, public ::testing::WithParamInterface<bool> {};

// TURNTABLE's backlit pass moves its photos into <session>/backlit: an export
// of another session whose developed images are taken from there would write
// sidecars and masks beside them while the run adds more. Refused while a run
// with the pass goes; a run without the pass writes nothing there.
TEST_P(TheBacklitPass, HoldsTheFolderItWritesInsideTheSession) {
  const bool backlit_pass = GetParam();
  const fs::path bowl = tmp / "sessions" / "bowl";
  write_session(bowl,
                turntable({.session = "bowl", .rings = 1, .stops = 12, .engine = "none", .width = 640, .height = 480}));
  const auto w = open(TURNTABLE, "watch");
  ASSERT_NO_FATAL_FAILURE(load(*w, bowl));
  w->turntable_panel()->chk_mask->setChecked(backlit_pass);
  const fs::path session = start(*w, TURNTABLE);
  ASSERT_FALSE(session.empty());
  const fs::path backlit = session / "backlit";
  export_panel(*w)->findChild<QLineEdit*>(QStringLiteral("images"))->setText(path_to_qstring(backlit));

  const std::size_t from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  if (backlit_pass) {
    EXPECT_TRUE(warned(*w, from, in_use("Export", backlit, "the TURNTABLE run")));
    EXPECT_FALSE(exporting(*w));
    EXPECT_FALSE(said_since(*w, from, "Export started: "));
  } else {
    EXPECT_TRUE(said_since(*w, from, "Export started: bowl.")) << ::testing::PrintToString(texts(*w, from));
    export_ended(*w);
  }
  stop(*w);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithout, TheBacklitPass, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithThePass" : "WithoutThePass");
                         });

}  // namespace
}  // namespace pivotta::testing
