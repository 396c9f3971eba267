// The MOTION tab end to end on the simulator: a simulated head and slider
// linked through the program's own link factory, the start and the end set
// from the rig (posed between them by real moves), a real-time move played on
// the units' stored poses with its files and the timing it learned, a
// time-lapse without a camera writing its frames' log, through the shutter
// cable and with the watch folder (each end line saying where the frames are),
// and STOP during a run.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "app/core/atomic_file.h"
#include "app/core/bridge.h"
#include "app/jobs/goto_jobs.h"
#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "app/ui/motion/graph_editor.h"
#include "app/ui/motion/motion_panel.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/shell/services_factory.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/app/ui/sim_window_fixture.h"
#include "tests/support/app/by_text.h"
#include "tests/support/source_paths.h"

namespace pivotta {


namespace {

using Probe = MainWindowProbe;
namespace fs = std::filesystem;

// On the stepped clock: the simulator's scan waits 8 s of it, the move and the
// time-lapse their own times, at the cost of their work only.
class MotionSimWindow : public testing::SimWindowTest {
 protected:
  std::unique_ptr<MainWindow> open() { return window(sim_services(7)); }

  template <class W>
  static W* find(QWidget* root, const std::function<bool(W*)>& pick) {
    for (W* w : root->findChildren<W*>()) {
      if (pick(w)) return w;
    }
    return nullptr;
  }
  static NoScrollComboBox* combo_with(QWidget* root, const QString& data) {
    return find<NoScrollComboBox>(root, [&](NoScrollComboBox* c) { return c->findData(data) >= 0; });
  }

  // Both units at a target, by a precise move of each.
  void pose(MainWindow& w, double pan, double slide) {
    const auto& links = Probe::tables(w).links;
    JobFuture a = links.at(std::string(SimWorld::PAN_HEAD))
                      ->submit("move PAN", [pan](ILink& l, UnitDevice& d) { return job_goto(l, d, "pan", pan, true); });
    JobFuture b = links.at(std::string(SimWorld::SLIDER))->submit("move SLIDE", [slide](ILink& l, UnitDevice& d) {
      return job_goto(l, d, "slide", slide, true);
    });
    ASSERT_TRUE(wait_for([&] { return a.done() && b.done(); }));
  }
};

TEST_F(MotionSimWindow, PlayMoveTimelapseWithoutCameraAndStop) {
  const auto w = open();
  w->show();
  w->resize(1280, 860);
  if (Probe::link_box(*w)->isChecked()) Probe::link_box(*w)->click();
  Probe::scan(*w)->click();
  ASSERT_TRUE(wait_for([&] { return !Probe::tables(*w).scanning; }));
  steps->run_due();
  QCoreApplication::processEvents();
  for (const std::string_view mac : {SimWorld::PAN_HEAD, SimWorld::SLIDER}) {
    UnitTile* tile = Probe::tiles(*w).at(std::string(mac));
    if (!tile->is_checked()) tile->set_checked(true);
    Probe::tables(*w).checked.insert(std::string(mac));
  }
  Probe::tables(*w).checked.erase(std::string(SimWorld::TILT_HEAD));
  Probe::connect(*w)->click();
  ASSERT_TRUE(wait_for([&] { return Probe::tables(*w).link_info.size() == 2; }));
  QCoreApplication::processEvents();

  auto* panel = Probe::page<MotionPanel>(*w, "MOTION");
  ASSERT_NE(panel, nullptr);
  Probe::show_tab(*w, "MOTION");
  const fs::path out = tmp.path() / "moves";
  fs::create_directories(out);
  find<QLineEdit>(panel, [](QLineEdit* e) { return e->placeholderText() == "Folder for the move sessions"; })
      ->setText(QString::fromStdString(out.string()));
  NoScrollComboBox* mode = combo_with(panel, "realtime");
  mode->setCurrentIndex(mode->findData("realtime"));

  // SET START HERE, pose, SET END HERE.
  testing::by_text(panel, "SET START HERE")->click();
  ASSERT_TRUE(wait_for([&] { return panel->keys().size() == 1; }));
  pose(*w, 30.0, 5.0);
  testing::by_text(panel, "SET END HERE")->click();
  ASSERT_TRUE(wait_for([&] { return panel->keys().size() == 2; }));
  ASSERT_NEAR(*panel->keys()[1].value("PAN"), 30.0, 0.5);

  // PLAY MOVE in real time, the prompter answering OK.
  prompter->answer_ask(true);
  QPushButton* play = testing::by_text(panel, "PLAY MOVE");
  ASSERT_NE(play, nullptr);
  ASSERT_TRUE(play->isEnabled());
  play->click();
  ASSERT_TRUE(panel->running());
  ASSERT_TRUE(wait_for([&] { return !panel->running(); }));
  std::vector<std::string> log = lines(*w);
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Motion finished. realtime_log.csv and move.json are in "), std::string::npos)
      << log.back();
  for (const MotionKey& k : panel->keys()) {
    ASSERT_TRUE(k.rt.has_value());
    EXPECT_TRUE(k.rt->slot.has_value());
  }
  EXPECT_GT(w->findChild<GraphEditor*>()->playhead(), 0.0);
  EXPECT_NE(tmp.read(paths.units_file).find("pose_k3"), std::string::npos);
  testing::grab(w.get(), "motion_sim_after_play");

  // START TIMELAPSE without a camera: the frames' log.
  mode->setCurrentIndex(mode->findData("timelapse"));
  NoScrollComboBox* engine = combo_with(panel, "none");
  engine->setCurrentIndex(engine->findData("none"));
  NoScrollComboBox* by = combo_with(panel, "frames");
  by->setCurrentIndex(by->findData("frames"));
  find<QSpinBox>(panel, [](QSpinBox* s) { return s->maximum() == 100000; })->setValue(3);
  QPushButton* start = testing::by_text(panel, "START TIMELAPSE");
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(start->isEnabled());
  start->click();
  ASSERT_TRUE(panel->running());
  ASSERT_TRUE(wait_for([&] { return !panel->running(); }));
  log = lines(*w);
  const std::string lead = "Motion finished. Frames and motion_log.csv are in ";
  const std::size_t at = log.back().find(lead);
  ASSERT_NE(at, std::string::npos) << log.back();
  std::string folder = log.back().substr(at + lead.size());
  folder.pop_back();  // the full stop
  EXPECT_TRUE(fs::exists(fs::path(folder) / "motion_log.csv")) << folder;

  // Through the shutter cable the frames stay on the camera's card: the end
  // line says where each thing is.
  engine->setCurrentIndex(engine->findData("card"));
  start->click();
  ASSERT_TRUE(panel->running());
  ASSERT_TRUE(wait_for([&] { return !panel->running(); }));
  log = lines(*w);
  const std::string card_lead = "Motion finished. motion_log.csv and the sidecars are in ";
  const std::size_t card_at = log.back().find(card_lead);
  ASSERT_NE(card_at, std::string::npos) << log.back();
  const std::string tail = "; the frames are on the camera's card -- bring them in with File > Import Card Photos.";
  ASSERT_TRUE(log.back().ends_with(tail)) << log.back();
  folder = log.back().substr(card_at + card_lead.size());
  folder.resize(folder.size() - tail.size());
  EXPECT_TRUE(fs::exists(fs::path(folder) / "motion_log.csv")) << folder;
  EXPECT_TRUE(fs::exists(fs::path(folder) / "card_shots.csv")) << folder;
  EXPECT_NE(log[log.size() - 2].find("3 photos are on the camera's card."), std::string::npos) << log[log.size() - 2];

  // With the watch folder the camera software keeps the frames (and the run
  // its sidecars beside them): the end line says so, as PANORAMA and FOCUS
  // STACK do. Before, it said the frames were in the session folder.
  const fs::path watch = tmp.path() / "camera";
  fs::create_directories(watch);
  const std::string jpeg = read_file_bytes(fs::path(testing::test_fixtures_dir()) / "pano" / "landscape_90x60.jpg");
  std::atomic<int> saved = 0;
  BridgeSignals& hub = Probe::hub(*w);
  const QMetaObject::Connection camera = QObject::connect(
      &hub, &BridgeSignals::motion_progress, &hub,
      [&](const Json& d) {
        if (d.value("wait", Json(false)) != Json(true)) return;
        (void)write_file_atomic(watch / ("IMG_" + std::to_string(1000 + ++saved) + ".jpg"), jpeg);
      },
      Qt::DirectConnection);
  find<QLineEdit>(panel, [](QLineEdit* e) { return e->objectName() == "watch"; })
      ->setText(QString::fromStdString(watch.string()));
  engine->setCurrentIndex(engine->findData("watch"));
  start->click();
  ASSERT_TRUE(panel->running());
  ASSERT_TRUE(wait_for([&] { return !panel->running(); }));
  QObject::disconnect(camera);
  EXPECT_EQ(saved, 3);
  log = lines(*w);
  const std::string watch_lead = "Motion finished. motion_log.csv is in ";
  const std::string watch_tail = "; the frames are in " + watch.string() + ".";
  const std::size_t watch_at = log.back().find(watch_lead);
  ASSERT_NE(watch_at, std::string::npos) << log.back();
  ASSERT_TRUE(log.back().ends_with(watch_tail)) << log.back();
  folder = log.back().substr(watch_at + watch_lead.size());
  folder.resize(folder.size() - watch_tail.size());
  EXPECT_TRUE(fs::exists(fs::path(folder) / "motion_log.csv")) << folder;
  EXPECT_TRUE(fs::exists(watch / "IMG_1003.jpg"));
  EXPECT_NE(find<QLabel>(panel, [&](QLabel* l) { return l->text().toStdString().ends_with(watch_tail); }), nullptr);
  testing::grab(w.get(), "motion_sim_after_watch");
  engine->setCurrentIndex(engine->findData("none"));

  // STOP during a run: what the window's STOP asks of every run page.
  find<QSpinBox>(panel, [](QSpinBox* s) { return s->maximum() == 100000; })->setValue(40);
  start->click();
  ASSERT_TRUE(panel->running());
  static_cast<RunPage*>(panel)->stop();
  ASSERT_TRUE(wait_for([&] { return !panel->running(); }));
  EXPECT_NE(lines(*w).back().find("Motion ended: stopped."), std::string::npos) << lines(*w).back();
  EXPECT_NE(find<QLabel>(panel, [](QLabel* l) { return l->text() == "Ended: stopped"; }), nullptr);
}

}  // namespace
}  // namespace pivotta
