// The TURNTABLE tab as a new user meets it, on the simulator under --simulate
// and the stepped clock: the shutter-cable note after STOP and RESUME counts
// every shot of the session; with the watch folder the end line names the
// folder the photos and sidecars are in; a new capture starts from an empty
// preview and its own TIME LEFT, STOP leaves no time behind, and a card import
// leaves no other session's photo in the preview; while a capture runs, the
// camera line tells the camera it fires.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>

#include "app/card/card_engine.h"
#include "app/core/atomic_file.h"
#include "app/core/csv.h"
#include "app/core/paths.h"
#include "app/runs/xmp_sidecar.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/turntable/turntable_page.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/sim_units_window.h"
#include "tests/support/app/by_text.h"
#include "tests/support/source_paths.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

const std::string TURN_HEAD{SimWorld::PAN_HEAD};
const std::string SLIDER{SimWorld::SLIDER};
const QString EMPTY_PREVIEW = QStringLiteral("Last photo  (double-click to see it full size)");

class TurntableFirstUse : public SimUnitsWindow {
 protected:
  // The session the PHOTOGRAMMETRY tab holds: its session field.
  static std::string photogrammetry_session(MainWindow& w) {
    if (QWidget* tab = MainWindowProbe::tab(w, QStringLiteral("PHOTOGRAMMETRY"))) {
      if (auto* field = tab->findChild<QLineEdit*>(QStringLiteral("session"))) return field->text().toStdString();
    }
    ADD_FAILURE() << "no PHOTOGRAMMETRY session field";
    return {};
  }
  // The simulated camera on the slider's shutter port saves onto `card_`.
  std::unique_ptr<MainWindow> open() {
    Services s = sim_services(7);
    s.backend = sim_backend({.seed = 7, .card = card_});
    s.make_link =
        link_factory({.backend = s.backend, .clock = s.clock, .workers = s.workers, .routines = slot_routines()});
    auto w = window(std::move(s));
    BridgeSignals& hub = MainWindowProbe::hub(*w);
    QObject::connect(&hub, &BridgeSignals::run_done, w.get(), [this](const std::string&) { ++ended; });
    // The camera software saves a photo into the watch folder as soon as the
    // run asks for it, on the run's own thread.
    QObject::connect(
        &hub, &BridgeSignals::run_progress, &hub,
        [this](const Json& d) {
          if (d.value("phase", std::string()) != "wait") return;
          const fs::path photo = watch_ / ("IMG_" + std::to_string(1000 + ++saved) + ".jpg");
          (void)write_file_atomic(photo, jpeg);
        },
        Qt::DirectConnection);
    w->prefs().set("card_wait", 0.2);
    return w;
  }

  TurntablePage& page(MainWindow& w) {
    MainWindowProbe::tabs(w)->setCurrentIndex(2);
    auto* t = w.findChild<TurntablePage*>();
    EXPECT_NE(t, nullptr);
    return *t;
  }

  // One ring of four positions straight away, into the output folder, with `engine`.
  void plan(TurntablePage& t, const char* engine, const char* session) {
    t.sp_stops->setValue(4);
    t.sp_rings->setValue(1);
    t.sp_settle->setValue(0.0);
    t.chk_mask->setChecked(false);
    t.cb_engine->setCurrentIndex(t.cb_engine->findData(QString::fromLatin1(engine)));
    t.ed_watch->setText(QString::fromStdString(path_to_utf8(watch_)));
    t.sp_wait->setValue(0);
    t.ed_out->setText(QString::fromStdString(path_to_utf8(out_)));
    t.ed_session->setText(QString::fromLatin1(session));
  }

  // Presses START (or another button) and waits until that run has ended and
  // the tab has taken its end.
  void run_to_end(MainWindow& w, TurntablePage& t, QPushButton* button) {
    const int before = ended;
    button->click();
    ASSERT_FALSE(t.btn_start->isEnabled()) << t.lb_run->text().toStdString();
    ASSERT_TRUE(wait_ended(w, ended, before + 1)) << t.lb_run->text().toStdString();
  }
  // The window's STOP, and the wait until the run has ended and the tab has taken its end.
  void stop(MainWindow& w, TurntablePage& t) {
    const int before = ended;
    by_text<QPushButton>(&w, QStringLiteral("STOP   (ESC)"))->click();
    ASSERT_TRUE(wait_ended(w, ended, before + 1)) << t.lb_run->text().toStdString();
  }
  // The last log line that starts with `start`; a failure when there is none.
  static std::string last_from(MainWindow& w, const std::string& start) {
    const std::vector<std::string> found = lines_from(w, start);
    if (found.empty()) {
      ADD_FAILURE() << "no log line starts with \"" << start << "\"";
      return {};
    }
    return found.back();
  }

  fs::path session_of(const std::string& prefix) const {
    for (const auto& e : fs::directory_iterator(out_)) {
      if (e.is_directory() && e.path().filename().string().starts_with(prefix)) return e.path();
    }
    return {};
  }

  const std::string jpeg = read_file_bytes(fs::path(test_fixtures_dir()) / "pano" / "landscape_90x60.jpg");
  fs::path card_ = tmp / "card";
  fs::path watch_ = tmp / "camera";
  fs::path out_ = tmp / "captures";
  int ended = 0;
  int saved = 0;
};

TEST_F(TurntableFirstUse, TheCardNoteAfterResumeCountsTheWholeSession) {
  const auto w = open();
  ASSERT_NO_FATAL_FAILURE(connect_units(*w, {{TURN_HEAD, "turntable"}, {SLIDER, ""}}));
  TurntablePage& t = page(*w);

  // Through the shutter cable: STOP after the second photo, RESUME, finish.
  plan(t, "card", "pot");
  t.btn_start->click();
  ASSERT_TRUE(wait_for([&] { return t.lb_stop->text() == QStringLiteral("3 / 4"); }));
  ASSERT_NO_FATAL_FAILURE(stop(*w, t));
  EXPECT_EQ(lines_from(*w, "2 photos are on the camera's card.").size(), 1U);
  ASSERT_FALSE(t.resume_row->isHidden()) << t.lb_run->text().toStdString();
  ASSERT_NO_FATAL_FAILURE(run_to_end(*w, t, t.btn_resume));
  // The photos are on the card, not in the session: nothing is ready for the
  // PHOTOGRAMMETRY tab yet.
  EXPECT_EQ(t.lb_run->text(),
            QStringLiteral("Finished. The photos are on the camera's card: File > Import Card Photos brings them in."));
  const fs::path pot = session_of("pot_");
  ASSERT_FALSE(pot.empty());
  EXPECT_EQ(last_from(*w, "Capture finished."),
            "Capture finished. capture_log.csv and the sidecars are in " + path_to_utf8(pot) +
                "; the photos are on the camera's card -- bring them in with File > Import Card Photos.");
  EXPECT_EQ(photogrammetry_session(*w), "");
  const std::vector<CsvRow> shots = read_csv(pot / std::string(CARD_LOG));
  ASSERT_EQ(shots.size(), 5U);  // the header and four shots
  const std::vector<std::string> notes = lines_from(*w, "4 photos are on the camera's card.");
  ASSERT_EQ(notes.size(), 1U) << lines(*w).back();
  EXPECT_TRUE(notes[0].ends_with("puts them in " + pot.filename().string() + " with their positions."));
  w->close();
}

TEST_F(TurntableFirstUse, ACardImportLeavesNoOtherSessionsPhotoShown) {
  fs::create_directories(watch_);
  const auto w = open();
  ASSERT_NO_FATAL_FAILURE(connect_units(*w, {{TURN_HEAD, "turntable"}, {SLIDER, ""}}));
  TurntablePage& t = page(*w);
  plan(t, "card", "pot");
  ASSERT_NO_FATAL_FAILURE(run_to_end(*w, t, t.btn_start));
  const fs::path pot = session_of("pot_");
  ASSERT_FALSE(pot.empty());
  // A watch-folder capture after it leaves its last photo in the preview.
  plan(t, "watch", "jug");
  ASSERT_NO_FATAL_FAILURE(run_to_end(*w, t, t.btn_start));
  ASSERT_FALSE(t.preview->path().isEmpty());

  // File > Import Card Photos: the pot's session, then the card.
  prompter->answer_folder(pot);
  prompter->answer_folder(card_);
  QAction* import = action(*w, QStringLiteral("&Import Card Photos..."));
  ASSERT_NE(import, nullptr);
  const std::size_t notices = prompter->log().count("notice");
  import->trigger();
  ASSERT_TRUE(wait_for([&] { return prompter->log().count("notice") == notices + 1; }));
  EXPECT_TRUE(prompter->log().calls("notice").back().args[1].get<std::string>().starts_with(
      "4 file(s) copied into " + pot.filename().string()))
      << prompter->log().calls("notice").back().args[1];
  // The jug's last photo is not the pot's.
  EXPECT_TRUE(t.preview->path().isEmpty());
  EXPECT_EQ(t.preview->text(), EMPTY_PREVIEW);
  // With its photos in, the session is ready for the PHOTOGRAMMETRY tab, and in it.
  EXPECT_EQ(photogrammetry_session(*w), path_to_utf8(pot));
  EXPECT_EQ(t.lb_run->text().toStdString(),
            "Photos imported into " + pot.filename().string() + ". The PHOTOGRAMMETRY tab is ready for this session.");
  w->close();
}

TEST_F(TurntableFirstUse, TheWatchFolderIsNamedAndANewRunStartsEmptyWithItsOwnTime) {
  fs::create_directories(watch_);
  const auto w = open();
  ASSERT_NO_FATAL_FAILURE(connect_units(*w, {{TURN_HEAD, "turntable"}}));
  TurntablePage& t = page(*w);

  plan(t, "watch", "jug");
  ASSERT_NO_FATAL_FAILURE(run_to_end(*w, t, t.btn_start));
  const fs::path jug = session_of("jug_");
  ASSERT_FALSE(jug.empty());
  EXPECT_EQ(saved, 4);
  // The photos and their sidecars are where the camera software saved them.
  for (int i = 1; i <= 4; ++i) {
    const fs::path photo = watch_ / ("IMG_" + std::to_string(1000 + i) + ".jpg");
    EXPECT_TRUE(fs::exists(sidecar_path(photo))) << photo;
  }
  EXPECT_EQ(last_from(*w, "Capture finished."),
            "Capture finished. capture_log.csv is in " + path_to_utf8(jug) +
                "; the photos and their sidecars are in " + path_to_utf8(watch_) + ".");
  EXPECT_EQ(t.lb_eta->text(), QStringLiteral("0:00"));
  EXPECT_EQ(t.preview->path().toStdString(), path_to_utf8(watch_ / "IMG_1004.jpg"));

  // The next capture shows nothing of the last one until it has its own.
  plan(t, "none", "bare");
  t.btn_start->click();
  ASSERT_FALSE(t.btn_start->isEnabled());
  EXPECT_TRUE(t.preview->path().isEmpty());
  EXPECT_EQ(t.preview->text(), EMPTY_PREVIEW);
  EXPECT_EQ(t.lb_eta->text(), QStringLiteral("--"));
  ASSERT_TRUE(wait_for([&] { return t.lb_eta->text() != QStringLiteral("--"); }));
  ASSERT_NO_FATAL_FAILURE(stop(*w, t));
  EXPECT_TRUE(t.lb_run->text().startsWith(QStringLiteral("Ended: stopped"))) << t.lb_run->text().toStdString();
  // Stopped, nothing is left to count down.
  EXPECT_EQ(t.lb_eta->text(), QStringLiteral("--"));

  // Without a camera the photos' folder is the session's own: the usual line.
  plan(t, "none", "bare");
  ASSERT_NO_FATAL_FAILURE(run_to_end(*w, t, t.btn_start));
  const fs::path bare = session_of("bare_");
  ASSERT_FALSE(bare.empty());
  const std::string finished = last_from(*w, "Capture finished.");
  EXPECT_TRUE(
      finished.starts_with("Capture finished. Photos, sidecars and capture_log.csv are in " + path_to_utf8(out_)))
      << finished;
  w->close();
}

// While a capture runs, the camera line and rows keep telling the camera it
// fires: the choice is disabled until the run has ended, and a watch folder
// chosen meanwhile is checked only then. Before, choosing "No camera" mid-run
// made the line say "Motion only -- no photos are taken" while the cable went
// on firing, and a folder chosen mid-run was shown as the one watched.
TEST_F(TurntableFirstUse, TheCameraLineTellsTheRunsCameraWhileItRuns) {
  fs::create_directories(watch_);
  const auto w = open();
  w->show();
  ASSERT_NO_FATAL_FAILURE(connect_units(*w, {{TURN_HEAD, "turntable"}, {SLIDER, ""}}));
  TurntablePage& t = page(*w);
  const auto arrive = [&] {
    MainWindowProbe::tabs(*w)->setCurrentIndex(0);
    page(*w);
  };

  // The shutter cable, looked at on arriving.
  plan(t, "card", "pot");
  arrive();
  const QString ready = t.lb_engine->text();
  ASSERT_TRUE(ready.startsWith(QStringLiteral("Shutter cable: ready on 2 unit(s)"))) << ready.toStdString();
  EXPECT_TRUE(t.cb_engine->isEnabled());
  t.btn_start->click();
  ASSERT_TRUE(wait_for([&] { return t.lb_stop->text() == QStringLiteral("2 / 4"); }));
  EXPECT_FALSE(t.cb_engine->isEnabled());
  EXPECT_EQ(t.lb_engine->text(), ready);
  EXPECT_TRUE(t.card_row->isVisibleTo(&t));
  for (const QSize size : {QSize(1100, 720), QSize(1366, 768)}) {
    w->resize(size);
    QCoreApplication::processEvents();
    // The camera rows sit low in the plan's column: scroll them into sight.
    for (QWidget* up = t.cb_engine->parentWidget(); up != nullptr; up = up->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(t.cb_engine);
    }
    QCoreApplication::processEvents();
    grab(w.get(), QStringLiteral("turntable_busy_%1x%2").arg(size.width()).arg(size.height()));
  }
  ASSERT_NO_FATAL_FAILURE(stop(*w, t));
  EXPECT_TRUE(t.cb_engine->isEnabled());
  EXPECT_EQ(t.lb_engine->text(), ready);

  // The watch folder: another one chosen mid-run is checked once the run has ended.
  plan(t, "watch", "jug");
  arrive();
  const QString watching = QString::fromStdString("Watching " + path_to_utf8(watch_) + " for new photos");
  ASSERT_TRUE(wait_for([&] { return t.lb_engine->text() == watching; })) << t.lb_engine->text().toStdString();
  t.btn_start->click();
  ASSERT_TRUE(wait_for([&] { return t.lb_stop->text() == QStringLiteral("2 / 4"); }));
  const fs::path other = tmp / "other camera";
  fs::create_directories(other);
  prompter->answer_folder(other);
  t.btn_watch->click();
  EXPECT_EQ(t.ed_watch->text().toStdString(), path_to_utf8(other));
  EXPECT_EQ(t.lb_engine->text(), watching);
  QCoreApplication::processEvents();
  EXPECT_EQ(t.lb_engine->text(), watching);
  ASSERT_NO_FATAL_FAILURE(stop(*w, t));
  ASSERT_TRUE(wait_for([&] {
    return t.lb_engine->text().toStdString() == "Watching " + path_to_utf8(other) + " for new photos";
  })) << t.lb_engine->text().toStdString();
  w->close();
}

}  // namespace
}  // namespace pivotta::testing
