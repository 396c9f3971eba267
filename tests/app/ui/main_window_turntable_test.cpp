// The TURNTABLE tab on the real window with test Services: the page built from
// stored settings (clamped, stale choices), the tooltip pass and CONTINUE left
// out, the engine rows and checks, START's refusals (the resume row kept), the
// run's reports, the folder dialogs' start folder, File > Import Card Photos
// with scripted dialogs, and a grab of the tab at the window's size.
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
#include "app/ui/card_ui.h"
#include "app/ui/no_scroll.h"
#include "app/ui/turntable_page.h"
#include "app/ui/tuning_panel.h"
#include "app/ui/turntable_panel.h"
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

// What the tests reach of the tab: the panel's public surface, and the hub's
// signals as a run, a camera check or a card import sends them.
struct TurntableSurface {
  static TurntablePanel& panel(MainWindow& w) { return *w.turntable_panel(); }
  static TurntablePage& page(MainWindow& w) { return *w.turntable_panel(); }
  static void start(MainWindow& w) { page(w).btn_start->click(); }
  static void progress(MainWindow& w, const Json& d) { emit MainWindowProbe::hub(w).run_progress(d); }
  static void pause(MainWindow& w, const std::string& t) { emit MainWindowProbe::hub(w).run_pause(t); }
  static void engine_status(MainWindow& w, bool ok, const std::string& t) {
    emit MainWindowProbe::hub(w).engine_status(ok, t);
  }
  static void check(MainWindow& w) { page(w).btn_check->click(); }
  static bool engine_ok(MainWindow& w) { return panel(w).engine_ok(); }
  static void hold_resume(MainWindow& w, TurntableResume r) { panel(w).hold_resume(std::move(r)); }
  static bool has_resume(MainWindow& w) { return panel(w).resume_state().has_value(); }
  static void import_card(MainWindow& w) { panel(w).on_import_card(); }
  static void imported(MainWindow& w, const Json& res) { emit MainWindowProbe::hub(w).card_import(res); }
  static bool card_busy(MainWindow& w) { return panel(w).importing(); }
  static Json plan(MainWindow& w) { return panel(w).plan(); }
  static bool running(MainWindow& w) { return panel(w).running(); }
  static void stop(MainWindow& w) { panel(w).cancel(); }
  static UnitTables& tables(MainWindow& w) { return MainWindowProbe::tables(w); }
};
using Probe = TurntableSurface;

class TurntableTab : public ShellTest {
 protected:
  std::unique_ptr<MainWindow> with_prefs(const Json& prefs) {
    std::filesystem::create_directories(paths.prefs_file.parent_path());
    EXPECT_FALSE(save_json(paths.prefs_file, prefs).has_value());
    return make();
  }
  // The last log line's text (its time stamp cut off).
  static std::string last_line(MainWindow& w) {
    const std::vector<std::string> all = lines(w);
    if (all.empty()) return {};
    const std::string& l = all.back();
    const auto at = l.find("  ");
    return at == std::string::npos ? l : l.substr(at + 2);
  }
  static bool line_has(MainWindow& w, const std::string& text) {
    for (const std::string& l : lines(w)) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Lets the workers end, then delivers what they queued.
  void drain() { settle_workers(*workers); }
};

TEST_F(TurntableTab, StoredValuesAreClampedAndStaleChoicesFallBack) {
  struct Case {
    const char* what;
    Json prefs;
    int stops, rings, wait;
    double tilt;
    int dir_index;
    std::string engine;
  };
  const std::vector<Case> cases = {
      {"below and above the ranges",
       Json{{"stops", 2}, {"rings", 20}, {"watch_timeout", 5000}, {"tilt_step", 60.0}, {"direction", -1},
            {"engine", "card"}},
       4, 12, 3600, 45.0, 1, "card"},
      {"direction 0 is forward, an unknown engine the first",
       Json{{"stops", 36}, {"rings", 3}, {"watch_timeout", 0}, {"tilt_step", -10.0}, {"direction", 0},
            {"engine", "phone"}},
       36, 3, 0, -10.0, 0, "dcc"},
  };
  for (const Case& c : cases) {
    auto w = with_prefs(c.prefs);
    TurntablePage& t = Probe::page(*w);
    EXPECT_EQ(t.sp_stops->value(), c.stops) << c.what;
    EXPECT_EQ(t.sp_rings->value(), c.rings) << c.what;
    EXPECT_EQ(t.sp_wait->value(), c.wait) << c.what;
    EXPECT_DOUBLE_EQ(t.sp_tilt->value(), c.tilt) << c.what;
    EXPECT_EQ(t.cb_dir->currentIndex(), c.dir_index) << c.what;
    EXPECT_EQ(t.engine(), c.engine) << c.what;
    EXPECT_EQ(t.sp_ring1->text(), QStringLiteral("AS IT IS")) << c.what;
    EXPECT_FALSE(t.chk_mask->isChecked()) << c.what;
    EXPECT_TRUE(t.chk_return->isChecked()) << c.what;
    EXPECT_TRUE(t.resume_row->isHidden()) << c.what;
    EXPECT_TRUE(t.btn_continue->isHidden()) << c.what;
    // Building ran the plan line once the values were in place.
    EXPECT_TRUE(t.lb_plan->text().contains(QString::number(c.stops) + " positions")) << c.what;
    std::filesystem::remove(paths.prefs_file);
  }
}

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

TEST_F(TurntableTab, ControlsRefreshThePlanLine) {
  auto w = make();
  TurntablePage& t = Probe::page(*w);
  t.sp_stops->setValue(7);
  EXPECT_TRUE(t.lb_plan->text().contains("7 positions (51.43° apart)")) << t.lb_plan->text().toStdString();
  t.sp_rings->setValue(2);
  EXPECT_TRUE(t.lb_plan->text().contains("Rings alternate direction"));
  t.chk_alt->setChecked(false);
  EXPECT_TRUE(t.lb_plan->text().contains("Every ring turns the same way: 2 turns in all."));
  // Without a turntable the plan line says so in red.
  EXPECT_TRUE(t.lb_plan->text().contains("No turntable: set a ZudaREZ"));
  // Without a TILT axis the plan carries no tilt step.
  EXPECT_EQ(Probe::plan(*w)["tilt_step"], Json(0.0));
}

TEST_F(TurntableTab, EngineRowsAndLabels) {
  auto w = make();
  TurntablePage& t = Probe::page(*w);
  struct Row {
    const char* engine;
    bool af, watch, wait, card;
    const char* label;
  };
  const std::vector<Row> rows = {
      {"dcc", true, false, false, false, "Camera not checked yet"},
      {"watch", false, true, true, false, "Camera not checked yet"},
      {"card", false, false, false, true, "Camera not checked yet"},
      {"none", false, false, false, false, "Motion only -- no photos are taken"},
  };
  for (const Row& r : rows) {
    t.cb_engine->setCurrentIndex(t.cb_engine->findData(QString::fromLatin1(r.engine)));
    // Every choice says which cameras it suits, or what the rig does without one.
    EXPECT_TRUE(t.lb_engine_hint->isVisibleTo(&t)) << r.engine;
    EXPECT_EQ(t.lb_engine_hint->text().toStdString(), engine_hint(r.engine)) << r.engine;
    EXPECT_EQ(t.chk_af->isVisibleTo(&t), r.af) << r.engine;
    EXPECT_EQ(t.watch_row->isVisibleTo(&t), r.watch) << r.engine;
    EXPECT_EQ(t.wait_row->isVisibleTo(&t), r.wait) << r.engine;
    EXPECT_EQ(t.card_row->isVisibleTo(&t), r.card) << r.engine;
    EXPECT_EQ(t.lb_engine->text().toStdString(), r.label);
    EXPECT_EQ(Probe::engine_ok(*w), std::string(r.engine) == "none") << r.engine;
  }
  EXPECT_EQ(t.lb_engine_hint->text(), QStringLiteral("The rig moves through every stop and pauses; no photos are taken."));
}

TEST_F(TurntableTab, WatchFolderCheckAndLastResultWins) {
  auto w = make();
  TurntablePage& t = Probe::page(*w);
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("watch")));
  t.ed_watch->setText(QString());
  Probe::check(*w);
  EXPECT_EQ(t.lb_engine->text(), QStringLiteral("Checking..."));
  drain();
  EXPECT_EQ(t.lb_engine->text(), QStringLiteral("Choose the folder the camera software saves into"));
  EXPECT_FALSE(Probe::engine_ok(*w));
  const std::string folder = path_to_utf8(tmp.path());
  t.ed_watch->setText(QString::fromStdString("  " + folder + "  "));
  Probe::check(*w);
  drain();
  EXPECT_EQ(t.lb_engine->text().toStdString(), "Watching " + folder + " for new photos");
  EXPECT_EQ(t.lb_engine->styleSheet().toStdString(), "color:" + std::string(C_TEAL) + ";");
  EXPECT_TRUE(Probe::engine_ok(*w));
  // Results are shown as they arrive: the last one wins.
  Probe::engine_status(*w, false, "digiCamControl is running, but no camera is connected.");
  EXPECT_FALSE(Probe::engine_ok(*w));
  EXPECT_EQ(t.lb_engine->styleSheet().toStdString(), "color:" + std::string(C_WARN) + ";");
}

TEST_F(TurntableTab, CardCheckWithoutLinks) {
  auto w = make();
  TurntablePage& t = Probe::page(*w);
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("card")));
  Probe::check(*w);
  drain();
  EXPECT_EQ(t.lb_engine->text(), QStringLiteral("Shutter cable: no unit is connected to fire the shutter"));
}

TEST_F(TurntableTab, RefusedStartLogsInOrderAndKeepsTheResumeRow) {
  auto w = make();
  TurntablePage& t = Probe::page(*w);
  t.ed_out->setText(QString());
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("watch")));
  t.ed_watch->setText(QStringLiteral("/no/such/folder"));
  TurntableResume held;
  held.state.folder = "/x/pot";
  held.plan = Probe::plan(*w);
  Probe::hold_resume(*w, held);
  t.resume_row->show();
  Probe::start(*w);
  EXPECT_EQ(t.lb_run->text().toStdString(),
            "No turntable: on the CONTROL tab, set a ZudaREZ to 'Use as: Turntable' and connect it.");
  EXPECT_TRUE(line_has(*w, "Choose an output folder."));
  EXPECT_EQ(last_line(*w), "Choose the folder the camera software saves into.");
  EXPECT_TRUE(Probe::has_resume(*w));
  EXPECT_FALSE(t.resume_row->isHidden());
  EXPECT_TRUE(t.btn_start->isEnabled());
}

// With a stopped capture offered, START, RESUME and RETURN TO START pressed
// while another run drives the units (a tuning here; the buttons as their last
// refresh left them) ask nothing, say nothing and keep the offer.
TEST_F(TurntableTab, StartResumeAndReturnRefusedWhileBusy) {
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
  prompter->answer_ask(true);
  w->tuning_panel()->on_tune();
  ASSERT_TRUE(w->tuning_panel()->running());
  TurntableResume held;
  held.state.folder = path_to_utf8(tmp.path() / "pot");
  held.plan = Probe::plan(*w);
  Probe::hold_resume(*w, held);
  const std::size_t asked = prompter->log().count("ask");
  const std::size_t said = lines(*w).size();
  const std::size_t jobs = head->jobs().size();
  for (QPushButton* b : {t.btn_start, t.btn_resume, t.btn_return}) {
    SCOPED_TRACE(b->text().toStdString());
    b->setEnabled(true);
    b->click();
    EXPECT_EQ(prompter->log().count("ask"), asked);
    EXPECT_EQ(lines(*w).size(), said);
    EXPECT_EQ(head->jobs().size(), jobs);
    EXPECT_FALSE(Probe::running(*w));
    EXPECT_TRUE(Probe::has_resume(*w));
  }
  // PLAN A CAPTURE (from the PHOTOGRAMMETRY tab) says why it waits and changes nothing.
  const Json before = Probe::plan(*w);
  Probe::panel(*w).plan_photogrammetry();
  EXPECT_EQ(last_line(*w), "Wait for the current run to finish.");
  EXPECT_EQ(lines(*w).size(), said + 1);
  EXPECT_EQ(Probe::plan(*w), before);
}

TEST_F(TurntableTab, ProgressPauseAndContinue) {
  auto w = make();
  TurntablePage& t = Probe::page(*w);
  t.sp_stops->setValue(8);
  t.sp_rings->setValue(2);
  Probe::progress(*w, Json{{"phase", "start"}, {"folder", "/out/pot"}});
  EXPECT_EQ(last_line(*w), "Saving to /out/pot");
  EXPECT_EQ(t.lb_stop->text(), QStringLiteral("--"));
  t.pb->setRange(0, 16);
  Probe::progress(*w, Json{{"phase", "shoot"}, {"stop", 3}, {"ring", 2}, {"done", 10.7}, {"eta", 61.0}, {"text", "Photo"}});
  EXPECT_EQ(t.lb_stop->text(), QStringLiteral("3 / 8"));
  EXPECT_EQ(t.lb_ring->text(), QStringLiteral("2 / 2"));
  EXPECT_EQ(t.pb->value(), 10);
  EXPECT_EQ(t.lb_eta->text(), QStringLiteral("1:01"));
  EXPECT_EQ(t.lb_run->text(), QStringLiteral("Photo"));
  Probe::progress(*w, Json{{"phase", "wait"}});
  EXPECT_EQ(t.lb_run->text(), QStringLiteral("Photo"));
  EXPECT_EQ(t.lb_run->styleSheet().toStdString(), "color:" + std::string(C_WARN) + ";");
  Probe::pause(*w, "Switch to the backlight, then press CONTINUE.");
  EXPECT_FALSE(t.btn_continue->isHidden());
  t.btn_continue->click();
  EXPECT_TRUE(t.btn_continue->isHidden());
  EXPECT_TRUE(t.lb_run->styleSheet().isEmpty());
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

class CardImportTab : public TurntableTab {
 protected:
  // A session that waits for card photos: its shot log names one shot.
  std::filesystem::path session(const std::string& name) {
    const std::filesystem::path folder = tmp.path() / "out" / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / std::string(CARD_LOG)) << "photo,fired_at,epoch\npot_r01_s001.card,2026-12-17 09:00:00,1797498000\n";
    return folder;
  }
};

TEST_F(CardImportTab, BusyRefusedAndCancelledDialogsStoreNothing) {
  auto w = make();
  // While one import runs, a second is refused before it asks anything.
  const std::filesystem::path busy = session("pot_20261217_080000");
  std::filesystem::create_directories(tmp.path() / "card");
  prompter->answer_folder(busy);
  prompter->answer_folder(tmp.path() / "card");
  Probe::import_card(*w);
  ASSERT_TRUE(Probe::card_busy(*w));
  const std::size_t asked = prompter->log().count("folder");
  Probe::import_card(*w);
  EXPECT_EQ(last_line(*w), "An import is already running.");
  EXPECT_EQ(prompter->log().count("folder"), asked);
  drain();
  ASSERT_FALSE(Probe::card_busy(*w));
  const std::size_t before = prompter->log().count("folder");
  const std::filesystem::path s = session("pot_20261217_090000");
  prompter->answer_folder(s);
  prompter->answer_folder(std::nullopt);  // the photos' folder cancelled
  Probe::import_card(*w);
  EXPECT_EQ(prompter->log().count("folder"), before + 2U);
  EXPECT_FALSE(Probe::card_busy(*w));
}

TEST_F(CardImportTab, NoSessionSaysSoAndASubfolderIsTaken) {
  auto w = make();
  std::filesystem::create_directories(tmp.path() / "empty");
  prompter->answer_folder(tmp.path() / "empty");
  Probe::import_card(*w);
  ASSERT_EQ(prompter->log().count("notice"), 1U);
  EXPECT_EQ(prompter->log().calls("notice")[0].args[1].get<std::string>(),
            "That folder holds no shutter-cable session (no card_shots.csv). Choose the session folder the run "
            "saved, or the output folder above it.");
  const std::filesystem::path s = session("pot_20261217_090000");
  const std::filesystem::path card = tmp.path() / "card";
  std::filesystem::create_directories(card);
  prompter->answer_folder(tmp.path() / "out");  // the output folder above the session
  prompter->answer_folder(card);
  Probe::import_card(*w);
  EXPECT_TRUE(Probe::card_busy(*w));
  drain();
  EXPECT_FALSE(Probe::card_busy(*w));
  // The empty card: the import's own refusal, in red and in a box.
  EXPECT_TRUE(line_has(*w, "Importing the card photos of pot_20261217_090000 from "));
  EXPECT_TRUE(line_has(*w, "Import Card Photos: No photos found in ")) << last_line(*w);
  EXPECT_EQ(prompter->log().count("notice"), 2U);
}

// A test photo 40 s before the one shot of a session matches it as well as the
// real photo does: the import takes one and says the offset is uncertain.
TEST_F(CardImportTab, AStrayTestPhotoMakesTheOffsetUncertain) {
  auto w = make();
  const std::filesystem::path s = session("pot_20261217_090000");
  const std::filesystem::path card = tmp.path() / "card" / "DCIM";
  std::filesystem::create_directories(card);
  // The camera's clock is the PC's; its file times are whole seconds.
  const auto at = [](double epoch) {
    const auto since = std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(epoch));
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(since));
  };
  for (const auto& [name, epoch] : {std::pair{"IMG_0001.JPG", 1797498000.0 - 40.0}, std::pair{"IMG_0002.JPG", 1797498000.0}}) {
    std::ofstream(card / name, std::ios::binary) << std::string("\xFF\xD8\xFF\xD9", 4);
    std::filesystem::last_write_time(card / name, at(epoch));
  }
  prompter->answer_folder(s);
  prompter->answer_folder(card.parent_path());
  Probe::import_card(*w);
  drain();
  const auto notices = prompter->log().calls("notice");
  ASSERT_EQ(notices.size(), 1U);
  const std::string uncertain =
      "The camera's clock offset is uncertain: -40 s and +0 s match the shots equally well; the photos were matched "
      "with -40 s. Check them, or import from a folder holding only this session's photos.";
  EXPECT_NE(notices[0].args[1].get<std::string>().find("The camera's clock is -40 s from this PC's (capture times "
                                                        "from the file time).\n\n" + uncertain),
            std::string::npos)
      << notices[0].args[1];
  const std::vector<std::string> all = lines(*w);
  const auto it = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.ends_with(uncertain); });
  ASSERT_NE(it, all.end());
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(it - all.begin())),
            QColor(QString::fromLatin1(C_WARN.data(), static_cast<int>(C_WARN.size()))).name().toStdString());
}

TEST_F(CardImportTab, ReportOfASummary) {
  auto w = make();
  Probe::imported(*w, Json{{"copied", 5}, {"matched", 5}, {"missing", Json::array({"pot_r01_s006"})},
                           {"offset", 37.0}, {"time_from", "EXIF"}, {"session", "/out/pot"}});
  const auto calls = prompter->log().calls("notice");
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].args[1].get<std::string>(),
            "5 file(s) copied into pot for 5 photo(s); the card keeps its own copies.\n\n"
            "The camera's clock is +37 s from this PC's (capture times from the EXIF).\n\n"
            "No photo on the card for 1 shot(s): pot_r01_s006. The camera did not take them (or they are on another "
            "card); their positions stay in the log.");
  Probe::imported(*w, Json{{"copied", 0}, {"missing", Json::array()}, {"offset", nullptr}, {"session", "/out/pot"}});
  EXPECT_EQ(last_line(*w), "pot: every photo is in place already.");
  EXPECT_EQ(prompter->log().count("notice"), 1U);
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
      EXPECT_EQ(last_line(*w), "Import Card Photos: " + e.path().filename().string() +
                                   " is still being shot -- import its card photos after the run has ended.");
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
