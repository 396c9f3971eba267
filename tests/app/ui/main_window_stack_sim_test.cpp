// The FOCUS STACK tab end to end in the window under --simulate: the slider is
// scanned and connected through the program's own link factory, a 20-photo
// stack with the camera server's engine (the stand-in server) is started from
// the tab and stopped after photo 3; with the log's last row cut in half,
// RESUME asks about 2 of 20, goes back to photo 3 and finishes the stack in the
// same folder; GO TO NEAR then ends on the near end.
//
// The stepped clock: the GUI thread, the link, the run and the simulated unit
// take part in it; the camera server answers in real time while the run waits
// for it. Every wait ends on the awaited event, its bound only ends a failing
// test.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <fmt/format.h>

#include "tests/support/source_paths.h"
#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/json_file.h"
#include "daderuvid/pyfmt.h"
#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "app/ui/shell/services_factory.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/app/ui/sim_units_window.h"
#include "tests/app/ui/stack_panel_probe.h"
#include "tests/support/app/stand_in_dcc_server.h"
#include "tests/support/app/stand_in_engines.h"

namespace pivotta {


namespace {

using Probe = MainWindowProbe;
namespace fs = std::filesystem;
namespace pyfmt = daderuvid::pyfmt;

class StackSimWindow : public testing::SimUnitsWindow {
 protected:
  std::unique_ptr<MainWindow> open() {
    Services s = sim_services(13);
    s.engines = std::make_shared<testing::StandInEngines>(server.port(), stepped);
    return window(std::move(s));
  }

  // Scans and connects the slider alone.
  void connect_slider(MainWindow& w) { connect_units(w, {{std::string(SimWorld::SLIDER), ""}}); }

  // The window shown at 1280x800, unlinked, with the slider connected alone.
  void open_on_slider(std::unique_ptr<MainWindow>& w) {
    w = open();
    w->show();
    w->resize(1280, 800);
    if (Probe::link_box(*w)->isChecked()) Probe::link_box(*w)->click();
    ASSERT_NO_FATAL_FAILURE(connect_slider(*w));
  }

  StackPanel* stack_tab(MainWindow& w) {
    Probe::show_tab(w, "FOCUS STACK");
    return Probe::page<StackPanel>(w, "FOCUS STACK");
  }

  // A stack of `count` photos of "moth" from `near` to `far` into `out`.
  static void plan(StackTabParts& tab, const fs::path& out, double near, double far, int count, const char* engine,
                   double settle) {
    tab.out()->setText(QString::fromStdString(out.string()));
    tab.session()->setText("moth");
    tab.near()->setValue(near);
    tab.far()->setValue(far);
    tab.by()->setCurrentIndex(tab.by()->findData("count"));
    tab.count()->setValue(count);
    tab.engine()->setCurrentIndex(tab.engine()->findData(engine));
    tab.settle()->setValue(settle);
  }

  // The progress texts and the endings since the hub was watched.
  std::vector<std::string> said() {
    std::lock_guard lock(mutex);
    return texts;
  }

  testing::StandInDccServer server;
  std::mutex mutex;  // guards what follows (the run's and the link's threads report)
  std::vector<std::string> texts;
  std::shared_ptr<StackRun> stop_run;  // stopped straight after the row of photo `stop_after`
  int stop_after = 0;
  std::optional<double> landed;  // the last slider move's own measured end (cm)
};

TEST_F(StackSimWindow, StopAfterPhotoThreeResumeFromTheTabAndGoToNear) {
  // Photos 1 to 3, then, resumed, 3 again to 20. The server says "-" while a
  // capture runs, as the real one does: the re-shot photo 3 has the name it
  // last reported, and the test clock's wall time is not the files' real
  // times, so only the busy answer tells the engine that the photo is new.
  const std::string jpeg = read_file_bytes(fs::path(::pivotta::testing::test_fixtures_dir()) / "pano" / "landscape_90x60.jpg");
  for (int i : {1, 2, 3}) {
    const std::string name = fmt::format("moth_{:03d}.jpg", i);
    server.on_capture({.reported = name, .file = name, .bytes = jpeg, .busy_reads = 1});
  }
  for (int i = 3; i <= 20; ++i) {
    const std::string name = fmt::format("moth_{:03d}.jpg", i);
    server.on_capture({.reported = name, .file = name, .bytes = jpeg, .busy_reads = 1});
  }

  std::unique_ptr<MainWindow> w;
  ASSERT_NO_FATAL_FAILURE(open_on_slider(w));
  StackPanel* panel = stack_tab(*w);
  ASSERT_NE(panel, nullptr);
  StackTabParts tab{*panel, MainWindowProbe::bridge(*w)};

  // STOP straight after photo 3's row, on the run's own thread, so the run
  // never reaches photo 4 however the machine is loaded.
  QObject::connect(
      &MainWindowProbe::hub(*w), &BridgeSignals::stack_progress, &MainWindowProbe::hub(*w),
      [this](const Json& d) {
        std::lock_guard lock(mutex);
        texts.push_back(d.value("text", ""));
        if (stop_run && d.value("phase", "") == "shot" && d.value("index", 0) == stop_after) {
          stop_run->cancel();
        }
      },
      Qt::DirectConnection);

  const fs::path out = tmp / "stacks";
  plan(tab, out, 50.0, 73.75, 20, "dcc", 0.3);
  tab.return_near()->setChecked(false);  // GO TO NEAR below comes from the far end
  ASSERT_TRUE(tab.start()->isEnabled()) << tab.plan_line().toStdString();

  tab.start()->click();
  {
    std::lock_guard lock(mutex);
    stop_run = tab.run();
    stop_after = 3;
  }
  ASSERT_NE(stop_run, nullptr) << tab.state().toStdString();
  ASSERT_TRUE(wait_for([&] { return tab.run() == nullptr; }));
  EXPECT_EQ(tab.state().toStdString(), "Ended: stopped");
  const std::vector<fs::path> made{fs::directory_iterator(out), fs::directory_iterator()};
  ASSERT_EQ(made.size(), 1u);
  const fs::path dir = made[0];
  EXPECT_FALSE(load_json_file(dir / "session.json").value.contains("finished"));
  std::string log = read_file_bytes(dir / "stack_log.csv");
  ASSERT_EQ(read_csv(dir / "stack_log.csv").size(), 4u) << log;

  // A crash in the middle of photo 3's row.
  const std::size_t row3 = log.rfind("\r\n", log.size() - 3) + 2;
  log.resize(row3 + (log.size() - row3) / 2);
  write_file_atomic(dir / "stack_log.csv", log);

  prompter->answer_ask(true);
  {
    std::lock_guard lock(mutex);
    texts.clear();
    stop_run.reset();
  }
  tab.resume()->click();
  // The search reads the stopped stacks' logs off the GUI thread; the
  // question comes once it is done.
  ASSERT_TRUE(tab.p.search_posted()->wait(60.0));
  ASSERT_TRUE(wait_for([&] { return !tab.p.searching(); }));
  const auto asked = prompter->log().calls("ask");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].args[0], "Resume focus stack");
  EXPECT_NE(asked[0].args[1].get<std::string>().find(": 2 of 20 photos were taken"), std::string::npos)
      << asked[0].args[1];
  ASSERT_NE(tab.run(), nullptr) << tab.state().toStdString();
  ASSERT_TRUE(wait_for([&] { return tab.run() == nullptr; }));
  const std::vector<std::string> t = said();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.front(), "Back to photo 3: 52.50 mm");
  EXPECT_EQ(tab.state().toStdString(),
            "Finished. Open the folder in your focus stacking program (the photos are numbered near to far).");
  EXPECT_EQ(tab.photo().toStdString(), "20 / 20");
  const std::vector<std::string> said_log = lines(*w);
  const std::string finished = "Focus stack finished: 20 photos and stack_log.csv are in " + dir.string() + ".";
  EXPECT_TRUE(std::any_of(said_log.begin(), said_log.end(), [&](const std::string& l) { return l.ends_with(finished); }))
      << ::testing::PrintToString(said_log);

  const std::string bytes = read_file_bytes(dir / "stack_log.csv");
  EXPECT_EQ(bytes.find("photo,frame"), 0u);
  EXPECT_EQ(bytes.find("photo,frame", 1), std::string::npos) << "one header";
  const std::vector<CsvRow> rows = read_csv(dir / "stack_log.csv");
  ASSERT_EQ(rows.size(), 21u) << bytes;
  for (std::size_t i = 1; i <= 20; ++i) {
    EXPECT_EQ(rows[i][0], fmt::format("moth_{:03d}.jpg", i));
    EXPECT_EQ(rows[i][1], std::to_string(i));
  }
  const Json meta = load_json_file(dir / "session.json").value;
  std::vector<std::string> keys;
  for (const auto& [k, v] : meta.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"tool", "kind", "started", "plan", "photo_folder", "resumed", "finished"}));
  EXPECT_EQ(meta["resumed"].size(), 1u);
  testing::grab(w.get(), "stack_sim_finished_1280x800");

  // GO TO NEAR from the far end: one move, and where it measured the slider at
  // its end, which a precise landing puts within 0.1 mm short of the near end
  // or 0.2 mm past it (coming down, past is below). The unit's status of that
  // moment may come after the ending, so the tab shows the move's own reading.
  QObject::connect(
      &MainWindowProbe::hub(*w), &BridgeSignals::job_done, &MainWindowProbe::hub(*w),
      [this](const std::string&, const std::string& name, const Json& r) {
        std::lock_guard lock(mutex);
        if (name == "move SLIDE" && r.contains("final") && r["final"].is_number()) landed = r["final"].get<double>();
      },
      Qt::DirectConnection);
  tab.go_near()->click();
  ASSERT_NE(tab.run(), nullptr);
  ASSERT_TRUE(wait_for([&] { return tab.run() == nullptr; }));
  const std::string state = tab.state().toStdString();
  ASSERT_TRUE(state.starts_with("Slider at ") && state.ends_with(" mm.")) << state;
  const double at = std::stod(state.substr(10, state.size() - 14));
  EXPECT_GE(at, 49.8) << state;
  EXPECT_LE(at, 50.1) << state;
  std::lock_guard lock(mutex);
  ASSERT_TRUE(landed);
  EXPECT_EQ(state, "Slider at " + pyfmt::fixed(*landed * 10.0, 2) + " mm.");
}

TEST_F(StackSimWindow, AShutterCableStackSaysItsPhotosAreOnTheCard) {
  std::unique_ptr<MainWindow> w;
  ASSERT_NO_FATAL_FAILURE(open_on_slider(w));
  StackPanel* panel = stack_tab(*w);
  ASSERT_NE(panel, nullptr);
  StackTabParts tab{*panel, MainWindowProbe::bridge(*w)};
  prompter->answer_ask(true);
  QObject::connect(
      &MainWindowProbe::hub(*w), &BridgeSignals::stack_progress, &MainWindowProbe::hub(*w),
      [this](const Json& d) {
        std::lock_guard lock(mutex);
        if (stop_run && d.value("phase", "") == "shot" && d.value("index", 0) == stop_after) {
          stop_run->cancel();
        }
      },
      Qt::DirectConnection);

  // A stack stopped after its first photo keeps its ending on the line through
  // the import of its own card: RESUME still has the rest to take.
  const fs::path stopped = tmp / "stopped";
  plan(tab, stopped, 50.0, 51.0, 3, "card", 0.0);
  ASSERT_TRUE(tab.start()->isEnabled()) << tab.plan_line().toStdString();
  tab.start()->click();
  {
    std::lock_guard lock(mutex);
    stop_run = tab.run();
    stop_after = 1;
  }
  ASSERT_NE(stop_run, nullptr) << tab.state().toStdString();
  ASSERT_TRUE(wait_for([&] { return tab.run() == nullptr; }));
  {
    std::lock_guard lock(mutex);
    stop_run.reset();
  }
  ASSERT_EQ(tab.state().toStdString(), "Ended: stopped");
  const std::vector<fs::path> cut{fs::directory_iterator(stopped), fs::directory_iterator()};
  ASSERT_EQ(cut.size(), 1u);
  ASSERT_EQ(read_csv(cut[0] / "stack_log.csv").size(), 2u) << "one photo taken";
  MainWindowProbe::bridge(*w).card_import(
      Json{{"copied", 1}, {"matched", 1}, {"missing", Json::array()}, {"session", path_to_utf8(cut[0])}});
  QCoreApplication::processEvents();
  EXPECT_EQ(tab.state().toStdString(), "Ended: stopped");

  const fs::path out = tmp / "stacks";
  plan(tab, out, 50.0, 51.0, 3, "card", 0.0);
  ASSERT_TRUE(tab.start()->isEnabled()) << tab.plan_line().toStdString();
  tab.start()->click();
  ASSERT_NE(tab.run(), nullptr) << tab.state().toStdString();
  ASSERT_TRUE(wait_for([&] { return tab.run() == nullptr; }));

  const std::vector<fs::path> made{fs::directory_iterator(out), fs::directory_iterator()};
  ASSERT_EQ(made.size(), 1u);
  const std::string dir = path_to_utf8(made[0]);
  // The photos are still on the card: the end line says so rather than naming
  // the session folder as theirs, after the note on how to bring them in.
  const std::vector<std::string> log = lines(*w);
  ASSERT_GE(log.size(), 2u);
  EXPECT_TRUE(log.back().ends_with("Focus stack finished: 3 photos. stack_log.csv and the sidecars are in " + dir +
                                   "; the photos are on the camera's card -- bring them in with File > Import Card "
                                   "Photos."))
      << log.back();
  EXPECT_NE(log[log.size() - 2].find("3 photos are on the camera's card."), std::string::npos) << log[log.size() - 2];
  EXPECT_EQ(tab.state().toStdString(),
            "Finished. The photos are on the camera's card: File > Import Card Photos brings them in.");

  // Once the session's card photos are imported, the line says they are in it,
  // as TURNTABLE's does.
  MainWindowProbe::bridge(*w).card_import(
      Json{{"copied", 3}, {"matched", 3}, {"missing", Json::array()}, {"session", dir}});
  ASSERT_TRUE(wait_for([&] { return tab.state().startsWith(QStringLiteral("Photos imported")); }))
      << tab.state().toStdString();
  EXPECT_EQ(tab.state().toStdString(), "Photos imported into " + path_to_utf8(made[0].filename()) + ".");
}

}  // namespace
}  // namespace pivotta
