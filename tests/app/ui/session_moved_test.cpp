// A session folder moved away between two shots while a run writes into it,
// as a photographer who tidies up during a long capture does it: renamed, or
// copied to another disk and then removed. Through the window under
// --simulate on the stepped clock, the camera server's stand-in taking the
// photos (a watch folder's program for one TURNTABLE case): every run type,
// from START and from RESUME. The run stops with the line that says so;
// nothing is made under the old name (the camera server is asked for no
// further photo); no row goes into the log after the move, the removed one
// included; no RESUME is offered of the old path, while the RESUME search of
// PANORAMA and FOCUS STACK offers the renamed folder as any other.
//
// The watch folder a run collects from, renamed after two photos and made
// again by the camera software, which saves the next photo there: every run
// that collects from one stops with the line naming the watch folder, never
// says it finished, and logs no row after the move. A watch folder made
// again before the first photo is taken as it is: the run goes on. A logged
// photo deleted from a watch folder that stays ends the run with the line
// naming it. A RESUME of TURNTABLE, PANORAMA and FOCUS STACK whose stopped rows'
// photos are not in the watch folder (it was renamed and made again, or a
// photo deleted after the stop) ends with the line naming them before
// anything moves, and carries on once they are put back; TURNTABLE's backlit
// photos, in the session's backlit/, are not looked for there.
//
// The move is made on the run's own thread at its first report after the
// chosen row, so it falls between that photo and the next however the machine
// is loaded.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QPushButton>

#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/core/run_folder.h"
#include "app/ui/panorama/pano_panel.h"
#include "app/ui/stack/stack_panel.h"
#include "app/ui/turntable/turntable_page.h"
#include "app/ui/turntable/turntable_panel.h"
#include "tests/app/ui/sim_units_window.h"
#include "tests/support/app/stand_in_dcc_server.h"
#include "tests/support/app/stand_in_engines.h"
#include "tests/support/source_paths.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

// A run of one tab, as the table names it.
struct RunKind {
  const char* name;          // the case's name
  const char* tab;           // the tab's title
  const char* start;         // its START button
  const char* resume;        // its RESUME button (none: the tab has no RESUME)
  const char* resume_title;  // the RESUME question's title (none: RESUME asks nothing)
  const char* log;           // the run's log in its session folder
  const char* role;          // the unit it runs on: the pan head's role, or "" for the slider
  const char* ended;         // how the tab's end line begins
  const char* engine;        // the camera: "dcc" (the stand-in server) or "watch"
  const char* mode;          // MOTION's mode
  bool start_asks = false;   // START asks a question first
};

const RunKind TURNTABLE{"Turntable", "TURNTABLE", "START CAPTURE", "RESUME", nullptr,
                        "capture_log.csv", "turntable", "Capture ended: ", "dcc", ""};
const RunKind TURNTABLE_WATCH{"TurntableWatch", "TURNTABLE", "START CAPTURE", "RESUME", nullptr,
                              "capture_log.csv", "turntable", "Capture ended: ", "watch", ""};
const RunKind PANORAMA{"Panorama", "PANORAMA", "START PANORAMA", "RESUME A STOPPED PANORAMA",
                       "Resume panorama", "pano_log.csv", "pan", "Panorama ended: ", "dcc", ""};
const RunKind FOCUS_STACK{"FocusStack", "FOCUS STACK", "START FOCUS STACK", "RESUME A STOPPED STACK",
                          "Resume focus stack", "stack_log.csv", "", "Focus stack ended: ", "dcc", ""};
const RunKind TIMELAPSE{"Timelapse", "MOTION", "START TIMELAPSE", nullptr, nullptr,
                        "motion_log.csv", "pan", "Motion ended: ", "dcc", "timelapse"};
const RunKind STOP_MOTION{"StopMotion", "MOTION", "START STOP MOTION", nullptr, nullptr,
                          "motion_log.csv", "pan", "Motion ended: ", "dcc", "stopmotion"};
const RunKind CONTINUOUS{"ContinuousTimelapse", "MOTION", "START CONTINUOUS TIMELAPSE", nullptr, nullptr,
                         "motion_log.csv", "pan", "Motion ended: ", "dcc", "ctimelapse", true};
const RunKind PANORAMA_WATCH{"PanoramaWatch", "PANORAMA", "START PANORAMA", "RESUME A STOPPED PANORAMA",
                             "Resume panorama", "pano_log.csv", "pan", "Panorama ended: ", "watch", ""};
const RunKind FOCUS_STACK_WATCH{"FocusStackWatch", "FOCUS STACK", "START FOCUS STACK", "RESUME A STOPPED STACK",
                                "Resume focus stack", "stack_log.csv", "", "Focus stack ended: ", "watch", ""};
const RunKind TIMELAPSE_WATCH{"TimelapseWatch", "MOTION", "START TIMELAPSE", nullptr, nullptr,
                              "motion_log.csv", "pan", "Motion ended: ", "watch", "timelapse"};
const RunKind STOP_MOTION_WATCH{"StopMotionWatch", "MOTION", "START STOP MOTION", nullptr, nullptr,
                                "motion_log.csv", "pan", "Motion ended: ", "watch", "stopmotion"};
const RunKind CONTINUOUS_WATCH{"ContinuousTimelapseWatch", "MOTION", "START CONTINUOUS TIMELAPSE", nullptr,
                               nullptr, "motion_log.csv", "pan", "Motion ended: ", "watch", "ctimelapse", true};

enum class Move { renamed, copied_then_removed };

struct MoveCase {
  const RunKind* kind;
  Move move;
  bool resumed;  // the run the move meets is the RESUME of a stopped one
};

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << c.kind->name << (c.move == Move::renamed ? " renamed" : " copied, then removed")
      << (c.resumed ? " while resumed" : "");
}

// The rows of a log's text: its lines less the header.
std::size_t rows_of(const std::string& log) {
  const auto lines = static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n'));
  return lines > 0 ? lines - 1 : 0;
}

// The window with one run kind's tab, its camera and its unit; the session
// folder's and the watch folder's files as the run leaves them. `on_move` is
// called on the run's thread at each report: the watch folder's program has
// saved the photo asked for, when one was.
class RunOnTheWindow : public SimUnitsWindow {
 protected:
  RunOnTheWindow() {
    server.set_cameras({"Sim Camera (SIM0001)"});
    server.set_selected("SIM0001");
    server.save_as_asked([this](const std::string&) { return jpeg; });
  }

  // The window on settings where every tab's runs go into `out` with `kind`'s
  // camera, `kind`'s unit connected.
  std::unique_ptr<MainWindow> open(const RunKind& kind) {
    const std::string o = path_to_utf8(out);
    const std::string engine = kind.engine;
    const Json keys =
        Json::array({Json{{"t", 0.0}, {"v", {{"PAN", 0.0}}}}, Json{{"t", 8.0}, {"v", {{"PAN", 40.0}}}}});
    const std::string camera = path_to_utf8(watch);
    const Json prefs{{"engine", engine}, {"watch_folder", camera}, {"watch_timeout", 600},
                     {"pano_watch", camera}, {"stack_watch", camera}, {"motion_watch", camera},
                     {"out_folder", o}, {"session", "vase"}, {"stops", 8}, {"settle", 0.5},
                     {"return_to_start", false},
                     {"pano_engine", engine}, {"pano_out", o}, {"pano_session", "hall"},
                     {"pano_zenith", false}, {"pano_nadir", false}, {"pano_focal", 8.0}, {"pano_settle", 0.5},
                     {"stack_engine", engine}, {"stack_out", o}, {"stack_session", "moth"},
                     {"stack_step_by", "count"}, {"stack_count", 8}, {"stack_near_mm", 50.0},
                     {"stack_far_mm", 60.0}, {"stack_settle", 0.5}, {"stack_return", false},
                     {"motion_engine", engine}, {"motion_out", o}, {"motion_session", "move"},
                     {"motion_mode", kind.mode}, {"motion_keys", keys}, {"motion_frames", 8},
                     {"motion_interval", 1.0}};
    fs::create_directories(paths.prefs_file.parent_path());
    EXPECT_FALSE(save_json(paths.prefs_file, prefs).has_value());
    fs::create_directories(out);
    fs::create_directories(watch);
    Services s = sim_services(7);
    s.engines = std::make_shared<StandInEngines>(server.port(), stepped);
    auto w = window(std::move(s));
    const std::string mac(std::string(kind.role).empty() ? SimWorld::SLIDER : SimWorld::PAN_HEAD);
    connect_units(*w, {{mac, kind.role}});
    w->build_pages();
    // Every run's reports, on the run's thread: the watch folder's program
    // saves a photo when asked to fire, and the move comes after the chosen row.
    BridgeSignals& hub = MainWindowProbe::hub(*w);
    for (auto signal : {&BridgeSignals::run_progress, &BridgeSignals::pano_progress,
                        &BridgeSignals::stack_progress, &BridgeSignals::motion_progress}) {
      QObject::connect(&hub, signal, &hub, [this](const Json& d) { on_report(d); }, Qt::DirectConnection);
    }
    return w;
  }

  virtual const RunKind& kind() const = 0;
  // Called at every report of the run, on its thread, under `mutex`.
  virtual void on_move() = 0;

  QPushButton* button(MainWindow& w, const char* text) {
    MainWindowProbe::show_tab(w, kind().tab);
    return by_text<QPushButton>(MainWindowProbe::tab(w, kind().tab), QString::fromLatin1(text));
  }
  static bool busy(MainWindow& w) { return w.run_list().busy(); }

  // The session folder of the run: the one in `out` that holds its log.
  fs::path session_in_out() const {
    for (const auto& e : fs::directory_iterator(out)) {
      if (e.is_directory() && fs::exists(e.path() / kind().log)) return e.path();
    }
    return {};
  }

  // Turns the GUI thread until `done`, pressing CONTINUE whenever a run asks for it.
  bool run_until(MainWindow& w, const std::function<bool()>& done) {
    QWidget* tab = MainWindowProbe::tab(w, kind().tab);
    return wait_for([&] {
      for (QPushButton* b : tab->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("CONTINUE") && !b->isHidden() && b->isEnabled()) b->click();
      }
      return done();
    });
  }

  // START pressed; the session folder once its log holds a row.
  fs::path start(MainWindow& w) {
    QPushButton* b = button(w, kind().start);
    EXPECT_NE(b, nullptr);
    if (b == nullptr) return {};
    if (kind().start_asks) prompter->answer_ask(true);
    b->click();
    EXPECT_TRUE(busy(w)) << ::testing::PrintToString(texts(w));
    fs::path session;
    EXPECT_TRUE(run_until(w, [&] {
      session = session_in_out();
      return !session.empty() && rows_of(tmp.read(session / kind().log)) >= 1;
    }));
    return session;
  }
  // RESUME pressed, a search's question answered `yes`; the questions the tab
  // asked (their title and text).
  std::vector<std::string> resume(MainWindow& w, bool yes) {
    const RunKind& kind = this->kind();
    QPushButton* b = button(w, kind.resume);
    EXPECT_NE(b, nullptr);
    if (b == nullptr) return {};
    const std::size_t asked = prompter->log().count("ask");
    prompter->answer_ask(yes);
    b->click();
    if (kind.resume_title != nullptr) {
      const bool pano = std::string(kind.tab) == "PANORAMA";
      const std::shared_ptr<const daderuvid::Signal> posted =
          pano ? MainWindowProbe::page<PanoPanel>(w, kind.tab)->search_posted()
               : MainWindowProbe::page<StackPanel>(w, kind.tab)->search_posted();
      EXPECT_NE(posted, nullptr);
      if (posted == nullptr || !posted->wait(60.0)) return {};
      QCoreApplication::processEvents();
    }
    std::vector<std::string> questions;
    const auto calls = prompter->log().calls("ask");
    for (std::size_t i = asked; i < calls.size(); ++i) questions.push_back(calls[i].args.dump());
    return questions;
  }

  // The watch folder's program saves a photo when the run asks to fire (making
  // its folder again when it is gone), then the case's move may come.
  void on_report(const Json& d) {
    if (std::string(kind().engine) == "watch" && (d.value("phase", "") == "wait" || d.value("wait", false))) {
      std::lock_guard lock(mutex);
      on_fire();
      fs::create_directories(watch);
      write_file_atomic(watch / ("IMG_" + std::to_string(1000 + ++fired) + ".jpg"), jpeg);
    }
    std::lock_guard lock(mutex);
    phases.push_back(d.value("phase", ""));
    on_move();
  }
  // Called as the watch folder's program is asked to fire, before it saves.
  virtual void on_fire() {}
  // The rows in the session's log; 0 before it is made.
  std::size_t rows_now() const {
    const fs::path session = session_in_out();
    return session.empty() ? 0 : rows_of(tmp.read(session / kind().log));
  }

  // The photos the camera server was asked for.
  std::size_t captures() const { return server.count("capture") + server.count("capturenoaf"); }
  std::size_t sidecars_in_watch() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(watch)) n += e.path().extension() == ".xmp" ? 1 : 0;
    return n;
  }

  StandInDccServer server;
  const std::string jpeg = read_file_bytes(fs::path(test_fixtures_dir()) / "pano" / "landscape_90x60.jpg");
  fs::path out = tmp / "runs";
  fs::path watch = tmp / "camera";
  fs::path kept = tmp / "kept_log.csv";  // the log's file as the run holds it, under a second name
  std::atomic<int> fired = 0;
  std::vector<std::string> phases;  // of every report, in order (under `mutex`)

  std::mutex mutex;  // guards what the cases keep: the run's thread moves a folder
};

class SessionMoved : public RunOnTheWindow, public ::testing::WithParamInterface<MoveCase> {
 protected:
  const RunKind& kind() const override { return *GetParam().kind; }

  // The move, once the log holds `move_after` rows.
  void on_move() override {
    if (moved || move_after == 0) return;
    const fs::path session = session_in_out();
    if (session.empty()) return;
    const std::string log = tmp.read(session / kind().log);
    if (rows_of(log) < move_after) return;
    at_move.log = log;
    at_move.captures = captures();
    at_move.sidecars = sidecars_in_watch();
    fs::create_hard_link(session / kind().log, kept);
    if (GetParam().move == Move::renamed) {
      moved_to = out / (path_to_utf8(session.filename()) + "_tidied");
      fs::rename(session, moved_to);
    } else {
      moved_to = tmp / "other_disk" / session.filename();
      fs::create_directories(moved_to.parent_path());
      fs::copy(session, moved_to, fs::copy_options::recursive);
      fs::remove_all(session);
    }
    moved = session;
  }

  std::size_t move_after = 0;
  std::optional<fs::path> moved;  // the session's path before the move
  fs::path moved_to;
  struct {
    std::string log;
    std::size_t captures = 0;
    std::size_t sidecars = 0;
  } at_move;
};

TEST_P(SessionMoved, BetweenTwoShotsStopsTheRunWhichWritesNothingMoreAndOffersNoResumeOfTheOldPath) {
  const MoveCase c = GetParam();
  const RunKind& kind = *c.kind;
  const auto w = open(kind);
  {
    std::lock_guard lock(mutex);
    move_after = c.resumed ? 0 : 2;
  }
  const fs::path session = start(*w);
  ASSERT_FALSE(session.empty());
  if (c.resumed) {
    w->on_stop();
    ASSERT_TRUE(wait_for([&] { return !busy(*w); }));
    const std::size_t rows = rows_of(tmp.read(session / kind.log));
    {
      std::lock_guard lock(mutex);
      move_after = rows + 2;
    }
    const std::vector<std::string> asked = resume(*w, true);
    if (kind.resume_title != nullptr) {
      ASSERT_EQ(asked.size(), 1U) << ::testing::PrintToString(texts(*w));
    }
    ASSERT_TRUE(busy(*w)) << ::testing::PrintToString(texts(*w));
  }
  ASSERT_TRUE(run_until(*w, [&] { return !busy(*w); })) << ::testing::PrintToString(texts(*w));
  // The run has ended: what its thread noted at the move stays as it is.
  std::unique_lock lock(mutex);
  ASSERT_EQ(moved, session) << "the run ended before its folder was moved: "
                            << ::testing::PrintToString(texts(*w));

  // The run's end says what happened, in one line.
  const std::string line = kind.ended + folder_lost_text(session) + ".";
  const std::vector<std::string> said = texts(*w);
  EXPECT_NE(std::find(said.begin(), said.end(), line), said.end())
      << line << "\n" << ::testing::PrintToString(said);
  // Nothing under the old name: no folder, no photo the camera server was asked for.
  EXPECT_FALSE(fs::exists(fs::symlink_status(session))) << "made again: " << session;
  EXPECT_EQ(captures(), at_move.captures);
  EXPECT_EQ(sidecars_in_watch(), at_move.sidecars);
  // No row after the move: neither into the log the run kept open (removed, or
  // renamed with its folder) nor anywhere else.
  EXPECT_EQ(tmp.read(kept), at_move.log);
  EXPECT_EQ(tmp.read(moved_to / kind.log), at_move.log);

  // No RESUME of the old path. A search of the output folder finds the
  // renamed session as any other stopped one.
  lock.unlock();
  if (kind.resume == nullptr) return;
  if (kind.resume_title == nullptr) {
    EXPECT_FALSE(w->turntable_panel()->resume_state().has_value());
    EXPECT_TRUE(w->turntable_panel()->resume_row->isHidden());
    return;
  }
  const std::vector<std::string> asked = resume(*w, false);
  const std::string new_name = path_to_utf8(moved_to.filename());
  if (c.move == Move::renamed) {
    ASSERT_EQ(asked.size(), 1U) << ::testing::PrintToString(texts(*w));
    EXPECT_NE(asked[0].find(new_name), std::string::npos) << asked[0];
  } else {
    EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
  }
  EXPECT_FALSE(busy(*w));
}

std::vector<MoveCase> every_case() {
  std::vector<MoveCase> cases;
  for (const RunKind* kind : {&TURNTABLE, &TURNTABLE_WATCH, &PANORAMA, &FOCUS_STACK, &TIMELAPSE, &STOP_MOTION,
                              &CONTINUOUS}) {
    for (const Move move : {Move::renamed, Move::copied_then_removed}) {
      cases.push_back({kind, move, false});
      if (kind->resume != nullptr) cases.push_back({kind, move, true});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryRun, SessionMoved, ::testing::ValuesIn(every_case()),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                           return std::string(info.param.kind->name) +
                                  (info.param.move == Move::renamed ? "Renamed" : "CopiedThenRemoved") +
                                  (info.param.resumed ? "WhileResumed" : "");
                         });

// A run that collects from a watch folder and what becomes of the folder or
// its photos: renamed after two photos and made again by the camera software
// with the next photo in it, or (made again) made anew before the first
// photo, or a photo logged deleted from it; a stopped run of it resumed.
enum class WatchChange {
  renamed_after_two,
  made_again_before_first,
  second_photo_deleted_after_three,
  // The run ends on the rename (the camera software making the folder again),
  // then RESUME; the photos put back, RESUME again.
  renamed_then_resumed,
  // STOP, the first logged photo deleted, RESUME; put back, RESUME again.
  photo_deleted_after_stop,
  // TURNTABLE with its backlit pass: STOP in the backlit pass, RESUME.
  backlit_stopped_then_resumed,
};

struct WatchCase {
  const RunKind* kind;
  WatchChange change;
};

const char* change_name(WatchChange c) {
  switch (c) {
    case WatchChange::renamed_after_two: return "RenamedAfterTwoPhotos";
    case WatchChange::made_again_before_first: return "MadeAgainBeforeTheFirstPhoto";
    case WatchChange::second_photo_deleted_after_three: return "SecondPhotoDeletedAfterThree";
    case WatchChange::renamed_then_resumed: return "RenamedThenResumed";
    case WatchChange::photo_deleted_after_stop: return "PhotoDeletedAfterTheStopThenResumed";
    case WatchChange::backlit_stopped_then_resumed: return "StoppedInTheBacklitPassThenResumed";
  }
  return "";
}

void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.kind->name << " " << change_name(c.change); }

std::string watch_case_name(const ::testing::TestParamInfo<WatchCase>& info) {
  return std::string(info.param.kind->name) + change_name(info.param.change);
}

class WatchMoved : public RunOnTheWindow, public ::testing::WithParamInterface<WatchCase> {
 protected:
  const RunKind& kind() const override { return *GetParam().kind; }

  // Before the first photo: the folder renamed away and made again, empty.
  void on_fire() override {
    if (GetParam().change != WatchChange::made_again_before_first || fired != 0) return;
    fs::rename(watch, tmp / "camera_before");
    fs::create_directory(watch);
  }
  // After two rows: the folder renamed; the program makes it again as it
  // fires. After three: the second photo deleted.
  void on_move() override {
    const WatchChange change = GetParam().change;
    const bool renames =
        change == WatchChange::renamed_after_two || change == WatchChange::renamed_then_resumed;
    if (moved || (!renames && change != WatchChange::second_photo_deleted_after_three)) return;
    const fs::path session = session_in_out();
    if (session.empty()) return;
    const std::string log = tmp.read(session / kind().log);
    if (rows_of(log) < (renames ? 2U : 3U)) return;
    log_at_move = log;
    if (renames) {
      fs::rename(watch, tmp / "camera_tidied");
    } else {
      fs::remove(watch / "IMG_1002.jpg");
    }
    moved = true;
  }

  // The tab's finished lines: "Capture finished", "Focus stack finished: ...".
  std::size_t finished_lines(MainWindow& w) const {
    const std::string_view ended(kind().ended);
    const std::string run(ended.substr(0, ended.find(" ended: ")));
    const std::vector<std::string> said = texts(w);
    return static_cast<std::size_t>(std::count_if(said.begin(), said.end(), [&](const std::string& line) {
      return line.starts_with(run + " finished");
    }));
  }
  static bool said(MainWindow& w, const std::string& line) {
    const std::vector<std::string> all = texts(w);
    return std::find(all.begin(), all.end(), line) != all.end();
  }

  bool moved = false;
  std::string log_at_move;
};

TEST_P(WatchMoved, AfterTheFirstPhotoStopsTheRunWithTheLineNamingItAndBeforeItIsTakenAsItIs) {
  const WatchCase c = GetParam();
  const RunKind& kind = *c.kind;
  const auto w = open(kind);
  const fs::path session = start(*w);
  ASSERT_FALSE(session.empty());
  ASSERT_TRUE(run_until(*w, [&] { return !busy(*w); })) << ::testing::PrintToString(texts(*w));
  std::lock_guard lock(mutex);
  if (c.change == WatchChange::made_again_before_first) {
    EXPECT_EQ(finished_lines(*w), 1U) << ::testing::PrintToString(texts(*w));
    return;
  }
  ASSERT_TRUE(moved) << "the run ended before its watch folder changed: "
                     << ::testing::PrintToString(texts(*w));
  EXPECT_EQ(finished_lines(*w), 0U) << ::testing::PrintToString(texts(*w));
  if (c.change == WatchChange::second_photo_deleted_after_three) {
    // The folder stays: the photo is named, and the run went on to its end.
    const std::string line = kind.ended + std::string("the watch folder ") + path_to_utf8(watch) +
                             " no longer holds photos the run logged from it: IMG_1002.jpg -- stopped.";
    EXPECT_TRUE(said(*w, line)) << line << "\n" << ::testing::PrintToString(texts(*w));
    EXPECT_GT(rows_now(), 3U);
    return;
  }
  const std::string line = kind.ended + std::string("the watch folder ") + path_to_utf8(watch) +
                           " was moved, renamed or replaced, or photos the run logged from it are no longer in it "
                           "-- stopped.";
  EXPECT_TRUE(said(*w, line)) << line << "\n" << ::testing::PrintToString(texts(*w));
  // No row after the move: the photo saved into the folder made again is not taken.
  EXPECT_EQ(tmp.read(session / kind.log), log_at_move);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWatchRun, WatchMoved,
    ::testing::Values(WatchCase{&TURNTABLE_WATCH, WatchChange::renamed_after_two},
                      WatchCase{&PANORAMA_WATCH, WatchChange::renamed_after_two},
                      WatchCase{&FOCUS_STACK_WATCH, WatchChange::renamed_after_two},
                      WatchCase{&TIMELAPSE_WATCH, WatchChange::renamed_after_two},
                      WatchCase{&STOP_MOTION_WATCH, WatchChange::renamed_after_two},
                      WatchCase{&CONTINUOUS_WATCH, WatchChange::renamed_after_two},
                      WatchCase{&TURNTABLE_WATCH, WatchChange::made_again_before_first},
                      WatchCase{&STOP_MOTION_WATCH, WatchChange::made_again_before_first},
                      WatchCase{&TURNTABLE_WATCH, WatchChange::second_photo_deleted_after_three},
                      WatchCase{&PANORAMA_WATCH, WatchChange::second_photo_deleted_after_three},
                      WatchCase{&FOCUS_STACK_WATCH, WatchChange::second_photo_deleted_after_three},
                      WatchCase{&TIMELAPSE_WATCH, WatchChange::second_photo_deleted_after_three},
                      WatchCase{&CONTINUOUS_WATCH, WatchChange::second_photo_deleted_after_three}),
    watch_case_name);

// The same runs stopped, then resumed: the rows kept from before the stop
// speak for photos in the watch folder, as the run's own do.
class WatchResumed : public WatchMoved {
 protected:
  // The photos a log's rows name, in order.
  std::vector<std::string> logged(const fs::path& session) const {
    std::vector<std::string> out;
    const std::vector<CsvRow> rows = read_csv(session / kind().log);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      if (!rows[i].empty() && !rows[i][0].empty()) out.push_back(rows[i][0]);
    }
    return out;
  }
  // RESUME pressed (its question answered yes) and the run ended.
  void resumed(MainWindow& w) {
    const std::vector<std::string> asked = resume(w, true);
    if (kind().resume_title != nullptr) {
      ASSERT_EQ(asked.size(), 1U) << ::testing::PrintToString(texts(w));
    }
    ASSERT_TRUE(busy(w)) << ::testing::PrintToString(texts(w));
    ASSERT_TRUE(run_until(w, [&] { return !busy(w); })) << ::testing::PrintToString(texts(w));
  }
};

TEST_P(WatchResumed, LooksForThePhotosOfTheRowsItKeepsBeforeAnythingMovesAndCarriesOnOnceTheyAreBack) {
  const WatchCase c = GetParam();
  const RunKind& kind = *c.kind;
  const auto w = open(kind);
  const bool backlit = c.change == WatchChange::backlit_stopped_then_resumed;
  if (backlit) w->turntable_panel()->chk_mask->setChecked(true);
  const fs::path session = start(*w);
  ASSERT_FALSE(session.empty());
  if (c.change == WatchChange::renamed_then_resumed) {
    ASSERT_TRUE(run_until(*w, [&] { return !busy(*w); })) << ::testing::PrintToString(texts(*w));
    std::lock_guard lock(mutex);
    ASSERT_TRUE(moved) << "the run ended before its watch folder was moved: "
                       << ::testing::PrintToString(texts(*w));
    // The camera software makes its folder again (a run that stopped before
    // it fired again left it to the next start of the program).
    fs::create_directories(watch);
  } else {
    // In the backlit pass: past the ring's eight photos and two backlit ones.
    if (backlit) {
      ASSERT_TRUE(run_until(*w, [&] { return rows_now() >= 10; }));
    }
    w->on_stop();
    ASSERT_TRUE(wait_for([&] { return !busy(*w); }));
  }
  ASSERT_EQ(finished_lines(*w), 0U) << ::testing::PrintToString(texts(*w));
  const std::vector<std::string> kept = logged(session);
  ASSERT_FALSE(kept.empty());
  const fs::path aside = tmp / "aside";
  fs::create_directory(aside);
  if (c.change == WatchChange::photo_deleted_after_stop) {
    fs::rename(watch / kept.front(), aside / kept.front());
  }
  const std::string log_before = tmp.read(session / kind.log);
  {
    std::lock_guard lock(mutex);
    phases.clear();
  }
  const int fired_before = fired;

  resumed(*w);
  if (backlit) {
    // Carried on as ever: the backlit photos are in backlit/, not looked for
    // in the watch folder.
    EXPECT_EQ(finished_lines(*w), 1U) << ::testing::PrintToString(texts(*w));
    EXPECT_EQ(rows_now(), 16U);
    EXPECT_TRUE(fs::exists(session / "backlit" / kept.back())) << kept.back();
    return;
  }

  // The line names the photos not there and what to do; nothing moved, no
  // photo was asked for, nothing was written.
  const std::vector<std::string> gone =
      c.change == WatchChange::photo_deleted_after_stop ? std::vector<std::string>{kept.front()} : kept;
  std::string names;
  for (const std::string& n : gone) names += (names.empty() ? "" : ", ") + n;
  const std::string line = kind.ended + std::string("the watch folder ") + path_to_utf8(watch) +
                           " no longer holds photos logged before the stop: " + names +
                           " -- not carried on; put them back into it and resume, or START again.";
  EXPECT_TRUE(said(*w, line)) << line << "\n" << ::testing::PrintToString(texts(*w));
  EXPECT_EQ(finished_lines(*w), 0U) << ::testing::PrintToString(texts(*w));
  {
    std::lock_guard lock(mutex);
    for (const char* moving : {"ring", "move", "wait"}) {
      EXPECT_EQ(std::count(phases.begin(), phases.end(), moving), 0) << moving << ": "
                                                                     << ::testing::PrintToString(phases);
    }
  }
  EXPECT_EQ(fired, fired_before);
  EXPECT_EQ(tmp.read(session / kind.log), log_before);
  EXPECT_FALSE(load_json_file(session / "session.json").value.contains("finished"));

  // Put back where the camera software keeps them, RESUME carries on to the end.
  const fs::path from = c.change == WatchChange::renamed_then_resumed ? tmp / "camera_tidied" : aside;
  std::vector<fs::path> back;
  for (const auto& e : fs::directory_iterator(from)) back.push_back(e.path());
  for (const fs::path& p : back) fs::rename(p, watch / p.filename());
  resumed(*w);
  EXPECT_EQ(finished_lines(*w), 1U) << ::testing::PrintToString(texts(*w));
}

INSTANTIATE_TEST_SUITE_P(
    EveryResumedWatchRun, WatchResumed,
    ::testing::Values(WatchCase{&TURNTABLE_WATCH, WatchChange::renamed_then_resumed},
                      WatchCase{&PANORAMA_WATCH, WatchChange::renamed_then_resumed},
                      WatchCase{&FOCUS_STACK_WATCH, WatchChange::renamed_then_resumed},
                      WatchCase{&PANORAMA_WATCH, WatchChange::photo_deleted_after_stop},
                      WatchCase{&TURNTABLE_WATCH, WatchChange::backlit_stopped_then_resumed}),
    watch_case_name);

}  // namespace
}  // namespace pivotta::testing
