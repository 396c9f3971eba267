#pragma once
// The window under --simulate on the stepped clock for the one-writer tests:
// every tab's runs going into one output folder, the card import, the
// PHOTOGRAMMETRY tab's export, and the lines that tell a press was refused.
//
// Time moves only while the test waits, so a run started stays at its first
// move or its first photo while the test presses; the run's reports wait in
// the event queue until the test lets the GUI thread take them.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QColor>
#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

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

namespace fs = std::filesystem;

// A run of one tab, as the table names it.
struct RunKind {
  const char* tab;           // the tab's title
  const char* start;         // its START button
  const char* resume;        // its RESUME button (none: the tab has no RESUME)
  const char* resume_title;  // the RESUME question's title (none: RESUME asks nothing)
  const char* log;           // the file a started run has written in its session folder
  const char* by;            // the run as a refusal names it
  const char* role;          // the unit it runs on: the pan head's role, or the slider
  const char* action;        // START as a refusal names it
};

inline const RunKind TURNTABLE{"TURNTABLE", "START CAPTURE", "RESUME", nullptr, "capture_log.csv",
                               "the TURNTABLE run", "turntable", "Capture"};
inline const RunKind PANORAMA{"PANORAMA", "START PANORAMA", "RESUME A STOPPED PANORAMA", "Resume panorama",
                              "pano_log.csv", "the PANORAMA run", "pan", "Panorama"};
inline const RunKind FOCUS_STACK{"FOCUS STACK", "START FOCUS STACK", "RESUME A STOPPED STACK", "Resume focus stack",
                                 "stack_log.csv", "the FOCUS STACK run", "", "Focus stack"};
inline const RunKind MOTION{"MOTION", "START TIMELAPSE", nullptr, nullptr, "motion_log.csv", "the MOTION run", "pan",
                            "Motion"};

// Every tab's run, by itself.
inline const std::vector<const RunKind*> EVERY_RUN{&TURNTABLE, &PANORAMA, &FOCUS_STACK, &MOTION};

// "TURNTABLE", "FOCUSSTACK": the tab's title as a test name.
inline std::string tab_name(const RunKind& kind) {
  std::string name;
  for (const char ch : std::string(kind.tab)) {
    if (ch != ' ') name += ch;
  }
  return name;
}
inline std::string run_kind_name(const ::testing::TestParamInfo<const RunKind*>& info) {
  return tab_name(*info.param);
}

// A run that writes a session: started, or the RESUME of a stopped one.
struct ShootCase {
  const RunKind* kind;
  bool resumed;  // the run shooting is the RESUME of a stopped one
};

inline void PrintTo(const ShootCase& c, std::ostream* os) {
  *os << c.kind->tab << (c.resumed ? " RESUME" : " START");
}

// Each tab's run that writes a session, from START and from RESUME.
inline const std::vector<ShootCase> EVERY_SHOOT{
    {&TURNTABLE, false},   {&TURNTABLE, true},   {&PANORAMA, false}, {&PANORAMA, true},
    {&FOCUS_STACK, false}, {&FOCUS_STACK, true}, {&MOTION, false}};

// "TURNTABLEStarted", "FOCUSSTACKResumed": a test name for the case.
inline std::string shoot_case_name(const ::testing::TestParamInfo<ShootCase>& info) {
  return tab_name(*info.param.kind) + (info.param.resumed ? "Resumed" : "Started");
}

class OneWriter : public SimUnitsWindow {
 protected:
  // The window on settings where every tab's runs go into `out` with `engine`
  // ("none": without a camera; "watch": the watch folder, waited on without a
  // limit), long enough to be still going while the test presses, and
  // `kind`'s unit connected.
  std::unique_ptr<MainWindow> open(const RunKind& kind, const std::string& engine = "none") {
    const std::string o = path_to_utf8(out);
    const Json keys =
        Json::array({Json{{"t", 0.0}, {"v", {{"PAN", 0.0}}}}, Json{{"t", 8.0}, {"v", {{"PAN", 40.0}}}}});
    const std::string camera = path_to_utf8(watch);
    const Json prefs{{"engine", engine},
                     {"watch_folder", camera},
                     {"watch_timeout", 0},
                     {"out_folder", o},
                     {"session", "vase"},
                     {"stops", 24},
                     {"settle", 1.0},
                     {"pano_engine", engine},
                     {"pano_watch", camera},
                     {"pano_out", o},
                     {"pano_session", "hall"},
                     {"pano_zenith", false},
                     {"pano_nadir", false},
                     {"pano_focal", 8.0},
                     {"pano_settle", 1.0},
                     {"stack_engine", engine},
                     {"stack_watch", camera},
                     {"stack_out", o},
                     {"stack_session", "moth"},
                     {"stack_step_by", "count"},
                     {"stack_count", 20},
                     {"stack_near_mm", 50.0},
                     {"stack_far_mm", 70.0},
                     {"stack_settle", 1.0},
                     {"motion_engine", engine},
                     {"motion_watch", camera},
                     {"motion_out", o},
                     {"motion_session", "move"},
                     {"motion_mode", "timelapse"},
                     {"motion_keys", keys},
                     {"motion_frames", 40},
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
  // `c`'s run shooting its session: START pressed and, for a RESUME, that run
  // stopped and carried on. The session folder; none after a fatal failure.
  fs::path shooting(MainWindow& w, const ShootCase& c) {
    const fs::path session = start(w, *c.kind);
    if (session.empty() || !c.resumed) return session;
    stop(w);
    resume(w, *c.kind);
    if (::testing::Test::HasFatalFailure()) return {};
    EXPECT_TRUE(busy(w)) << ::testing::PrintToString(texts(w));
    return session;
  }
  // START pressed with no answer queued: a press refused before its question.
  void press_start(MainWindow& w, const RunKind& kind) {
    QPushButton* b = button(w, kind, kind.start);
    ASSERT_NE(b, nullptr);
    b->click();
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
      std::shared_ptr<const daderuvid::Signal> posted =
          std::string(kind.tab) == "PANORAMA"
              ? MainWindowProbe::page<PanoPanel>(w, kind.tab)->search_posted()
              : MainWindowProbe::page<StackPanel>(w, kind.tab)->search_posted();
      ASSERT_NE(posted, nullptr);
      ASSERT_TRUE(posted->wait(60.0));
    }
    if (then) then();
    QCoreApplication::processEvents();
  }

  // A TURNTABLE capture of session "vase" (under tmp/sessions) stopped at ring
  // 1's third stop of 12, as its record began, waiting for RESUME; its folder.
  fs::path stopped_capture(MainWindow& w) {
    const fs::path vase = tmp / "sessions" / "vase";
    write_session(vase, turntable({.rings = 2, .stops = 12, .engine = "none", .width = 640, .height = 480}));
    ResumeState state;
    state.folder = path_to_utf8(vase);
    state.turn0 = 12.5;
    state.ring = 1;
    state.stop = 3;
    state.done = 2;
    TurntablePanel* tab = w.turntable_panel();
    tab->hold_resume(TurntableResume{.state = state, .plan = tab->plan()});
    return vase;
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
  void import_ended(MainWindow& w) {
    EXPECT_TRUE(wait_for([&] { return !w.turntable_panel()->importing(); }));
  }

  // `text` was logged since `from`, in the warning colour.
  ::testing::AssertionResult warned(MainWindow& w, std::size_t from, const std::string& text) {
    const std::vector<std::string> since = texts(w, from);
    const auto it = std::find(since.begin(), since.end(), text);
    if (it == since.end()) {
      return ::testing::AssertionFailure() << "not logged: " << text << "\n"
                                           << ::testing::PrintToString(since);
    }
    const std::string colour =
        colour_of_line(w, static_cast<int>(from + static_cast<std::size_t>(it - since.begin())));
    const std::string amber =
        QColor(QString::fromLatin1(C_WARN.data(), static_cast<int>(C_WARN.size()))).name().toStdString();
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

  // ---- the PHOTOGRAMMETRY tab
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

  fs::path out = tmp / "runs";
  fs::path card = tmp / "card" / "DCIM";
  fs::path watch = tmp / "camera";
};

}  // namespace pivotta::testing
