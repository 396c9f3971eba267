// The TURNTABLE tab in the real window with test Services, for what the window
// wires: the tooltip pass it queues (CONTINUE left out), its list of activities
// as the tab's busy state, a capture end to end on the simulator (the hub's
// reports, STOP, RESUME, the landing advice), and a grab of the tab at the
// window's size; besides, the folder dialogs' start folder. The tab's own rules
// are tested on the tab alone (turntable_panel_test.cpp).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include "app/card/card_engine.h"
#include "daderuvid/concurrency.h"
#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/runs/capture_run.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/turntable/turntable_page.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/core/csv.h"
#include "app/motion/axis_model.h"
#include "tests/app/sim/sim_fixture.h"
#include "tests/app/ui/grab_util.h"
#include "tests/support/app/scripted_link.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/gui_turns.h"
#include "tests/support/app/worker_join.h"

namespace pivotta {

namespace testing {
namespace {

// What the tests reach of the tab: the panel's public surface.
struct TurntableSurface {
  static TurntablePanel& panel(MainWindow& w) { return *w.turntable_panel(); }
  static TurntablePage& page(MainWindow& w) { return *w.turntable_panel(); }
  static bool has_resume(MainWindow& w) { return panel(w).resume_state().has_value(); }
  static void import_card(MainWindow& w) { panel(w).on_import_card(); }
  static bool card_busy(MainWindow& w) { return panel(w).importing(); }
  static bool running(MainWindow& w) { return panel(w).running(); }
  static void stop(MainWindow& w) { panel(w).cancel(); }
  static UnitTables& tables(MainWindow& w) { return MainWindowProbe::tables(w); }
};
using Probe = TurntableSurface;

class TurntableTab : public ShellTest {
 protected:
  // The last log line's text (its time stamp cut off).
  static std::string last_line(MainWindow& w) {
    const std::vector<std::string> all = lines(w);
    if (all.empty()) return {};
    const std::string& l = all.back();
    const auto at = l.find("  ");
    return at == std::string::npos ? l : l.substr(at + 2);
  }
};

TEST_F(TurntableTab, TooltipPassSkipsContinueAndTheWheelChangesNothing) {
  auto w = make();
  TurntablePage& t = Probe::page(*w);
  // The tooltip pass the window queues for its first turn of the event loop.
  scheduler->run_due();
  EXPECT_EQ(t.btn_start->toolTip(), QStringLiteral("Start the turntable capture."));
  EXPECT_EQ(t.btn_watch->toolTip(), QStringLiteral("Choose a folder."));
  EXPECT_TRUE(t.btn_continue->toolTip().isEmpty());
  EXPECT_EQ(t.sp_settle->toolTip(),
            QStringLiteral("Wait this long after each move, before the photo, so the rig is still"));
  EXPECT_EQ(t.sp_stops->parentWidget()->toolTip(),
            QStringLiteral("How many evenly spaced positions in one full turn of the plate: a photo (or a set of "
                           "photos) at each."));
  const int before = t.sp_stops->value();
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(0, 0), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(t.sp_stops, &wheel);
  EXPECT_EQ(t.sp_stops->value(), before);
}

// The window's list of activities is the tab's busy state: while a tuning on
// the PRECISION TUNING tab drives the units, TURNTABLE's START is disabled,
// and pressed anyway it starts nothing and sends the turntable nothing.
TEST_F(TurntableTab, ATuningRunHoldsBackTheTurntable) {
  auto w = make();
  TurntablePage& t = Probe::page(*w);
  auto head = std::make_shared<ScriptedLink>(clock);
  head->script([](LinkScript& ls) {
    ls.mac = PAN_MAC;
    ls.display = "Head 0A01";
  });
  UnitTables& units = Probe::tables(*w);
  units.links[PAN_MAC] = head;
  units.link_info[PAN_MAC] = Json{{"name", "Head 0A01"}, {"axes", Json{{"pan", "TURN"}}}};
  units.axis_map["TURN"] = AxisPlace{PAN_MAC, "pan"};
  w->tuning_panel()->rebuild_tune_list();
  t.ed_out->setText(QString::fromStdString(path_to_utf8(tmp.path())));
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("none")));
  prompter->answer_ask(true);
  w->tuning_panel()->on_tune();
  ASSERT_TRUE(w->tuning_panel()->running());
  EXPECT_FALSE(t.btn_start->isEnabled());
  const std::size_t jobs = head->jobs().size();
  t.btn_start->setEnabled(true);
  t.btn_start->click();
  EXPECT_FALSE(Probe::running(*w));
  EXPECT_EQ(head->jobs().size(), jobs);
}

TEST(BrowseStartDir, NearestExistingFolderElseTheSystemsFallback) {
  TempDir tmp;
  const std::string root = path_to_utf8(tmp.path());
  std::filesystem::create_directories(tmp.path() / "a" / "b");
  const std::string home = "/home/someone";
  EXPECT_EQ(browse_start_dir({"  " + root + "/a/b  "}, false, std::nullopt, home), root + "/a/b");
  EXPECT_EQ(browse_start_dir({root + "/a/b/c/d.txt"}, false, std::nullopt, home), root + "/a/b");
  EXPECT_EQ(browse_start_dir({"", "   ", root + "/a"}, false, std::nullopt, home), root + "/a");
  // A relative name without an existing parent is given up, then the home folder.
  EXPECT_EQ(browse_start_dir({"nowhere-at-all"}, false, std::nullopt, home), home);
  // On Windows the system drive, whatever the home folder.
  EXPECT_EQ(browse_start_dir({}, true, std::string("Q:"), home), "C:\\");
}

// The turntable run end to end through the window: the simulator's pan head
// as the turntable on a stepped, time-warped clock; START 2 rings x 8
// positions, STOP in ring 2, RESUME, finish.
class TurntableOnSim : public TurntableTab {
 protected:
  TurntableOnSim() {
    sim.clock()->on_advance([this](double now) {
      sim.backend().step_to(now);
      if (link) link->catch_up();
    });
  }
  ~TurntableOnSim() override { sim.clock()->on_advance({}); }
  std::unique_ptr<MainWindow> window() {
    Services s = services();
    s.clock = sim.clock();
    auto w = std::make_unique<MainWindow>(std::move(s));
    link = std::make_shared<ScriptedLink>(sim.clock());
    link->script([&](LinkScript& ls) {
      ls.mac = PAN_MAC;
      ls.epoch = "sim.1";
      ls.models["pan"] = std::make_shared<Model>("pan");
    });
    link->serve(sim.connect(PAN_MAC));
    UnitTables& t = Probe::tables(*w);
    t.links[PAN_MAC] = link;
    // The window rebuilds its axis map from the axes each link reported.
    t.link_info[PAN_MAC] = Json{{"axes", Json{{"pan", "TURN"}}}};
    t.axis_map["TURN"] = AxisPlace{PAN_MAC, "pan"};
    return w;
  }
  // Lets the GUI thread take the run's reports, as they are posted, until the
  // run has ended (the run itself runs on the virtual clock, on its own thread).
  void until_ended(MainWindow& w) { EXPECT_TRUE(turn_until([&] { return !Probe::running(w); })); }
  SimStepped sim;
  std::shared_ptr<ScriptedLink> link;
  std::function<void()> stop_in_ring_two;  // on the GUI thread, asked by the run's thread
};

TEST_F(TurntableOnSim, StopInRingTwoResumeAndFinish) {
  sim.place(PAN_MAC, 20.0);
  auto w = window();
  TurntablePage& t = Probe::page(*w);
  t.sp_stops->setValue(8);
  t.sp_rings->setValue(2);
  t.sp_settle->setValue(0.0);
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("none")));
  t.ed_out->setText(QString::fromStdString(path_to_utf8(tmp.path())));
  t.ed_session->setText(QStringLiteral("pot"));
  // At ring 2's third stop the run's own thread (a direct connection to the
  // hub) waits while the GUI thread tries an import and presses STOP, so the
  // run, which does not wait for the window on the virtual clock, cannot have
  // got further by then however loaded the machine.
  std::atomic<bool> caught{false};
  bool stopped = false;
  daderuvid::Signal handled;
  QObject::connect(
      &MainWindowProbe::hub(*w), &BridgeSignals::run_progress, &MainWindowProbe::hub(*w),
      [&](const Json& d) {
        if (d.value("ring", 0) != 2 || d.value("stop", 0) != 3 || caught.exchange(true)) return;
        QMetaObject::invokeMethod(w.get(), [&] { stop_in_ring_two(); }, Qt::QueuedConnection);
        handled.wait(120.0);
      },
      Qt::DirectConnection);
  stop_in_ring_two = [&] {
    stopped = true;
    // An import into the session being shot is refused before anything is stored.
    for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
      if (!e.is_directory() || !e.path().filename().string().starts_with("pot")) continue;
      std::ofstream(e.path() / std::string(CARD_LOG)) << "photo,fired_at,epoch\n";
      prompter->answer_folder(e.path());
      Probe::import_card(*w);
      EXPECT_EQ(last_line(*w), "Import Card Photos: " + path_to_utf8(e.path()) +
                                   " is in use by the TURNTABLE run -- nothing was done.");
      EXPECT_FALSE(Probe::card_busy(*w));
      EXPECT_FALSE(w->prefs().has("card_last_session") &&
                   w->prefs().text("card_last_session") == path_to_utf8(e.path()));
      std::filesystem::remove(e.path() / std::string(CARD_LOG));
    }
    Probe::stop(*w);
    handled.set();
  };
  // The turntable was tuned to land within 0.05 degrees and now lands half a degree off.
  w->gear().store().entry(PAN_MAC)["profile"]["pan"] =
      Json{{"sdk", "pan"}, {"logical", "TURN"}, {"tuned", "2026-12-17T09:31:12"}, {"err_mean", 0.02}, {"err_max", 0.05}};
  link->script([](LinkScript& ls) { ls.landings["pan"] = {0.5, -0.5, 0.5}; });
  t.btn_start->click();
  ASSERT_TRUE(Probe::running(*w)) << t.lb_run->text().toStdString();
  EXPECT_FALSE(t.btn_start->isEnabled());
  until_ended(*w);
  ASSERT_TRUE(stopped);
  // A stopped capture still gives the re-tune advice, before its end line.
  const std::vector<std::string> log = lines(*w);
  ASSERT_GE(log.size(), 2U);
  EXPECT_NE(log[log.size() - 2].find(") has landed more than"), std::string::npos) << log[log.size() - 2];
  EXPECT_TRUE(t.lb_run->text().startsWith("Ended: stopped  --  RESUME carries on from stop ")) << t.lb_run->text().toStdString();
  ASSERT_TRUE(Probe::has_resume(*w));
  EXPECT_FALSE(t.resume_row->isHidden());
  EXPECT_TRUE(t.btn_resume->isEnabled());
  t.btn_resume->click();
  ASSERT_TRUE(Probe::running(*w));
  until_ended(*w);
  EXPECT_EQ(t.lb_run->text(), QStringLiteral("Finished. The PHOTOGRAMMETRY tab is ready for this session."));
  EXPECT_EQ(t.lb_eta->text(), QStringLiteral("0:00"));
  EXPECT_FALSE(Probe::has_resume(*w));

  // Every (ring, stop) has its row; only the interrupted stop's may repeat.
  std::filesystem::path folder;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path())) {
    if (e.is_directory() && e.path().filename().string().starts_with("pot")) folder = e.path();
  }
  ASSERT_FALSE(folder.empty());
  std::ifstream in(folder / "capture_log.csv");
  std::string header;
  std::getline(in, header);
  std::map<std::pair<std::string, std::string>, int> seen;
  const std::vector<std::string> cols = [&] {
    std::vector<std::string> out;
    std::stringstream ss(header);
    for (std::string c; std::getline(ss, c, ',');) out.push_back(c);
    return out;
  }();
  const auto col = [&](const char* name) {
    return static_cast<std::size_t>(std::find(cols.begin(), cols.end(), name) - cols.begin());
  };
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string c; std::getline(ss, c, ',');) f.push_back(c);
    ASSERT_GT(f.size(), std::max(col("ring"), col("stop")));
    ++seen[{f[col("ring")], f[col("stop")]}];
  }
  EXPECT_EQ(seen.size(), 16U);
  int repeats = 0;
  for (const auto& [key, n] : seen) repeats += n - 1;
  EXPECT_LE(repeats, 1);
  w->close();
}

TEST_F(TurntableTab, GrabAtTheWindowsSize) {
  auto w = make();
  MainWindowProbe::tabs(*w)->setCurrentIndex(2);
  w->show();
  QApplication::processEvents();
  TurntablePage& t = Probe::page(*w);
  const QImage shot = grab(w.get(), QStringLiteral("turntable_tab"));
  EXPECT_FALSE(shot.isNull());
  // The whole settings column, as scrolling shows it.
  auto* area = t.findChild<QScrollArea*>();
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(grab(area->widget(), QStringLiteral("turntable_settings")).isNull());
  // Nothing wider than the column: no horizontal scrolling.
  EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width());
  // Every group and the START button are on the page.
  EXPECT_TRUE(t.btn_start->isVisible());
  EXPECT_GT(t.btn_start->height(), 40);
  w->close();
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
