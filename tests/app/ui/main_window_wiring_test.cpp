// Where the window's handlers meet the other components, driven through the
// window's widgets: units scanned and connected through SCAN and CONNECT on a
// scripted backend, their links scripted and served by the stepped simulator's
// units, so every job result the window reads is the real job's own.
#include "tests/support/app/scripted_link.h"  // before Qt: its members are named like Qt's macros

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "app/jobs/goto_jobs.h"
#include "app/motion/axis_model.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/tuning/tuning_panel.h"
#include "app/ui/turntable/turntable_page.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/sim/sim_fixture.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/worker_join.h"
#include "tests/support/app/scripted_backend.h"
#include "tests/support/app/log_texts.h"

namespace pivotta::testing {
namespace {

// Fixture holding three prebuilt links, one per simulated unit, that a window opened by open() is
// handed when it connects. Simulated time is the driver: sim.run moves the clock, the clock's
// callback steps the units and then the links, and processEvents lets the window take what was
// posted to it. A test that waits for a job to reach the window therefore needs both the clock and
// the event loop.
class WindowWiring : public ShellTest {
 protected:
  WindowWiring() {
    for (const std::string& mac : {PAN_MAC, TILT_MAC, SLIDER_MAC}) {
      // One link per address exists before any window does, so a test can script it, emit from it
      // or read its recorded calls through `links`, whether or not its unit is ever connected.
      auto link = std::make_shared<ScriptedLink>(sim.clock());
      link->script([&](LinkScript& s) {
        s.mac = mac;
        s.epoch = "sim.1";
      });
      link->serve(sim.connect(mac));
      links[mac] = link;
    }
    // The links run their jobs as the simulator's clock moves, as a link thread would.
    sim.clock()->on_advance([this](double now) {
      // The units move to `now` first, so that a job resumed by catch_up finds its unit already at
      // that time. In the other order each job would read positions one step old.
      sim.backend().step_to(now);
      for (const auto& [mac, link] : links) link->catch_up();
    });
  }
  // The callback captures this fixture and walks `links`, so it is taken off the clock before the
  // members are destroyed.
  ~WindowWiring() override { sim.clock()->on_advance({}); }

  // The window on the simulator's clock, `rows` scanned (every one ticked) and
  // connected one by one through CONNECT, each reporting `infos[mac]`. The
  // link box starts as `link_rig` says; `units` is the unit store's file.
  std::unique_ptr<MainWindow> open(const std::vector<ScanRow>& rows, const std::map<std::string, Json>& infos,
                                   bool link_rig = false, const Json& units = Json::object()) {
    // Preferences and unit store have to be on disk before the window is constructed below.
    // save_json returns an empty optional on success, hence the has_value() checks for false.
    std::filesystem::create_directories(paths.prefs_file.parent_path());
    EXPECT_FALSE(save_json(paths.prefs_file, Json{{"link_rig", link_rig}, {"auto_scan", false}}).has_value());
    // With the default empty object no unit file is written, so the window starts without stored
    // settings from this call.
    if (!units.empty()) {
      EXPECT_FALSE(save_json(paths.units_file, units).has_value());
    }
    Services s = services();
    s.clock = sim.clock();
    s.scheduler = scheduler = std::make_shared<ManualScheduler>(sim.clock());
    s.backend = backend;
    // Hands out the fixture's own link instead of creating one. An address outside the three makes
    // at() throw, which keeps a mistyped row from passing unnoticed. The display name is scripted
    // before the hub is attached, so reports to the hub can already carry it.
    s.make_link = [this](const Json& unit, const std::string& display, std::shared_ptr<BridgeSink> hub) {
      const auto link = links.at(unit["mac"].get<std::string>());
      link->script([&](LinkScript& sc) { sc.display = display; });
      link->attach(std::move(hub));
      return std::static_pointer_cast<ILink>(link);
    };
    auto w = std::make_unique<MainWindow>(std::move(s));
    w->resize(1280, 800);
    scheduler->run_due();
    // The scan result has to be in place before the click, because the scan reads it on a worker.
    // settle_workers then waits for that worker, and the scheduler and event loop get a turn
    // before CONNECT is looked at.
    backend->scan_gives(rows);
    by_text(w.get(), "SCAN")->click();
    settle_workers(*workers);
    EXPECT_FALSE(MainWindowProbe::tables(*w).scanning);
    scheduler->run_due();
    QCoreApplication::processEvents();
    // With no rows there is nothing to connect, so the window is returned unconnected and the test
    // can go on to scan by itself.
    if (!rows.empty()) {
      QPushButton* connect = by_text(w.get(), "CONNECT");
      EXPECT_TRUE(connect->isEnabled());
      connect->click();
      for (const ScanRow& row : rows) {
        // Events are processed after each report, so the window has handled one unit before the
        // next one links. Every row needs an entry in `infos`, or at() throws.
        links.at(row.mac)->emit_linked(infos.at(row.mac));
        QCoreApplication::processEvents();
      }
    }
    return w;
  }

  // Matches a whole log line, not a part of it.
  static bool logged(MainWindow& w, const std::string& text) {
    const auto all = texts(w);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  static void show_tab(MainWindow& w, const char* title) {
    MainWindowProbe::show_tab(w, title);
  }
  static TurntablePage* turntable(MainWindow& w) { return w.turntable_panel(); }
  // Ticks `logical` in the PRECISION TUNING list and presses TUNE MY GEAR (OK to the question).
  void tune(MainWindow& w, const std::string& logical) {
    TuningPanel* tab = w.tuning_panel();
    tab->checks().at(logical)->setChecked(true);
    // The answer is queued before the click, since the question is put while click() is still
    // running.
    prompter->answer_ask(true);
    by_text(tab, "TUNE MY GEAR")->click();
  }
  // Runs a job on `mac`'s simulated unit as its link would, and hands the hub
  // its end as the link does.
  Json run_on_unit(const std::string& mac, const std::string& name, Job job) {
    ScriptedLink& link = *links.at(mac);
    JobFuture future = link.submit(name, std::move(job));
    // Allows up to 400 steps of 0.05 s, which is 20 simulated seconds, and stops as soon as the
    // job is done.
    for (int i = 0; i < 400 && !future.done(); ++i) sim.run(0.05);
    EXPECT_TRUE(future.done());
    Json result;
    // A job that throws is turned into a record with a string "error", the same form the tests use
    // when they emit a failure by hand.
    try {
      result = future.get();
    } catch (const std::exception& e) {
      result = Json{{"error", e.what()}};
    }
    link.emit_job_done(name, result);
    QCoreApplication::processEvents();
    return result;
  }

  // Declared before `links`, so the simulator outlives the fixture's hold on the links that serve
  // its units.
  SimStepped sim;
  std::map<std::string, std::shared_ptr<ScriptedLink>> links;
  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>(true);
};

const ScanRow PAN_ROW = sim_row(PAN_MAC, "ZudaREZ V2", "pan");
const ScanRow TILT_ROW = sim_row(TILT_MAC, "ZudaREZ V2", "tilt");
const ScanRow SLIDE_ROW = sim_row(SLIDER_MAC, "ZuvovaZUV V3", "-");

TEST_F(WindowWiring, AGoodCheckRingsMoveLogsNothingAndAFailedOneSaysWhy) {
  const auto w = open({TILT_ROW}, {{TILT_MAC, single("pan", "HEAD", "PAN")}});
  // Counted after connecting, so the lines logged by the scan and the links don't enter the
  // comparison.
  const std::size_t before = lines(*w).size();
  // The real move's record: on success its "error" is the landing error.
  const Json good = run_on_unit(TILT_MAC, "ring check", [](ILink& l, UnitDevice& d) {
    return job_goto(l, d, "pan", 10.0, true);
  });
  ASSERT_TRUE(good.contains("error")) << good.dump();
  // A good move also carries an "error" key, but its value isn't a string. A handler that only
  // looked for the key would report this success as a failure.
  ASSERT_FALSE(good["error"].is_string()) << good.dump();
  EXPECT_EQ(lines(*w).size(), before) << ::testing::PrintToString(texts(*w));
  // "stopped" is a string error too, yet it must stay silent. Only the "no reply" that follows
  // adds a line, and exactly one.
  links.at(TILT_MAC)->emit_job_done("ring check", Json{{"error", "stopped"}});
  QCoreApplication::processEvents();
  EXPECT_EQ(lines(*w).size(), before);
  links.at(TILT_MAC)->emit_job_done("ring check", Json{{"error", "no reply"}});
  QCoreApplication::processEvents();
  ASSERT_EQ(lines(*w).size(), before + 1);
  EXPECT_EQ(texts(*w).back(), "Tilt ZudaREZ 00:B2: CHECK RINGS move did not finish -- no reply");
  w->close();
}

TEST_F(WindowWiring, TurntableStartWithoutATurntableOffersTheConnectedHeadFirst) {
  const auto w = open({PAN_ROW}, {{PAN_MAC, single("pan", "HEAD", "PAN")}});
  // Picks the first entry offered, which has to be the connected pan head for the axis map check
  // at the end to hold.
  prompter->answer_choose(0);
  turntable(*w)->btn_start->click();
  const auto chosen = prompter->log().calls("choose");
  ASSERT_EQ(chosen.size(), 1U);
  EXPECT_EQ(chosen[0].args[0], "Use a ZudaREZ as Turntable");
  EXPECT_NE(chosen[0].args[1].get<std::string>().find("A turntable capture needs a ZudaREZ used as Turntable"),
            std::string::npos)
      << chosen[0].args[1];
  EXPECT_EQ(texts(*w).back(), "Check the plan, then press START again.");
  // Accepting the offer replaces the refusal, and START has to be pressed again before a capture
  // begins.
  EXPECT_FALSE(logged(*w, "No turntable: on the CONTROL tab, set a ZudaREZ to 'Use as: Turntable' and connect it."));
  EXPECT_EQ(MainWindowProbe::tables(*w).axis_map.at("TURN").mac, PAN_MAC);
  w->close();
}

TEST_F(WindowWiring, ACancelledTurntableOfferGivesTheRefusal) {
  const auto w = open({PAN_ROW}, {{PAN_MAC, single("pan", "HEAD", "PAN")}});
  // No value stands for a cancelled choice.
  prompter->answer_choose(std::nullopt);
  // Emptying the folder gives START a second reason to refuse, which shows that the refusals are
  // logged together, the missing turntable before the folder.
  turntable(*w)->ed_out->setText("");
  turntable(*w)->btn_start->click();
  EXPECT_EQ(prompter->log().count("choose"), 1U);
  const auto all = texts(*w);
  ASSERT_GE(all.size(), 2U);
  EXPECT_EQ(all[all.size() - 2], "No turntable: on the CONTROL tab, set a ZudaREZ to 'Use as: Turntable' and connect it.");
  EXPECT_EQ(all.back(), "Choose an output folder.");
  w->close();
}

TEST_F(WindowWiring, PanoramaStartOffersATurntableHeadAsTilt) {
  const auto w = open({PAN_ROW, TILT_ROW},
                      {{PAN_MAC, single("pan", "HEAD", "PAN")}, {TILT_MAC, single("pan", "HEAD", "PAN")}}, false,
                      Json{{TILT_MAC, {{"use_as", "turntable"}}}});
  // Both units report a pan axis and the second is stored as a turntable, so nothing fills TILT.
  // Without this the offer would have no reason to appear.
  ASSERT_EQ(MainWindowProbe::tables(*w).axis_map.count("TILT"), 0U);
  prompter->answer_choose(0);
  by_text(MainWindowProbe::tab(*w, "PANORAMA"), "START PANORAMA")->click();
  const auto chosen = prompter->log().calls("choose");
  ASSERT_EQ(chosen.size(), 1U);
  EXPECT_EQ(chosen[0].args[0], "Use a ZudaREZ as Tilt");
  // Two units are connected but a single choice is listed, and taking it maps TILT to the
  // turntable unit. The head already serving as pan is not offered.
  EXPECT_EQ(chosen[0].args[2].size(), 1U) << chosen[0].args[2];
  EXPECT_EQ(texts(*w).back(), "Check the plan, then press START again.");
  EXPECT_EQ(MainWindowProbe::tables(*w).axis_map.at("TILT").mac, TILT_MAC);
  w->close();
}

TEST_F(WindowWiring, TheUnitTilesShowTheBatteryTheLinksReport) {
  const auto w = open({PAN_ROW, SLIDE_ROW},
                      {{PAN_MAC, single("pan", "HEAD", "PAN")}, {SLIDER_MAC, single("slide", "SLIDE", "SLIDE")}});
  std::map<std::string, UnitTile*> tiles;
  for (UnitTile* c : w->findChildren<UnitTile*>()) tiles[c->mac] = c;
  ASSERT_EQ(tiles.size(), 2U);
  // isVisibleTo asks whether the label would show if its tile did, so the answer doesn't depend on
  // the window being on screen.
  EXPECT_FALSE(tiles.at(PAN_MAC)->batt_lab->isVisibleTo(tiles.at(PAN_MAC)));
  // 57.4 is displayed as "57%", without the fraction.
  links.at(PAN_MAC)->emit_status(Json{{"battery", 57.4}, {"pos", {{"pan", 0.0}}}});
  QCoreApplication::processEvents();
  EXPECT_TRUE(tiles.at(PAN_MAC)->batt_lab->isVisibleTo(tiles.at(PAN_MAC)));
  EXPECT_EQ(tiles.at(PAN_MAC)->batt_lab->text(), "57%");
  // The slider has reported no battery, so the pan head's report must not have reached its tile.
  EXPECT_FALSE(tiles.at(SLIDER_MAC)->batt_lab->isVisibleTo(tiles.at(SLIDER_MAC)));
  w->close();
}

TEST_F(WindowWiring, ANewNameReachesTheUnitsLinkAndTheTabs) {
  const auto w = open({PAN_ROW}, {{PAN_MAC, single("pan", "HEAD", "PAN")}});
  UnitTile* tile = w->findChild<UnitTile*>();
  ASSERT_NE(tile, nullptr);
  prompter->answer_name("Left head");
  tile->btn_name->click();
  EXPECT_EQ(texts(*w).back(), "Pan ZudaREZ 00:A1 is now shown as 'Left head' (in this tool only; the unit keeps its own name).");
  const auto told = links.at(PAN_MAC)->calls("set_roles");
  ASSERT_FALSE(told.empty());
  // Roles may have been sent earlier with the old name, so the last call is the one that counts.
  EXPECT_EQ(told.back().args[2], "Left head");
  TuningPanel* tab = w->tuning_panel();
  EXPECT_EQ(tab->checks().at("PAN")->text(), "PAN:  Left head");
  w->close();
}

TEST_F(WindowWiring, AStartedCaptureSaysSoInTeal) {
  const auto w = open({PAN_ROW}, {{PAN_MAC, single("pan", "HEAD", "PAN")}}, false,
                      Json{{PAN_MAC, {{"use_as", "turntable"}}}});
  TurntablePage* t = turntable(*w);
  // Four stops, no settling time, no camera and an existing folder leave START nothing to refuse,
  // and give the "4 positions" and "camera: none" in the expected line.
  t->sp_stops->setValue(4);
  t->sp_settle->setValue(0.0);
  t->cb_engine->setCurrentIndex(t->cb_engine->findData(QStringLiteral("none")));
  t->ed_out->setText(QString::fromStdString(tmp.path().string()));
  t->btn_start->click();
  const auto all = texts(*w);
  const auto it = std::find(all.begin(), all.end(), "Capture started: 4 positions x 1 ring(s), precise, camera: none.");
  ASSERT_NE(it, all.end()) << ::testing::PrintToString(all);
  // The position of the text in the log doubles as the line index for reading its colour.
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(it - all.begin())), QColor(QString(C_TEAL.data())).name().toStdString());
  by_text(w.get(), "STOP   (ESC)")->click();
  // STOP only asks the run to end. Each pass advances 0.05 s and then delivers events, up to 100
  // simulated seconds, until START is enabled again.
  for (int i = 0; i < 2000 && !t->btn_start->isEnabled(); ++i) {
    sim.run(0.05);
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(t->btn_start->isEnabled());
  w->close();
}

TEST_F(WindowWiring, WhileTuningTheLinkBoxConnectsNothingAndTheTurntableTabChecksNoCamera) {
  const auto w = open({PAN_ROW, SLIDE_ROW},
                      {{PAN_MAC, single("pan", "HEAD", "PAN")}, {SLIDER_MAC, single("slide", "SLIDE", "SLIDE")}});
  TurntablePage* t = turntable(*w);
  t->cb_engine->setCurrentIndex(t->cb_engine->findData(QStringLiteral("card")));
  const QString engine_text = t->lb_engine->text();
  // The tuning job waits for the simulator's clock: the window stays busy.
  tune(*w, "PAN");
  ASSERT_EQ(links.at(PAN_MAC)->job_count("tune"), 1U);
  EXPECT_FALSE(t->btn_start->isEnabled());
  // Taken after tune(), which has put a question of its own, so that any further one comes from
  // the link box.
  const std::size_t asks = prompter->log().count("ask");

  by_text<QCheckBox>(w.get(), "Link the pan head, slider and tilt head as one rig")->click();
  EXPECT_EQ(prompter->log().count("ask"), asks);
  // A link told to quit would mean that the box had begun to reconnect the units during the
  // tuning.
  for (const auto& [mac, link] : links) EXPECT_FALSE(link->quitting()) << mac;

  // The shutter-cable check would fire the camera through the units' links.
  show_tab(*w, "CONTROL");
  show_tab(*w, "TURNTABLE");
  EXPECT_EQ(t->lb_engine->text(), engine_text);
  by_text(w.get(), "STOP   (ESC)")->click();
  QCoreApplication::processEvents();
  w->close();
}

TEST_F(WindowWiring, TheLinksWriteTheirTracesWhereTheTurntableTabSaves) {
  const std::filesystem::path out = tmp.path() / "shoots";
  std::filesystem::create_directories(out);
  // Opened without units so that the folder is typed in before the first link is made.
  const auto w = open({}, {});
  // The spaces around the path are deliberate: the link must be told the trimmed folder, as the
  // comparison with out.string() shows.
  turntable(*w)->ed_out->setText(QString::fromStdString("  " + out.string() + " "));
  backend->scan_gives({PAN_ROW});
  by_text(w.get(), "SCAN")->click();
  settle_workers(*workers);
  ASSERT_FALSE(MainWindowProbe::tables(*w).scanning);
  scheduler->run_due();
  QCoreApplication::processEvents();
  by_text(w.get(), "CONNECT")->click();
  links.at(PAN_MAC)->emit_linked(single("pan", "HEAD", "PAN"));
  QCoreApplication::processEvents();
  const auto told = links.at(PAN_MAC)->calls("set_trace_dir");
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back().args[0], out.string());

  // The tuning job writes its trace there too.
  tune(*w, "PAN");
  ASSERT_EQ(links.at(PAN_MAC)->job_count("tune"), 1U);
  JobFuture future = links.at(PAN_MAC)->jobs()[0].future;
  // Tuning takes far longer than a single move, so the bound is 20000 steps of 0.05 s, or 1000
  // simulated seconds.
  for (int i = 0; i < 20000 && !future.done(); ++i) sim.run(0.05);
  ASSERT_TRUE(future.done());
  bool traced = false;
  for (const auto& e : std::filesystem::directory_iterator(out)) {
    // Other files may share the folder, so one name with the tuning prefix for PAN is enough.
    traced = traced || e.path().filename().string().starts_with("tuning_trace_PAN_");
  }
  EXPECT_TRUE(traced);
  by_text(w.get(), "STOP   (ESC)")->click();
  QCoreApplication::processEvents();
  w->close();
}

}  // namespace
}  // namespace pivotta::testing
