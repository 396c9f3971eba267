// One writer to a folder, through the window under --simulate on the stepped
// clock: the pairs of activities that would write one folder at once. A card
// import into the session a run (or its RESUME) of each tab shoots into; a
// RESUME of PANORAMA, FOCUS STACK or TURNTABLE whose session a card import
// fills; for each tab's watch run, an export whose photos are in the folder it
// watches and a card import into that folder, and the run started while either
// writes there; an export of the session a TURNTABLE RESUME shoots, and that
// RESUME while the export writes. Each press is refused with the line that
// names the folder and what uses it, and the same press acts once the folder is
// free. A RESUME whose session an import began in while its question was open
// drops the answer, and so does MOTION's continuous time-lapse whose watch
// folder an import began in.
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
  const fs::path session = shooting(*w, c);
  ASSERT_FALSE(session.empty());
  ASSERT_TRUE(busy(*w));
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
                         run_kind_name);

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

// A watch run starts on the folder an import was told to fill while the
// import asks for the card: the card chosen then is dropped, and the line
// names the import's action and the run, as before the card's dialog.
TEST_F(OneWriter, AnImportIntoAFolderARunBeganOnWhileItAskedForTheCardDoesNotBegin) {
  const auto w = open(FOCUS_STACK, "watch");
  const std::size_t from = lines(*w).size();
  prompter->meanwhile({});
  prompter->meanwhile([&] { press_start(*w, FOCUS_STACK); });
  import(*w, watch, true);
  ASSERT_EQ(prompter->log().count("folder"), 2U);
  ASSERT_TRUE(busy(*w)) << ::testing::PrintToString(texts(*w, from));
  EXPECT_TRUE(warned(*w, from, in_use("Import Card Photos", watch, FOCUS_STACK.by)));
  EXPECT_FALSE(w->turntable_panel()->importing());
  EXPECT_FALSE(said_since(*w, from, "Importing the card photos of "));
  stop(*w);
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

// ---------------------------------------------------------------- the watch folder

class TheWatchFolder : public OneWriter, public ::testing::WithParamInterface<const RunKind*> {};

// A watch run takes whatever appears in the folder the camera software saves
// into as its photos. An export of a session whose photos stay there writes
// "<photo>.mask.png" and sidecars beside them, and a card import into that
// folder copies photos in. EXPORT and the import are refused while a watch
// run of each tab goes, and its START while either writes there; each press
// acts once the other has ended.
TEST_P(TheWatchFolder, HasOneWriterOfARunAnExportAndACardImport) {
  const RunKind& kind = *GetParam();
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
  const auto w = open(kind, "watch");
  ASSERT_NO_FATAL_FAILURE(load(*w, vase));

  // During the run.
  ASSERT_FALSE(start(*w, kind).empty());
  std::size_t from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  EXPECT_TRUE(warned(*w, from, in_use("Export", watch, kind.by)));
  EXPECT_FALSE(exporting(*w));
  EXPECT_FALSE(said_since(*w, from, "Export started: "));
  from = lines(*w).size();
  import(*w, watch, false);
  EXPECT_TRUE(warned(*w, from, in_use("Import Card Photos", watch, kind.by)));
  EXPECT_FALSE(w->turntable_panel()->importing());
  stop(*w);

  // START beside the export.
  from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  ASSERT_TRUE(exporting(*w)) << ::testing::PrintToString(texts(*w, from));
  from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_start(*w, kind));
  EXPECT_TRUE(warned(*w, from, in_use(kind.action, watch, "the PHOTOGRAMMETRY export")));
  EXPECT_FALSE(busy(*w));
  export_ended(*w);

  // START beside the import.
  import(*w, watch, true);
  ASSERT_TRUE(w->turntable_panel()->importing());
  from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_start(*w, kind));
  EXPECT_TRUE(warned(*w, from, in_use(kind.action, watch, "the card import")));
  EXPECT_FALSE(busy(*w));
  import_ended(*w);

  // The folder free again: the run starts.
  from = lines(*w).size();
  ASSERT_FALSE(start(*w, kind).empty()) << ::testing::PrintToString(texts(*w, from));
  stop(*w);
}

INSTANTIATE_TEST_SUITE_P(EveryRun, TheWatchFolder, ::testing::ValuesIn(EVERY_RUN), run_kind_name);

// ---------------------------------------------------------------- an export beside a TURNTABLE RESUME

class ExportBesideARun : public OneWriter {};

// TURNTABLE RESUME retakes a stop and replaces its sidecars; the export writes
// the same sidecars with the poses it read before. RESUME is refused while the
// export writes the session, EXPORT while the RESUME shoots it; each press acts
// once the other has ended.
TEST_F(ExportBesideARun, AnExportOfTheSessionATurntableResumeShootsAndTheResumeBesideTheExport) {
  const auto w = open(TURNTABLE);
  TurntablePanel* tab = w->turntable_panel();
  const fs::path vase = stopped_capture(*w);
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
  EXPECT_TRUE(said_since(*w, from, "Capture resumed in " + path_to_utf8(vase) + "."));
  from = lines(*w).size();
  ASSERT_NO_FATAL_FAILURE(press_export(*w));
  EXPECT_TRUE(warned(*w, from, in_use("Export", vase, "the TURNTABLE run")));
  EXPECT_FALSE(exporting(*w));
  EXPECT_FALSE(said_since(*w, from, "Export started: "));
  stop(*w);
}

}  // namespace
}  // namespace pivotta::testing
