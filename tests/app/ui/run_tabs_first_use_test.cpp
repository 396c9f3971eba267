// The FOCUS STACK and PANORAMA tabs as a new user meets them with the watch
// folder, on the simulator under --simulate and the stepped clock: the end
// lines name the folder the photos are in (the focus stack's "numbered near to
// far" is left out, the camera named them), and the next run starts from an
// empty preview and its own TIME LEFT.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "app/core/atomic_file.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/ui/widgets/preview_label.h"
#include "tests/app/ui/sim_units_window.h"
#include "tests/support/source_paths.h"

namespace pivotta::testing {
namespace {

namespace fs = std::filesystem;

const QString EMPTY_PREVIEW = QStringLiteral("Last photo  (double-click to see it full size)");

// The value shown under a run group's caption.
QLabel* value_under(QWidget* in, const QString& caption) {
  for (QLabel* cap : in->findChildren<QLabel*>()) {
    if (cap->text() != caption) continue;
    for (QGridLayout* grid : cap->parentWidget()->findChildren<QGridLayout*>()) {
      const int at = grid->indexOf(cap);
      if (at < 0) continue;
      int row = 0, col = 0, rs = 0, cs = 0;
      grid->getItemPosition(at, &row, &col, &rs, &cs);
      if (QLayoutItem* item = grid->itemAtPosition(row + 1, col)) return qobject_cast<QLabel*>(item->widget());
    }
  }
  return nullptr;
}

QLabel* label_from(QWidget* in, const QString& start) {
  for (QLabel* l : in->findChildren<QLabel*>()) {
    if (l->text().startsWith(start)) return l;
  }
  return nullptr;
}

struct TabCase {
  const char* tab;
  const char* start;
  Json prefs;
  std::vector<std::pair<std::string, std::string>> units;
  void (BridgeSignals::*progress)(const Json&);
  void (BridgeSignals::*done)(const std::string&);
  const char* session;  // the session folder's name starts so
  // The finished line for the session folder and the watch folder.
  std::string (*log)(const std::string& session, const std::string& watch);
  const char* state;  // the state line's start once finished
};

class RunTabsFirstUse : public SimUnitsWindow {
 protected:
  std::unique_ptr<MainWindow> open(const TabCase& c) {
    fs::create_directories(paths.prefs_file.parent_path());
    EXPECT_FALSE(save_json(paths.prefs_file, c.prefs).has_value());
    auto w = window(sim_services(7));
    BridgeSignals& hub = MainWindowProbe::hub(*w);
    QObject::connect(&hub, c.done, w.get(), [this](const std::string&) { ++ended; });
    // The camera software saves a photo as soon as the run waits for one.
    QObject::connect(
        &hub, c.progress, &hub,
        [this](const Json& d) {
          if (d.value("phase", std::string()) != "wait") return;
          (void)write_file_atomic(watch / ("IMG_" + std::to_string(1000 + ++saved) + ".jpg"), jpeg);
        },
        Qt::DirectConnection);
    return w;
  }
  QWidget* tab(MainWindow& w, const char* title) {
    MainWindowProbe::show_tab(w, title);
    return MainWindowProbe::tabs(w)->currentWidget();
  }
  fs::path session_of(const std::string& prefix) const {
    for (const auto& e : fs::directory_iterator(out)) {
      if (e.is_directory() && e.path().filename().string().starts_with(prefix)) return e.path();
    }
    return {};
  }

  // One run with the watch folder to its end, then the start of the next.
  void check(const TabCase& c) {
    const std::string w_dir = path_to_utf8(watch);
    SCOPED_TRACE(c.tab);
    fs::create_directories(watch);
    const auto w = open(c);
    ASSERT_NO_FATAL_FAILURE(connect_units(*w, c.units));
    QWidget* page = tab(*w, c.tab);
    QPushButton* start = by_text<QPushButton>(page, QString::fromLatin1(c.start));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isEnabled());
    prompter->answer_ask(true);
    start->click();
    ASSERT_FALSE(start->isEnabled());
    ASSERT_TRUE(wait_ended(*w, ended, 1));
    const fs::path session = session_of(c.session);
    ASSERT_FALSE(session.empty());
    ASSERT_GT(saved, 0);
    const std::vector<std::string> done = lines_from(*w, c.log(path_to_utf8(session), w_dir));
    EXPECT_EQ(done.size(), 1U) << lines(*w).back();
    EXPECT_NE(label_from(page, QString::fromLatin1(c.state)), nullptr) << c.state;
    auto* preview = page->findChild<PreviewLabel*>();
    QLabel* eta = value_under(page, QStringLiteral("TIME LEFT"));
    ASSERT_TRUE(preview && eta);
    EXPECT_FALSE(preview->path().isEmpty());
    EXPECT_EQ(eta->text(), QStringLiteral("0:00"));

    // The next run has neither the last one's photo nor its time.
    prompter->answer_ask(true);
    start->click();
    ASSERT_FALSE(start->isEnabled());
    EXPECT_TRUE(preview->path().isEmpty());
    EXPECT_EQ(preview->text(), EMPTY_PREVIEW);
    EXPECT_EQ(eta->text(), QStringLiteral("--"));
    ASSERT_TRUE(wait_ended(*w, ended, 2));
    w->close();
  }

  const std::string jpeg = read_file_bytes(fs::path(test_fixtures_dir()) / "pano" / "landscape_90x60.jpg");
  fs::path watch = tmp / "camera";
  fs::path out = tmp / "runs";
  int ended = 0;
  int saved = 0;
};

TEST_F(RunTabsFirstUse, FocusStackWithTheWatchFolder) {
  const std::string w_dir = path_to_utf8(watch);
  const std::string o_dir = path_to_utf8(out);
  check(TabCase{"FOCUS STACK", "START FOCUS STACK",
       Json{{"stack_engine", "watch"}, {"stack_watch", w_dir}, {"stack_out", o_dir}, {"stack_session", "moth"},
            {"stack_step_by", "count"}, {"stack_count", 3}, {"stack_near_mm", 50.0}, {"stack_far_mm", 51.0},
            {"stack_settle", 0.0}, {"stack_wait", 0}},
       {{std::string(SimWorld::SLIDER), ""}}, &BridgeSignals::stack_progress, &BridgeSignals::stack_done, "moth",
       [](const std::string& s, const std::string& wf) {
         return "Focus stack finished: 3 photos are in " + wf + "; stack_log.csv is in " + s + ".";
       },
       "Finished. Open the watch folder in your focus stacking program."});
}

TEST_F(RunTabsFirstUse, PanoramaWithTheWatchFolder) {
  const std::string w_dir = path_to_utf8(watch);
  const std::string o_dir = path_to_utf8(out);
  check(TabCase{"PANORAMA", "START PANORAMA",
       Json{{"pano_engine", "watch"}, {"pano_watch", w_dir}, {"pano_out", o_dir}, {"pano_session", "hall"},
            {"pano_zenith", false}, {"pano_nadir", false}, {"pano_settle", 0.0}, {"pano_wait", 0},
            {"pano_focal", 8.0}},
       {{std::string(SimWorld::PAN_HEAD), ""}}, &BridgeSignals::pano_progress, &BridgeSignals::pano_done, "hall",
       [](const std::string& s, const std::string& wf) {
         return "Panorama finished: pano_log.csv, a Papywizard XML for PTGui and a Hugin project are in " + s +
                "; the photos are in " + wf + ".";
       },
       "Finished. PTGui: File > Import Papywizard"});
}

}  // namespace
}  // namespace pivotta::testing
