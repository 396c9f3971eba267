// The PRECISION TUNING tab in the window, offscreen: the page, the axis list
// with linked rigs and tick states, the queue on scripted links (steps, a
// failure, STOP while a job is drained, a link already dead), the finished-job
// routing, the refusals, Cancel, COPY RESULTS and the landing advice.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/core/palette.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/tuning/tuning_panel.h"
#include "tests/app/ui/grab_util.h"
#include "tests/support/app/test_asking.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/app/ui/tuning_probe.h"
#include "app/core/bridge.h"
#include "app/core/prefs.h"
#include "app/ui/shell/run_list.h"
#include "app/ui/tilt/tilt_reference.h"
#include "app/units/gear.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {


namespace testing {
namespace {

using P = TuningReach;

// Each of these strings keys the link table, the link info, the unit store and the rig table
// alike, so a test must use the same one throughout.
constexpr const char* kHead = "02:5A:11:00:0A:01";
constexpr const char* kTable = "02:5A:11:00:0B:02";
constexpr const char* kSlider = "02:5A:11:00:0C:03";

// A link whose STOP drains its job at once, on the caller's thread, as a unit
// link does: the "stopped" result arrives inside stop_all.
class DrainingLink final : public ScriptedLink {
 public:
  // The link reports to the window's own bridge, so its result takes the same route as one handed
  // over by done().
  DrainingLink(ClockRef clock, BridgeSink& hub) : ScriptedLink(std::move(clock)), hub_(hub) {}
  void stop_all() override {
    // The base class stops first, then the result is delivered before stop_all returns. A caller
    // therefore meets the finished job in the middle of its own STOP, and its queue must already
    // be in a state that can take it.
    ScriptedLink::stop_all();
    // The result goes out under the name "tune" whether or not a job was queued.
    hub_.job_done(mac(), "tune", Json{{"error", "stopped"}});
  }

 private:
  // Borrowed, not owned: the bridge has to be alive whenever stop_all is called.
  BridgeSink& hub_;
};

// The palette's colours are compared with the log's in lower case. The length is passed along
// because a string_view need not end in a null character.
std::string lower(std::string_view colour) { return QString::fromLatin1(colour.data(), colour.size()).toLower().toStdString(); }

// One shape serves twice: as a record already in the store and as the result of a finished tune
// job. The "tuned" stamp shows in the list as "2026-12-17 09:31", without its seconds, and the
// 0.05 of err_max matches the +/-0.05° looked for in the report.
Json record(const std::string& sdk, const std::string& logical) {
  return {{"sdk", sdk},       {"logical", logical}, {"tuned", "2026-12-17T09:31:12"}, {"firmware", "?"},
          {"rates", {{0.01, 0.2}, {0.6, 10.2}}}, {"latency", 0.2},
          {"err_mean", 0.02}, {"err_max", 0.05},    {"err_raw_max", 0.12}, {"bias_pos", 0.0},
          {"bias_neg", 0.0},  {"bias", 0.0},        {"step_s", 2.4}, {"step", 10.0}};
}

class TuningTabTest : public ShellTest {
 protected:
  // The window is built first and the work it scheduled is run, so each test starts from a settled
  // window.
  void SetUp() override {
    w = make();
    scheduler->run_due();
  }
  // The window goes here, while the base fixture's members still exist.
  void TearDown() override { w.reset(); }

  // Makes a unit appear connected: the link, its info, its display name in the store and its
  // places in the axis map are all set, then the list is rebuilt. The pairs are given as logical
  // name first, sdk name second. The caller shares the link with the window and uses it to script
  // the unit and inspect its jobs.
  std::shared_ptr<ScriptedLink> add_link(const std::string& mac, const std::string& display,
                                         std::vector<std::pair<std::string, std::string>> axes, bool rig = false,
                                         bool draining = false) {
    std::shared_ptr<ScriptedLink> link =
        draining ? std::make_shared<DrainingLink>(clock, MainWindowProbe::bridge(*w))
                 : std::make_shared<ScriptedLink>(clock);
    link->script([&](LinkScript& s) {
      s.mac = mac;
      s.display = display;
    });
    UnitTables& t = MainWindowProbe::tables(*w);
    t.links[mac] = link;
    // The window rebuilds its axis map from what each link reported, so the
    // link's record names the axes it serves as well.
    Json served = Json::object();
    // The record runs the other way from the pairs, from sdk name to logical name, while the axis
    // map below is keyed by the logical name.
    for (const auto& [logical, sdk] : axes) served[sdk] = logical;
    t.link_info[mac] = Json{{"name", display}, {"rig", rig}, {"axes", served}};
    P::store(*w).entry(mac)["alias"] = display;
    for (const auto& [logical, sdk] : axes) t.axis_map[logical] = AxisPlace{mac, sdk};
    // The list is not refreshed by writing to the tables, so without this call the rows would
    // still show the state before the link.
    P::rebuild(*w);
    return link;
  }
  // Delivers a finished job as the bridge would and then runs the event loop once, so the checks
  // that follow see the effects of queued signals too.
  void done(const std::string& mac, const std::string& name, const Json& result) {
    MainWindowProbe::bridge(*w).job_done(mac, name, result);
    QApplication::processEvents();
  }
  // The list's widgets in layout order. Layout items without a widget, such as spacers, are
  // skipped, so an index counts widgets and not layout items.
  std::vector<QWidget*> rows() {
    std::vector<QWidget*> out;
    QLayout* list = P::tab(*w)->list_host()->layout();
    for (int i = 0; i < list->count(); ++i) {
      if (QWidget* widget = list->itemAt(i)->widget()) out.push_back(widget);
    }
    return out;
  }
  std::string status() { return P::tab(*w)->status().toStdString(); }
  std::string report() { return P::tab(*w)->report().toStdString(); }
  // Searches the whole log, so a text that was logged earlier in the same test also matches.
  bool logged(const std::string& text) {
    for (const std::string& line : lines(*w)) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Gives the index of the first line holding the text, or -1. Tests assert it is not negative
  // before they use it as an index.
  int line_of(const std::string& text) {
    const auto all = lines(*w);
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }

  std::unique_ptr<MainWindow> w;
};

TEST_F(TuningTabTest, PageOptionsAndTips) {
  TuningPanel* tab = P::tab(*w);
  ASSERT_NE(tab, nullptr);
  EXPECT_TRUE(MainWindowProbe::tabs(*w)->widget(1)->isAncestorOf(tab));
  EXPECT_TRUE(tab->chk_ends()->isChecked());
  EXPECT_EQ(tab->sp_pan_range()->value(), 30.0);
  EXPECT_EQ(tab->sp_pan_range()->decimals(), 0);
  EXPECT_EQ(tab->btn_copy()->toolTip().toStdString(), "Copy the tuning report, to keep or send.");
  EXPECT_EQ(tab->chk_ends()->toolTip().toStdString(),
            "Drive the slider gently to both ends once, so every move keeps clear of them.");
  EXPECT_EQ(tab->btn_tune()->toolTip().toStdString(),
            "Measure how your gear moves as it is mounted, so every precise move lands where it should.");
  // No unit: the single hint.
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(qobject_cast<QLabel*>(rows()[0])->text().toStdString(), "Connect your gear on the CONTROL tab first.");
  EXPECT_TRUE(tab->checks().empty());
  // A stored range out of bounds shows as the nearer bound, in whole degrees.
  for (const auto& [stored, shown] : {std::pair{120.0, 90.0}, std::pair{2.0, 10.0}, std::pair{44.6, 45.0}}) {
    Prefs prefs;
    prefs.set("pan_range", stored);
    // Declared before the panel, so it is destroyed after the panel that uses its guard.
    TestAsking asking(*prompter);
    TuningPanel other(TuningPanel::Deps{.gear = w->gear(),
                                        .tilt = w->tilt_reference(),
                                        .prefs = prefs,
                                        .log = [](const std::string&, const std::string&) {},
                                        .asking = asking.guard,
                                        .bridge = std::make_shared<QtBridge>(),
                                        .clock = clock,
                                        .busy = w->run_list()});
    EXPECT_EQ(other.sp_pan_range()->value(), shown) << stored;
  }
  MainWindowProbe::tabs(*w)->setCurrentIndex(1);
  w->resize(1160, 880);
  grab(w.get(), "tuning_empty");
}

TEST_F(TuningTabTest, TurntableAndLinkedRigRows) {
  // Set before the links are added, because add_link rebuilds the list and the rebuild must
  // already know the rig. The second member is empty, so the rig has a slider but no separate tilt
  // unit.
  MainWindowProbe::tables(*w).rig_links[kHead] = RigMembers{kSlider, std::nullopt};
  // The slider has no link of its own here, so its name can only come from the store; the SLIDE
  // row shows it although the head's link serves that axis.
  P::store(*w).entry(kSlider)["alias"] = "Slider 0C03";
  // The record's logical name equals the axis's present one, so the row shows a plain tuning date
  // with no call to tune again.
  P::store(*w).entry(kTable)["profile"]["pan"] = record("pan", "TURN");
  add_link(kTable, "Turntable 0B02", {{"TURN", "pan"}});
  add_link(kHead, "Rig head 0A01", {{"PAN", "pan"}, {"TILT", "tilt"}, {"SLIDE", "slide"}}, true);
  const auto r = rows();
  // One row for the turntable, then the rig's note, its button and its three axes: 1 + 1 + 1 + 3.
  ASSERT_EQ(r.size(), 6u);
  auto* turn = qobject_cast<QCheckBox*>(r[0]);
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(turn->text().toStdString(), "TURN:  Turntable 0B02  --  tuned 2026-12-17 09:31");
  EXPECT_TRUE(turn->isEnabled() && turn->isChecked());
  auto* note = qobject_cast<QLabel*>(r[1]);
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->text().startsWith("The pan head, slider and tilt head are linked as one rig."));
  EXPECT_EQ(note->styleSheet().toStdString(), "color: " + std::string(C_WARN) + ";");
  auto* unlink = qobject_cast<QPushButton*>(r[2]);
  ASSERT_NE(unlink, nullptr);
  EXPECT_EQ(unlink->text().toStdString(), "UNLINK TO TUNE");
  EXPECT_TRUE(unlink->isEnabled());
  const std::vector<std::string> linked = {"PAN:  Rig head 0A01  --  linked", "TILT:  Rig head 0A01  --  linked",
                                           "SLIDE:  Slider 0C03  --  linked"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto* box = qobject_cast<QCheckBox*>(r[3 + i]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), linked[i]);
    // A linked axis must be neither enabled nor ticked; the negated "or" fails if either holds.
    EXPECT_FALSE(box->isEnabled() || box->isChecked());
  }
  // The linked axes are in the map too, although they cannot be ticked, so finding an axis there
  // does not mean it can be tuned.
  EXPECT_EQ(P::tab(*w)->checks().size(), 4u);
  MainWindowProbe::tabs(*w)->setCurrentIndex(1);
  w->resize(1160, 880);
  grab(w.get(), "tuning_rig");

  // Only the rig's boxes are disabled: nothing ticked asks to tick one.
  turn->setChecked(false);
  P::tune(*w);
  EXPECT_TRUE(logged("Tick at least one connected unit to tune."));
}

TEST_F(TuningTabTest, TuningNoteAndTicksAcrossRebuilds) {
  // The record was made while this axis served as PAN, but the link now serves it as TILT. The
  // mismatch is what turns the note into RE-TUNE.
  P::store(*w).entry(kHead)["profile"]["tilt"] = record("tilt", "PAN");
  add_link(kHead, "Head 0A01", {{"PAN", "pan"}, {"TILT", "tilt"}});
  // Looks the box up afresh on each use, because a rebuild may replace the boxes and leave a kept
  // pointer dangling.
  auto box = [&](const char* logical) { return P::tab(*w)->checks().at(logical); };
  EXPECT_EQ(box("TILT")->text().toStdString(), "TILT:  Head 0A01  --  tuned 2026-12-17 09:31 as PAN: RE-TUNE");
  box("PAN")->setChecked(false);
  P::rebuild(*w);
  EXPECT_FALSE(box("PAN")->isChecked());
  EXPECT_TRUE(box("TILT")->isChecked());
  // PAN leaves the list and comes back ticked.
  MainWindowProbe::tables(*w).axis_map.erase("PAN");
  P::rebuild(*w);
  EXPECT_EQ(P::tab(*w)->checks().count("PAN"), 0u);
  MainWindowProbe::tables(*w).axis_map["PAN"] = AxisPlace{kHead, "pan"};
  P::rebuild(*w);
  EXPECT_TRUE(box("PAN")->isChecked());
}

// The reason given depends on what is there: no unit at all, or units that are all bound in a rig.
TEST_F(TuningTabTest, RefusalsWhenNothingIsTicked) {
  P::tune(*w);
  EXPECT_TRUE(logged("No unit is connected. Take the units' batteries out"));
  MainWindowProbe::tables(*w).rig_links[kHead] = RigMembers{kSlider, std::nullopt};
  add_link(kHead, "Rig head 0A01", {{"PAN", "pan"}}, true);
  P::tune(*w);
  EXPECT_TRUE(logged("The units are linked as one rig: tuning needs them on their own."));
  EXPECT_EQ(colour_of_line(*w, line_of("The units are linked as one rig")), lower(C_WARN));
  // Both refusals come before the question, so the user is never asked to confirm a tuning that
  // cannot start.
  EXPECT_TRUE(prompter->log().calls().empty());
}

// A second TUNE while the first tuning runs (a press the button's last
// refresh let through) asks nothing, says nothing and queues nothing.
TEST_F(TuningTabTest, TuneWhileATuningRunsIsRefusedSilently) {
  auto head = add_link(kHead, "Head 0A01", {{"PAN", "pan"}, {"TILT", "tilt"}});
  prompter->answer_ask(true);
  // A second yes is kept ready on purpose. If the second TUNE did ask, it would go ahead and show
  // in the counts below, instead of passing as a Cancel.
  prompter->answer_ask(true);
  P::tune(*w);
  ASSERT_TRUE(P::tab(*w)->running());
  ASSERT_EQ(head->jobs().size(), 1u);
  const std::size_t said = lines(*w).size();
  // A copy, since queue() returns a reference that would follow any change made by the second
  // TUNE.
  const std::vector<TuneEntry> queued = P::queue(*w);
  P::tune(*w);
  EXPECT_EQ(prompter->log().calls("ask").size(), 1u);
  EXPECT_EQ(head->jobs().size(), 1u);
  EXPECT_EQ(lines(*w).size(), said);
  EXPECT_EQ(P::queue(*w).size(), queued.size());
  EXPECT_EQ(status(), "PAN (Head 0A01): starting...");
}

// A run that starts while TUNE's question is open (another tab's START in
// its event loop): the answer tunes nothing.
TEST_F(TuningTabTest, ARunStartedWhileTuneAsksTunesNothing) {
  auto head = add_link(kHead, "Head 0A01", {{"PAN", "pan"}});
  std::vector<std::string> calls;
  FakeRunPage pano("pano", calls);
  prompter->answer_ask(true);
  // This runs while the question is open and makes another page count as running. The check made
  // before asking has already passed by then, so the panel has to look again after the yes.
  prompter->meanwhile([&] {
    pano.running_now = true;
    MainWindowProbe::set_pages(*w, {{"PANORAMA", &pano}});
  });
  P::tune(*w);
  EXPECT_EQ(prompter->log().calls("ask").size(), 1u);
  EXPECT_TRUE(head->jobs().empty());
  EXPECT_TRUE(P::queue(*w).empty());
  EXPECT_FALSE(logged("PAN (Head 0A01): starting..."));
  // The fake page is a local object and the window lives on until TearDown, so the window must let
  // go of it before it is destroyed here.
  MainWindowProbe::set_pages(*w, {});
}

TEST_F(TuningTabTest, CancelChangesNothing) {
  add_link(kHead, "Head 0A01", {{"SLIDE", "slide"}});
  P::tab(*w)->chk_ends()->setChecked(false);
  // Both options are changed from their stored values, so a save made before the answer would show
  // in the two settings checked at the end.
  P::tab(*w)->sp_pan_range()->setValue(60.0);
  P::tune(*w);  // nothing queued for the prompter: Cancel
  const auto asked = prompter->log().calls("ask");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].args[0], "Precision Tuning");
  EXPECT_NE(asked[0].args[1].get<std::string>().find("(about 2 minutes per head, plus about 4 minutes for the slider)"),
            std::string::npos);
  // The options are written only after a yes: the slider option stays true and the range 30,
  // although the page shows them unticked and at 60.
  EXPECT_TRUE(P::queue(*w).empty());
  EXPECT_TRUE(P::prefs(*w).boolean("tune_slider_ends"));
  EXPECT_EQ(P::prefs(*w).real("pan_range"), 30.0);
}

TEST_F(TuningTabTest, QueueTunesPanThenTiltOfOneHead) {
  auto head = add_link(kHead, "Head 0A01", {{"PAN", "pan"}, {"TILT", "tilt"}});
  // A second unit with nothing to tune, there to send a step and a result that belong to no queued
  // axis.
  auto table = add_link(kTable, "Turntable 0B02", {});
  prompter->answer_ask(true);
  P::tab(*w)->sp_pan_range()->setValue(45.0);
  P::tune(*w);
  EXPECT_EQ(P::prefs(*w).real("pan_range"), 45.0);
  // One job at a time: TILT waits in the queue and is handed to the link only when PAN's result
  // has come in.
  ASSERT_EQ(head->jobs().size(), 1u);
  EXPECT_EQ(head->jobs()[0].name, "tune");
  EXPECT_EQ(status(), "PAN (Head 0A01): starting...");
  EXPECT_FALSE(P::tab(*w)->btn_tune()->isEnabled());

  MainWindowProbe::bridge(*w).tune_step(kTable, "measuring speeds");
  QApplication::processEvents();
  // A step from a unit other than the one being tuned must not overwrite the status line.
  EXPECT_EQ(status(), "PAN (Head 0A01): starting...");
  MainWindowProbe::bridge(*w).tune_step(kHead, "measuring speeds");
  QApplication::processEvents();
  EXPECT_EQ(status(), "PAN (Head 0A01): measuring speeds");

  // A result for another unit changes nothing.
  done(kTable, "tune", record("pan", "PAN"));
  // The axis being tuned stays in the queue until its own result arrives, so PAN and TILT make
  // two.
  EXPECT_EQ(P::queue(*w).size(), 2u);

  done(kHead, "tune", record("pan", "PAN"));
  // Taking the pan result has made the link forget its lean once by now.
  EXPECT_EQ(head->count("forget_lean"), 1u);
  ASSERT_EQ(head->jobs().size(), 2u);
  EXPECT_EQ(status(), "TILT (Head 0A01): starting...");
  done(kHead, "tune", record("tilt", "TILT"));
  EXPECT_TRUE(P::queue(*w).empty());
  EXPECT_EQ(status(), "All done. Every move now uses what was learned.");
  EXPECT_TRUE(logged("Precision Tuning finished."));
  EXPECT_TRUE(P::tab(*w)->btn_tune()->isEnabled());

  // Read back from the file, not from the store in memory, so this proves that the results were
  // saved.
  const Json stored = Json::parse(tmp.read(paths.units_file));
  EXPECT_EQ(stored[kHead]["profile"]["pan"], record("pan", "PAN"));
  EXPECT_EQ(stored[kHead]["profile"]["tilt"], record("tilt", "TILT"));
  const std::string text = report();
  // rfind with position 0 matches only at the start, so this checks how the report begins. The
  // 09:30 of the heading is not taken from the records, whose stamp is 09:31:12.
  EXPECT_EQ(text.rfind("Precision Tuning -- 17 Dec 2026 09:30\n\nPAN  --  Head 0A01\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nTILT  --  Head 0A01\n  Lands on a position within +/-0.05°"), std::string::npos);
  EXPECT_NE(P::tab(*w)->checks().at("TILT")->text().indexOf("tuned 2026-12-17 09:31"), -1);
  MainWindowProbe::tabs(*w)->setCurrentIndex(1);
  w->resize(1160, 880);
  grab(w.get(), "tuning_done");
}

// Minutes of measuring that the store cannot take are never reported done: the
// red line says so at once and the report says the result was not kept.
TEST_F(TuningTabTest, AResultTheStoreCannotKeepIsSaidNotKept) {
  auto table = add_link(kTable, "Turntable 0B02", {{"TURN", "pan"}});
  prompter->answer_ask(true);
  P::tune(*w);
  ASSERT_EQ(table->jobs().size(), 1u);
  // Blocked only after the tuning has started, so the save that fails is that of the result.
  block_settings_folder();
  done(kTable, "tune", record("pan", "TURN"));
  EXPECT_FALSE(logged("Precision Tuning: TURN done."));
  const std::vector<std::string> all = lines(*w);
  const int not_kept = line_of("Precision Tuning: TURN" + std::string(TUNING_NOT_KEPT));
  // At least 1, because the general save failure must stand on the line directly before this one
  // and is read at that index.
  ASSERT_GE(not_kept, 1);
  EXPECT_EQ(lower(colour_of_line(*w, not_kept)), lower(C_RED));
  EXPECT_TRUE(is_save_failure(all[static_cast<std::size_t>(not_kept) - 1], "Unit records", paths.units_file))
      << all[static_cast<std::size_t>(not_kept) - 1];
  EXPECT_NE(report().find("TURN (Turntable 0B02): not kept -- the unit records could not be saved."),
            std::string::npos)
      << report();
  // The result is used for the rest of the session all the same.
  EXPECT_EQ(P::store(*w).entry(kTable)["profile"]["pan"], record("pan", "TURN"));
}

TEST_F(TuningTabTest, SecondOfThreeFails) {
  auto table = add_link(kTable, "Turntable 0B02", {{"TURN", "pan"}});
  auto head = add_link(kHead, "Head 0A01", {{"PAN", "pan"}, {"TILT", "tilt"}});
  prompter->answer_ask(true);
  P::tune(*w);
  done(kTable, "tune", record("pan", "TURN"));
  // TURN is tuned first; the head gets its first job only after the turntable's result.
  ASSERT_EQ(head->jobs().size(), 1u);
  done(kHead, "tune", Json{{"error", "PAN: does not start"}});
  // A failure ends the whole queue, it does not skip to the next axis: the head still has just
  // PAN's job.
  EXPECT_EQ(head->jobs().size(), 1u);  // TILT is not tuned
  EXPECT_TRUE(P::queue(*w).empty());
  const int red = line_of("Precision Tuning: PAN did not finish -- PAN: does not start");
  ASSERT_GE(red, 0);
  EXPECT_EQ(colour_of_line(*w, red), lower(C_RED));
  // The closing line is written after a failure as well, below the red one.
  EXPECT_GT(line_of("Precision Tuning finished."), red);
  EXPECT_NE(report().find("PAN (Head 0A01): did not finish (PAN: does not start)."), std::string::npos);
  EXPECT_EQ(status(), "All done. Every move now uses what was learned.");
  EXPECT_TRUE(P::store(*w).entry(kTable)["profile"].contains("pan"));
  // Asking for the profile first keeps the second lookup from adding an empty one to the record.
  EXPECT_FALSE(P::store(*w).entry(kHead).contains("profile") && P::store(*w).entry(kHead)["profile"].contains("pan"));
}

// STOP empties the queue before it stops the links. The "stopped" result that arrives inside
// stop_all then finds nothing waiting, so no failure is logged and TILT is not started. With the
// order reversed it would meet a queue still in progress.
TEST_F(TuningTabTest, StopDrainsTheJobInsideStopAll) {
  auto head = add_link(kHead, "Head 0A01", {{"PAN", "pan"}, {"TILT", "tilt"}}, false, true);
  prompter->answer_ask(true);
  P::tune(*w);
  ASSERT_EQ(P::queue(*w).size(), 2u);
  P::stop(*w);
  EXPECT_TRUE(P::queue(*w).empty());
  EXPECT_EQ(status(), "Stopped. Results so far are kept.");
  EXPECT_FALSE(logged("did not finish"));
  EXPECT_EQ(head->jobs().size(), 1u);
  EXPECT_TRUE(P::tab(*w)->btn_tune()->isEnabled());
}

TEST_F(TuningTabTest, DeadLinkAtSubmitEndsTheQueue) {
  auto head = add_link(kHead, "Head 0A01", {{"PAN", "pan"}});
  auto table = add_link(kTable, "Turntable 0B02", {{"TURN", "pan"}});
  // The link dies but stays in the window's tables, so PAN is still listed and queued; its loss
  // comes to light only when the job is handed over.
  head->die("link lost");
  prompter->answer_ask(true);
  P::tune(*w);  // TURN first
  // Finishing TURN brings up PAN, whose submit fails at once. No result is delivered for the head:
  // the failure comes from the submit itself and is reported like that of a job.
  done(kTable, "tune", record("pan", "TURN"));
  EXPECT_TRUE(P::queue(*w).empty());
  const int red = line_of("Precision Tuning: PAN did not finish -- the unit disconnected (link lost)");
  ASSERT_GE(red, 0);
  EXPECT_EQ(colour_of_line(*w, red), lower(C_RED));
  EXPECT_NE(report().find("PAN (Head 0A01): did not finish (the unit disconnected (link lost))."), std::string::npos);
  EXPECT_EQ(status(), "All done. Every move now uses what was learned.");
  EXPECT_FALSE(w->findChild<QPushButton*>() == nullptr);
}

TEST_F(TuningTabTest, RingCheckFailuresAreRedAndStoppedIsSilent) {
  add_link(kHead, "Head 0A01", {{"TILT", "tilt"}});
  // Counted after the link is added, so lines logged while setting up do not matter.
  const std::size_t before = lines(*w).size();
  done(kHead, "ring check", Json{{"error", "stopped"}});
  done(kHead, "ring check", Json{{"ok", true}});
  // A result under a name the panel does not handle is passed over in silence, even when it
  // carries an error.
  done(kHead, "nobody's job", Json{{"error", "lost"}});
  EXPECT_EQ(lines(*w).size(), before);
  done(kHead, "ring check", Json{{"error", "TILT: no position reading"}});
  const int red = line_of("Head 0A01: CHECK RINGS move did not finish -- TILT: no position reading");
  ASSERT_GE(red, 0);
  EXPECT_EQ(colour_of_line(*w, red), lower(C_RED));
}

TEST_F(TuningTabTest, CopyResultsOfAnEmptyBox) {
  // Something is put on the clipboard first, so an empty text afterwards proves that the copy
  // replaced it and did not skip an empty report.
  QApplication::clipboard()->setText(QStringLiteral("something"));
  P::copy(*w);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "");
  EXPECT_TRUE(logged("Results copied."));
}

TEST_F(TuningTabTest, LandingAdviceOncePerKey) {
  P::store(*w).entry(kHead)["profile"]["pan"] = record("pan", "PAN");
  auto head = add_link(kHead, "Head 0A01", {{"PAN", "pan"}});
  // All three landings are within the 0.16° that the advice names, the largest being 0.15, so
  // nothing is said.
  head->script([](LinkScript& s) { s.landings["pan"] = {0.05, -0.1, 0.15}; });
  P::check_landings(*w);
  EXPECT_FALSE(logged("has landed more than"));
  head->script([](LinkScript& s) { s.landings["pan"] = {0.5, -0.5, 0.5}; });
  P::check_landings(*w);
  // The second check sees the same landings and must not repeat the advice.
  P::check_landings(*w);
  int n = 0;
  // The comparison gives 0 or 1, so n counts the matching lines. The 3 that ends the text is the
  // number of landings scripted above.
  for (const std::string& line : lines(*w)) n += line.find("PAN (Head 0A01) has landed more than 0.16° off 3") != std::string::npos;
  EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
