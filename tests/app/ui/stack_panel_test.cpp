// The FOCUS STACK tab offscreen on a panel bench (a real gear and small fakes): stored settings clamped and
// stale choices, the rows per step mode and engine, START's problems, its
// blocker and its start, every press refused while the window is busy,
// RESUME's refusals, its resumed run and its search, the readouts per progress
// record, the photo labels, the done texts, SET HERE and the grab of the tab.
#include "app/ui/stack/stack_panel.h"

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/core/bridge.h"
#include "app/core/engine_factory.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/worker_set.h"
#include "app/stack/stack_run.h"
#include "app/ui/widgets/film_strip.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/preview_label.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/stack_panel_probe.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/panel_bench.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/worker_join.h"
#include "tests/support/polling.h"

namespace pivotta {
namespace testing {
namespace {


class StackPanelTest : public ::testing::Test {
 protected:
  StackPanelTest() {
    owner.display = [](const std::string&) { return std::string("ZuvovaZUV"); };
  }
  void add_slider() {
    slider = std::make_shared<ScriptedLink>(owner.clock_);
    owner.add_link("SLIDE", "slide", slider);
  }
  std::unique_ptr<StackPanel> make() {
    auto p = std::make_unique<StackPanel>(owner.stack_deps());
    p->set_jog_release(&owner.jog);
    return p;
  }
  // What the cases below set and read of the owner, in one place.
  void set_busy(bool on) { owner.is_busy = on; }
  void set_pref(const std::string& key, const Json& value) { owner.prefs_.set(key, value); }
  // Forgets what the tab has told the owner so far.
  void clear_said() {
    owner.lines.clear();
    owner.asked.clear();
    owner.busy_ui = 0;
    owner.saved = 0;
    owner.released = 0;
  }
  // No unit and no report any longer.
  void drop_units() {
    owner.drop_units();
    slider.reset();
  }
  int jog_releases() const { return owner.released; }
  // The tab's parts, hearing its run's reports where the owner's hub sends them.
  StackTabParts parts(StackPanel& panel) { return {panel, *owner.bridge_}; }
  // The plan stepped by count, from `near` to `far` mm.
  static void plan_by_count(StackTabParts& probe, double near, double far) {
    probe.by()->setCurrentIndex(probe.by()->findData(QStringLiteral("count")));
    probe.near()->setValue(near);
    probe.far()->setValue(far);
  }
  void answer_questions(bool yes) { owner.answer = yes; }
  void set_status(const Json& status) { owner.report(slider->mac(), status); }
  void use_workers(WorkerSet* workers) { owner.workers_ = workers; }
  const std::vector<std::pair<std::string, std::string>>& log_lines() const { return owner.lines; }
  std::vector<std::string> log_texts() const {
    std::vector<std::string> out;
    for (const auto& [line, colour] : owner.lines) out.push_back(line);
    return out;
  }
  const std::vector<std::string>& questions() const { return owner.asked; }
  int busy_marks() const { return owner.busy_ui; }
  int saves() const { return owner.saved; }
  // Stops the tab's run, if any, waits for its thread and takes its ending.
  static void end_run(StackPanel& panel) {
    if (const std::shared_ptr<StackRun> run = panel.run()) {
      run->cancel();
      EXPECT_TRUE(run->join_for(std::numeric_limits<double>::infinity()));
      QCoreApplication::processEvents();
    }
    EXPECT_FALSE(panel.running());
  }
  // A focus stack of three photos stopped after the first, in `dir`/bug_1; `plan` adds to its plan.
  static void write_stopped(const TempDir& dir, const Json& plan = Json::object()) {
    Json p = {{"session", "bug"}, {"positions", {50.0, 51.0, 52.0}}, {"engine", "none"}};
    p.update(plan);
    dir.write("bug_1/session.json", Json{{"kind", "focus_stack"}, {"plan", p}}.dump());
    dir.write("bug_1/stack_log.csv", "photo,frame,target_mm,slide_mm,depth_mm,time\r\n"
                                     "bug_001.jpg,1,50.000,50.001,0.000,2024-05-01T14:03:09\r\n");
  }
  PanelBench owner;
  std::shared_ptr<ScriptedLink> slider;
};

TEST_F(StackPanelTest, StoredSettingsClampedAndStaleChoices) {
  owner.prefs_.set("stack_near_mm", 2500.0);
  owner.prefs_.set("stack_fnum", 0.5);
  owner.prefs_.set("stack_count", 1);
  owner.prefs_.set("stack_step_by", "sideways");
  owner.prefs_.set("stack_sensor", "custom");
  owner.prefs_.set("stack_engine", "telepathy");
  owner.prefs_.set("out_folder", "/photos/turntable");
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  EXPECT_EQ(probe.near()->text(), "2000.00");
  EXPECT_EQ(probe.fnum()->text(), "1.0");
  EXPECT_EQ(probe.count()->value(), 2);
  EXPECT_EQ(probe.by()->currentText(), "From the lens");
  EXPECT_EQ(probe.sensor()->currentText(), "Full frame 36 x 24");
  EXPECT_EQ(probe.sensor()->count(), 4);
  EXPECT_EQ(probe.engine()->currentData().toString(), "dcc");
  EXPECT_EQ(probe.out()->text(), "/photos/turntable");  // the TURNTABLE tab's folder when the stack's is empty
  // no slider: every button off, the plan line says so
  EXPECT_FALSE(probe.start()->isEnabled());
  EXPECT_FALSE(probe.set_near()->isEnabled());
  EXPECT_TRUE(probe.plan_line().startsWith("Connect a ZuvovaZUV (on its own or linked). "));
}

TEST_F(StackPanelTest, RowsPerStepModeAndEngine) {
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  struct Case {
    const char* by;
    const char* engine;
    std::vector<bool> rows;  // overlap, step, count, watch, wait, card
  };
  for (const Case& c : std::initializer_list<Case>{{"lens", "dcc", {true, false, false, false, false, false}},
                                                   {"step", "watch", {false, true, false, true, true, false}},
                                                   {"count", "card", {false, false, true, false, false, true}},
                                                   {"lens", "none", {true, false, false, false, false, false}}}) {
    probe.by()->setCurrentIndex(probe.by()->findData(QString::fromLatin1(c.by)));
    probe.engine()->setCurrentIndex(probe.engine()->findData(QString::fromLatin1(c.engine)));
    EXPECT_EQ(probe.rows(), c.rows) << c.by << " " << c.engine;
  }
}

TEST_F(StackPanelTest, StartProblemsInOrder) {
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  probe.out()->clear();
  probe.start_click();  // disabled: nothing happens
  EXPECT_TRUE(owner.lines.empty());
  probe.on_start();
  ASSERT_EQ(owner.lines.size(), 2u);
  EXPECT_EQ(owner.lines[0], (std::pair<std::string, std::string>{
                                "No slider: connect a ZuvovaZUV (on its own or linked).", std::string(C_WARN)}));
  EXPECT_EQ(owner.lines[1].first, "Choose an output folder.");
  EXPECT_EQ(probe.state(), "No slider: connect a ZuvovaZUV (on its own or linked).");

  // a slider with a flat battery: the battery after the folder
  owner.lines.clear();
  add_slider();
  owner.report(slider->mac(), Json{{"battery", 9.6}});
  panel->refresh_for_axes();
  probe.engine()->setCurrentIndex(probe.engine()->findData("watch"));
  probe.on_start();
  std::vector<std::string> got;
  for (const auto& [line, colour] : owner.lines) got.push_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"Choose an output folder.", "Choose the folder the camera software saves into.",
                                           "ZuvovaZUV battery is at 10 % -- charge or swap it first."}));
  EXPECT_FALSE(panel->running());
  EXPECT_EQ(owner.saved, 0);
}

// Every handler that moves the slider or looks for a stack does nothing while
// another run holds the window, not even a message or a search: the tab's
// buttons are as old as their last refresh, so each is pressed while it still
// shows enabled. The same press once the window is free acts, so each row
// shows its own guard.
TEST_F(StackPanelTest, RefusedWhileBusy) {
  struct Case {
    const char* what;
    std::function<void(StackTabParts&)> press;
  };
  const std::vector<Case> cases = {
      {"GO TO NEAR", [](StackTabParts& t) { t.go_near()->click(); }},
      {"GO TO FAR", [](StackTabParts& t) { t.go_far()->click(); }},
      {"START", [](StackTabParts& t) { t.on_start(); }},
      {"RESUME", [](StackTabParts& t) { t.p.on_resume(); }},
  };
  set_pref("stack_engine", "none");
  answer_questions(false);
  WorkerSet workers;  // RESUME's search runs there, as in the window
  use_workers(&workers);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drop_units();
    add_slider();
    const TempDir tmp;
    write_stopped(tmp);
    set_pref("stack_out", tmp.path().string());
    clear_said();
    auto panel = make();
    StackTabParts probe = parts(*panel);
    ASSERT_TRUE(probe.go_near()->isEnabled() && probe.resume()->isEnabled() && probe.start()->isEnabled());
    const QString before = probe.state();
    set_busy(true);
    c.press(probe);
    EXPECT_TRUE(log_lines().empty());
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(panel->running());
    EXPECT_FALSE(panel->searching());
    EXPECT_EQ(probe.state(), before);
    EXPECT_EQ(busy_marks(), 0);
    EXPECT_EQ(saves(), 0);
    EXPECT_TRUE(slider->jobs().empty());

    set_busy(false);
    c.press(probe);
    join_workers(workers);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->running() || !questions().empty()) << "the idle press does nothing either";
    end_run(*panel);
  }
  use_workers(nullptr);
}

// START with a slider and a folder: the run starts on the plan the tab shows,
// and the log says what it is; a blocker on the plan line refuses it instead.
TEST_F(StackPanelTest, StartLogsThePlanOrNamesTheBlocker) {
  add_slider();
  const TempDir tmp;
  set_pref("stack_out", tmp.path().string());
  set_pref("stack_engine", "none");
  auto panel = make();
  StackTabParts probe = parts(*panel);
  plan_by_count(probe, 50.0, 50.0);
  probe.on_start();
  EXPECT_EQ(log_lines(), (std::vector<std::pair<std::string, std::string>>{
                             {"Check the plan line: something there stops the stack.", std::string(C_WARN)}}));
  EXPECT_FALSE(panel->running());
  EXPECT_EQ(saves(), 0);

  clear_said();
  probe.far()->setValue(60.0);
  probe.count()->setValue(5);
  probe.on_start();
  ASSERT_TRUE(panel->running());
  EXPECT_EQ(log_lines(),
            (std::vector<std::pair<std::string, std::string>>{
                {"Focus stack started: 5 photos from 50.00 to 60.00 mm, 2.50 mm apart, camera: none.", std::string(C_TEAL)}}));
  EXPECT_EQ(probe.state(), "Starting...");
  EXPECT_EQ(saves(), 1);
  EXPECT_EQ(busy_marks(), 1);
  EXPECT_EQ(jog_releases(), 1);
  end_run(*panel);
}

// RESUME on a stack stopped after its first photo: what refuses it, each with
// its own line and before or instead of the question, and the resumed run.
TEST_F(StackPanelTest, ResumeRefusalsAndTheResumedRun) {
  struct Case {
    const char* what;
    bool stopped;
    bool slider;
    Json status;
    Json plan;
    bool answer;
    std::vector<std::string> lines;
    std::size_t asked;
  };
  const std::vector<Case> cases = {
      {"nothing stopped", false, true, Json::object(), Json::object(), true,
       {"No stopped focus stack to resume in the output folder."}, 0},
      {"no slider", true, false, Json::object(), Json::object(), true, {"No slider: connect the ZuvovaZUV as before."}, 0},
      {"a flat battery", true, true, Json{{"battery", 9.6}}, Json::object(), true,
       {"ZuvovaZUV battery is at 10 % -- charge or swap it first."}, 0},
      {"the watch folder gone", true, true, Json::object(), Json{{"engine", "watch"}, {"watch", "/no/such/folder"}}, true,
       {"The folder the camera software saves into is not there."}, 0},
      {"the question declined", true, true, Json::object(), Json::object(), false, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_said();
    drop_units();
    if (c.slider) {
      add_slider();
      set_status(c.status);
    }
    answer_questions(c.answer);
    const TempDir tmp;
    if (c.stopped) write_stopped(tmp, c.plan);
    auto panel = make();
    StackTabParts probe = parts(*panel);
    probe.out()->setText(QString::fromStdString(tmp.path().string()));
    panel->on_resume();
    EXPECT_EQ(log_texts(), c.lines);
    for (const auto& [line, colour] : log_lines()) EXPECT_EQ(colour, C_WARN) << line;
    EXPECT_EQ(questions().size(), c.asked);
    EXPECT_FALSE(panel->running());
    EXPECT_TRUE(slider == nullptr || slider->jobs().empty());
    if (!c.lines.empty() && c.stopped) {
      EXPECT_EQ(probe.state().toStdString(), c.lines.front());
    }
  }

  // Asked and answered: it carries on from the second photo.
  clear_said();
  drop_units();
  add_slider();
  answer_questions(true);
  const TempDir tmp;
  write_stopped(tmp);
  auto panel = make();
  StackTabParts probe = parts(*panel);
  probe.out()->setText(QString::fromStdString(tmp.path().string()));
  panel->on_resume();
  ASSERT_EQ(questions().size(), 1u);
  EXPECT_TRUE(questions()[0].starts_with("Carry on bug_1: 1 of 3 photos were taken before it stopped.")) << questions()[0];
  EXPECT_NE(questions()[0].find("from photo 2 at 51.00 mm"), std::string::npos) << questions()[0];
  ASSERT_TRUE(panel->running());
  EXPECT_EQ(log_lines(), (std::vector<std::pair<std::string, std::string>>{
                             {"Focus stack resumed: bug_1, from photo 2 of 3.", std::string(C_TEAL)}}));
  EXPECT_EQ(probe.state(), "Resuming...");
  EXPECT_EQ(probe.bar(), 1);
  EXPECT_EQ(busy_marks(), 1);
  end_run(*panel);
}

// The one-writer rule on the tab alone, the window's other activities as the
// bench says: START on a watch folder one of them writes into, and RESUME of
// a session one writes, are refused with the line that names it, before the
// run or the question; a session taken while RESUME's question is open drops
// the answer. The RESUME that begins reports its session in use while its run
// goes, and nothing once it has ended.
TEST_F(StackPanelTest, AFolderInUseRefusesStartAndResume) {
  add_slider();
  const TempDir tmp;
  write_stopped(tmp);
  const std::filesystem::path camera = tmp.path() / "camera";
  const std::filesystem::path session = tmp.path() / "bug_1";
  std::filesystem::create_directories(camera);
  set_pref("stack_out", path_to_utf8(tmp.path()));
  set_pref("stack_engine", "watch");
  set_pref("stack_watch", path_to_utf8(camera));
  auto panel = make();
  StackTabParts probe = parts(*panel);
  using Lines = std::vector<std::pair<std::string, std::string>>;

  owner.in_use = {FolderUse{.folder = camera, .by = "the PHOTOGRAMMETRY export"}};
  probe.on_start();
  EXPECT_EQ(log_lines(), (Lines{{in_use_line("Focus stack", camera, "the PHOTOGRAMMETRY export"), std::string(C_WARN)}}));
  EXPECT_FALSE(panel->running());
  EXPECT_EQ(saves(), 0);

  const Lines taken{{in_use_line("Resume focus stack", session, "the card import"), std::string(C_WARN)}};
  clear_said();
  answer_questions(true);
  owner.in_use = {FolderUse{.folder = session, .by = "the card import"}};
  panel->on_resume();
  EXPECT_EQ(log_lines(), taken);
  EXPECT_TRUE(questions().empty());
  EXPECT_FALSE(panel->running());

  clear_said();
  owner.in_use.clear();
  owner.prompter.while_asked = [this, session] {
    owner.in_use = {FolderUse{.folder = session, .by = "the card import"}};
  };
  panel->on_resume();
  EXPECT_EQ(questions().size(), 1U);
  EXPECT_EQ(log_lines(), taken);
  EXPECT_FALSE(panel->running());

  clear_said();
  owner.in_use.clear();
  panel->on_resume();
  ASSERT_TRUE(panel->running());
  const std::vector<FolderUse> uses = panel->folders_in_use();
  ASSERT_EQ(uses.size(), 1U);
  EXPECT_EQ(uses[0].folder, session);
  EXPECT_EQ(uses[0].by, "the FOCUS STACK run");
  end_run(*panel);
  EXPECT_TRUE(panel->folders_in_use().empty());
}

// The user renames the session folder the moment the run has made it, before
// the tab has taken a report of the run: the tab still reports it in use under
// its new name, by the identity the run noted as it made it.
TEST_F(StackPanelTest, ASessionRenamedBeforeTheTabHeardOfItIsHeldUnderItsNewName) {
  add_slider();
  const TempDir tmp;
  set_pref("stack_out", path_to_utf8(tmp.path()));
  set_pref("stack_engine", "none");
  auto panel = make();
  StackTabParts probe = parts(*panel);
  plan_by_count(probe, 50.0, 60.0);
  probe.count()->setValue(5);
  probe.on_start();
  ASSERT_TRUE(panel->running()) << ::testing::PrintToString(log_texts());
  // The run's thread makes the folder and notes it; it reports nothing this thread has taken.
  ASSERT_TRUE(testsupport::eventually([&] { return panel->run()->session().has_value(); }));
  const std::filesystem::path made = panel->run()->session()->path();
  const std::filesystem::path renamed = tmp.path() / "tidied";
  std::filesystem::rename(made, renamed);
  const std::optional<FolderUse> use = use_of(panel->folders_in_use(), renamed);
  ASSERT_TRUE(use.has_value());
  EXPECT_EQ(use->by, "the FOCUS STACK run");
  end_run(*panel);
}

// A stopped stack whose last row a power cut left unfinished is still offered
// on its whole rows, and RESUME names the cut row before it asks.
TEST_F(StackPanelTest, ResumeNamesATornLastRowBeforeItAsks) {
  add_slider();
  const TempDir tmp;
  write_stopped(tmp);
  tmp.write("bug_1/stack_log.csv", "photo,frame,target_mm,slide_mm,depth_mm,time\r\n"
                                   "bug_001.jpg,1,50.000,50.001,0.000,2024-05-01T14:03:09\r\n"
                                   "bug_002.jpg,2,51.0");
  auto panel = make();
  StackTabParts probe = parts(*panel);
  probe.out()->setText(QString::fromStdString(tmp.path().string()));
  clear_said();
  answer_questions(false);
  panel->on_resume();
  EXPECT_EQ(log_texts(), (std::vector<std::string>{
                             path_to_utf8(tmp.path() / "bug_1" / "stack_log.csv") + " line 3 is cut short: left out."}));
  ASSERT_EQ(questions().size(), 1u);
  EXPECT_TRUE(questions()[0].starts_with("Carry on bug_1: 1 of 3 photos were taken before it stopped.")) << questions()[0];
  EXPECT_FALSE(panel->running());
}

// A run started elsewhere while RESUME's question is open: the answer, when it
// comes, resumes nothing and says only that.
TEST_F(StackPanelTest, ARunStartedWhileResumeAsksIsLeftAlone) {
  add_slider();
  const TempDir tmp;
  write_stopped(tmp);
  auto panel = make();
  StackTabParts probe = parts(*panel);
  probe.out()->setText(QString::fromStdString(tmp.path().string()));
  clear_said();
  answer_questions(true);
  owner.prompter.while_asked = [this] { set_busy(true); };
  panel->on_resume();
  ASSERT_EQ(questions().size(), 1u);
  EXPECT_FALSE(panel->running());
  EXPECT_EQ(log_lines(), (std::vector<std::pair<std::string, std::string>>{
                             {run_started_line("Resume focus stack"), std::string(C_WARN)}}));
  EXPECT_EQ(busy_marks(), 0);
  EXPECT_EQ(jog_releases(), 0);
  EXPECT_TRUE(slider->jobs().empty());
}

// A run that starts elsewhere while RESUME's search is out: the answer, when
// it comes, offers nothing and says nothing.
TEST_F(StackPanelTest, ARunStartedWhileResumeSearchesIsLeftAlone) {
  add_slider();
  const TempDir tmp;
  write_stopped(tmp);
  WorkerSet workers;
  use_workers(&workers);
  auto panel = make();
  StackTabParts probe = parts(*panel);
  probe.out()->setText(QString::fromStdString(tmp.path().string()));
  panel->on_resume();
  ASSERT_TRUE(panel->searching());
  set_busy(true);
  join_workers(workers);
  QCoreApplication::processEvents();
  EXPECT_FALSE(panel->searching());
  EXPECT_TRUE(log_lines().empty());
  EXPECT_TRUE(questions().empty());
  EXPECT_FALSE(panel->running());
  use_workers(nullptr);
}

// RESUME searches off the GUI thread (the window's workers), then names each
// stopped stack it does not offer and why, before it says there is none.
TEST_F(StackPanelTest, ResumeSearchesOffTheGuiThreadAndNamesWhatItDoesNotOffer) {
  TempDir tmp;
  tmp.write("bug_1/session.json", R"({"kind": "focus_stack", "plan": {"session": "bug", "positions": [50, 51]}})");
  std::filesystem::create_directories(tmp / "bug_1" / "stack_log.csv");
  WorkerSet workers;
  owner.workers_ = &workers;
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  add_slider();
  panel->refresh_for_axes();
  probe.out()->setText(QString::fromStdString(tmp.path().string()));
  panel->on_resume();
  EXPECT_TRUE(panel->searching());
  EXPECT_EQ(probe.state(), "Looking for a stopped focus stack...");
  panel->on_resume();  // a second press while it searches does nothing
  join_workers(workers);
  EXPECT_TRUE(owner.lines.empty()) << "nothing said before the GUI thread takes the answer";
  QCoreApplication::processEvents();
  ASSERT_FALSE(panel->searching());
  EXPECT_EQ(owner.lines, (std::vector<std::pair<std::string, std::string>>{
                             {"bug_1 is not offered for RESUME: the log stack_log.csv cannot be read (it is not a regular "
                              "file).", std::string(C_WARN)},
                             {"No stopped focus stack to resume in the output folder.", std::string(C_WARN)}}));
  EXPECT_EQ(probe.state(), "No stopped focus stack in the output folder.");
  EXPECT_FALSE(panel->running());
  EXPECT_TRUE(owner.asked.empty());
  owner.workers_ = nullptr;
}

TEST_F(StackPanelTest, ReadoutsPerRecord) {
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  std::vector<double> pos;
  for (int i = 0; i < 20; ++i) pos.push_back(50.0 + 1.25 * i);
  probe.set_run_pos(pos);
  probe.progress(Json{{"phase", "move"}, {"index", 0}, {"text", "To the near end: 50.00 mm"}});
  EXPECT_EQ(probe.photo(), "1 / 20");
  EXPECT_EQ(probe.depth(), "0.00 mm");
  EXPECT_EQ(probe.state(), "To the near end: 50.00 mm");
  probe.progress(Json{{"phase", "shot"}, {"index", 1}, {"eta", 3725.9}, {"text", "Photo 1 of 20 done"}});
  EXPECT_EQ(probe.photo(), "1 / 20");
  EXPECT_EQ(probe.bar(), 1);
  EXPECT_EQ(probe.eta(), "62:05");
  probe.progress(Json{{"phase", "move"}, {"index", 3}});
  EXPECT_EQ(probe.photo(), "4 / 20");
  EXPECT_EQ(probe.depth(), "3.75 mm");
  EXPECT_EQ(probe.state(), "Photo 1 of 20 done");  // no text: the line stays
  probe.progress(Json{{"phase", "wait"}, {"text", "Fire the camera now -- photo 4 of 20"}});
  EXPECT_EQ(probe.state_style(), QString::fromStdString("color:" + std::string(C_WARN) + ";"));
  probe.progress(Json{{"phase", "shot"}, {"index", 20}});
  EXPECT_EQ(probe.state_style(), "");
  EXPECT_EQ(probe.photo(), "20 / 20");
}

TEST_F(StackPanelTest, PhotosAndLabels) {
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  EXPECT_TRUE(probe.strip()->isHidden());
  probe.photo("/stacks/bug_20240501/bug_003.jpg");
  EXPECT_FALSE(probe.strip()->isHidden());
  EXPECT_TRUE(probe.preview()->isHidden());
  probe.photo("/camera/DSC0042.NEF");
  probe.photo("/camera/IMG_0042.CR3");
  ASSERT_EQ(probe.strip()->items().size(), 3u);
  EXPECT_EQ(probe.strip()->items()[0].label, "003");
  EXPECT_EQ(probe.strip()->items()[1].label, "DSC0042");
  EXPECT_EQ(probe.strip()->items()[2].label, "0042");
}

TEST_F(StackPanelTest, DoneTexts) {
  add_slider();
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  struct Case {
    std::string why;
    QString state;
    std::string log;
    std::string colour;
  };
  for (const Case& c : std::vector<Case>{
           {"stopped", "Ended: stopped", "Focus stack ended: stopped.", std::string(C_WARN)},
           {"SLIDE: the axis did not start moving", "Ended: SLIDE: the axis did not start moving",
            "Focus stack ended: SLIDE: the axis did not start moving.", std::string(C_RED)},
           {"", "Finished. Open the folder in your focus stacking program (the photos are numbered near to far).",
            "Focus stack finished: 0 photos and stack_log.csv are in .", std::string(C_TEAL)},
       }) {
    owner.lines.clear();
    probe.done(c.why);
    EXPECT_EQ(probe.state(), c.state) << c.why;
    ASSERT_EQ(owner.lines.size(), 1u) << c.why;
    EXPECT_EQ(owner.lines[0], (std::pair{c.log, c.colour}));
  }
  EXPECT_EQ(probe.eta(), "0:00");
  // a GO TO move: where the slider is now, no log line
  owner.lines.clear();
  owner.report(slider->mac(), Json{{"pos", {{"slide", 5.0}}}});
  probe.done("moved");
  EXPECT_EQ(probe.state(), "Slider at 50.00 mm.");
  EXPECT_TRUE(owner.lines.empty());
  owner.clear_reports();
  probe.done("moved");
  EXPECT_EQ(probe.state(), "");
}

TEST_F(StackPanelTest, SetHereAndTheGrab) {
  add_slider();
  owner.prefs_.set("stack_out", "/photos/stacks");
  auto panel = make();
  StackTabParts probe{*panel, *owner.bridge_};
  EXPECT_TRUE(probe.start()->isEnabled());
  EXPECT_TRUE(probe.set_near()->isEnabled());
  probe.set_near()->click();
  EXPECT_EQ(probe.state(), "Connect a ZuvovaZUV first (CONTROL tab).");
  // 0.0 cm is a reading; beyond the field's range it is clamped but logged as read
  owner.report(slider->mac(), Json{{"pos", {{"slide", 0.0}}}});
  probe.set_near()->click();
  EXPECT_EQ(probe.near()->value(), 0.0);
  owner.report(slider->mac(), Json{{"pos", {{"slide", -3.0}}}});
  probe.set_near()->click();
  EXPECT_EQ(probe.near()->value(), -10.0);
  ASSERT_EQ(owner.lines.size(), 2u);
  EXPECT_EQ(owner.lines[1].first, "Focus stack: near end set at -30.00 mm.");
  probe.near()->setValue(50.0);

  panel->resize(1180, 760);
  panel->show();
  QApplication::processEvents();
  const QImage image = grab(panel.get(), "stack_panel");
  EXPECT_EQ(image.width(), 1180);
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
