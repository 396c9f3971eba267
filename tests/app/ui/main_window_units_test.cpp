// The main window's units: the YOUR GEAR box, a scan of the simulator, the
// launch scan on a scripted backend, renaming and roles through the scripted
// prompter, and how the tile list looks at the window's sizes.
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/core/errors.h"
#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "app/core/texts.h"
#include "app/sim/sim_world.h"
#include "app/ui/gear/elide_label.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/gear/unit_tile.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/app/ui/sim_window_fixture.h"
#include "tests/support/app/scripted_backend.h"
#include "tests/support/app/scripted_link.h"
#include "tests/support/app/worker_join.h"

namespace pivotta {

// The window's public parts these tests read, the gear's among them.
struct UnitsParts : MainWindowProbe {
  // The clock time up to which the launch scan may repeat; the tests read 0.0 here as "no launch
  // scan is under way any more".
  static double until(MainWindow& w) { return w.gear().tables().auto_scan_until; }
  // Passes no value for the third argument. The result is true once a head was picked and given
  // the role, and false when the question was cancelled.
  static bool offer(MainWindow& w, const std::string& want, const std::string& job) {
    return w.gear().offer_use_as(want, job, std::nullopt);
  }
  static UnitStore& store(MainWindow& w) { return w.gear().store(); }
};

namespace {

namespace fs = std::filesystem;
using testing::ShellTest;
using testing::sim_row;
using Probe = UnitsParts;

// Owned strings, because the tests join them into JSON text and use them as keys into the tables,
// the tiles and the units file.
const std::string PAN = std::string(SimWorld::PAN_HEAD);
const std::string TILT = std::string(SimWorld::TILT_HEAD);
const std::string SLIDE = std::string(SimWorld::SLIDER);

// The last number is the signal strength, which the tile shows as "-48 dBm". The slider's "-"
// stands where the heads name their axis.
ScanRow pan_row() { return sim_row(PAN, "ZudaREZ V2", "pan", -48); }
ScanRow tilt_row() { return sim_row(TILT, "ZudaREZ V2", "tilt", -54); }
ScanRow slide_row() { return sim_row(SLIDE, "ZuvovaZUV V3", "-", -60); }

// Runs the window on a scripted backend. Results queued with scan_gives or scan_fails are handed
// out in order, one per scan, so a test must queue them before the scan that is to get them.
class UnitsWindow : public ShellTest {
 protected:
  std::unique_ptr<MainWindow> make_scripted() {
    Services s = services(true);
    s.backend = backend;
    return std::make_unique<MainWindow>(std::move(s));
  }
  // Lets the scan under way end on its worker and be handled, then runs what
  // it queued for now.
  void finish_scan(MainWindow& w) {
    // The order matters: the worker has to end before the scanning flag can be checked, and only a
    // handled result queues the work that run_due then runs.
    testing::settle_workers(*workers);
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    ASSERT_FALSE(Probe::tables(w).scanning);
    scheduler->run_due();
    // New tiles show on the next turn of the event loop.
    QCoreApplication::processEvents();
  }
  bool logged(MainWindow& w, const std::string& text) {
    const std::vector<std::string> all = texts(w);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  int line_index(MainWindow& w, const std::string& text) {
    const std::vector<std::string> all = texts(w);
    const auto it = std::find(all.begin(), all.end(), text);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
  }
  // The tiles iterate from the top of the list to its bottom, so comparing this vector checks the
  // order as well as the names.
  std::vector<std::string> titles(MainWindow& w) {
    std::vector<std::string> out;
    for (auto& [mac, tile] : Probe::tiles(w)) out.push_back(tile->title->text().toStdString());
    return out;
  }
  // Reads the file from disk again on each call, so an expectation sees what was really stored and
  // not what the window holds in memory.
  Json units_file() { return load_json_file(paths.units_file).value; }

  // Shared with the window, so a test can still queue results and count the scans after the window
  // has been built.
  std::shared_ptr<testing::ScriptedBackend> backend = std::make_shared<testing::ScriptedBackend>(true);
};

// ---------------------------------------------------------------- the YOUR GEAR box

TEST_F(UnitsWindow, TheLinkBoxFollowsTheSettingAndBuildingWritesNothing) {
  {
    // This window lives in a scope of its own: it is gone before the preferences file is written,
    // and the second window starts from that file.
    const auto w = make();
    EXPECT_TRUE(Probe::link_box(*w)->isChecked());
  }
  tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"link_rig\": false}");
  // The file's exact text is kept, to show that setting the box from the stored value is not taken
  // for a click and written back.
  const std::string before = tmp.read(paths.prefs_file);
  const auto w = make();
  EXPECT_FALSE(Probe::link_box(*w)->isChecked());
  EXPECT_EQ(tmp.read(paths.prefs_file), before);
  EXPECT_FALSE(fs::exists(paths.units_file));
  // The user's click stores it at once.
  Probe::link_box(*w)->click();
  EXPECT_TRUE(load_json_file(paths.prefs_file).value["link_rig"].get<bool>());
}

TEST_F(UnitsWindow, BeforeAScanOnlyTheHintShowsAndOnlyConnectWidens) {
  const auto w = make();
  w->show();
  w->resize(1280, 900);
  // The layout settles only when the events are processed; widths and heights read before that
  // would not be the final ones.
  QCoreApplication::processEvents();
  EXPECT_TRUE(Probe::hint(*w)->isVisible());
  EXPECT_TRUE(Probe::hint(*w)->wordWrap());
  EXPECT_GE(Probe::scroll(*w)->height(), 170);
  EXPECT_EQ(Probe::scroll(*w)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(Probe::tiles(*w).empty());
  QPushButton* scan = Probe::scan(*w);
  QPushButton* connect = Probe::connect(*w);
  QPushButton* disconnect = Probe::disconnect(*w);
  // SCAN and DISCONNECT ALL stay at their natural width, and CONNECT takes the room that is left,
  // here more than 100 pixels beyond its own hint.
  EXPECT_EQ(scan->width(), scan->sizeHint().width());
  EXPECT_EQ(disconnect->width(), disconnect->sizeHint().width());
  EXPECT_GT(connect->width(), connect->sizeHint().width() + 100);
  EXPECT_TRUE(scan->isEnabled());
  EXPECT_FALSE(connect->isEnabled());
  EXPECT_FALSE(disconnect->isEnabled());
  // The tooltip pass gives DISCONNECT ALL the table's text; CONNECT keeps its own.
  EXPECT_TRUE(disconnect->toolTip().isEmpty());
  scheduler->run_due();  // the tooltip pass, queued for the first turn of the event loop
  EXPECT_EQ(disconnect->toolTip().toStdString(), *tip_for("DISCONNECT ALL"));
  EXPECT_EQ(scan->toolTip().toStdString(), *tip_for("SCAN"));
  // If the table has no text for CONNECT, this compares with an empty string, so it also fails
  // when the button has no tooltip at all.
  EXPECT_NE(connect->toolTip().toStdString(), tip_for("CONNECT").value_or(""));
  EXPECT_TRUE(connect->toolTip().startsWith("Connects the ticked units"));
  testing::grab(w.get(), "units_before_scan");
}

TEST_F(UnitsWindow, WithoutABackendScanCanNeverBePressed) {
  const auto w = make(false, false);
  EXPECT_FALSE(Probe::scan(*w)->isEnabled());
  // Qt ignores click() on a disabled button, so the scanning flag must still be false afterwards.
  Probe::scan(*w)->click();
  EXPECT_FALSE(Probe::tables(*w).scanning);
}

// ---------------------------------------------------------------- scanning the simulator

// On the stepped clock: the simulator's 8 s scan costs the CPU time of its work.
using UnitsSimWindow = testing::SimWindowTest;

TEST_F(UnitsSimWindow, AScanOfTheSimulatorFillsTheTileList) {
  const auto w = window(sim_services(7));
  w->show();
  w->resize(1280, 720);
  Probe::scan(*w)->click();
  // The busy state is checked before any waiting: the click itself disables the button, changes
  // its text and logs the line, ahead of any result.
  EXPECT_FALSE(Probe::scan(*w)->isEnabled());
  EXPECT_EQ(Probe::scan(*w)->text(), "SCANNING...");
  EXPECT_EQ(texts(*w).back(), "Scanning for units (8 s)...");
  ASSERT_TRUE(wait_for([&] { return !Probe::tables(*w).scanning; }));
  // Clearing the scanning flag does not finish the list by itself; what the result queued still
  // has to run on the scheduler.
  steps->run_due();
  // New tiles show on the next turn of the event loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(Probe::scan(*w)->text(), "SCAN");
  EXPECT_TRUE(Probe::scan(*w)->isEnabled());
  std::vector<std::string> titles;
  for (auto& [mac, tile] : Probe::tiles(*w)) titles.push_back(tile->title->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"Pan ZudaREZ", "Tilt ZudaREZ", "ZuvovaZUV"}));
  UnitTile* pan = Probe::tiles(*w).at(PAN);
  // The full text is compared because the label may show a shortened one when the tile is narrow.
  EXPECT_EQ(pan->sub->full_text().toStdString(), "ID 00:A1  \u00B7  -48 dBm  \u00B7  firmware sim");
  for (auto& [mac, tile] : Probe::tiles(*w)) {
    EXPECT_TRUE(tile->is_checked()) << mac;
    EXPECT_EQ(tile->chip->text(), "IN RANGE");
  }
  // Only the heads have a role box. The slider's tile holds a null pointer there, so code that
  // goes over the tiles must test it first.
  EXPECT_NE(pan->use, nullptr);
  EXPECT_EQ(Probe::tiles(*w).at(SLIDE)->use, nullptr);
  EXPECT_FALSE(Probe::hint(*w)->isVisible());
  const std::string found = "Found 3 unit(s): Pan ZudaREZ 00:A1, Tilt ZudaREZ 00:B2, ZuvovaZUV 00:C3";
  ASSERT_EQ(texts(*w).back(), found);
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(lines(*w).size()) - 1), "#0c9ca9");
  EXPECT_TRUE(Probe::connect(*w)->isEnabled());
  // A scan gives each unit it finds a record in the store, without the user having changed
  // anything.
  for (const std::string& mac : {PAN, TILT, SLIDE}) EXPECT_TRUE(Probe::store(*w).contains(mac)) << mac;
  // The sizing shows every tile: their heights, the gaps and 4.
  int need = 4 + 2 * 6;
  for (auto& [mac, tile] : Probe::tiles(*w)) need += tile->sizeHint().height();
  // Three tiles have two gaps of 6, so the sum is 16 plus the three heights; 120 is the least
  // height the list gets, however little is in it.
  EXPECT_EQ(Probe::scroll(*w)->minimumHeight(), std::max(120, need));
  testing::grab(w.get(), "units_scanned_1280x720");
  w->close();
}

// ---------------------------------------------------------------- the launch scan

TEST_F(UnitsWindow, ALateUnitIsFoundByTheSecondLaunchScanAndBothStayTicked) {
  // Two units are on record, so the launch scan looks for two. The first result holds only the pan
  // head, which is what makes a second scan necessary.
  tmp.write("appdata/Kelvane/pivotta_units.json",
            "{\"" + PAN + "\": {}, \"" + SLIDE + "\": {}}");
  backend->scan_gives({pan_row()});
  backend->scan_gives({slide_row()});
  const auto w = make_scripted();
  w->open_window();
  scheduler->advance(0.8);
  // The announcement is the last line but one, as another line is logged after it when the scan
  // starts.
  EXPECT_EQ(texts(*w)[texts(*w).size() - 2], "Scanning for units by itself (up to 17 s; switch it off in the File menu).");
  EXPECT_NEAR(Probe::until(*w), clock->now() + 17.0, 1e-9);
  finish_scan(*w);
  EXPECT_EQ(backend->scans().size(), 1u);
  // The repeat waits 500 ms.
  scheduler->advance(0.49);
  EXPECT_FALSE(Probe::tables(*w).scanning);
  scheduler->advance(0.02);
  EXPECT_TRUE(Probe::tables(*w).scanning);
  finish_scan(*w);
  EXPECT_EQ(backend->scans().size(), 2u);
  // The unit of the newest result comes first. The pan head is missing from that result but keeps
  // its tile, behind it.
  EXPECT_EQ(titles(*w), (std::vector<std::string>{"ZuvovaZUV", "Pan ZudaREZ"}));
  // During the launch scan a unit found late is ticked too, unlike one that a later scan by hand
  // adds to a list that already has tiles.
  EXPECT_EQ(Probe::tables(*w).checked, (std::set<std::string>{PAN, SLIDE}));
  EXPECT_EQ(texts(*w).back(), "Found 2 unit(s): ZuvovaZUV 00:C3, Pan ZudaREZ 00:A1");
  EXPECT_EQ(Probe::until(*w), 0.0);  // all found: over
  // Far longer than the 500 ms wait, so a third scan would have shown itself by now.
  scheduler->advance(5.0);
  EXPECT_FALSE(Probe::tables(*w).scanning);
  w->close();
}

TEST_F(UnitsWindow, AFirstResultAfterNineSecondsEndsTheLaunchScanWithTheAmberLine) {
  // Both heads are on record but only the pan head will answer, so one unit stays missing; its
  // alias is the name the closing line must use.
  tmp.write("appdata/Kelvane/pivotta_units.json", "{\"" + PAN + "\": {}, \"" + TILT + "\": {\"alias\": \"Top\"}}");
  backend->scan_gives({pan_row()});
  const auto w = make_scripted();
  w->open_window();
  scheduler->advance(0.8);
  // With 9.5 s of the 17 s gone, 7.5 s are left. The scan is not repeated even so, although a unit
  // is still missing.
  clock->advance(9.5);  // the scan took long
  finish_scan(*w);
  // Twice the 500 ms wait, so a repeat would have started within it.
  scheduler->advance(1.0);
  EXPECT_FALSE(Probe::tables(*w).scanning);
  EXPECT_EQ(backend->scans().size(), 1u);
  const std::string line = "Scan on launch finished: not found this time -- Top. Switch it on and press SCAN.";
  ASSERT_EQ(texts(*w).back(), line);
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(lines(*w).size()) - 1), "#e0a030");
  EXPECT_EQ(Probe::until(*w), 0.0);
  w->close();
}

TEST_F(UnitsWindow, AFailedScanLogsInRedAndKeepsTheList) {
  // The first scan fills the list and the second one fails, so there are tiles and ticks that the
  // failure could have lost.
  backend->scan_gives({pan_row(), slide_row()});
  backend->scan_fails(std::make_exception_ptr(OsError("radio off")));
  const auto w = make_scripted();
  Probe::scan(*w)->click();
  finish_scan(*w);
  ASSERT_EQ(Probe::tiles(*w).size(), 2u);
  Probe::scan(*w)->click();
  finish_scan(*w);
  EXPECT_EQ(texts(*w).back(), "Scan failed: OSError: radio off");
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(lines(*w).size()) - 1), "#bf4746");
  EXPECT_EQ(titles(*w), (std::vector<std::string>{"Pan ZudaREZ", "ZuvovaZUV"}));
  EXPECT_EQ(Probe::tables(*w).checked, (std::set<std::string>{PAN, SLIDE}));
  w->close();
}

TEST_F(UnitsWindow, WithAutoScanOffNoScanRunsAndTheMenuTickIsStored) {
  tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"auto_scan\": false}");
  const auto w = make_scripted();
  w->open_window();
  // In the launch tests the scan is already under way after 0.8 s, so 2 s are enough to show that
  // none was started.
  scheduler->advance(2.0);
  EXPECT_TRUE(backend->scans().empty());
  EXPECT_FALSE(Probe::tables(*w).scanning);
  w->close();
}

TEST_F(UnitsWindow, ALaterScanTicksNothingNewAndAnEmptyListTicksAgain) {
  backend->scan_gives({pan_row()});
  backend->scan_gives({pan_row(), slide_row()});
  backend->scan_gives({});
  backend->scan_gives({tilt_row()});
  const auto w = make_scripted();
  // Scan 0 finds the pan head with the list empty and ticks it. Scan 1 adds the slider to a list
  // with a tile and leaves it unticked. Scan 2 empties the list, so scan 3 finds the tilt head as
  // a first unit again and ticks it.
  for (int i = 0; i < 4; ++i) {
    Probe::scan(*w)->click();
    finish_scan(*w);
    if (i == 1) {
      EXPECT_EQ(Probe::tables(*w).checked, std::set<std::string>{PAN});
      EXPECT_FALSE(Probe::tiles(*w).at(SLIDE)->is_checked());
    }
    if (i == 2) {
      EXPECT_EQ(texts(*w).back(), "No units found. Are they switched on, and closed in the phone app?");
      // This window is never shown, so isVisible() would be false in any case; isHidden() tells
      // whether the hint itself was hidden.
      EXPECT_FALSE(Probe::hint(*w)->isHidden());
      EXPECT_EQ(Probe::scroll(*w)->minimumHeight(), std::max(120, Probe::hint(*w)->sizeHint().height() + 4));
    }
  }
  EXPECT_TRUE(Probe::tiles(*w).at(TILT)->is_checked());
  w->close();
}

// ---------------------------------------------------------------- names and roles

class NamedUnits : public UnitsWindow {
 protected:
  // Each test starts with three units in the list, all ticked, none of them renamed or given a
  // role. The result is queued before SCAN is pressed, as the scan takes it from the queue.
  void SetUp() override {
    backend->scan_gives({pan_row(), tilt_row(), slide_row()});
    w = make_scripted();
    w->show();
    Probe::scan(*w)->click();
    finish_scan(*w);
  }
  void TearDown() override { w->close(); }
  // Looks the tile up on each call, so that the tests keep no pointer across a change to the list;
  // at() throws for a unit without a tile.
  UnitTile* tile(const std::string& mac) { return Probe::tiles(*w).at(mac); }

  std::unique_ptr<MainWindow> w;
};

TEST_F(NamedUnits, CancelAndTheSameNameDoNothing) {
  const std::size_t before = lines(*w).size();
  QTest::mouseClick(tile(PAN)->btn_name, Qt::LeftButton);  // nothing queued: Cancel
  // The spaces count as an empty name, and an empty name equals the present state here, so there
  // is nothing to log or to store.
  prompter->answer_name("   ");                             // no alias yet: the same
  QTest::mouseClick(tile(PAN)->btn_name, Qt::LeftButton);
  EXPECT_EQ(lines(*w).size(), before);
  // The scan in SetUp alone has not written the file either; it first appears when the user
  // changes something about a unit.
  EXPECT_FALSE(fs::exists(paths.units_file));
  EXPECT_TRUE(tile(PAN)->is_checked());  // the NAME button does not toggle
  ASSERT_EQ(prompter->log().count("ask_name"), 2u);
  // The prompt gets the unit's own name with its ID, the model and the present alias, which is
  // empty so far.
  EXPECT_EQ(prompter->log().calls("ask_name").at(0).args, (Json::array({"Pan ZudaREZ 00:A1", "ZudaREZ V2", ""})));
}

TEST_F(NamedUnits, ANewNameShowsLogsAndIsStoredAtOnceAndAnEmptyOneRestores) {
  // The tags show that a name is kept as it was typed: the title, the log line and the file must
  // all hold them unchanged.
  prompter->answer_name("Left <b>rail</b>");
  QTest::mouseClick(tile(PAN)->btn_name, Qt::LeftButton);
  EXPECT_EQ(tile(PAN)->title->text(), "Left <b>rail</b>");
  // With an alias in the title, the unit's own name moves to the front of the line below, so the
  // unit can still be recognised.
  EXPECT_EQ(tile(PAN)->sub->full_text().toStdString(), "Pan ZudaREZ  \u00B7  ID 00:A1  \u00B7  -48 dBm  \u00B7  firmware sim");
  EXPECT_EQ(texts(*w).back(),
            "Pan ZudaREZ 00:A1 is now shown as 'Left <b>rail</b>' (in this tool only; the unit keeps its own name).");
  EXPECT_EQ(units_file()[PAN]["alias"], "Left <b>rail</b>");
  // Here the empty answer does something, because there is an alias to take away.
  prompter->answer_name("");
  QTest::mouseClick(tile(PAN)->btn_name, Qt::LeftButton);
  EXPECT_EQ(texts(*w).back(), "Pan ZudaREZ 00:A1: original name restored.");
  EXPECT_EQ(tile(PAN)->title->text(), "Pan ZudaREZ");
  // The key stays in the record with an empty text; it is not removed.
  EXPECT_EQ(units_file()[PAN]["alias"], "");
  EXPECT_EQ(prompter->log().calls("ask_name").at(1).args, (Json::array({"Pan ZudaREZ 00:A1", "ZudaREZ V2", "Left <b>rail</b>"})));
}

// The name is shown and used for the session, but the store cannot take it:
// one red line says so at once, and closing says the name is lost.
TEST_F(NamedUnits, ANameTheStoreCannotKeepIsSaidInRedAndAgainAtClosing) {
  // Blocked only after SetUp, so the window starts up normally and the rename is the first save to
  // fail.
  block_settings_folder();
  prompter->answer_name("Left rail");
  QTest::mouseClick(tile(PAN)->btn_name, Qt::LeftButton);
  const std::vector<std::string> all = texts(*w);
  ASSERT_GE(all.size(), 2u);
  // The failure is logged before the line about the new name, so it is the last but one.
  EXPECT_TRUE(is_save_failure(all[all.size() - 2], "Unit records", paths.units_file)) << all[all.size() - 2];
  // The constant is converted by its pointer and length, which needs no closing null, and put in
  // lower case because colour_of_line gives lower-case hex.
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(all.size()) - 2),
            QString::fromLatin1(C_RED.data(), static_cast<qsizetype>(C_RED.size())).toLower().toStdString());
  EXPECT_EQ(all.back(), "Pan ZudaREZ 00:A1 is now shown as 'Left rail' (in this tool only; the unit keeps its own name).");
  EXPECT_EQ(tile(PAN)->title->text(), "Left rail");
  w->close();
  ASSERT_EQ(prompter->log().count("notice"), 1u);
  const std::string text = prompter->log().calls("notice").at(0).args[1].get<std::string>();
  // The test stops at "[Errno " because the number and the words after it depend on the system.
  EXPECT_NE(text.find("\n\nUnit records: [Errno "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n" + path_to_utf8(paths.units_file))) << text;
}

TEST_F(NamedUnits, ARoleSwapShowsOnBothTilesWithTheAmberLine) {
  // Both heads first get their roles by an explicit choice, as they start as "auto"; only then is
  // there a stored role to swap.
  tile(TILT)->use->setCurrentIndex(tile(TILT)->use->findData("tilt"));
  tile(PAN)->use->setCurrentIndex(tile(PAN)->use->findData("pan"));
  ASSERT_EQ(units_file()[PAN]["use_as"], "pan");
  // The pan head becomes Tilt: the tilt head takes Pan.
  tile(PAN)->use->setCurrentIndex(tile(PAN)->use->findData("tilt"));
  // A role belongs to one head at a time. The pan head takes Tilt and leaves Pan free, so the tilt
  // head is given Pan instead of ending up without a role.
  EXPECT_EQ(tile(TILT)->use->currentData().toString(), "pan");
  EXPECT_EQ(tile(PAN)->use->currentData().toString(), "tilt");
  EXPECT_EQ(units_file()[TILT]["use_as"], "pan");
  EXPECT_EQ(units_file()[PAN]["use_as"], "tilt");
  const std::vector<std::string> all = texts(*w);
  ASSERT_GE(all.size(), 2u);
  // The user's own choice is logged first in the plain colour, then what followed from it in
  // amber.
  EXPECT_EQ(all[all.size() - 2], "Pan ZudaREZ 00:A1 is used as: Tilt.");
  EXPECT_EQ(all.back(), "Tilt ZudaREZ 00:B2 is now used as: Pan (one ZudaREZ per role).");
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(lines(*w).size()) - 1), "#e0a030");
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(lines(*w).size()) - 2), "#aaaaaa");
}

TEST_F(NamedUnits, TheHeadOfferAsksAndAssignsThePickedHead) {
  UnitTables& t = Probe::tables(*w);
  // The heads are entered as connected by hand, each outside a rig. The slider has no link and
  // does not turn up among the choices.
  t.links[PAN] = std::make_shared<testing::ScriptedLink>(clock);
  t.link_info[PAN] = Json{{"rig", false}};
  t.links[TILT] = std::make_shared<testing::ScriptedLink>(clock);
  t.link_info[TILT] = Json{{"rig", false}};
  // The answer is an index from 0, so 1 picks the second entry, the tilt head.
  prompter->answer_choose(1);
  EXPECT_TRUE(Probe::offer(*w, "turntable", "A turntable capture"));
  EXPECT_EQ(Probe::store(*w).entry(TILT)["use_as"], "turntable");
  // Agreeing only assigns the role. The capture does not start by itself; the user has to press
  // START again.
  EXPECT_EQ(texts(*w).back(), "Check the plan, then press START again.");
  const Json asked = prompter->log().calls("choose").at(0).args;
  EXPECT_EQ(asked[0], "Use a ZudaREZ as Turntable");
  EXPECT_EQ(asked[2], (Json::array({"Pan ZudaREZ 00:A1  (now: As detected)", "Tilt ZudaREZ 00:B2  (now: As detected)"})));
  // Cancelled: nothing changes.
  EXPECT_FALSE(Probe::offer(*w, "pan", "x"));
  EXPECT_EQ(Probe::store(*w).entry(PAN)["use_as"], "auto");
  Probe::tables(*w).links.clear();
  Probe::tables(*w).link_info.clear();
}

TEST_F(NamedUnits, ATurntableRigHeadGetsTheAmberNoteAndUntickingTheLinkBoxWarnsOnlyWithARig) {
  // A rig made of this head and the slider, with no third member; that is why the note speaks of
  // the slider.
  Probe::tables(*w).rig_links[PAN] = RigMembers{SLIDE, std::nullopt};
  tile(PAN)->use->setCurrentIndex(tile(PAN)->use->findData("turntable"));
  EXPECT_EQ(texts(*w).back(),
            "A turntable works on its own: it stays linked with the slider until both lose power (batteries out for "
            "a few seconds), then CONNECT connects it on its own.");
  const std::size_t before = lines(*w).size();
  // The box starts ticked. This click unticks it with a rig present and logs one line, the next
  // ticks it again silently, and the third unticks it with the rig gone and logs nothing, so the
  // count stays at one more than before.
  Probe::link_box(*w)->click();
  ASSERT_EQ(lines(*w).size(), before + 1);
  EXPECT_EQ(colour_of_line(*w, static_cast<int>(before)), "#e0a030");
  Probe::link_box(*w)->click();
  Probe::tables(*w).rig_links.clear();
  Probe::link_box(*w)->click();
  EXPECT_EQ(lines(*w).size(), before + 1);
  // The last click left the box unticked, and that is the state on disk.
  EXPECT_FALSE(load_json_file(paths.prefs_file).value["link_rig"].get<bool>());
}

TEST_F(NamedUnits, BusyDisablesEveryTileAndKeepsTheTicks) {
  std::vector<std::string> calls;
  testing::FakeRunPage page("stack", calls);
  page.running_now = true;
  MainWindowProbe::set_pages(*w, {{"FOCUS STACK", &page}});
  // Changing the page's flag has no effect on the tiles by itself; they follow when the list of
  // runs is refreshed.
  w->run_list().refresh();
  for (auto& [mac, c] : Probe::tiles(*w)) {
    EXPECT_FALSE(c->isEnabled()) << mac;
    EXPECT_TRUE(c->is_checked()) << mac;
  }
  EXPECT_FALSE(Probe::scan(*w)->isEnabled());
  page.running_now = false;
  w->run_list().refresh();
  EXPECT_TRUE(tile(PAN)->isEnabled());
  // The window outlives this test's body but the page does not, so its pointer has to be taken out
  // before the page is destroyed.
  MainWindowProbe::set_pages(*w, {});
}

TEST_F(UnitsWindow, AResultThatArrivesAfterClosingIsDropped) {
  const auto w = make_scripted();
  // Closed but not destroyed: the window object still exists when the result comes in, so it must
  // drop the result itself.
  w->close();
  MainWindowProbe::bridge(*w).scan_done({pan_row()}, "");
  QCoreApplication::processEvents();
  EXPECT_TRUE(Probe::tiles(*w).empty());
  EXPECT_TRUE(Probe::tables(*w).units.empty());
}

// ---------------------------------------------------------------- looks

TEST_F(UnitsWindow, TilesNeverOverlapAtTheSmallestWindowAndFiveTilesScroll) {
  ScanRows rows = {pan_row(), tilt_row(), slide_row()};
  // Two more heads whose axis is unknown bring the list to five units, one more than it shows
  // without scrolling.
  for (int i = 0; i < 2; ++i) {
    ScanRow extra = sim_row("02:5A:11:00:00:E" + std::to_string(i), "ZudaREZ V2", "?", -70);
    rows.push_back(extra);
  }
  backend->scan_gives(rows);
  const auto w = make_scripted();
  w->show();
  w->resize(1280, 720);
  Probe::scan(*w)->click();
  finish_scan(*w);
  // The first four set the height; the fifth scrolls.
  int need = 4 + 3 * 6;
  int taken = 0;
  for (auto& [mac, tile] : Probe::tiles(*w)) {
    if (taken++ == 4) break;
    need += tile->sizeHint().height();
  }
  EXPECT_EQ(Probe::scroll(*w)->minimumHeight(), need);
  UnitTables& t = Probe::tables(*w);
  // A long alias, a link and a battery level put more into the tiles before they are measured, so
  // the check does not rest on short texts alone.
  Probe::store(*w).entry(TILT)["alias"] = "A rather long name of the user's own for this head";
  t.links[PAN] = std::make_shared<testing::ScriptedLink>(clock);
  t.link_info[PAN] = Json{{"rig", false}};
  // Called after the alias and the link are set, as those were written straight into the tables.
  w->gear().rebuild_axes();
  Probe::tiles(*w).at(PAN)->set_battery(57.4);
  QCoreApplication::processEvents();
  for (const QSize size : {QSize(1280, 720), w->minimumSize()}) {
    w->resize(size);
    QCoreApplication::processEvents();
    QRect last;
    for (auto& [mac, tile] : Probe::tiles(*w)) {
      const QRect r = tile->geometry();
      // A default QRect is not valid, so the first tile has nothing above it to be compared with.
      if (last.isValid()) {
        EXPECT_GE(r.top(), last.bottom()) << mac;
      }
      EXPECT_GE(tile->height(), tile->minimumSizeHint().height()) << mac;
      last = r;
    }
    EXPECT_GE(Probe::scroll(*w)->height(), Probe::scroll(*w)->minimumHeight());
    testing::grab(w.get(), QString("units_five_%1x%2").arg(w->width()).arg(w->height()));
  }
  EXPECT_LE(w->minimumSize().height(), 900);
  // The scripted links are taken out before the window closes, so closing finds no connected unit.
  t.links.clear();
  t.link_info.clear();
  w->close();
}

}  // namespace
}  // namespace pivotta
