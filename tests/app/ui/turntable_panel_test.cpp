// The TURNTABLE tab on its own, built from its Deps over the real gear and
// tilt reference: the page built from stored settings (clamped, stale
// choices), the plan line, the engine rows and checks, START's refusals (every
// one logged, the resume row kept; nothing while another run holds the units),
// the run's reports, and File > Import Card Photos with scripted dialogs.
#include "tests/app/ui/turntable_panel_fixture.h"  // first: the scripted link before Qt

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPixmap>
#include <QPushButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include "app/card/card_engine.h"
#include "app/card/card_files.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/time_text.h"
#include "app/runs/capture_run.h"
#include "app/ui/seams/session_target.h"
#include "app/ui/widgets/card_ui.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/message_box.h"
#include "app/ui/widgets/preview_label.h"
#include "app/runs/turntable_checks.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/small_screens.h"
#include "tests/support/app/gui_turns.h"

namespace pivotta::testing {
namespace {

constexpr const char* kHead = "02:5A:11:00:0A:01";

TEST_F(TurntablePanelTest, StoredValuesAreClampedAndStaleChoicesFallBack) {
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
    TurntablePage& t = make(c.prefs);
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
  }
}

TEST_F(TurntablePanelTest, ControlsRefreshThePlanLine) {
  TurntablePage& t = make();
  t.sp_stops->setValue(7);
  EXPECT_TRUE(t.lb_plan->text().contains("7 positions (51.43° apart)")) << t.lb_plan->text().toStdString();
  t.sp_rings->setValue(2);
  EXPECT_TRUE(t.lb_plan->text().contains("Rings alternate direction"));
  t.chk_alt->setChecked(false);
  EXPECT_TRUE(t.lb_plan->text().contains("Every ring turns the same way: 2 turns in all."));
  // Without a turntable the plan line says so in red.
  EXPECT_TRUE(t.lb_plan->text().contains("No turntable: set a ZudaREZ"));
  // Without a TILT axis the plan carries no tilt step.
  EXPECT_EQ(panel().plan()["tilt_step"], Json(0.0));
}

TEST_F(TurntablePanelTest, EngineRowsAndLabels) {
  TurntablePage& t = make();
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
    EXPECT_EQ(panel().engine_ok(), std::string(r.engine) == "none") << r.engine;
  }
  EXPECT_EQ(t.lb_engine_hint->text(), QStringLiteral("The rig moves through every stop and pauses; no photos are taken."));
}

TEST_F(TurntablePanelTest, WatchFolderCheckAndLastResultWins) {
  TurntablePage& t = make();
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("watch")));
  t.ed_watch->setText(QString());
  t.btn_check->click();
  EXPECT_EQ(t.lb_engine->text(), QStringLiteral("Checking..."));
  drain();
  EXPECT_EQ(t.lb_engine->text(), QStringLiteral("Choose the folder the camera software saves into"));
  EXPECT_FALSE(panel().engine_ok());
  const std::string folder = path_to_utf8(tmp.path());
  t.ed_watch->setText(QString::fromStdString("  " + folder + "  "));
  t.btn_check->click();
  drain();
  EXPECT_EQ(t.lb_engine->text().toStdString(), "Watching " + folder + " for new photos");
  EXPECT_EQ(t.lb_engine->styleSheet().toStdString(), "color:" + std::string(C_TEAL) + ";");
  EXPECT_TRUE(panel().engine_ok());
  // Results are shown as they arrive: the last one wins.
  emit hub().engine_status("watch", false, "The watch folder went away.");
  EXPECT_FALSE(panel().engine_ok());
  EXPECT_EQ(t.lb_engine->styleSheet().toStdString(), "color:" + std::string(C_WARN) + ";");
  // A check of the camera chosen before, arriving late, tells nothing of this one.
  emit hub().engine_status("dcc", true, "digiCamControl: Canon EOS R6 ready");
  EXPECT_FALSE(panel().engine_ok());
  EXPECT_EQ(t.lb_engine->text(), QStringLiteral("The watch folder went away."));
}

TEST_F(TurntablePanelTest, CardCheckWithoutLinks) {
  TurntablePage& t = make();
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("card")));
  t.btn_check->click();
  drain();
  EXPECT_EQ(t.lb_engine->text(), QStringLiteral("Shutter cable: no unit is connected to fire the shutter"));
}

// START tells every refusal it finds at once, the first on the run line; a
// stopped capture's RESUME row stays offered.
TEST_F(TurntablePanelTest, RefusedStartLogsInOrderAndKeepsTheResumeRow) {
  TurntablePage& t = make();
  t.ed_out->setText(QString());
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("watch")));
  t.ed_watch->setText(QStringLiteral("/no/such/folder"));
  TurntableResume held;
  held.state.folder = "/x/pot";
  held.plan = panel().plan();
  panel().hold_resume(held);
  t.btn_start->click();
  EXPECT_EQ(t.lb_run->text().toStdString(),
            "No turntable: on the CONTROL tab, set a ZudaREZ to 'Use as: Turntable' and connect it.");
  EXPECT_TRUE(line_has("Choose an output folder."));
  EXPECT_EQ(last_line(), "Choose the folder the camera software saves into.");
  EXPECT_TRUE(panel().resume_state().has_value());
  EXPECT_FALSE(t.resume_row->isHidden());
  EXPECT_TRUE(t.btn_start->isEnabled());
  EXPECT_FALSE(panel().running());
}

// A START whose run cannot be made after its checks passed (the turntable's
// link let go of before the axes are rebuilt) changes nothing but the log and
// the run line: the stopped capture stays offered, RESUME with it.
TEST_F(TurntablePanelTest, AStartWhoseRunCannotBeMadeKeepsTheStoppedCaptureOffered) {
  TurntablePage& t = make();
  TurntableResume held;
  ready_with_stopped_capture(kHead, held);
  gear.tables().links.erase(kHead);
  log.clear();
  t.btn_start->click();
  EXPECT_FALSE(panel().running());
  ASSERT_FALSE(log.empty());
  const std::string refused = "ValueError: A turntable capture needs the TURN axis";
  EXPECT_EQ(log.back(), std::make_pair(refused, std::string(C_RED)));
  EXPECT_EQ(t.lb_run->text().toStdString(), refused);
  ASSERT_TRUE(panel().resume_state().has_value());
  EXPECT_EQ(panel().resume_state()->state.folder, held.state.folder);
  EXPECT_FALSE(t.resume_row->isHidden());
}

// With only a tilt head connected, START offers it as the turntable; declined,
// it still reports the ring limits the rings lack, after the missing turntable.
TEST_F(TurntablePanelTest, WithoutATurntableTheRingLimitsAreStillReported) {
  TurntablePage& t = make();
  connect_head(kHead, "tilt", "pan", "TILT");
  // Two rings that tilt the camera, with no tilt limits set on the head.
  t.sp_rings->setValue(2);
  t.sp_tilt->setValue(15.0);
  t.ed_out->setText(QString::fromStdString(path_to_utf8(tmp.path() / "out")));
  prompter.answer_choose(std::nullopt);  // the offer to use the head as Turntable is declined
  log.clear();
  t.btn_start->click();
  EXPECT_EQ(prompter.log().count("choose"), 1U);
  const std::vector<std::string> want = {
      "No turntable: on the CONTROL tab, set a ZudaREZ to 'Use as: Turntable' and connect it.",
      "Set the tilt limits first (CONTROL tab, TILT row): the rings tilt the camera. Or set Tilt per ring to 0."};
  EXPECT_EQ(lines(), want);
  EXPECT_EQ(t.lb_run->text().toStdString(), want.front());
  EXPECT_FALSE(panel().running());
}

// With a stopped capture offered, START, RESUME and RETURN TO START pressed
// while another run drives the units (the buttons as their last refresh left
// them) ask nothing, say nothing, send the turntable nothing and keep the
// offer; PLAN A CAPTURE says why it waits and changes nothing. Once the owner
// is idle, the same presses begin their runs.
TEST_F(TurntablePanelTest, StartResumeAndReturnRefusedWhileBusy) {
  TurntablePage& t = make();
  TurntableResume held;
  const std::shared_ptr<ScriptedLink> table = ready_with_stopped_capture(kHead, held);
  busy.other_run = true;
  panel().busy_changed();
  EXPECT_FALSE(t.btn_start->isEnabled());
  const std::size_t said = log.size();
  for (QPushButton* b : {t.btn_start, t.btn_resume, t.btn_return}) {
    SCOPED_TRACE(b->text().toStdString());
    b->setEnabled(true);
    b->click();
    EXPECT_EQ(prompter.log().count("ask"), 0U);
    EXPECT_EQ(log.size(), said);
    EXPECT_TRUE(table->jobs().empty());
    EXPECT_FALSE(panel().running());
    EXPECT_TRUE(panel().resume_state().has_value());
  }
  const Json before = panel().plan();
  panel().plan_photogrammetry();
  EXPECT_EQ(last_line(), "Wait for the current run to finish.");
  EXPECT_EQ(log.size(), said + 1);
  EXPECT_EQ(panel().plan(), before);
  EXPECT_TRUE(shown_pages.empty());

  // Once the other run has ended, the same presses act: each begins its run
  // on the turntable (the offer held again for the next), and STOP ends it.
  busy.other_run = false;
  struct Press {
    QPushButton* button;
    const char* run_line;
  };
  for (const Press& p : {Press{t.btn_resume, "Resuming..."}, Press{t.btn_return, "Returning to the start..."},
                         Press{t.btn_start, "Starting..."}}) {
    SCOPED_TRACE(p.button->text().toStdString());
    panel().hold_resume(held);
    panel().busy_changed();
    EXPECT_TRUE(p.button->isEnabled());
    p.button->click();
    EXPECT_TRUE(panel().running());
    EXPECT_EQ(t.lb_run->text().toStdString(), p.run_line);
    panel().cancel();
    EXPECT_TRUE(turn_until([&] { return !panel().running(); }));
  }
  EXPECT_EQ(prompter.log().count("ask"), 0U);
}

TEST_F(TurntablePanelTest, ProgressPauseAndContinue) {
  TurntablePage& t = make();
  t.sp_stops->setValue(8);
  t.sp_rings->setValue(2);
  emit hub().run_progress(Json{{"phase", "start"}, {"folder", "/out/pot"}});
  EXPECT_EQ(last_line(), "Saving to /out/pot");
  EXPECT_EQ(t.lb_stop->text(), QStringLiteral("--"));
  t.pb->setRange(0, 16);
  emit hub().run_progress(
      Json{{"phase", "shoot"}, {"stop", 3}, {"ring", 2}, {"done", 10.7}, {"eta", 61.0}, {"text", "Photo"}});
  EXPECT_EQ(t.lb_stop->text(), QStringLiteral("3 / 8"));
  EXPECT_EQ(t.lb_ring->text(), QStringLiteral("2 / 2"));
  EXPECT_EQ(t.pb->value(), 10);
  EXPECT_EQ(t.lb_eta->text(), QStringLiteral("1:01"));
  EXPECT_EQ(t.lb_run->text(), QStringLiteral("Photo"));
  emit hub().run_progress(Json{{"phase", "wait"}});
  EXPECT_EQ(t.lb_run->text(), QStringLiteral("Photo"));
  EXPECT_EQ(t.lb_run->styleSheet().toStdString(), "color:" + std::string(C_WARN) + ";");
  emit hub().run_pause("Switch to the backlight, then press CONTINUE.");
  EXPECT_FALSE(t.btn_continue->isHidden());
  t.btn_continue->click();
  EXPECT_TRUE(t.btn_continue->isHidden());
  EXPECT_TRUE(t.lb_run->styleSheet().isEmpty());
}

class CardImportTest : public TurntablePanelTest {
 protected:
  // A session that waits for card photos: its shot log names one shot.
  std::filesystem::path session(const std::string& name) {
    const std::filesystem::path folder = tmp.path() / "out" / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / std::string(CARD_LOG))
        << "photo,fired_at,epoch\npot_r01_s001.card,2026-12-17 09:00:00,1797498000\n";
    return folder;
  }
};

TEST_F(CardImportTest, BusyRefusedAndCancelledDialogsStoreNothing) {
  make();
  // While one import runs, a second is refused before it asks anything.
  const std::filesystem::path running = session("pot_20261217_080000");
  std::filesystem::create_directories(tmp.path() / "card");
  prompter.answer_folder(running);
  prompter.answer_folder(tmp.path() / "card");
  panel().on_import_card();
  ASSERT_TRUE(panel().importing());
  const std::size_t asked = prompter.log().count("folder");
  panel().on_import_card();
  EXPECT_EQ(last_line(), "An import is already running.");
  EXPECT_EQ(prompter.log().count("folder"), asked);
  drain();
  ASSERT_FALSE(panel().importing());
  const std::size_t before = prompter.log().count("folder");
  const std::filesystem::path s = session("pot_20261217_090000");
  prompter.answer_folder(s);
  prompter.answer_folder(std::nullopt);  // the photos' folder cancelled
  panel().on_import_card();
  EXPECT_EQ(prompter.log().count("folder"), before + 2U);
  EXPECT_FALSE(panel().importing());
}

TEST_F(CardImportTest, NoSessionSaysSoAndASubfolderIsTaken) {
  make();
  std::filesystem::create_directories(tmp.path() / "empty");
  prompter.answer_folder(tmp.path() / "empty");
  panel().on_import_card();
  ASSERT_EQ(prompter.log().count("notice"), 1U);
  EXPECT_EQ(prompter.log().calls("notice")[0].args[1].get<std::string>(),
            "That folder holds no shutter-cable session (no card_shots.csv). Choose the session folder the run "
            "saved, or the output folder above it.");
  const std::filesystem::path s = session("pot_20261217_090000");
  const std::filesystem::path card = tmp.path() / "card";
  std::filesystem::create_directories(card);
  prompter.answer_folder(tmp.path() / "out");  // the output folder above the session
  prompter.answer_folder(card);
  panel().on_import_card();
  EXPECT_TRUE(panel().importing());
  drain();
  EXPECT_FALSE(panel().importing());
  // The empty card: the import's own refusal, in red and in a warning box.
  EXPECT_TRUE(line_has("Importing the card photos of pot_20261217_090000 from "));
  EXPECT_TRUE(line_has("Import Card Photos: No photos found in ")) << last_line();
  EXPECT_EQ(prompter.log().count("notice"), 1U);
  ASSERT_EQ(prompter.log().count("warning"), 1U);
  EXPECT_EQ(prompter.log().calls("warning")[0].args,
            Json::array({"Import Card Photos", "No photos found in " + path_to_utf8(card) + "."}));
}

// A test photo 40 s before the one shot of a session matches it as well as the
// real photo does: the import takes one and says the offset is uncertain.
TEST_F(CardImportTest, AStrayTestPhotoMakesTheOffsetUncertain) {
  make();
  const std::filesystem::path s = session("pot_20261217_090000");
  const std::filesystem::path card = tmp.path() / "card" / "DCIM";
  std::filesystem::create_directories(card);
  // The camera's clock is the PC's; its file times are whole seconds.
  const auto at = [](double epoch) {
    const auto since =
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(epoch));
    return std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(since));
  };
  for (const auto& [name, epoch] :
       {std::pair{"IMG_0001.JPG", 1797498000.0 - 40.0}, std::pair{"IMG_0002.JPG", 1797498000.0}}) {
    std::ofstream(card / name, std::ios::binary) << std::string("\xFF\xD8\xFF\xD9", 4);
    std::filesystem::last_write_time(card / name, at(epoch));
  }
  prompter.answer_folder(s);
  prompter.answer_folder(card.parent_path());
  panel().on_import_card();
  drain();
  const auto notices = prompter.log().calls("notice");
  ASSERT_EQ(notices.size(), 1U);
  // Which card file became the photo (named from the folder chosen), which the
  // other offset would take, with their times on the camera's clock, and
  // advice that works.
  const std::string uncertain =
      "The camera's clock offset is uncertain: -40 s and +0 s match the shots equally well; the photos were matched "
      "with -40 s. pot_r01_s001.card.JPG is " + path_to_utf8(std::filesystem::path("DCIM") / "IMG_0001.JPG") +
      " (taken " + local_time_text(1797498000.0 - 40.0, "%Y-%m-%d %H:%M:%S") + "); with +0 s it would be " +
      path_to_utf8(std::filesystem::path("DCIM") / "IMG_0002.JPG") + " (taken " +
      local_time_text(1797498000.0, "%Y-%m-%d %H:%M:%S") +
      "). Check them; to match again, delete the photos that are wrong from the session folder and import from a "
      "folder holding only this session's photos.";
  EXPECT_NE(notices[0].args[1].get<std::string>().find("The camera's clock is -40 s from this PC's (capture times "
                                                        "from the file time).\n\n" + uncertain),
            std::string::npos)
      << notices[0].args[1];
  const auto it = std::find_if(log.begin(), log.end(), [&](const auto& l) { return l.first.ends_with(uncertain); });
  ASSERT_NE(it, log.end());
  EXPECT_EQ(it->second, std::string(C_WARN));
}

TEST_F(CardImportTest, ReportOfASummary) {
  make();
  emit hub().card_import(Json{{"copied", 5}, {"matched", 5}, {"missing", Json::array({"pot_r01_s006"})},
                              {"offset", 37.0}, {"time_from", "EXIF"}, {"session", "/out/pot"}});
  const auto calls = prompter.log().calls("notice");
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].args[1].get<std::string>(),
            "5 file(s) copied into pot for 5 photo(s); the card keeps its own copies.\n\n"
            "The camera's clock is +37 s from this PC's (capture times from the EXIF).\n\n"
            "No photo on the card for 1 shot(s): pot_r01_s006. The camera did not take them (or they are on another "
            "card); their positions stay in the log.");
  emit hub().card_import(Json{{"copied", 0}, {"missing", Json::array()}, {"offset", nullptr}, {"session", "/out/pot"}});
  EXPECT_EQ(last_line(), "pot: every photo is in place already.");
  EXPECT_EQ(prompter.log().count("notice"), 1U);
}

// A real import of a session whose every shot is in place, from a card folder
// with no photo: with nothing on record the tab says in teal that every photo
// is in place already; with a photo in place that another session's card may
// have copied (on record), the import's own summary is a box and an amber line
// that name it, never that all is well. Before, the tab said "every photo is
// in place already." in teal either way, and the right card then formatted
// lost that shot's own photo.
TEST_F(CardImportTest, ADoubtfulCopyInPlaceIsSaidNotEveryPhotoInPlace) {
  make();
  const std::filesystem::path card = tmp.path() / "card" / "DCIM";
  std::filesystem::create_directories(card);
  std::ofstream(card / "notes.txt") << "no photo here";
  for (const bool recorded : {false, true}) {
    SCOPED_TRACE(recorded ? "a doubtful copy on record" : "nothing on record");
    const std::filesystem::path s = session(recorded ? "pot_doubtful" : "pot_plain");
    std::ofstream(s / "pot_r01_s001.card.NEF", std::ios::binary) << "raw bytes of a photo";
    std::ofstream(s / "session.json", std::ios::binary) << R"({"card_import": {"matched": 1}})";
    if (recorded) {
      std::ofstream(s / std::string(CARD_DOUBTFUL), std::ios::binary)
          << R"({"doubtful": [{"shot": "pot_r01_s001.card", "file": "pot_r01_s001.card.NEF", "card": "IMG_0001.NEF"}]})";
    }
    const std::size_t notices = prompter.log().count("notice");
    const std::size_t from = log.size();
    prompter.answer_folder(s);
    prompter.answer_folder(card.parent_path());
    panel().on_import_card();
    drain();
    const std::string name = path_to_utf8(s.filename());
    if (!recorded) {
      EXPECT_EQ(log.back(), (std::pair<std::string, std::string>{name + ": every photo is in place already.",
                                                                  std::string(C_TEAL)}));
      EXPECT_EQ(prompter.log().count("notice"), notices);
      continue;
    }
    const std::string said = "pot_r01_s001.card.NEF was copied by an earlier import from IMG_0001.NEF on a card not "
                             "shown to be the one " + name + " was shot on: it was kept as it is, and stays on record "
                             "until the card " + name + " was shot on is imported.";
    ASSERT_EQ(prompter.log().count("notice"), notices + 1) << last_line();
    EXPECT_EQ(prompter.log().calls("notice").back().args[1], said);
    EXPECT_EQ(log.back(), (std::pair<std::string, std::string>{said, std::string(C_WARN)}));
    for (std::size_t i = from; i < log.size(); ++i) {
      EXPECT_EQ(log[i].first.find("every photo is in place already"), std::string::npos) << log[i].first;
    }
  }
}

// Where a finished import's session goes, as the PHOTOGRAMMETRY tab takes it.
class SessionsTaken final : public SessionTarget {
 public:
  void set_session(const std::string& folder) override { folders.push_back(folder); }
  std::vector<std::string> folders;
};

// A turntable session of another capture ("pot": it has a capture log) and
// a summary of its import that matched both its photos.
class CardImportBesideACapture : public CardImportTest {
 protected:
  CardImportBesideACapture() {
    std::filesystem::create_directories(pot_);
    std::ofstream(pot_ / "capture_log.csv") << "photo,ring,stop\r\n";
  }
  Json imported(Json more = Json::object()) const {
    Json summary{{"copied", 2}, {"matched", 2}, {"missing", Json::array()}, {"offset", nullptr},
                 {"session", path_to_utf8(pot_)}};
    for (const auto& [k, v] : more.items()) summary[k] = v;
    return summary;
  }
  const std::filesystem::path pot_ = tmp.path() / "out" / "pot";
  SessionsTaken taken_;
  const QString vase_photo_ = QStringLiteral("/out/vase/vase_r01_s001.JPG");
};

// Another session's card imported while this tab's own capture goes, waits
// for CONTINUE or offers RESUME: the report is shown and the session goes to
// the PHOTOGRAMMETRY tab, but the capture's line, its colour and its last
// photo stay. Before, the line read "Photos imported into pot. ..." over the
// running capture's until its next stop, and a pause's reason or "RESUME
// carries on from ..." was gone for good.
TEST_F(CardImportBesideACapture, TheLineOfACaptureThatGoesWaitsOrOffersResumeStays) {
  TurntablePage& t = make();
  panel().set_session_target(&taken_);
  TurntableResume held;
  ready_with_stopped_capture(kHead, held);
  const auto stop = [&] {
    panel().cancel();
    ASSERT_TRUE(turn_until([&] { return !panel().running(); }));
  };
  struct Case {
    const char* what;
    std::function<void()> state;
  };
  const std::vector<Case> cases = {
      {"a capture going", [&] { t.btn_start->click(); }},
      {"a capture waiting for CONTINUE",
       [&] {
         t.btn_start->click();
         emit hub().run_pause("Switch to the backlight, then press CONTINUE.");
       }},
      {"a stopped capture offering RESUME",
       [&] {
         t.btn_start->click();
         stop();
         if (!panel().resume_state()) panel().hold_resume(held);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel().hold_resume(held);
    c.state();
    ASSERT_TRUE(panel().running() || panel().resume_state().has_value());
    t.preview->show_pixmap(vase_photo_, QPixmap(4, 4));
    const QString line = t.lb_run->text();
    const QString style = t.lb_run->styleSheet();
    const std::size_t notices = prompter.log().count("notice");
    const std::size_t taken = taken_.folders.size();
    emit hub().card_import(imported());
    EXPECT_EQ(prompter.log().count("notice"), notices + 1);
    EXPECT_EQ(taken_.folders.size(), taken + 1);
    EXPECT_EQ(t.lb_run->text(), line);
    EXPECT_EQ(t.lb_run->styleSheet(), style);
    EXPECT_EQ(t.preview->path(), vase_photo_);
    if (panel().running()) stop();
  }
}

// With no capture of its own, the tab says the photos are in: ready for the
// PHOTOGRAMMETRY tab after a report without a warning, to be read first after
// one with a warning; an import that matched nothing (every photo was in
// place) shows its warnings but leaves the line, the photo and the
// PHOTOGRAMMETRY tab alone. Before, every such report said "ready", and one
// without a match pointed the PHOTOGRAMMETRY tab at the session.
TEST_F(CardImportBesideACapture, TheLineSaysReadyOnlyWithoutWarningsAndNothingMatchedChangesNothing) {
  const std::string ready = "Photos imported into pot. The PHOTOGRAMMETRY tab is ready for this session.";
  const std::string warned =
      "Photos imported into pot, with warnings: check them in the log before exporting the session.";
  const Json not_whole = Json::array(
      {Json{{"name", "pot_r01_s002.JPG"}, {"line", "pot_r01_s002.JPG ends early: it is not a whole photo."}}});
  struct Case {
    const char* what;
    Json summary;
    std::optional<std::string> line;  // none: left as it was
  };
  const std::vector<Case> cases = {
      {"no warning", imported(), ready},
      {"a shot without a photo", imported({{"missing", Json::array({"pot_r01_s003"})}}), warned},
      {"a shot still waiting",
       imported({{"waiting", Json::array({Json{{"shot", "pot_r01_s001"}, {"lacks", Json::array({"pot_r01_s001.JPG"})}}})}}),
       warned},
      {"nothing matched, a file not whole",
       Json{{"copied", 0}, {"missing", Json::array()}, {"already", 2}, {"offset", nullptr}, {"not_whole", not_whole},
            {"session", path_to_utf8(pot_)}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TurntablePage& t = make();
    panel().set_session_target(&taken_);
    taken_.folders.clear();
    t.lb_run->setText(QStringLiteral("Ready."));
    t.preview->show_pixmap(vase_photo_, QPixmap(4, 4));
    const std::size_t notices = prompter.log().count("notice");
    emit hub().card_import(c.summary);
    EXPECT_EQ(prompter.log().count("notice"), notices + 1);
    EXPECT_EQ(t.lb_run->text().toStdString(), c.line.value_or("Ready."));
    EXPECT_EQ(t.lb_run->styleSheet().isEmpty(), c.line != warned);
    EXPECT_EQ(taken_.folders, c.line ? std::vector<std::string>{path_to_utf8(pot_)} : std::vector<std::string>{});
    EXPECT_EQ(t.preview->path().isEmpty(), c.line.has_value());
  }
}

// A real import of pot's card, which holds a photo for one of its two shots,
// through File > Import Card Photos: beside a stopped capture offering
// RESUME the capture's line stays; with no capture of its own the tab says
// the photos are in, with warnings (a shot without a photo, a photo that is
// not whole). Either way the session goes to the PHOTOGRAMMETRY tab.
TEST_F(CardImportBesideACapture, ARealImportsReportKeepsAStoppedCapturesLineAndWarnsOtherwise) {
  std::ofstream(pot_ / std::string(CARD_LOG)) << "photo,fired_at,epoch\npot_r01_s001.card,2026-12-17 09:00:00,1797498000\n"
                                                  "pot_r01_s002.card,2026-12-17 09:01:00,1797498060\n";
  const std::filesystem::path card = tmp.path() / "card" / "DCIM";
  std::filesystem::create_directories(card);
  std::ofstream(card / "IMG_0001.JPG", std::ios::binary) << std::string("\xFF\xD8\xFF\xD9", 4);
  const auto since = std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::duration<double>(1797498000.0));
  std::filesystem::last_write_time(card / "IMG_0001.JPG",
                                   std::chrono::file_clock::from_sys(std::chrono::system_clock::time_point(since)));
  const std::string warned = "Photos imported into pot, with warnings: check them in the log before exporting the "
                             "session.";
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "beside a stopped capture" : "with no capture of its own");
    TurntablePage& t = make();
    panel().set_session_target(&taken_);
    taken_.folders.clear();
    if (stopped) {
      TurntableResume held;
      ready_with_stopped_capture(kHead, held);
    }
    t.lb_run->setText(QStringLiteral("Ended: stopped  -- RESUME carries on from stop 1 of ring 1."));
    // The session as before the first import: no photo in place, no record of one.
    for (const char* name : {"pot_r01_s001.JPG", "pot_r01_s002.JPG", "session.json"}) std::filesystem::remove(pot_ / name);
    const std::size_t notices = prompter.log().count("notice");
    prompter.answer_folder(pot_);
    prompter.answer_folder(card.parent_path());
    panel().on_import_card();
    drain();
    ASSERT_EQ(prompter.log().count("notice"), notices + 1) << last_line();
    EXPECT_TRUE(line_has("No photo on the card for 1 shot(s): ")) << last_line();
    EXPECT_EQ(t.lb_run->text().toStdString(),
              stopped ? "Ended: stopped  -- RESUME carries on from stop 1 of ring 1." : warned);
    EXPECT_EQ(taken_.folders, std::vector<std::string>{path_to_utf8(pot_)});
  }
}

// The summaries of a long session's import with `n` files in each list.
enum class LongSummary {
  not_card,     // only "not the card's" files
  every_list,   // every list the report has, the uncertain offset's photos too
  unread,       // only the card's files that cannot be read, with as many shots without a photo
  unproved,     // a card not shown to be the session's: the photos in place and the files it copied
  settled,      // a card proved the session's, against the files a doubtful card copied before
  short_doubtful,  // every photo in place, some copied by a doubtful card, and records of them set aside
};
Json long_summary(int n, LongSummary mode) {
  const auto stem = [](int i) {
    const std::string stop = std::to_string(i % 24 + 1);
    return "ceramic_vase_r0" + std::to_string(i / 24 + 1) + "_s0" + (stop.size() == 1 ? "0" : "") + stop;
  };
  const auto card = [](int i) { return "DCIM/100CANON/IMG_" + std::to_string(4800 + i) + ".JPG"; };
  Json not_card = Json::array();
  Json not_whole = Json::array();
  Json kept = Json::array();
  Json names = Json::array();
  Json stems = Json::array();
  Json waiting = Json::array();
  Json refused = Json::array();
  Json notes = Json::array();
  Json rivals = Json::array();
  Json unread = Json::array();
  const std::string session = "ceramic_vase_20261217_090000";
  // A file a card not shown to be the session's copied into the i-th shot,
  // from the card's file `from`.
  const auto copied_by = [&](int i, const std::string& ext, const std::string& from) {
    return stem(i) + ext + " was copied by an earlier import from " + from + " on a card not shown to be the one " +
           session + " was shot on";
  };
  Json doubtful = Json::array();
  Json doubtful_not_card = Json::array();
  Json unread_doubtful = Json::array();
  for (int i = 0; i < n; ++i) {
    const std::string file = stem(i) + ".JPG";
    not_card.push_back(Json{{"name", file},
                            {"line", file + " in place is not the card's " + card(i) + " of that shot (another size): "
                                         "it was kept as it is. If it came from another card, delete that shot's "
                                         "files from the session folder (" + stem(i) + ".CR2 and " + file + ") and "
                                         "import from this card again."},
                            {"shot", stem(i)},
                            {"files", Json::array({stem(i) + ".CR2", file})}});
    // The earlier import copied each shot's raw file and JPEG: two records
    // of one shot, from a card whose numbers are not this one's.
    const int shot = 6 * n + i / 2;
    const std::string ext = i % 2 == 0 ? ".CR2" : ".JPG";
    const std::string other = "DCIM/101CANON/IMG_" + std::to_string(1200 + i / 2) + ext;
    const std::string ours = "DCIM/100CANON/IMG_" + std::to_string(5200 + i / 2) + ext;
    doubtful_not_card.push_back(
        Json{{"name", stem(shot) + ext},
             {"line", copied_by(shot, ext, other) + ", and is not this card's " + ours + " of that shot. Check which "
                      "card " + session + " was shot on: if it is this one, delete that shot's files from the session "
                      "folder (" + stem(shot) + ".CR2 and " + stem(shot) + ".JPG) and import from this card again."},
             {"shot", stem(shot)},
             {"files", Json::array({stem(shot) + ".CR2", stem(shot) + ".JPG"})}});
    const int kept_shot = 6 * n + n / 2 + i / 2;
    doubtful.push_back(
        Json{{"name", stem(kept_shot) + ext},
             {"line", copied_by(kept_shot, ext, "DCIM/101CANON/IMG_" + std::to_string(1300 + i / 2) + ext) +
                          (mode != LongSummary::short_doubtful
                               ? ": this card holds no file of that shot to check it by, so it was kept as it is and "
                                 "stays on record."
                               : ": it was kept as it is, and stays on record until the card " + session +
                                     " was shot on is imported.")}});
    unread_doubtful.push_back("card_import_doubtful.json.unreadable-20261217_0900" + std::to_string(10 + i));
    not_whole.push_back(Json{{"name", stem(i + n) + ".JPG"},
                             {"line", stem(i + n) + ".JPG ends early (the file is cut short): it is not a whole photo."}});
    kept.push_back(Json{{"name", stem(i + 2 * n) + ".JPG"},
                        {"line", stem(i + 2 * n) + ".JPG was kept as it is: " + card(i) +
                                     " on the card cannot be shown to be that photo."}});
    names.push_back(stem(i + 3 * n) + ".CR2");
    stems.push_back(stem(i + 4 * n));
    waiting.push_back(Json{{"shot", stem(i + 5 * n)}, {"lacks", Json::array({stem(i + 5 * n) + ".JPG"})}});
    refused.push_back(Json{{"name", "card_shots.csv line " + std::to_string(i + 2)},
                           {"line", "/home/ana/Pictures/Pivotta/ceramic_vase_20261217_090000/card_shots.csv line " +
                                        std::to_string(i + 2) + ": its epoch 'x' is not a time in seconds; the row is "
                                        "left out."}});
    notes.push_back("card_import_unfinished.json.unreadable-20261217_0900" + std::to_string(10 + i));
    rivals.push_back(Json{{"shot", stem(i)},
                          {"files", Json::array({stem(i) + ".CR2", stem(i) + ".JPG"})},
                          {"card", Json::array({card(i), card(i)})},
                          {"taken", 1797498000.25 + i},
                          {"other", Json::array({card(i + 1), card(i + 1)})},
                          {"other_taken", 1797498040.5 + i}});
    unread.push_back(Json{{"name", card(i + n)},
                          {"line", card(i + n) + " on the card cannot be read ([Errno 5] Input/output error: "
                                                 "'/media/ana/EOS_DIGITAL/" + card(i + n) + "'): without its capture "
                                                 "time it was left on the card, and " +
                                                 card(i + n).substr(0, card(i + n).size() - 4) + ".CR2 with it."}});
  }
  if (mode == LongSummary::unproved) {
    // A card not shown to be the session's: every photo in place named once,
    // and each file it copied.
    Json unproved = Json::array();
    Json copies = Json::array();
    for (int i = 0; i < n; ++i) {
      const std::string file = stem(i) + ".JPG";
      unproved.push_back(Json{{"name", file},
                              {"line", file + " in place is not shown to be the card's " + card(i) +
                                           " of that shot: it was kept as it is."}});
      const std::string copy = stem(i + n) + ".CR2";
      copies.push_back(Json{{"name", copy},
                            {"line", copy + " was copied from the card's " + card(i + n) + ": if this card is not "
                                            "the one ceramic_vase_20261217_090000 was shot on, it is another "
                                            "session's photo."}});
    }
    return Json{{"copied", n}, {"matched", 2 * n}, {"missing", Json::array()}, {"offset", 37.25},
                {"time_from", "exif"}, {"session", "/home/ana/Pictures/Pivotta/ceramic_vase_20261217_090000"},
                {"unproved", unproved}, {"unproved_copies", copies}};
  }
  if (mode == LongSummary::settled) {
    // The session's card, after another session's card filled some shots:
    // what it shows to be other photos, and what it holds nothing to check by.
    return Json{{"copied", 0}, {"matched", 5 * n}, {"missing", Json::array()}, {"offset", 37.25},
                {"time_from", "exif"}, {"session", "/home/ana/Pictures/Pivotta/ceramic_vase_20261217_090000"},
                {"doubtful", doubtful}, {"doubtful_not_card", doubtful_not_card}};
  }
  if (mode == LongSummary::short_doubtful) {
    // The card is not read: the records are said as they stand.
    return Json{{"copied", 0}, {"missing", Json::array()}, {"already", 6 * n}, {"offset", nullptr},
                {"session", "/home/ana/Pictures/Pivotta/ceramic_vase_20261217_090000"}, {"doubtful", doubtful},
                {"unread_doubtful", Json(std::vector<Json>(unread_doubtful.begin(), unread_doubtful.begin() + 3))}};
  }
  if (mode == LongSummary::unread) {
    return Json{{"copied", 3 * n}, {"matched", 3 * n}, {"missing", stems}, {"offset", 37.25}, {"time_from", "exif"},
                {"session", "/home/ana/Pictures/Pivotta/ceramic_vase_20261217_090000"}, {"unread_photos", unread}};
  }
  Json summary{{"copied", 3 * n}, {"matched", 6 * n}, {"missing", Json::array()}, {"offset", 37.25},
               {"time_from", "exif"}, {"session", "/home/ana/Pictures/Pivotta/ceramic_vase_20261217_090000"},
               {"not_card", not_card}};
  if (mode != LongSummary::every_list) return summary;
  summary["missing"] = stems;
  summary["not_whole"] = not_whole;
  summary["replaced"] = names;
  summary["kept"] = kept;
  summary["completed"] = names;
  summary["waiting"] = waiting;
  summary["unread_notes"] = notes;
  summary["unread_photos"] = unread;
  summary["refused"] = refused;
  summary["projects"] = Json::array({"ceramic_vase.pto", "ceramic_vase.pts", "ceramic_vase_papywizard.xml"});
  summary["offset_rival"] = -2.75;
  summary["rival_photos"] = rivals;
  summary["doubtful"] = doubtful;
  summary["doubtful_not_card"] = doubtful_not_card;
  summary["unread_doubtful"] = unread_doubtful;
  return summary;
}

// The report's box as the window shows it, on a laptop's 1100x720 screen (and
// a 1366x768 one):
// twelve photos not the card's fit whole, as do twelve card files that
// cannot be read with their shots, a card not shown to be the session's
// with twelve photos in place and twelve copies, the session's card after a
// doubtful one (twelve of its copies not the card's, with their shots' files
// to delete, and twelve it cannot check) and the short summary of twelve
// doubtful copies and three records of them set aside, and a report with every list full
// is held to the screen and says the rest is in the log; the OK button is on
// the screen either way. Before, twelve such lines made a box 924 pixels
// high. (PIVOTTA_GRAB_DIR keeps the pictures.)
TEST_F(CardImportTest, TheReportBoxFitsASmallScreenWithItsOkButton) {
  if (!in_child_on_a_screen()) {
    expect_pass_on_screens(SMALL_SCREENS);
    return;
  }
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  make();
  struct Case {
    const char* what;
    Json summary;
    bool whole;  // every paragraph in the box
    const char* grab;
  };
  const std::vector<Case> cases = {
      {"twelve photos not the card's", long_summary(12, LongSummary::not_card), true, "twelve"},
      {"twelve card files that cannot be read", long_summary(12, LongSummary::unread), true, "unread"},
      {"a card not shown to be the session's, twelve photos and twelve copies", long_summary(12, LongSummary::unproved),
       true, "unproved"},
      {"the session's card after a doubtful one: twelve files of six shots not its own, twelve unchecked",
       long_summary(12, LongSummary::settled), true, "settled"},
      {"every photo in place, twelve doubtful copies and three records set aside",
       long_summary(12, LongSummary::short_doubtful), true, "short_doubtful"},
      {"every list full", long_summary(12, LongSummary::every_list), false, "full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t notices = prompter.log().count("notice");
    emit hub().card_import(c.summary);
    ASSERT_EQ(prompter.log().count("notice"), notices + 1);
    const std::string text = prompter.log().calls("notice").back().args[1].get<std::string>();
    const CardReport report = card_report(c.summary, "ceramic_vase_20261217_090000");
    EXPECT_EQ(text.find("The rest of this report (") == std::string::npos, c.whole) << text;
    if (c.whole) {
      EXPECT_EQ(text, card_report_box(report.lines, {}));
    }
    // The box the window's prompter shows of that text.
    QMessageBox box;
    set_up_notice(box, "Import Card Photos", text, QMessageBox::Information);
    box.show();
    QCoreApplication::processEvents();
    const QImage picture = grab(&box, QString("card_report_%1x%2_%3")
                                          .arg(screen.width())
                                          .arg(screen.height())
                                          .arg(c.grab));
    const QPushButton* ok = qobject_cast<QPushButton*>(box.button(QMessageBox::Ok));
    ASSERT_NE(ok, nullptr);
    std::cout << c.what << ": the box is " << box.width() << " x " << box.height() << " on " << screen.width() << " x "
              << screen.height() << "\n";
    EXPECT_LE(box.height() + BOX_FRAME_ALLOWANCE, screen.height());
    EXPECT_TRUE(picture.rect().contains(QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size())));
    box.hide();
  }
}

}  // namespace
}  // namespace pivotta::testing
