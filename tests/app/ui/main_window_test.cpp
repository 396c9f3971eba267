// The main window's shell on test Services: construction and its first log
// lines, the notices of carried-over files, sizes, tabs, tooltips, menus and
// shortcuts, the log's menu, the busy state over run pages, questions and
// closing.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/atomic_file.h"
#include "app/core/json_file.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/texts.h"
#include "app/ui/shell/help_boxes.h"
#include "app/ui/shell/tab_table.h"
#include "app/ui/widgets/layout_helpers.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/modal_util.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::action;
using testing::by_text;
using testing::FakeRunPage;
using testing::ShellTest;
using testing::with_modal;
using Probe = MainWindowProbe;

// Reads the file from disk again on each call, so a check sees what was really written and not
// what the window holds in memory.
Json file_json(const fs::path& path) { return load_json_file(path).value; }

// READY and PHONE are the two lines a start without the simulator logs when units can be driven.
// Tests that only count lines expect 2 for this reason. The simulated start appends its notice to
// READY.
const std::string READY = "[09:30:05]  Pivotta v1.2.0 ready.";
const std::string PHONE =
    "[09:30:05]  Close the daderuvid phone app first (or switch the phone's Bluetooth off): a unit held by the "
    "phone refuses this connection.";

TEST_F(ShellTest, StartedSimulatedTheTitleAndTheFirstLinesSaySo) {
  // The first argument of make asks for simulated units; the test below passes the second to say
  // whether real units can be driven.
  const auto w = make(true);
  EXPECT_EQ(w->windowTitle(), "Pivotta v1.2.0  [SIMULATED]");
  EXPECT_EQ(lines(*w), (std::vector<std::string>{READY + "  SIMULATED units -- no hardware is driven.", PHONE}));
  EXPECT_EQ(colour_of_line(*w, 0), "#0c9ca9");
  EXPECT_EQ(colour_of_line(*w, 1), "#aaaaaa");
  // The day file opens with a session header that the view does not show, then repeats the view's
  // lines word for word, each ended with CR LF.
  EXPECT_EQ(day_file(),
            "===== Pivotta v1.2.0 -- 2026-12-17 09:30:05  [SIMULATED] =====\r\n" + READY +
                "  SIMULATED units -- no hardware is driven.\r\n" + PHONE + "\r\n");
  // Building the window writes neither settings file.
  EXPECT_FALSE(fs::exists(paths.prefs_file));
  EXPECT_FALSE(fs::exists(paths.units_file));
}

TEST_F(ShellTest, WithoutTheSimulatorTheWindowSaysWhatItCanDrive) {
  const auto with_units = make(false, true);
  EXPECT_EQ(with_units->windowTitle(), "Pivotta v1.2.0");
  EXPECT_EQ(lines(*with_units), (std::vector<std::string>{READY, PHONE}));
  // With nothing to drive, the red line takes the place of the phone notice, so the count stays at
  // two. Both windows are alive here, and each is checked through its own view.
  const auto without = make(false, false);
  const std::vector<std::string> got = lines(*without);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], "[09:30:05]  Pivotta can only drive simulated units in this build: start it with --simulate");
  EXPECT_EQ(colour_of_line(*without, 1), "#bf4746");
}

// Seeds a settings file under the earlier name and a log folder at the earlier place, then starts
// the window twice. The inner block destroys the first window before the second is built, so the
// second start meets only what the first left on disk.
TEST_F(ShellTest, CarriedOverFilesAreNoticedOnceOnTheFirstTurnTheLogFolderFirst) {
  tmp.write("appdata/Kelvane/gyrelle_prefs.json", "{\"stops\": 36}");
  tmp.write("appdata/Kelvane/pivotta_logs/Pivotta_log_20261101.txt", "old\r\n");
  {
    const auto w = make();
    EXPECT_EQ(lines(*w).size(), 2u);
    // The notices are scheduled work: the view holds just the two opening lines until this turn
    // runs.
    scheduler->run_due();
    const std::vector<std::string> got = lines(*w);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2],
              "[09:30:05]  Log files are now kept in Documents > Kelvane > pivotta_logs (1 earlier file(s) moved "
              "there). Help > Open Log Folder opens it.");
    EXPECT_EQ(got[3],
              "[09:30:05]  Welcome to Pivotta (formerly Gyrelle): your settings, Precision Tuning results, tilt "
              "limits, unit names and keys were carried over.");
    EXPECT_EQ(colour_of_line(*w, 3), "#0c9ca9");
    EXPECT_EQ(Probe::tabs(*w)->count(), static_cast<int>(TAB_TABLE.size()));
  }
  // The files were already moved by the first start, so this one has nothing to announce and stays
  // at its two lines.
  const auto again = make();
  scheduler->run_due();
  EXPECT_EQ(lines(*again).size(), 2u);
}

TEST_F(ShellTest, TheWindowIsSizedFromItsContentAndCannotGetSmaller) {
  const auto w = make();
  const int content_h = w->minimumSize().height();
  EXPECT_EQ(w->minimumSize().width(), 1100);
  EXPECT_GT(content_h, 200);
  // The height is the content's minimum plus 30, but at least 880: a minimum of 700 gives max(730,
  // 880) = 880, and one of 900 gives 930. The width does not depend on the content.
  EXPECT_EQ(w->size(), QSize(1160, std::max(content_h + 30, 880)));
}

TEST_F(ShellTest, TheLayoutHeaderStripTabsStopAndLog) {
  const auto w = make();
  QTabWidget* tabs = Probe::tabs(*w);
  std::vector<std::string> titles;
  for (int i = 0; i < tabs->count(); ++i) titles.push_back(tabs->tabText(i).toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"CONTROL", "PRECISION TUNING", "TURNTABLE", "MOTION", "PANORAMA",
                                              "FOCUS STACK", "PHOTOGRAMMETRY"}));
  // Ties the literal title to the shared constant, so renaming one without the other fails here.
  EXPECT_EQ(titles[1], QString::fromUtf8(TUNE_NAME.data()).toUpper().toStdString());
  EXPECT_EQ(tabs->currentIndex(), 0);
  auto* corner = qobject_cast<QPushButton*>(tabs->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(corner->text(), "RIG CONTROL");
  EXPECT_EQ(corner->objectName(), "small");
  QPushButton* stop = by_text(*w, "STOP   (ESC)");
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->objectName(), "stop");
  EXPECT_EQ(stop->minimumHeight(), 50);
  QPlainTextEdit* view = Probe::log_view(*w);
  EXPECT_TRUE(view->isReadOnly());
  EXPECT_EQ(view->height(), 100);
  EXPECT_EQ(view->maximumBlockCount(), 3000);
  // The label is looked up by its object name; a rename in the strip makes this null, and the
  // assertion stops the test before the pointer is used.
  auto* state = w->findChild<QLabel*>("stripteal");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->text(), "SIMULATED  -  NOT CONNECTED");  // the strip's first rebuild, simulating
  EXPECT_EQ(state->parentWidget()->objectName(), "strip");
  ASSERT_NE(w->findChild<QFrame*>("hdr"), nullptr);
}

TEST_F(ShellTest, TheTooltipPassGivesTipsByTextOnceOnTheFirstTurn) {
  // The widgets must be in the window before run_due, because the pass visits what exists at that
  // moment. Each one below covers one rule: loose matching, a mnemonic, an existing tip, an
  // opt-out, a field row and a bare label.
  const auto w = make();
  auto* page = new QWidget;  // a page of the test's own, beside the tabs
  Probe::tabs(*w)->addTab(page, QStringLiteral("TEST"));
  auto* col = new QVBoxLayout(page);
  // Matches the entry for SCAN although case and outer spaces differ.
  auto* scan = new QPushButton(" scan ");
  // The ampersand is part of the button's text, so this does not match SCAN and stays without a
  // tip.
  auto* mnemonic = new QPushButton("&Scan");
  auto* mute = new QCheckBox("Mute the units' beeps");
  auto* own = new QPushButton("CONNECT");
  own->setToolTip("my own");
  auto* cont = new QPushButton("CONTINUE");
  // The notip property keeps the pass away from this button.
  cont->setProperty("notip", true);
  QFrame* stops_row = field_row("Positions per turn", new QSpinBox);
  auto* loose = new QLabel("Positions per turn");
  // Two names in one row: the first found wins.
  auto* two = new QFrame;
  // The hand-built frame takes this object name so that it is handled as a field row; the loose
  // label, which sits in no such row, gets no tip.
  two->setObjectName("fieldrow");
  auto* two_row = new QHBoxLayout(two);
  two_row->addWidget(new QLabel("RINGS"));
  two_row->addWidget(new QLabel("SETTLE"));
  for (QWidget* x : std::vector<QWidget*>{scan, mnemonic, mute, own, cont, stops_row, loose, two}) col->addWidget(x);

  scheduler->run_due();
  EXPECT_EQ(scan->toolTip().toStdString(), *tip_for("SCAN"));
  EXPECT_EQ(mnemonic->toolTip(), "");
  EXPECT_EQ(mute->toolTip().toStdString(), *tip_for("Mute the units' beeps"));
  EXPECT_EQ(own->toolTip(), "my own");
  EXPECT_EQ(cont->toolTip(), "");
  // The tip belongs to the whole row, so it also shows over the spin box; the name label inside is
  // left without one of its own.
  EXPECT_EQ(stops_row->toolTip().toStdString(), *tip_for("Positions per turn"));
  EXPECT_EQ(stops_row->findChild<QLabel*>("fieldname")->toolTip(), "");
  EXPECT_EQ(loose->toolTip(), "");
  EXPECT_EQ(two->toolTip().toStdString(), *tip_for("Rings"));
  EXPECT_EQ(by_text(*w, "STOP   (ESC)")->toolTip(), "Stop every unit now.");
  EXPECT_EQ(by_text(*w, "RIG CONTROL")->toolTip(), "Joysticks and P1-P6 in a small window over every tab (Ctrl+J).");
  EXPECT_EQ(Probe::log_view(*w)->toolTip(), "Right-click to copy or clear the log");

  // A control made after the pass gets nothing.
  auto* late = new QPushButton("SCAN");
  // The pass has already run, so a second turn does not reach this button even though its text
  // would match.
  col->addWidget(late);
  scheduler->run_due();
  EXPECT_EQ(late->toolTip(), "");
}

TEST_F(ShellTest, MenuTicksStartFromTheSettingsAndWriteTheFileAtOnce) {
  // Written before make, because the ticks are set from the settings while the window is built.
  // The file leaves out update_check, which is how the test shows that its default is on.
  tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"auto_scan\": false}");
  const auto w = make();
  QAction* scan = action(*w, "&Scan for units on launch");
  QAction* upd = action(*w, "Check for Updates at Start");
  ASSERT_NE(scan, nullptr);
  ASSERT_NE(upd, nullptr);
  EXPECT_FALSE(scan->isChecked());
  EXPECT_TRUE(upd->isChecked());
  // trigger flips the tick as a click would: auto_scan goes from false to true, and update_check
  // below from true to false. The file is read back right after each, with no scheduler turn and
  // no closing in between.
  scan->trigger();
  EXPECT_EQ(file_json(paths.prefs_file)["auto_scan"], true);
  upd->trigger();
  EXPECT_EQ(file_json(paths.prefs_file)["update_check"], false);
  EXPECT_EQ(Probe::tabs(*w)->count(), static_cast<int>(TAB_TABLE.size()));
}

TEST_F(ShellTest, TheMenusInTheirOrder) {
  const auto w = make();
  // Flattens the menus into one list: top menus bare, their items indented by two spaces,
  // separators as a dash. One comparison then catches a moved, renamed, added or lost entry.
  std::vector<std::string> seen;
  for (QAction* top : w->menuBar()->actions()) {
    seen.push_back(top->text().toStdString());
    for (QAction* a : top->menu()->actions()) {
      seen.push_back(a->isSeparator() ? "-" : "  " + a->text().toStdString());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"&File", "  &Scan for units on launch", "-", "  &Import Card Photos...",
                                            "-", "  E&xit", "&Help", "  Check for &Updates...",
                                            "  Check for Updates at Start", "  Open &Log Folder", "-",
                                            "  &How do I...", "-", "  Pivotta &Web Page", "  &About Pivotta"}));
  EXPECT_EQ(action(*w, "E&xit")->shortcut(), QKeySequence("Ctrl+Q"));
  // The menus' look, with the Help menu open.
  w->show();
  QMenu* help = w->menuBar()->actions()[1]->menu();
  // popup returns at once, unlike exec, so the menu is still open when the picture is taken.
  // Indexes 1 and 0 rely on the order checked above.
  help->popup(w->mapToGlobal(QPoint(60, 20)));
  testing::grab(help, "menu_help");
  help->close();
  QMenu* file = w->menuBar()->actions()[0]->menu();
  file->popup(w->mapToGlobal(QPoint(10, 20)));
  testing::grab(file, "menu_file");
  file->close();
}

TEST_F(ShellTest, EachHowToItemShowsItsOwnTopic) {
  const auto w = make();
  QMenu* menu = nullptr;
  // The submenu hangs under Help, so it is found by title among all menus below the window, not in
  // the menu bar's own list.
  for (QMenu* m : w->findChildren<QMenu*>()) {
    if (m->title() == "&How do I...") menu = m;
  }
  ASSERT_NE(menu, nullptr);
  const auto items = menu->actions();
  // An assertion and not an expectation, because the loop uses one index for both the items and
  // the topics.
  ASSERT_EQ(items.size(), static_cast<qsizetype>(howto().size()));
  // Backwards, so no item can show the topic of the one used before it.
  for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i) {
    const HowtoTopic& topic = howto()[static_cast<std::size_t>(i)];
    SCOPED_TRACE(std::string(topic.title));
    EXPECT_EQ(items[i]->text().toStdString(), topic.title);
    // The message box blocks inside trigger, so its checks run in the second callback, which must
    // accept the box to let trigger return. The result is checked too: if no box came up, the
    // expectations inside would be skipped without a failure.
    const bool shown = with_modal<QMessageBox>([&] { items[i]->trigger(); }, [&](QMessageBox* box) {
      EXPECT_EQ(box->windowTitle().toStdString(), howto_title(topic));
      EXPECT_EQ(box->text().toStdString(), howto_html(topic));
      EXPECT_EQ(box->textFormat(), Qt::RichText);
      if (i == 10) testing::grab(box, "howto_tethering");
      box->accept();
    });
    EXPECT_TRUE(shown);
  }
}

TEST_F(ShellTest, TheWebPageAndTheLogFolderOpenThroughTheDesktop) {
  const auto w = make();
  // The starting count, so the checks below concern only lines added by these actions. A
  // successful open adds none.
  const std::size_t n = lines(*w).size();
  action(*w, "Pivotta &Web Page")->trigger();
  // With the folder gone, the action has to make it again before handing it over, which the
  // is_directory check confirms.
  fs::remove_all(paths.log_dir);
  action(*w, "Open &Log Folder")->trigger();
  const auto calls = urls->log().calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "open_url");
  EXPECT_EQ(calls[0].args, Json::array({"https://orvane.com/tools/pivotta"}));
  EXPECT_EQ(calls[1].method, "open_folder");
  EXPECT_EQ(calls[1].args, Json::array({path_to_utf8(paths.log_dir)}));
  EXPECT_TRUE(fs::is_directory(paths.log_dir));
  EXPECT_EQ(lines(*w).size(), n) << lines(*w).back();

  // A desktop that takes neither says nothing itself: the log says what to do.
  urls->set_opens(false);
  action(*w, "Pivotta &Web Page")->trigger();
  action(*w, "Open &Log Folder")->trigger();
  const std::vector<std::string> said = lines(*w);
  ASSERT_EQ(said.size(), n + 2);
  EXPECT_TRUE(said[n].ends_with("Could not open https://orvane.com/tools/pivotta -- open it in your web browser."))
      << said[n];
  EXPECT_TRUE(said[n + 1].ends_with("Could not open " + path_to_utf8(paths.log_dir) +
                                " -- open it from your file manager."))
      << said[n + 1];

  // A log folder that cannot be made is not handed to the desktop.
  fs::remove_all(paths.log_dir);
  // A plain file now holds the folder's path, so the folder cannot be created. What stood there
  // had to be removed first to make room for the file.
  write_file_atomic(paths.log_dir, "a file where the folder goes");
  urls->set_opens(true);
  action(*w, "Open &Log Folder")->trigger();
  // Four calls are the two that opened and the two that were refused; refused ones are recorded as
  // well. The failed folder adds no fifth.
  EXPECT_EQ(urls->log().calls().size(), 4u);
  ASSERT_EQ(lines(*w).size(), n + 3);
  EXPECT_NE(lines(*w).back().find("The log folder could not be made: "), std::string::npos) << lines(*w).back();
  EXPECT_TRUE(lines(*w).back().ends_with(" -- " + path_to_utf8(paths.log_dir))) << lines(*w).back();
}

TEST_F(ShellTest, EscAndCtrlJAreApplicationWideShortcutsOfTheWindow) {
  const auto w = make();
  QAction* stop = action(*w, "Stop");
  QAction* rig = action(*w, "Rig control");
  ASSERT_NE(stop, nullptr);
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(stop->shortcut(), QKeySequence(Qt::Key_Escape));
  EXPECT_EQ(rig->shortcut(), QKeySequence("Ctrl+J"));
  // An application-wide context lets the shortcut work while another window of the program has the
  // focus, so Esc still stops the units from there.
  EXPECT_EQ(stop->shortcutContext(), Qt::ApplicationShortcut);
  EXPECT_EQ(rig->shortcutContext(), Qt::ApplicationShortcut);
  // Qt only listens for an action's shortcut once the action is added to a widget, so being a
  // child of the window would not be enough.
  EXPECT_TRUE(w->actions().contains(stop));
  EXPECT_TRUE(w->actions().contains(rig));
}

TEST_F(ShellTest, ClearLogEmptiesTheViewAndKeepsTheFile) {
  const auto w = make();
  w->show();
  QPlainTextEdit* view = Probe::log_view(*w);
  // Emits the signal that a right-click would cause. The menu blocks until it closes, so it is
  // used from the callback.
  const bool shown = with_modal<QMenu>([&] { emit view->customContextMenuRequested(QPoint(20, 20)); },
                                       [&](QMenu* menu) {
                                         testing::grab(menu, "log_menu");
                                         QAction* clear = menu->actions().last();
                                         EXPECT_EQ(clear->text(), "Clear log");
                                         // A real click on the item's rectangle both triggers the
                                         // action and closes the menu, which lets the blocked call
                                         // return.
                                         QTest::mouseClick(menu, Qt::LeftButton, {},
                                                           menu->actionGeometry(clear).center());
                                       });
  EXPECT_TRUE(shown);
  EXPECT_EQ(view->toPlainText(), "");
  MainWindow& owner = *w;
  owner.log("STOP.", std::string(C_RED));
  EXPECT_EQ(lines(*w), (std::vector<std::string>{"[09:30:05]  STOP."}));
  EXPECT_EQ(colour_of_line(*w, 0), "#bf4746");
  const std::string file = day_file();
  // The new line follows the phone notice directly, so clearing neither removed anything from the
  // file nor wrote a line of its own.
  EXPECT_NE(file.find(PHONE + "\r\n[09:30:05]  STOP.\r\n"), std::string::npos) << file;
}

TEST_F(ShellTest, TheLogViewKeepsItsNewestThreeThousandLines) {
  const auto w = make();
  MainWindow& owner = *w;
  // These lines, added to the two opening ones, exceed the view's limit of 3000 blocks, so the
  // oldest are dropped from the top.
  for (int i = 0; i < 3100; ++i) owner.log("line " + std::to_string(i), "");
  EXPECT_EQ(Probe::log_view(*w)->document()->blockCount(), 3000);
  EXPECT_EQ(lines(*w).back(), "[09:30:05]  line 3099");
  EXPECT_EQ(lines(*w).front(), "[09:30:05]  line 101");
}

TEST_F(ShellTest, BusyWhileAPageThatDrivesTheUnitsRunsAndEveryPageIsBroughtInLine) {
  const auto w = make();
  RunList& owner = w->run_list();
  EXPECT_FALSE(owner.busy());  // no pages yet
  // All four fakes write into this one list, so it shows the order of calls across pages and not
  // just within one.
  std::vector<std::string> calls;
  FakeRunPage exp("export", calls), pano("pano", calls), motion("motion", calls), stack("stack", calls);
  // The pages are handed over with the export first, yet the calls below put it last: the order
  // comes from the run list, not from this call.
  Probe::set_pages(*w, {{"PHOTOGRAMMETRY", &exp}, {"PANORAMA", &pano}, {"MOTION", &motion}, {"FOCUS STACK", &stack}});
  EXPECT_FALSE(owner.busy());
  for (FakeRunPage* page : {&pano, &motion, &stack}) {
    page->running_now = true;
    EXPECT_TRUE(owner.busy());
    page->running_now = false;
    EXPECT_FALSE(owner.busy());
  }
  // The busy refresh brings every page into line in the list's order and
  // leaves the axes as they were assigned: no rebuild, no re-plan for axes.
  const AxisPlace kept{"02:5A:11:00:00:A1", "pan"};
  // Assigned by hand with no link behind it. A refresh must leave it alone, while rebuild_axes
  // works the assignment out from the links and so drops it.
  Probe::tables(*w).axis_map["PAN"] = kept;
  owner.refresh();
  EXPECT_EQ(calls, (std::vector<std::string>{"pano.busy_changed", "motion.busy_changed", "stack.busy_changed",
                                             "export.busy_changed"}));
  ASSERT_EQ(Probe::tables(*w).axis_map.count("PAN"), 1u);
  EXPECT_EQ(Probe::tables(*w).axis_map.at("PAN").mac, kept.mac);
  // The axes assigned anew reach every page as an axes change.
  calls.clear();
  w->gear().rebuild_axes();
  EXPECT_EQ(calls, (std::vector<std::string>{"pano.axes_changed", "motion.axes_changed", "stack.axes_changed",
                                             "export.axes_changed"}));
  EXPECT_EQ(Probe::tables(*w).axis_map.count("PAN"), 0u);  // no link gives it
  // The fakes are destroyed before the window, being declared after it, so the list must let go of
  // them first. The count staying at 4 shows that it no longer calls them.
  Probe::set_pages(*w, {});
  owner.refresh();
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(ShellTest, EveryTabOfTheTableTakesPartInBusyStopAndClosingInItsRowsOrder) {
  const auto w = make();
  std::vector<std::string> calls;
  std::vector<std::unique_ptr<FakeRunPage>> pages;
  const auto tab_of = [&](const TabRow& row) {
    // The title is passed with its length, so it need not end in a zero.
    return Probe::tab(*w, QString::fromUtf8(row.title.data(), static_cast<qsizetype>(row.title.size())));
  };
  for (const TabRow& row : TAB_TABLE) {
    pages.push_back(std::make_unique<FakeRunPage>(std::string(row.title), calls));
    // Each fake stands in for the real page under the same title and carries that title as its
    // name, so the recorded calls can be compared with the table directly.
    w->run_list().replace(tab_of(row), pages.back().get());
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i]->running_now = true;
    EXPECT_TRUE(w->run_list().busy()) << TAB_TABLE[i].title;
    pages[i]->running_now = false;
  }
  // No page is running at this point, and the stop still has to reach each of them.
  w->on_stop();
  // The rows by their place in the list of activities (the pages' own order is
  // pinned where their fan-outs are the subject).
  std::vector<TabRow> rows(TAB_TABLE.begin(), TAB_TABLE.end());
  // Sorts a copy by walk, leaving the table as it is. The stable sort keeps rows with an equal
  // walk in table order, so the expected list is fully determined.
  std::stable_sort(rows.begin(), rows.end(), [](const TabRow& a, const TabRow& b) { return a.walk < b.walk; });
  std::vector<std::string> walk;
  for (const TabRow& row : rows) walk.emplace_back(row.title);
  std::vector<std::string> stops;
  for (const std::string& call : calls) {
    // Keeps only the stop calls and cuts the 5 characters of the suffix: MOTION.stop becomes
    // MOTION.
    if (call.ends_with(".stop")) stops.push_back(call.substr(0, call.size() - 5));
  }
  EXPECT_EQ(stops, walk);
  calls.clear();
  EXPECT_TRUE(w->close());
  std::vector<std::string> closed;
  for (const std::string& call : calls) {
    // The dot matters: a name ending in .join_at_close does not end in .close, so the later waits
    // for the runs are left out.
    if (call.ends_with(".close")) closed.push_back(call.substr(0, call.size() - 6));
  }
  EXPECT_EQ(closed, walk);
  // The fakes are destroyed before the window, so their pointers are taken out of the list while
  // they are still valid.
  for (const TabRow& row : TAB_TABLE) w->run_list().replace(tab_of(row), nullptr);
}

TEST_F(ShellTest, ClosingSavesBothFilesStopsEveryPageAndQuitsTheLinksWithoutAQuestion) {
  tmp.write("appdata/Kelvane/pivotta_units.json", "{\"02:5A:11:00:00:A1\": {\"alias\": \"Desk\"}}");
  const auto w = make();
  std::vector<std::string> calls;
  FakeRunPage exp("export", calls), pano("pano", calls), motion("motion", calls), stack("stack", calls);
  pano.running_now = true;
  Probe::set_pages(*w, {{"PHOTOGRAMMETRY", &exp}, {"PANORAMA", &pano}, {"MOTION", &motion}, {"FOCUS STACK", &stack}});
  UnitTables& t = Probe::tables(*w);
  const auto a = std::make_shared<testing::ScriptedLink>(clock);
  const auto b = std::make_shared<testing::ScriptedLink>(clock);
  t.links["02:5A:11:00:00:A1"] = a;
  t.links["02:5A:11:00:00:C3"] = b;
  // A queued connection and a pending relink, both of which closing must cancel so that no link is
  // started again on the way out.
  t.connect_queue = {"02:5A:11:00:00:B2"};
  t.relink = true;
  // A run still going is waited for once the links were told to quit, within the runs' budget.
  std::size_t quits_at_join = 0;
  // Counts the quits at the moment the run is waited for. A count of 2 proves that both links were
  // told before the wait began; checking afterwards could not show the order.
  pano.on_join = [&] { quits_at_join = a->count("quit") + b->count("quit"); };
  // A setting no tab copies back at closing (the TURNTABLE tab writes its own keys then).
  w->prefs().set("card_last_source", "/media/card");
  w->show();
  EXPECT_TRUE(w->close());
  EXPECT_EQ(quits_at_join, 2u);
  EXPECT_EQ(pano.join_budgets, (std::vector<double>{2.0}));

  // Every page closes, then, after the links and the workers, waits for its
  // own run, in the list's order.
  EXPECT_EQ(calls, (std::vector<std::string>{"pano.close", "motion.close", "stack.close", "export.close",
                                             "pano.join_at_close", "motion.join_at_close", "stack.join_at_close",
                                             "export.join_at_close"}));
  EXPECT_FALSE(pano.running_now);
  // The panorama was running when the window closed, and still no question was asked.
  EXPECT_EQ(prompter->log().calls().size(), 0u);
  const Json prefs = file_json(paths.prefs_file);
  EXPECT_EQ(prefs["window_max"], false);
  EXPECT_EQ(prefs["card_last_source"], "/media/card");
  EXPECT_EQ(file_json(paths.units_file)["02:5A:11:00:00:A1"]["alias"], "Desk");
  EXPECT_EQ(a->count("quit"), 1u);
  EXPECT_EQ(b->count("quit"), 1u);
  EXPECT_TRUE(t.connect_queue.empty());
  EXPECT_FALSE(t.relink);
  // Nothing more is logged while closing.
  EXPECT_EQ(lines(*w).size(), 2u);
}

TEST_F(ShellTest, ClosingJoinsTheLinksFirstThenTheOtherWorkersWithinOneBudget) {
  daderuvid::Signal release;
  // Waits without a time limit, so these workers outlast any closing budget until release is set.
  const auto hang = [&] { release.wait(std::nullopt); };
  // The export is started before the links, yet it is waited for last: closing does not follow the
  // order in which the workers were started.
  workers->start("export", hang);
  for (const char* name : {"link-0A:01", "link-0A:02", "link-0A:03"}) workers->start(name, hang);
  const auto w = make();
  w->show();
  const double before = clock->now();
  w->close();
  // The three hanging links: the whole budget, then 0.1 s each; the export last.
  EXPECT_EQ(clock->waits(), (std::vector<double>{4.0, 0.1, 0.1, 0.1}));
  // 4.0 + 3 x 0.1 = 4.3. The tolerance is there because 0.1 has no exact binary form.
  EXPECT_NEAR(clock->now() - before, 4.3, 1e-9);
  EXPECT_EQ(workers->running(), (std::vector<std::string>{"export", "link-0A:01", "link-0A:02", "link-0A:03"}));
  // The workers hold a reference to the local signal, so they must be released and joined before
  // it goes out of scope.
  release.set();
  // A fresh clock keeps this wait apart from the waits recorded for the closing. An empty result
  // means that no worker is left unfinished.
  EXPECT_EQ(workers->join_within(*std::make_shared<testing::VirtualClock>(), 1e9, 0.1), std::vector<std::string>{});
}

TEST_F(ShellTest, TheWindowAsAUserSeesIt) {
  const auto w = make();
  // Runs the scheduled first turn before the pictures, so they show the window as it is after
  // starting up.
  scheduler->run_due();
  w->show();
  QTabWidget* tabs = Probe::tabs(*w);
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    const QImage image = testing::grab(w.get(), QString("window_tab%1").arg(i));
    EXPECT_EQ(image.size(), w->size());
  }
  // The loop ended on the last tab; the main picture and the colour checks are taken with the
  // first one shown.
  tabs->setCurrentIndex(0);
  const QImage image = testing::grab(w.get(), "window");
  // The STOP button's red and the strip's black are where the layout puts them.
  QPushButton* stop = by_text(*w, "STOP   (ESC)");
  // Near the left edge at half height, the point falls on the button's plain face and not on its
  // centred text. mapTo turns it into window coordinates, which are also the picture's.
  const QPoint in_stop = stop->mapTo(w.get(), QPoint(8, stop->height() / 2));
  EXPECT_EQ(testing::colour_at(image, in_stop.x(), in_stop.y()), "#bf4746");
  auto* strip = w->findChild<QFrame*>("strip");
  const QPoint in_strip = strip->mapTo(w.get(), QPoint(30, strip->height() / 2));
  EXPECT_EQ(testing::colour_at(image, in_strip.x(), in_strip.y()), "#000000");
}

// The run tabs' "..." buttons choose their folders through the window's
// prompter: the answer lands in the field beside the button, a cancel leaves
// the field as it was, and a test (or a unit dropping meanwhile) can drive it.
TEST_F(ShellTest, TheRunTabsFolderButtonsAskThroughThePrompter) {
  const auto w = make();
  const fs::path picked = tmp.path() / "picked";
  fs::create_directories(picked);
  // The field shows the path with the platform's own separators, so the expected text is converted
  // the same way.
  const QString shown = QDir::toNativeSeparators(path_to_qstring(picked));
  for (const char* title : {"MOTION", "PANORAMA", "FOCUS STACK"}) {
    SCOPED_TRACE(title);
    QWidget* page = Probe::tab(*w, QLatin1String(title));
    ASSERT_NE(page, nullptr);
    std::vector<std::string> captions;
    for (QPushButton* b : page->findChildren<QPushButton*>()) {
      // Both the text and the object name must match, so other buttons on the page are not
      // clicked.
      if (b->text() != QStringLiteral("...") || b->objectName() != QStringLiteral("small")) continue;
      // The field is found through the button's parent, so the two must stay in the same row
      // widget.
      QLineEdit* field = b->parentWidget()->findChild<QLineEdit*>();
      ASSERT_NE(field, nullptr);
      // Gives the field a known folder, which the prompter must then receive as the place to start
      // from.
      field->setText(path_to_qstring(tmp.path()));
      // The answer is set before the click, because the question is asked and answered inside it.
      prompter->answer_folder(picked);
      b->click();
      EXPECT_EQ(field->text(), shown);
      const auto asked = prompter->log().calls("folder");
      ASSERT_FALSE(asked.empty());
      captions.push_back(asked.back().args[0].get<std::string>());
      EXPECT_EQ(asked.back().args[1], path_to_utf8(tmp.path()));
      // No folder stands for a cancel; the field must keep the earlier choice.
      prompter->answer_folder(std::nullopt);
      b->click();
      EXPECT_EQ(field->text(), shown);
    }
    // The buttons come in widget tree order, which may differ between tabs, so the captions are
    // sorted before comparing. The exact list also fails a tab that lacks one of the two buttons.
    std::sort(captions.begin(), captions.end());
    EXPECT_EQ(captions, (std::vector<std::string>{"Output folder", "Watch folder"}));
  }
}

}  // namespace
}  // namespace pivotta
