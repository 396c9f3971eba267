// One writer to a folder, through the window under --simulate on the stepped
// clock: the pairs of activities that would write one folder at once. A card
// import into the session a run (or its RESUME) of each tab shoots into; a
// RESUME of PANORAMA, FOCUS STACK or TURNTABLE whose session a card import
// fills; an export whose photos are in the folder a run watches, and a watch
// run started while an export writes there; an export of the session a
// TURNTABLE RESUME shoots, and that RESUME while the export writes. Each press
// is refused with the line that names the folder and what uses it, and the
// same press acts once the folder is free. A RESUME whose session an import
// began in while its question was open drops the answer, and so does MOTION's
// continuous time-lapse whose watch folder an import began in.
#include <filesystem>
#include <memory>
#include <string>

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include "app/card/card_engine.h"
#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/ui/turntable/turntable_panel.h"
#include "tests/app/ui/one_writer.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta::testing {
namespace {

// ---------------------------------------------------------------- the card import beside a run

class ImportBesideARun : public OneWriter, public ::testing::WithParamInterface<ShootCase> {};

// The import would rewrite the logs and the record the run appends to, and
// tidy away its files in flight: refused after the session's dialog. Once the
// run has ended the same import begins.
TEST_P(ImportBesideARun, IsRefusedInTheSessionTheRunShootsAndBeginsOnceItHasEnded) {
  const ShootCase c = GetParam();
  const auto w = open(*c.kind);
  const fs::path session = start(*w, *c.kind);
  ASSERT_FALSE(session.empty());
  if (c.resumed) {
    stop(*w);
    ASSERT_NO_FATAL_FAILURE(resume(*w, *c.kind));
    ASSERT_TRUE(busy(*w)) << ::testing::PrintToString(texts(*w));
  }
  std::size_t from = lines(*w).size();
  import(*w, session, false);
  EXPECT_TRUE(warned(*w, from, in_use("Import Card Photos", session, c.kind->by)));
  EXPECT_FALSE(w->turntable_panel()->importing());
  EXPECT_FALSE(said_since(*w, from, "Importing the card photos of "));
  EXPECT_EQ(prompter->log().count("folder"), 1U) << "asked for the card after the refusal";

  stop(*w);
  from = lines(*w).size();
  import(*w, session, true);
  EXPECT_TRUE(said_since(*w, from, "Importing the card photos of " + path_to_utf8(session.filename()) + " from " +
                                       path_to_utf8(card) + "..."))
      << ::testing::PrintToString(texts(*w, from));
  import_ended(*w);
}

INSTANTIATE_TEST_SUITE_P(EveryRun, ImportBesideARun,
                         ::testing::ValuesIn(EVERY_SHOOT),
                         shoot_case_name);

// ---------------------------------------------------------------- a RESUME beside the card import

class ResumeBesideAnImport : public OneWriter, public ::testing::WithParamInterface<const RunKind*> {};

// A stopped session has its card photos imported: its RESUME would write the
// logs the import rewrites. Refused before the question (with a search, its
// answer comes while the import runs); once the import has ended the same
// RESUME carries the session on.
TEST_P(ResumeBesideAnImport, IsRefusedWhileTheImportFillsItsSessionAndResumesOnceItHasEnded) {
  const RunKind& kind = *GetParam();
  const auto w = open(kind);
  const fs::path session = start(*w, kind);
  ASSERT_FALSE(session.empty());
  stop(*w);
  std::size_t from = lines(*w).size();
  const std::string action = kind.resume_title != nullptr ? kind.resume_title : "Resume";
  bool importing = false;
  ASSERT_NO_FATAL_FAILURE(resume(*w, kind, [&] {
    import(*w, session, true);
    importing = w->turntable_panel()->importing();
  }));
  ASSERT_TRUE(importing);
  EXPECT_TRUE(warned(*w, from, in_use(action, session, "the card import")));
  EXPECT_FALSE(busy(*w));
  EXPECT_EQ(prompter->log().count("ask"), 0U) << "asked to resume";

  import_ended(*w);
  from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(resume(*w, kind));
  EXPECT_TRUE(busy(*w)) << ::testing::PrintToString(texts(*w, from));
  stop(*w);
}

INSTANTIATE_TEST_SUITE_P(EveryResume, ResumeBesideAnImport, ::testing::Values(&TURNTABLE, &PANORAMA, &FOCUS_STACK),
                         [](const ::testing::TestParamInfo<const RunKind*>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param->tab)) {
                             if (ch != ' ') name += ch;
                           }
                           return name;
                         });

// The import begins while RESUME's question is open: the yes that comes after
// it is dropped, and the line says why.
TEST_F(OneWriter, AResumeWhoseSessionAnImportBeganWhileItAskedDoesNotResume) {
  const auto w = open(FOCUS_STACK);
  const fs::path session = start(*w, FOCUS_STACK);
  ASSERT_FALSE(session.empty());
  stop(*w);
  const std::size_t from = lines(*w).size();
  prompter->meanwhile([&] { import(*w, session, true); });
  ASSERT_NO_FATAL_FAILURE(resume(*w, FOCUS_STACK));
  ASSERT_EQ(prompter->log().count("ask"), 1U) << ::testing::PrintToString(texts(*w, from));
  EXPECT_TRUE(warned(*w, from, in_use("Resume focus stack", session, "the card import")));
  EXPECT_FALSE(busy(*w));
  EXPECT_FALSE(said_since(*w, from, "Focus stack resumed: "));
  import_ended(*w);
}

// MOTION's continuous time-lapse asks "Real-time move" before it starts; an
// import into its watch folder begins meanwhile: the refusal names the run,
// as every other MOTION refusal of a folder does.
TEST_F(OneWriter, AContinuousTimeLapseWhoseWatchFolderAnImportBeganWhileItAskedDoesNotStart) {
  const auto w = open(MOTION, "watch");
  QWidget* tab = MainWindowProbe::tab(*w, MOTION.tab);
  QComboBox* mode = nullptr;
  for (QComboBox* box : tab->findChildren<QComboBox*>()) {
    if (box->findData(QStringLiteral("ctimelapse")) >= 0) mode = box;
  }
  ASSERT_NE(mode, nullptr);
  mode->setCurrentIndex(mode->findData(QStringLiteral("ctimelapse")));
  QPushButton* start_button = button(*w, MOTION, "START CONTINUOUS TIMELAPSE");
  ASSERT_NE(start_button, nullptr);
  const std::size_t from = lines(*w).size();
  prompter->answer_ask(true);
  prompter->meanwhile([&] { import(*w, watch, true); });
  start_button->click();
  ASSERT_EQ(prompter->log().count("ask"), 1U) << ::testing::PrintToString(texts(*w, from));
  EXPECT_EQ(prompter->log().calls("ask")[0].args[0], "Real-time move");
  ASSERT_TRUE(w->turntable_panel()->importing());
  EXPECT_TRUE(warned(*w, from, in_use("Motion", watch, "the card import")));
  EXPECT_FALSE(busy(*w));
  EXPECT_FALSE(said_since(*w, from, "Motion: Continuous"));
  import_ended(*w);
}

// ---------------------------------------------------------------- exports beside a run

class ExportBesideARun : public OneWriter {};

// A watch session's photos stay in the camera software's folder, and its
// export writes "<photo>.mask.png" and sidecars beside them: the watcher of a
// run on that folder would take them as its photos. EXPORT (and a card
// import into that folder) is refused while such a run goes, and START of such
// a run while the export writes; each press acts once the other has ended.
TEST_F(ExportBesideARun, AnExportIntoTheFolderARunWatchesAndTheRunStartedBesideAnExport) {
  const fs::path vase = tmp / "sessions" / "vase";
  // As many photos as an export still writes while the test presses.
  FixtureSession shape = turntable({.rings = 2, .stops = 12, .engine = "watch", .width = 640, .height = 480});
  shape.watch_folder = path_to_utf8(watch);
  shape.photo_folder = path_to_utf8(watch);
  write_session(vase, shape);
  // The camera software saved the photos: they are in its folder, not the session's.
  fs::create_directories(watch);
  for (const auto& e : fs::directory_iterator(vase)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && ext != ".json" && ext != ".csv") fs::rename(e.path(), watch / e.path().filename());
  }
  const auto w = open(TURNTABLE, "watch");
  ASSERT_NO_FATAL_FAILURE(load(*w, vase));

  QPushButton* start_button = button(*w, TURNTABLE, TURNTABLE.start);
  ASSERT_NE(start_button, nullptr);
  start_button->click();
  ASSERT_TRUE(busy(*w)) << ::testing::PrintToString(texts(*w));
  std::size_t from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  EXPECT_TRUE(warned(*w, from, in_use("Export", watch, "the TURNTABLE run")));
  EXPECT_FALSE(exporting(*w));
  EXPECT_FALSE(said_since(*w, from, "Export started: "));
  // A card import that would copy its photos into that folder, the same.
  from = lines(*w).size();
  import(*w, watch, false);
  EXPECT_TRUE(warned(*w, from, in_use("Import Card Photos", watch, "the TURNTABLE run")));
  EXPECT_FALSE(w->turntable_panel()->importing());
  fs::remove(watch / std::string(CARD_LOG));

  stop(*w);
  from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  EXPECT_TRUE(said_since(*w, from, "Export started: vase.")) << ::testing::PrintToString(texts(*w, from));
  ASSERT_TRUE(exporting(*w));
  from = lines(*w).size();
  start_button->click();
  EXPECT_TRUE(warned(*w, from, in_use("Capture", watch, "the PHOTOGRAMMETRY export")));
  EXPECT_FALSE(busy(*w));
  EXPECT_FALSE(said_since(*w, from, "Capture started: "));

  export_ended(*w);
  from = lines(*w).size();
  start_button->click();
  EXPECT_TRUE(busy(*w));
  EXPECT_TRUE(said_since(*w, from, "Capture started: ")) << ::testing::PrintToString(texts(*w, from));
  stop(*w);
}

// TURNTABLE RESUME retakes a stop and replaces its sidecars; the export writes
// the same sidecars with the poses it read before. RESUME is refused while the
// export writes the session, EXPORT while the RESUME shoots it; each press acts
// once the other has ended.
TEST_F(ExportBesideARun, AnExportOfTheSessionATurntableResumeShootsAndTheResumeBesideTheExport) {
  const fs::path vase = tmp / "sessions" / "vase";
  write_session(vase, turntable({.rings = 2, .stops = 12, .engine = "none", .width = 640, .height = 480}));
  const auto w = open(TURNTABLE);
  TurntablePanel* tab = w->turntable_panel();
  // Stopped at ring 1's third stop of 12, as the session's record began.
  ResumeState state;
  state.folder = path_to_utf8(vase);
  state.turn0 = 12.5;
  state.ring = 1;
  state.stop = 3;
  state.done = 2;
  tab->hold_resume(TurntableResume{.state = state, .plan = tab->plan()});
  ASSERT_NO_FATAL_FAILURE(load(*w, vase));

  std::size_t from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  ASSERT_TRUE(exporting(*w)) << ::testing::PrintToString(texts(*w, from));
  from = lines(*w).size();
  tab->btn_resume->click();
  EXPECT_TRUE(warned(*w, from, in_use("Resume", vase, "the PHOTOGRAMMETRY export")));
  EXPECT_FALSE(busy(*w));

  export_ended(*w);
  from = lines(*w).size();
  tab->btn_resume->click();
  ASSERT_TRUE(busy(*w));
  EXPECT_TRUE(said_since(*w, from, "Capture resumed in " + state.folder + "."));
  from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  EXPECT_TRUE(warned(*w, from, in_use("Export", vase, "the TURNTABLE run")));
  EXPECT_FALSE(exporting(*w));
  EXPECT_FALSE(said_since(*w, from, "Export started: "));
  stop(*w);
}

}  // namespace
}  // namespace pivotta::testing
