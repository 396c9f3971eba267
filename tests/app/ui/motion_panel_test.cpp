// The MOTION tab offscreen on a panel bench (a real gear and small fakes): the fields from default and
// stored settings, the rows and START caption per mode, the follow box, the
// splitter's first sizing, the Undo shortcut's reach, START's refusals in
// order with their colours, the run's progress, photos and endings, the
// learned timing kept in the unit store, pause and CONTINUE, a follow asked
// during a run, and the grab of the whole tab.
// Before any Qt header: the device has members named like Qt's keywords.
#include "tests/support/app/scripted_unit_device.h"

#include "app/ui/motion/motion_panel.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/bridge.h"
#include "daderuvid/concurrency.h"
#include "app/core/engine_factory.h"
#include "app/core/palette.h"
#include "app/core/prefs.h"
#include "app/core/unit_store.h"
#include "app/ui/widgets/film_strip.h"
#include "app/ui/motion/graph_editor.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/style.h"
#include "app/ui/motion/time_spin.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/panel_parts.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/panel_bench.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {

// The tab's parts by object name (those carrying a look's name inside their
// own group), its key editor, its one door to a run, and the run's reports
// through the owner's hub.
struct MotionPanelParts : testing::PanelParts<MotionPanel> {
  BridgeSink* hub = nullptr;  // the owner's: the panel hears its run's reports there
  QLabel* state_label() const { return testing::direct_parts<QLabel>(*part<QWidget>("run_pane"), "stripteal").value(0); }
  NoScrollComboBox* mode() const { return part<NoScrollComboBox>("mode"); }
  NoScrollComboBox* by() const { return part<NoScrollComboBox>("plan_by"); }
  TimeSpin* shoot() const { return part<TimeSpin>("shoot_time"); }
  TimeSpin* interval() const { return part<TimeSpin>("interval"); }
  NoScrollDoubleSpinBox* clip() const { return part<NoScrollDoubleSpinBox>("clip_length"); }
  NoScrollComboBox* fps() const { return part<NoScrollComboBox>("frame_rate"); }
  NoScrollSpinBox* frames() const { return part<NoScrollSpinBox>("frames"); }
  NoScrollDoubleSpinBox* settle() const { return part<NoScrollDoubleSpinBox>("settle"); }
  NoScrollComboBox* pos() const { return part<NoScrollComboBox>("positioning"); }
  NoScrollDoubleSpinBox* lead() const { return part<NoScrollDoubleSpinBox>("look_ahead"); }
  NoScrollComboBox* engine() const { return part<NoScrollComboBox>("camera"); }
  QLineEdit* watch() const { return part<QLineEdit>("watch"); }
  QLineEdit* out() const { return part<QLineEdit>("out"); }
  QCheckBox* follow() const { return part<QCheckBox>("follow"); }
  QPushButton* undo() const { return part<QPushButton>("undo"); }
  // START and CONTINUE: the graph group's "primary" buttons, CONTINUE made first.
  QPushButton* play() const { return testing::direct_parts<QPushButton>(*part<QWidget>("graph"), "primary").value(1); }
  QPushButton* cont() const { return testing::direct_parts<QPushButton>(*part<QWidget>("graph"), "primary").value(0); }
  QListWidget* list() const { return part<QListWidget>("keys"); }
  TimeSpin* key_time() const { return part<TimeSpin>("key_time"); }
  QSplitter* split() const { return part<QWidget>("graph")->findChild<QSplitter*>(); }
  FilmStrip* strip() const { return p.findChild<FilmStrip*>(); }
  PreviewLabel* preview() const { return p.findChild<PreviewLabel*>(); }
  GraphEditor* graph() const { return p.findChild<GraphEditor*>(); }
  QProgressBar* bar() const { return part<QWidget>("run_pane")->findChild<QProgressBar*>(); }
  QString state() const { return state_label()->text(); }
  QString state_style() const { return state_label()->styleSheet(); }
  // The plan line under PLAYBACK, its last hint.
  QString plan_line() const { return testing::direct_parts<QLabel>(*part<QWidget>("playback"), "hint").constLast()->text(); }
  int sel() const { return p.key_editor().sel(); }
  bool shown(QWidget* w) const { return w->isVisibleTo(&p); }
  QWidget* row(const char* field) const { return testing::row_of(part<QWidget>(field)); }
  // Mode, Plan by, Shoot time, Interval, Clip length, Frame rate, Frames, Settle, Positioning.
  std::vector<bool> rows() const {
    return {true,
            shown(row("plan_by")),
            shown(row("shoot_time")),
            shown(row("interval")),
            shown(row("clip_length")),
            shown(row("frame_rate")),
            shown(row("frames")),
            shown(row("settle")),
            shown(row("positioning"))};
  }
  bool rt_rows_shown() const { return shown(row("played_by")) || shown(row("look_ahead")); }
  void start(const std::string& mode) { p.start(mode); }
  void progress(const Json& d) { hub->motion_progress(d); }
  void photo(const std::string& path) { hub->motion_photo(path, nullptr); }
  void pause(const std::string& text) { hub->motion_pause(text); }
  void done(const std::string& why) { hub->motion_done(why); }
  bool has_run() const { return p.running(); }
  std::optional<double> follow_t() const { return p.key_editor().follow_t(); }
  // The playhead let go at `t`, as the graph reports it.
  void release_playhead(double t) { emit graph()->playhead_released(t); }
};

namespace testing {
namespace {


// The name the window would give a unit: "Unit " and its address's last two digits.
std::string unit_name(const std::string& mac) { return "Unit " + mac.substr(mac.size() - 2); }

Json two_keys(double end_t = 10.0) {
  return Json::array({Json{{"t", 0.0}, {"v", {{"PAN", 0.0}}}}, Json{{"t", end_t}, {"v", {{"PAN", 90.0}}}}});
}

// The end of a run the tab started, heard at the instant the run's thread
// reports it (a direct connection, after the hub has posted the tab its
// copy): the wait is for that report, not a poll of the tab, and the GUI
// thread then takes it. Made before the run starts.
class RunEnd {
 public:
  explicit RunEnd(const QtBridge& bridge) {
    QObject::connect(
        &bridge.hub(), &BridgeSignals::motion_done, &bridge.hub(), [this](const std::string&) { ended_.set(); },
        Qt::DirectConnection);
  }
  // Whether the tab holds no run once its run has reported its end (at once
  // without a run; the bound only ends a test whose run never ends).
  bool wait(const MotionPanel& panel) {
    if (!panel.running()) return true;
    const bool heard = ended_.wait(120.0);
    QCoreApplication::processEvents();
    ended_.clear();
    return heard && !panel.running();
  }

 private:
  daderuvid::Signal ended_;
};

class MotionPanelTest : public ::testing::Test {
 protected:
  MotionPanelTest() { owner.display = unit_name; }
  std::unique_ptr<MotionPanel> make() {
    auto panel = std::make_unique<MotionPanel>(owner.motion_deps());
    panel->set_jog_release(&owner.jog);
    panel->set_landing_check(&owner.landing);
    return panel;
  }
  PanelBench owner;
};

TEST_F(MotionPanelTest, DefaultSettings) {
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  EXPECT_EQ(probe.mode()->currentText(), "Timelapse -- step, shoot, keep the interval");
  EXPECT_EQ(probe.by()->currentText(), "Shoot time");
  EXPECT_EQ(probe.shoot()->text(), "0:09:55");
  EXPECT_EQ(probe.interval()->text(), "0:00:05");
  EXPECT_EQ(probe.clip()->text(), "4.8");
  EXPECT_EQ(probe.fps()->currentText(), "25 fps");
  EXPECT_EQ(probe.frames()->value(), 120);
  EXPECT_EQ(probe.settle()->text(), "0.5");
  EXPECT_EQ(probe.pos()->currentText(), "Smooth steps");
  EXPECT_EQ(probe.lead()->text(), "Auto");
  EXPECT_FALSE(probe.follow()->isChecked());
  EXPECT_FALSE(probe.undo()->isEnabled());
  EXPECT_EQ(probe.engine()->currentText(), "digiCamControl  (USB: Nikon, Canon...)");
  EXPECT_EQ(panel->keys().size(), 0u);
  EXPECT_EQ(probe.sel(), -1);
  EXPECT_EQ(probe.play()->text(), "START TIMELAPSE");
  EXPECT_FALSE(probe.play()->isEnabled());
  EXPECT_FALSE(probe.shown(probe.strip()));
  EXPECT_FALSE(probe.shown(probe.cont()));
  EXPECT_EQ(probe.plan_line(), "Add at least two keys.");
  EXPECT_FALSE(panel->running());
  panel->cancel();  // nothing to cancel
}

TEST_F(MotionPanelTest, StoredValuesAndStaleChoices) {
  owner.prefs_.set("motion_keys", Json::array({3, "text", Json{{"t", 2.0}, {"v", nullptr}}}));
  owner.prefs_.set("motion_fps", 48);
  owner.prefs_.set("motion_plan_by", "sideways");
  owner.prefs_.set("motion_engine", "telepathy");
  owner.prefs_.set("motion_frames", 1);
  owner.prefs_.set("watch_folder", "/photos/watch");
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  ASSERT_EQ(panel->keys().size(), 1u);
  EXPECT_TRUE(panel->keys()[0].v.empty());
  EXPECT_EQ(probe.sel(), 0);
  EXPECT_EQ(probe.fps()->currentText(), "24 fps");
  EXPECT_EQ(probe.by()->currentText(), "Shoot time");
  EXPECT_EQ(probe.engine()->currentText(), "digiCamControl  (USB: Nikon, Canon...)");
  EXPECT_EQ(probe.frames()->value(), 2);
  EXPECT_EQ(probe.watch()->text(), "/photos/watch");
  panel->save_prefs();
  EXPECT_EQ(owner.prefs_.text("motion_engine"), "dcc");
  EXPECT_EQ(owner.prefs_.text("motion_plan_by"), "shoot");
}

TEST_F(MotionPanelTest, StoredShootTime) {
  struct Case {
    double stored;
    std::string mode;
    bool keys;
    std::string shown;
  };
  for (const Case& c : {Case{0.0, "timelapse", true, "0:00:00"}, Case{-1.0, "ctimelapse", true, "0:00:12"},
                        Case{-1.0, "ctimelapse", false, "0:09:55"}}) {
    SCOPED_TRACE(c.mode + " " + std::to_string(c.stored));
    PanelBench o;
    o.display = unit_name;
    o.prefs_.set("motion_shoot_s", c.stored);
    o.prefs_.set("motion_mode", c.mode);
    if (c.keys) o.prefs_.set("motion_keys", two_keys(12.0));
    MotionPanel panel(o.motion_deps());
    MotionPanelParts probe{panel};
    EXPECT_EQ(probe.shoot()->text().toStdString(), c.shown);
  }
  PanelBench zero;
  zero.display = unit_name;
  zero.prefs_.set("motion_fps", 0);
  MotionPanel panel(zero.motion_deps());
  EXPECT_EQ(MotionPanelParts{panel}.fps()->currentText(), "25 fps");
}

TEST_F(MotionPanelTest, RowsAndCaptionPerMode) {
  owner.prefs_.set("motion_keys", two_keys());
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  struct Case {
    std::string mode;
    std::vector<bool> rows;
    std::string caption;
  };
  const std::vector<Case> cases = {
      {"timelapse", {true, true, true, true, true, true, true, true, true}, "START TIMELAPSE"},
      {"ctimelapse", {true, true, true, true, true, true, true, false, false}, "START CONTINUOUS TIMELAPSE"},
      {"stopmotion", {true, false, false, false, false, true, true, true, true}, "START STOP MOTION"},
      {"realtime", {true, false, false, false, false, false, false, false, false}, "PLAY MOVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    probe.mode()->setCurrentIndex(probe.mode()->findData(QString::fromStdString(c.mode)));
    EXPECT_EQ(probe.rows(), c.rows);
    EXPECT_FALSE(probe.rt_rows_shown());
    EXPECT_EQ(probe.play()->text().toStdString(), c.caption);
  }
  EXPECT_FALSE(probe.engine()->isEnabled());  // realtime: no camera
}

TEST_F(MotionPanelTest, FramesTypedInATimedModePlanByFrames) {
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  probe.frames()->setValue(37);  // disabled while planning by shoot time, but typed through the box itself
  EXPECT_EQ(probe.by()->currentText(), "Frames");
  EXPECT_EQ(probe.shoot()->text(), "0:03:00");
  EXPECT_EQ(probe.clip()->text(), "1.5");
}

TEST_F(MotionPanelTest, FollowBoxWritesTheSettingAtOnce) {
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  probe.follow()->setChecked(true);
  EXPECT_TRUE(owner.prefs_.boolean("motion_follow"));
  probe.follow()->setChecked(false);
  EXPECT_FALSE(owner.prefs_.boolean("motion_follow"));
}

TEST_F(MotionPanelTest, SplitterHalvesOnFirstShowOnly) {
  // The splitter scales the sizes it is given to its height less the handle,
  // so the halves are seen as equal shares of what it has.
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  probe.split()->setFixedHeight(601);
  panel->resize(1200, 900);
  panel->show();
  QList<int> sizes = probe.split()->sizes();
  ASSERT_EQ(sizes.size(), 2);
  EXPECT_LE(std::abs(sizes[0] - sizes[1]), 1);
  EXPECT_EQ(sizes[0] + sizes[1], 601 - probe.split()->handleWidth());
  probe.split()->setSizes({sizes[0] + 40, sizes[1] - 40});  // the user drags the handle
  QApplication::processEvents();
  const QList<int> dragged = probe.split()->sizes();
  EXPECT_NE(dragged, sizes);
  panel->hide();
  panel->show();
  QApplication::processEvents();
  EXPECT_EQ(probe.split()->sizes(), dragged);
}

TEST_F(MotionPanelTest, UndoShortcutOnlyWithTheFocusInTheTab) {
  owner.prefs_.set("motion_keys", two_keys());
  owner.prefs_.set("motion_mode", "realtime");  // key times in plain seconds
  QWidget top;
  auto* lay = new QVBoxLayout(&top);
  auto* outside = new QLineEdit;
  lay->addWidget(outside);
  auto* panel = new MotionPanel(owner.motion_deps());
  lay->addWidget(panel);
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  top.resize(1280, 900);
  top.show();
  top.activateWindow();
  // The platform makes the window active in its own time: real by nature.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&top));
  probe.list()->setCurrentRow(1);
  probe.key_time()->setValue(14.0);
  ASSERT_DOUBLE_EQ(panel->keys()[1].t, 14.0);
  ASSERT_TRUE(probe.undo()->isEnabled());
  outside->setFocus();
  QTest::keyClick(outside, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(panel->keys()[1].t, 14.0);
  probe.list()->setFocus();
  QTest::keyClick(probe.list(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(panel->keys()[1].t, 10.0);
}

// ---------------------------------------------------------------- START's refusals

Json seven_keys() {
  Json keys = Json::array();
  for (int i = 0; i < 7; ++i) keys.push_back(Json{{"t", 20.0 * i}, {"v", {{"PAN", 10.0 * i}}}});
  return keys;
}

TEST_F(MotionPanelTest, StartRefusalsInOrder) {
  struct Case {
    std::string name;
    std::function<void(PanelBench&)> setup;
    std::string mode;
    std::vector<std::string> logged;  // every line, all amber
    bool asked = false;
  };
  const auto pan = [](PanelBench& o) { return o.add_unit("PAN", "pan", "01"); };
  const std::vector<Case> cases = {
      {"tilt frame",
       [&](PanelBench& o) {
         o.prefs_.set("motion_keys", Json::array({Json{{"t", 0.0}, {"v", {{"TILT", 0.0}}}, {"sess", {{"TILT", "AA:BB:CC:DD:EE:FF@1.0"}}}},
                                                  Json{{"t", 5.0}, {"v", {{"TILT", 10.0}}}}}));
         o.add_unit("TILT", "tilt", "03");
         // The scan lists it as a tilt head: the tilt head the keys are checked against.
         o.gear().tables().units.push_back(ScanRow{.name = "Tilt head", .mac = "02:5A:11:00:0A:03", .role = "tilt"});
       },
       "timelapse",
       {"K1 (P1) was set with the tilt head linked into a rig; it is on its own now, and reads the other way round. "
        "Set the keys again: pose the rig, SET START HERE, then SET END HERE (and ADD KEY)."}},
      {"key limits",
       [&](PanelBench& o) {
         o.prefs_.set("motion_keys", two_keys());
         pan(o)->script([](LinkScript& s) { s.limits["pan"] = Limits{-10.0, 10.0}; });
       },
       "timelapse",
       {"K2 (P2): PAN goes 80.0° closer to the end of its tuned travel than the tool allows. Store it again a little "
        "further in."}},
      {"folders and batteries",
       [&](PanelBench& o) {
         o.prefs_.set("motion_keys", two_keys());
         o.prefs_.set("motion_engine", "watch");
         pan(o);
         o.report("02:5A:11:00:0A:01", Json{{"battery", 9.6}});
       },
       "timelapse",
       {"Choose an output folder.", "Choose the folder the camera software saves into.",
        "Unit 01 battery is at 10 %."}},
      {"seven keys",
       [&](PanelBench& o) {
         o.prefs_.set("motion_keys", seven_keys());
         pan(o);
       },
       "realtime",
       {"The units' own moves can use up to 6 keys."}},
      {"cancel on the question",
       [&](PanelBench& o) {
         o.prefs_.set("motion_keys", two_keys());
         pan(o);
         o.answer = false;
       },
       "realtime",
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelBench o;
    o.display = unit_name;
    c.setup(o);
    MotionPanel panel(o.motion_deps());
    MotionPanelParts probe{panel};
    o.lines.clear();
    probe.start(c.mode);
    EXPECT_FALSE(probe.has_run());
    std::vector<std::string> logged;
    for (const auto& [text, colour] : o.lines) {
      logged.push_back(text);
      EXPECT_EQ(colour, C_WARN);
    }
    EXPECT_EQ(logged, c.logged);
    EXPECT_EQ(probe.state().toStdString(), c.logged.empty() ? std::string() : c.logged.front());
    EXPECT_EQ(o.asked.size(), c.asked ? 1u : 0u);
    EXPECT_EQ(o.saved, 0);
    EXPECT_EQ(o.busy_ui, 0);
  }
}

// A run started elsewhere while the real-time move's question is open: the
// answer, when it comes, starts nothing and says only that.
TEST_F(MotionPanelTest, ARunStartedWhileTheRealTimeQuestionIsOpenIsLeftAlone) {
  owner.prefs_.set("motion_keys", two_keys());
  owner.add_unit("PAN", "pan", "01");
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  owner.lines.clear();
  owner.answer = true;
  owner.prompter.while_asked = [this] { owner.is_busy = true; };
  probe.start("realtime");
  ASSERT_EQ(owner.asked.size(), 1u);
  EXPECT_FALSE(probe.has_run());
  EXPECT_EQ(owner.lines, (std::vector<std::pair<std::string, std::string>>{
                             {run_started_line("Real-time move"), std::string(C_WARN)}}));
  EXPECT_EQ(owner.saved, 0);
  EXPECT_EQ(owner.released, 0);
  EXPECT_EQ(owner.busy_ui, 0);
}

TEST_F(MotionPanelTest, BusyOwnerStartsNothingSilently) {
  owner.prefs_.set("motion_keys", two_keys());
  owner.add_unit("PAN", "pan", "01");
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  owner.lines.clear();
  owner.is_busy = true;
  probe.start("goto");
  EXPECT_FALSE(probe.has_run());
  EXPECT_TRUE(owner.lines.empty());
}

// A started run, stopped at once: the start's own steps, then the ending as
// the hub delivers it.
TEST_F(MotionPanelTest, StartedRunStoppedEndsStopped) {
  owner.prefs_.set("motion_keys", two_keys());
  owner.prefs_.set("motion_engine", "none");
  const TempDir out;
  owner.prefs_.set("motion_out", out.path().string());
  owner.add_unit("PAN", "pan", "01");
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  RunEnd end(*owner.bridge_);
  owner.lines.clear();
  probe.start("timelapse");
  ASSERT_TRUE(probe.has_run());
  EXPECT_TRUE(panel->running());
  EXPECT_EQ(probe.state(), "Starting...");
  EXPECT_EQ(probe.bar()->maximum(), 120);
  EXPECT_EQ(owner.saved, 1);
  EXPECT_EQ(owner.released, 1);
  EXPECT_EQ(owner.busy_ui, 1);
  ASSERT_FALSE(owner.lines.empty());
  EXPECT_EQ(owner.lines.back().first, "Motion: Timelapse started (2 keys).");
  EXPECT_EQ(owner.lines.back().second, C_TEAL);
  panel->cancel();
  ASSERT_TRUE(end.wait(*panel));
  EXPECT_EQ(probe.state(), "Ended: stopped");
  EXPECT_EQ(owner.lines.back().first, "Motion ended: stopped.");
  EXPECT_EQ(owner.lines.back().second, C_WARN);
  EXPECT_EQ(owner.landings, 1);
  EXPECT_EQ(owner.busy_ui, 2);
}

// ---------------------------------------------------------------- the run's reports

TEST_F(MotionPanelTest, ProgressTextsBarAndPlayhead) {
  owner.prefs_.set("motion_keys", two_keys(9.0));
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  probe.progress(Json{{"text", "Frame 3 of 10"}, {"eta", 125.7}});
  EXPECT_EQ(probe.state(), "Frame 3 of 10   (2:05 left)");
  probe.progress(Json{{"text", "Long"}, {"eta", 3605.0}});
  EXPECT_EQ(probe.state(), "Long   (60:05 left)");
  probe.progress(Json{{"text", "No time"}, {"eta", nullptr}});
  EXPECT_EQ(probe.state(), "No time");
  probe.progress(Json{{"text", "Set up"}, {"wait", true}});
  EXPECT_EQ(probe.state_style(), QString("color:%1;").arg(QString::fromUtf8(C_WARN.data(), C_WARN.size())));
  probe.progress(Json{{"frame", 4}, {"total", 10}});
  EXPECT_EQ(probe.state_style(), "");
  EXPECT_EQ(probe.bar()->maximum(), 10);
  EXPECT_EQ(probe.bar()->value(), 4);
  EXPECT_DOUBLE_EQ(probe.graph()->playhead(), 4.0);
  probe.progress(Json{{"frame", 1}});
  EXPECT_EQ(probe.bar()->maximum(), 1);
  EXPECT_DOUBLE_EQ(probe.graph()->playhead(), 9.0);
  owner.lines.clear();
  probe.progress(Json{{"text", "Stored P1"}, {"info", true}});
  ASSERT_EQ(owner.lines.size(), 1u);
  EXPECT_EQ(owner.lines[0], (std::pair<std::string, std::string>{"Stored P1", std::string(C_TEAL)}));
}

TEST_F(MotionPanelTest, KeySlotRecordsWithinTheList) {
  owner.prefs_.set("motion_keys", two_keys());
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  const Json rt = {{"slot", 1}, {"sess", {{"PAN", "02:5A:11:00:0A:01@1.0"}}}};
  probe.progress(Json{{"rt_key", {{"i", 2}, {"rt", rt}}}});
  EXPECT_FALSE(panel->keys()[1].rt.has_value());
  probe.progress(Json{{"rt_key", {{"i", 1}, {"rt", rt}}}});
  ASSERT_TRUE(panel->keys()[1].rt.has_value());
  EXPECT_EQ(panel->keys()[1].rt->slot, 1);
  EXPECT_EQ(owner.prefs_.list("motion_keys").at(1).at("rt").at("slot"), 1);
  EXPECT_EQ(owner.saved, 0);  // the file waits for the next write
}

TEST_F(MotionPanelTest, LearnedTimingMergedIntoTheUnitStore) {
  const TempDir dir;
  const fs::path file = dir.path() / "units.json";
  owner.gear().store() = load_unit_store(file);
  Json& e = owner.gear().store().entry("02:5A:11:00:0A:01");
  e["profile"] = {{"pan", {{"pose_k3", {{"0.3", 1.1}, {"0.6", 1.2}}}, {"pose_lat", 0.25}}}};
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  probe.progress(Json{{"learned", {{"02:5A:11:00:0A:01", {{"pan", {{"pose_k3", {{"0.6", 1.4}}}, {"pose_lat", 0.0}, {"rig_lat", 0.5}}}}}}}});
  const UnitStore back = load_unit_store(file);
  const Json* got = back.find("02:5A:11:00:0A:01");
  ASSERT_NE(got, nullptr);
  const Json& pan = got->at("profile").at("pan");
  EXPECT_EQ(pan.value("pose_k3", Json()), (Json{{"0.3", 1.1}, {"0.6", 1.4}}));
  EXPECT_EQ(pan.value("pose_lat", Json()), 0.25);
  EXPECT_EQ(pan.value("rig_lat", Json()), 0.5);
}

TEST_F(MotionPanelTest, PhotoLabels) {
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  probe.strip()->set_keep(10);
  probe.photo("/s/move_f0012.jpg");
  EXPECT_FALSE(probe.shown(probe.preview()));
  EXPECT_TRUE(probe.shown(probe.strip()));
  probe.photo("/s/move_f0000.jpg");
  probe.photo("/s/DSC_0042.NEF");
  probe.photo("/s/move_f.jpg");
  std::vector<QString> labels;
  for (const FilmStrip::Frame& f : probe.strip()->items()) labels.push_back(f.label);
  EXPECT_EQ(labels, (std::vector<QString>{"#12", "#0", "DSC_0042", "move_f"}));
}

TEST_F(MotionPanelTest, PauseAndContinue) {
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  probe.pause("Frame 2 of 5: set up the scene, then press CONTINUE to shoot.");
  EXPECT_EQ(probe.state(), "Frame 2 of 5: set up the scene, then press CONTINUE to shoot.");
  EXPECT_FALSE(probe.state_style().isEmpty());
  EXPECT_TRUE(probe.shown(probe.cont()));
  probe.cont()->click();
  EXPECT_FALSE(probe.shown(probe.cont()));
  EXPECT_TRUE(probe.state_style().isEmpty());
}

TEST_F(MotionPanelTest, EndingsWithoutARun) {
  auto panel = make();
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  probe.done("camera lost");
  EXPECT_EQ(probe.state(), "Ended: camera lost");
  ASSERT_FALSE(owner.lines.empty());
  EXPECT_EQ(owner.lines.back().second, C_RED);
  EXPECT_EQ(owner.lines.back().first.rfind("Motion ended: camera lost", 0), 0u);
  probe.done("");
  EXPECT_EQ(probe.state(), "Finished.");
  EXPECT_EQ(owner.lines.back(), (std::pair<std::string, std::string>{"Motion finished.", std::string(C_TEAL)}));
}

TEST_F(MotionPanelTest, FollowAskedDuringARunRunsAfterAFinishedRunOnly) {
  for (const std::string why : {"", "stopped"}) {
    SCOPED_TRACE(why);
    PanelBench o;
    o.display = unit_name;
    o.prefs_.set("motion_keys", two_keys());
    o.prefs_.set("motion_mode", "realtime");
    // The unit serves its jobs on its own thread, at each step of the clock, so
    // a go-to it serves ends at once on the virtual clock, whenever the test
    // presses STOP after it. For the stopped case it serves none: the go-to
    // waits on its unit until the STOP comes, however late the test gets there.
    const auto link = o.add_unit("PAN", "pan", "01");
    if (why.empty()) {
      auto dev = std::make_shared<ScriptedUnitDevice>(o.clock_);
      dev->simulate("pan", {.start = 0.0});
      link->serve(dev);
      o.clock_->on_advance([weak = std::weak_ptr<ScriptedLink>(link)](double) {
        if (const auto l = weak.lock()) l->catch_up();
      });
    }
    MotionPanel panel(o.motion_deps());
    MotionPanelParts probe{panel, o.bridge_.get()};
    RunEnd end(*o.bridge_);
    probe.follow()->setChecked(true);
    // A go-to under way: a follow asked now waits for its end.
    AxisValues pose;
    pose.set("PAN", 10.0);
    probe.p.start("goto", pose);
    ASSERT_TRUE(panel.running());
    probe.release_playhead(5.0);
    EXPECT_EQ(probe.follow_t(), 5.0);
    if (!why.empty()) panel.cancel();
    // The run's end comes through the hub from its own thread, on the virtual clock.
    ASSERT_TRUE(end.wait(panel));
    EXPECT_EQ(probe.state(), why.empty() ? QString("In position.") : QString("Ended: stopped"));
    EXPECT_FALSE(probe.follow_t().has_value());
    o.lines.clear();
    const auto moved = [&o] {
      for (const auto& [text, colour] : o.lines) {
        if (text.rfind("To the playhead (5.0 s)", 0) == 0) return true;
      }
      return false;
    };
    // The follow waits 200 ms on the owner's scheduler; twice that shows a dropped one never comes.
    o.scheduler_->advance(0.19);
    EXPECT_FALSE(moved());
    o.scheduler_->advance(0.21);
    EXPECT_EQ(moved(), why.empty());
    panel.cancel();
    ASSERT_TRUE(end.wait(panel));
    o.clock_->on_advance({});
  }
}

TEST_F(MotionPanelTest, GrabOfTheTab) {
  owner.prefs_.set("motion_keys",
                   Json::array({Json{{"t", 0.0}, {"v", {{"PAN", 0.0}, {"SLIDE", 0.0}}}},
                                Json{{"t", 6.0}, {"v", {{"PAN", 40.0}, {"SLIDE", 30.0}}}, {"interp", "smooth"}},
                                Json{{"t", 12.0}, {"v", {{"PAN", 90.0}, {"SLIDE", 60.0}}}}}));
  owner.prefs_.set("motion_out", "/photos/moves");
  owner.add_unit("PAN", "pan", "01");
  owner.add_unit("SLIDE", "slide", "02");
  auto panel = make();
  panel->resize(1280, 820);
  panel->show();
  QApplication::processEvents();
  const QImage image = grab(panel.get(), "motion_panel");
  // At this size START, the graph and UNDO are on screen whole, START ready
  // in teal, UNDO (nothing to undo yet) in the disabled fill.
  {
    MotionPanelParts probe{*panel, owner.bridge_.get()};
    for (QWidget* part : std::initializer_list<QWidget*>{probe.play(), probe.undo(), probe.graph()}) {
      EXPECT_TRUE(whole_on(image, panel.get(), part)) << part->objectName().toStdString();
    }
    EXPECT_EQ(fill_on(image, panel.get(), probe.play()), hex(qcolor(C_TEAL)));
    EXPECT_EQ(fill_on(image, panel.get(), probe.undo()), hex(qcolor(C_SURFACE)));
  }
  // The left column whole, as scrolling shows it.
  QWidget* column = panel->findChild<QScrollArea*>()->widget();
  column->resize(column->width(), column->sizeHint().height());
  (void)grab(column, "motion_panel_column");
  MotionPanelParts probe{*panel, owner.bridge_.get()};
  EXPECT_EQ(probe.list()->count(), 3);
  EXPECT_TRUE(probe.play()->isEnabled());
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
