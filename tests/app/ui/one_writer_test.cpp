// One writer to a folder, through the window under --simulate on the stepped
// clock: the pairs of activities that would write one folder at once. A card
// import into the session a run (or its RESUME) of each tab shoots into; a
// RESUME of PANORAMA, FOCUS STACK or TURNTABLE whose session a card import
// fills; an export whose photos are in the folder a run watches, and a watch
// run started while an export writes there; an export of the session a
// TURNTABLE RESUME shoots, and that RESUME while the export writes. Each press
// is refused with the line that names the folder and what uses it, and the
// same press acts once the folder is free. A RESUME whose session an import
// began in while its question was open drops the answer.
//
// Time moves only while the test waits, so a run started stays at its first
// move or its first photo while the test presses; the run's reports wait in
// the event queue until the test lets the GUI thread take them.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>

#include "app/card/card_engine.h"
#include "app/core/atomic_file.h"
#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/ui/export/export_panel.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/turntable/turntable_panel.h"
#include "tests/app/ui/export_panel_waits.h"
#include "tests/app/ui/sim_units_window.h"
#include "tests/support/app/session_fixture.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

// A run of one tab, as the table names it.
struct RunKind {
  const char* tab;    // the tab's title
  const char* start;  // its START button
  const char* resume;  // its RESUME button (none: the tab has no RESUME)
  const char* resume_title;  // the RESUME question's title (none: RESUME asks nothing)
  const char* log;    // the file a started run has written in its session folder
  const char* by;     // the run as a refusal names it
  const char* role;   // the unit it runs on: the pan head's role, or the slider
};

const RunKind TURNTABLE{"TURNTABLE", "START CAPTURE", "RESUME", nullptr, "capture_log.csv", "the TURNTABLE run",
                        "turntable"};
const RunKind PANORAMA{"PANORAMA", "START PANORAMA", "RESUME A STOPPED PANORAMA", "Resume panorama", "pano_log.csv",
                       "the PANORAMA run", "pan"};
const RunKind FOCUS_STACK{"FOCUS STACK", "START FOCUS STACK", "RESUME A STOPPED STACK", "Resume focus stack",
                          "stack_log.csv", "the FOCUS STACK run", ""};
const RunKind MOTION{"MOTION", "START TIMELAPSE", nullptr, nullptr, "motion_log.csv", "the MOTION run", "pan"};

class OneWriter : public SimUnitsWindow {
 protected:
  // The window on settings where every tab's runs go into `out` without a
  // camera (TURNTABLE's with `engine` and the watch folder), long enough to be
  // still going while the test presses, and `kind`'s unit connected.
  std::unique_ptr<MainWindow> open(const RunKind& kind, const std::string& engine = "none") {
    const std::string o = path_to_utf8(out);
    const Json keys = Json::array({Json{{"t", 0.0}, {"v", {{"PAN", 0.0}}}}, Json{{"t", 8.0}, {"v", {{"PAN", 40.0}}}}});
    const Json prefs{{"engine", engine}, {"watch_folder", path_to_utf8(watch)}, {"out_folder", o},
                     {"session", "vase"}, {"stops", 24}, {"settle", 1.0},
                     {"pano_engine", "none"}, {"pano_out", o}, {"pano_session", "hall"}, {"pano_zenith", false},
                     {"pano_nadir", false}, {"pano_focal", 8.0}, {"pano_settle", 1.0},
                     {"stack_engine", "none"}, {"stack_out", o}, {"stack_session", "moth"},
                     {"stack_step_by", "count"}, {"stack_count", 20}, {"stack_near_mm", 50.0},
                     {"stack_far_mm", 70.0}, {"stack_settle", 1.0},
                     {"motion_engine", "none"}, {"motion_out", o}, {"motion_session", "move"},
                     {"motion_mode", "timelapse"}, {"motion_keys", keys}, {"motion_frames", 40},
                     {"motion_interval", 5.0}};
    fs::create_directories(paths.prefs_file.parent_path());
    EXPECT_FALSE(save_json(paths.prefs_file, prefs).has_value());
    fs::create_directories(out);
    fs::create_directories(card);
    fs::create_directories(watch);
    auto w = window(sim_services(7));
    const std::string mac(std::string(kind.role).empty() ? SimWorld::SLIDER : SimWorld::PAN_HEAD);
    connect_units(*w, {{mac, kind.role}});
    w->build_pages();
    return w;
  }

  QPushButton* button(MainWindow& w, const RunKind& kind, const char* text) {
    MainWindowProbe::show_tab(w, kind.tab);
    return by_text<QPushButton>(MainWindowProbe::tab(w, kind.tab), QString::fromLatin1(text));
  }
  static bool busy(MainWindow& w) { return w.run_list().busy(); }

  // START pressed; the session folder, once the run has begun its log there.
  fs::path start(MainWindow& w, const RunKind& kind) {
    QPushButton* b = button(w, kind, kind.start);
    EXPECT_NE(b, nullptr);
    if (b == nullptr) return {};
    prompter->answer_ask(true);
    b->click();
    EXPECT_TRUE(busy(w)) << ::testing::PrintToString(texts(w));
    fs::path session;
    EXPECT_TRUE(wait_for([&] {
      for (const auto& e : fs::directory_iterator(out)) {
        if (e.is_directory() && fs::exists(e.path() / kind.log)) session = e.path();
      }
      return !session.empty();
    }));
    return session;
  }
  // STOP, and the run's end taken.
  void stop(MainWindow& w) {
    w.on_stop();
    EXPECT_TRUE(wait_for([&] { return !busy(w); }));
  }
  // RESUME pressed with `then` just before it looks at the session: with a
  // search, once the search's answer is posted (before the GUI thread takes
  // it); else before the press.
  void resume(MainWindow& w, const RunKind& kind, const std::function<void()>& then = {}) {
    QPushButton* b = button(w, kind, kind.resume);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled());
    prompter->answer_ask(true);
    if (kind.resume_title == nullptr) {
      if (then) then();
      b->click();
      return;
    }
    b->click();
    {
      std::shared_ptr<const daderuvid::Signal> posted = std::string(kind.tab) == "PANORAMA"
                                                            ? MainWindowProbe::page<PanoPanel>(w, kind.tab)->search_posted()
                                                            : MainWindowProbe::page<StackPanel>(w, kind.tab)->search_posted();
      ASSERT_NE(posted, nullptr);
      ASSERT_TRUE(posted->wait(60.0));
    }
    if (then) then();
    QCoreApplication::processEvents();
  }

  // File > Import Card Photos into `session`, from the card folder when the
  // press gets that far (`both`: the second dialog is answered too).
  void import(MainWindow& w, const fs::path& session, bool both) {
    if (!fs::exists(session / std::string(CARD_LOG))) {
      write_file_atomic(session / std::string(CARD_LOG), "photo,fired_at,epoch\r\n");
    }
    prompter->answer_folder(session);
    if (both) prompter->answer_folder(card);
    w.turntable_panel()->on_import_card();
  }
  void import_ended(MainWindow& w) { EXPECT_TRUE(wait_for([&] { return !w.turntable_panel()->importing(); })); }

  // `text` was logged since `from`, in the warning colour.
  ::testing::AssertionResult warned(MainWindow& w, std::size_t from, const std::string& text) {
    const std::vector<std::string> since = texts(w, from);
    const auto it = std::find(since.begin(), since.end(), text);
    if (it == since.end()) {
      return ::testing::AssertionFailure() << "not logged: " << text << "\n" << ::testing::PrintToString(since);
    }
    const std::string colour = colour_of_line(w, static_cast<int>(from + static_cast<std::size_t>(it - since.begin())));
    const std::string amber = QColor(QString::fromLatin1(C_WARN.data(), static_cast<int>(C_WARN.size()))).name().toStdString();
    if (colour != amber) return ::testing::AssertionFailure() << text << " is in " << colour;
    return ::testing::AssertionSuccess();
  }
  // Some line since `from` starts with `start`.
  bool said_since(MainWindow& w, std::size_t from, const std::string& start) {
    for (const std::string& line : texts(w, from)) {
      if (line.starts_with(start)) return true;
    }
    return false;
  }
  static std::string in_use(const std::string& action, const fs::path& folder, const std::string& by) {
    return action + ": " + path_to_utf8(folder) + " is in use by " + by + " -- nothing was done.";
  }

  fs::path out = tmp / "runs";
  fs::path card = tmp / "card" / "DCIM";
  fs::path watch = tmp / "camera";
};

// ---------------------------------------------------------------- the card import beside a run

struct ShootCase {
  const RunKind* kind;
  bool resumed;  // the run shooting is the RESUME of a stopped one
};

void PrintTo(const ShootCase& c, std::ostream* os) { *os << c.kind->tab << (c.resumed ? " RESUME" : " START"); }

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
                         ::testing::Values(ShootCase{&TURNTABLE, false}, ShootCase{&TURNTABLE, true},
                                           ShootCase{&PANORAMA, false}, ShootCase{&PANORAMA, true},
                                           ShootCase{&FOCUS_STACK, false}, ShootCase{&FOCUS_STACK, true},
                                           ShootCase{&MOTION, false}),
                         [](const ::testing::TestParamInfo<ShootCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.kind->tab)) {
                             if (ch != ' ') name += ch;
                           }
                           return name + (info.param.resumed ? "Resumed" : "Started");
                         });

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

// ---------------------------------------------------------------- exports beside a run

class ExportBesideARun : public OneWriter {
 protected:
  ExportPanel* export_panel(MainWindow& w) { return MainWindowProbe::page<ExportPanel>(w, "PHOTOGRAMMETRY"); }
  // The finished session `folder` loaded into the PHOTOGRAMMETRY tab.
  void load(MainWindow& w, const fs::path& folder) {
    export_panel(w)->set_session(path_to_utf8(folder));
    take_load(*export_panel(w));
    ASSERT_TRUE(export_panel(w)->session_loaded());
  }
  QPushButton* export_button(MainWindow& w) { return by_text<QPushButton>(*export_panel(w), "EXPORT"); }
  // EXPORT pressed; the session read again first, as the press does.
  void press_export(MainWindow& w) {
    QPushButton* exp = export_button(w);
    ASSERT_NE(exp, nullptr);
    ASSERT_TRUE(exp->isEnabled());
    exp->click();
    take_load(*export_panel(w));
  }
  bool exporting(MainWindow& w) { return export_button(w) == nullptr; }  // the button reads "EXPORTING..."
  void export_ended(MainWindow& w) {
    EXPECT_TRUE(wait_for([&] { return !exporting(w); }));
  }
};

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
