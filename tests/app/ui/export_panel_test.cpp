// The PHOTOGRAMMETRY tab offscreen: its stored settings and their clamps, the
// how-to, PLAN A CAPTURE, loading sessions (same or another folder, a tilt
// reference, a backlit pass, failures quiet or logged), the button states, the
// saved settings' types, the mask preview's choice and failures, an export's
// state lines from a real job's progress and its three endings, and a grab.
#include "app/ui/export/export_panel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/bridge.h"
#include "app/core/palette.h"
#include "app/core/paths.h"
#include "app/core/prefs.h"
#include "app/core/worker_set.h"
#include "app/exports/masks.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/widgets/style.h"
#include "tests/support/without_libraries.h"
#include "tests/app/ui/export_panel_waits.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/panel_parts.h"
#include "tests/support/app/recording_url_opener.h"
#include "tests/support/app/scripted_prompter.h"
#include "tests/support/app/test_asking.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {

// The tab's parts by object name (those carrying a look's name inside their
// own group), what it shows, and its export's reports through its hub.
// A pixel of the mask preview's red tint: three quarters of red 200, green
// 40, blue 60 over a quarter of the photo's own colour.
inline bool tinted(QRgb p) { return qRed(p) >= 150 && qGreen(p) <= 30 + 64 && qBlue(p) <= 45 + 64; }

// Finds the tab's widgets afresh on each call and keeps no pointers to them. It is built as
// {panel, hub}; the hub may be left out when a test only reads widgets, but progress() and done()
// go through it and need it set.
struct ExportPanelParts : testing::PanelParts<ExportPanel> {
  QtBridge* hub = nullptr;  // the panel's own, for the export's reports
  QGroupBox* group(const char* name) const { return part<QGroupBox>(name); }
  NoScrollDoubleSpinBox* dist() const { return part<NoScrollDoubleSpinBox>("distance"); }
  NoScrollDoubleSpinBox* height() const { return part<NoScrollDoubleSpinBox>("height"); }
  NoScrollDoubleSpinBox* pitch() const { return part<NoScrollDoubleSpinBox>("pitch"); }
  NoScrollDoubleSpinBox* focal() const { return part<NoScrollDoubleSpinBox>("focal"); }
  NoScrollDoubleSpinBox* sensor() const { return part<NoScrollDoubleSpinBox>("sensor_width"); }
  QCheckBox* cw() const { return part<QCheckBox>("plate_cw"); }
  QCheckBox* tilt() const { return part<QCheckBox>("tilt_up"); }
  QCheckBox* masks() const { return part<QCheckBox>("masks"); }
  QCheckBox* rc() const { return part<QCheckBox>("export_rc"); }
  QCheckBox* ms() const { return part<QCheckBox>("export_ms"); }
  QCheckBox* colmap() const { return part<QCheckBox>("export_colmap"); }
  QCheckBox* viewer() const { return part<QCheckBox>("export_viewer"); }
  NoScrollComboBox* slide() const { return part<NoScrollComboBox>("slide_use"); }
  NoScrollComboBox* msrc() const { return part<NoScrollComboBox>("mask_source"); }
  NoScrollSlider* moff() const { return part<NoScrollSlider>("mask_offset"); }
  // The number beside the slider is a label of its own in the same row, so the way leads from the
  // slider up to its row and down to the label named "value".
  QString moff_text() const { return testing::row_of(moff())->findChild<QLabel*>("value")->text(); }
  NoScrollSpinBox* grow() const { return part<NoScrollSpinBox>("mask_grow"); }
  NoScrollSpinBox* vw() const { return part<NoScrollSpinBox>("viewer_width"); }
  // Takes the first button with this look directly inside the group. A wrong look or group name
  // gives null here and not an index error, and a new small button placed before it would be taken
  // in its stead.
  QPushButton* howto_button() const { return testing::direct_parts<QPushButton>(*group("quick_start"), "small").value(0); }
  // Asks whether the box would show if the panel did. Most tests never show the panel, and plain
  // isVisible() would then be false whatever the how-to's state.
  bool howto_shown() const { return part<QWidget>("howto")->isVisibleTo(&p); }
  QPushButton* plan() const { return part<QPushButton>("plan"); }
  QLineEdit* sess() const { return part<QLineEdit>("session"); }
  QString sess_line() const { return testing::direct_parts<QLabel>(*group("session_group"), "hint").value(0)->text(); }
  QLineEdit* images() const { return part<QLineEdit>("images"); }
  QString state() const { return testing::direct_parts<QLabel>(*group("result"), "stripteal").value(0)->text(); }
  QProgressBar* bar() const { return group("result")->findChild<QProgressBar*>(); }
  QLabel* canvas() const { return part<QLabel>("canvas"); }
  QString report() const { return p.findChild<QPlainTextEdit*>()->toPlainText(); }
  QPushButton* prev() const { return testing::direct_parts<QPushButton>(*group("masks_group"), "small").value(0); }
  QPushButton* open() const { return part<QPushButton>("open_folder"); }
  QPushButton* exp() const { return testing::direct_parts<QPushButton>(*group("result"), "primary").value(0); }
  QImage preview() const { return p.preview_image(); }
  bool loaded() const { return p.session_loaded(); }
  // Sends the report by the hub, the way a job's reports arrive, so the panel's own handlers run.
  // The tests read the widgets straight after the call.
  void progress(std::int64_t d, std::int64_t t, const std::string& s) { hub->export_progress(d, t, s); }
  void done(const std::string& err, const Json& report) { hub->export_done(err, report); }
  // The "..." buttons of the session folder and of the developed images.
  void browse_session() { testing::direct_parts<QPushButton>(*group("session_group"), "small").value(0)->click(); }
  // Number 1 is the images button only because it follows the session folder's button in the
  // group; the order in which the tab creates its small buttons matters to both of these helpers.
  void browse_images() { testing::direct_parts<QPushButton>(*group("session_group"), "small").value(1)->click(); }
};

namespace testing {
namespace {

namespace fs = std::filesystem;

// Everything the panel is given by reference lives here, so a Fixture has to outlive its panels:
// tests declare it first and the panel after it.
struct Fixture {
  TempDir tmp;
  Prefs prefs;
  std::shared_ptr<QtBridge> bridge = std::make_shared<QtBridge>();
  std::vector<std::pair<std::string, std::string>> logs;
  ScriptedPrompter prompter;
  TestAsking asking{prompter};
  RecordingUrlOpener opener;
  WorkerSet workers;
  // PLAN A CAPTURE's presses.
  struct CountingPlanner final : CapturePlanner {
    int presses = 0;
    void plan_photogrammetry() override { ++presses; }
  } planner;
  int saves = 0;
  int cancels = 0;
  // The options of each export the scripted starter was asked for, in order. Its size tells how
  // many exports began.
  std::vector<ExportOptions> started;
  // When true, an export is only recorded and no job runs. When false the panel gets an empty
  // starter and runs its real job. It is read in make(), so set it before that call.
  bool scripted = true;

  std::unique_ptr<ExportPanel> make(bool with_plan = true) {
    ExportStarter starter;
    if (scripted) {
      starter = [this](std::shared_ptr<const Session>, std::optional<RunFolder>, const ExportOptions& o) {
        started.push_back(o);
        // The handle can only be stopped, which adds one to `cancels`. It never reports progress
        // or an end, so a test that uses it has to send both through ExportPanelParts.
        return ExportHandle{[this] { ++cancels; }};
      };
    }
    auto panel = std::make_unique<ExportPanel>(ExportPanel::Deps{
        .bridge = bridge,
        .prefs = prefs,
        .log = [this](const std::string& t, const std::string& c) { logs.emplace_back(t, c); },
        .save_settings = [this] { ++saves; },
        .asking = asking.guard,
        .opener = opener,
        .workers = workers,
        .starter = starter,
    });
    if (with_plan) panel->set_planner(&planner);
    panel->resize(1200, 820);
    // A new panel tries the stored last session by itself. Taking that load here means a test
    // starts from a settled panel, with a stored folder already loaded or refused.
    take_load(*panel);
    return panel;
  }

  // Writes a session on disk under the test's own temporary folder and returns its path; loading
  // it is left to the test. Without a shape it has four turntable stops.
  fs::path session(const std::string& name, FixtureSession shape = turntable({.stops = 4})) {
    const fs::path folder = tmp / name;
    write_session(folder, shape);
    return folder;
  }
};

TEST(ExportPanel, DefaultsClampsAndTheHowTo) {
  Fixture f;
  const auto panel = f.make();
  ExportPanelParts p{*panel, f.bridge.get()};
  EXPECT_EQ(p.dist()->value(), 60.0);
  // The unit is not part of the spin box, so its text is the bare number.
  EXPECT_EQ(p.dist()->suffix(), "");
  EXPECT_EQ(p.height()->value(), 15.0);
  EXPECT_EQ(p.pitch()->value(), -10.0);
  EXPECT_TRUE(p.cw()->isChecked());
  EXPECT_TRUE(p.tilt()->isChecked());
  EXPECT_EQ(p.slide()->currentText(), "Slider raises the camera");
  EXPECT_EQ(p.focal()->text(), "0.0");
  EXPECT_EQ(p.sensor()->text(), "0.00");
  EXPECT_EQ(p.moff_text(), "+0");
  EXPECT_EQ(p.grow()->value(), 6);
  EXPECT_TRUE(p.rc()->isChecked());
  EXPECT_TRUE(p.ms()->isChecked());
  EXPECT_FALSE(p.colmap()->isChecked());
  EXPECT_TRUE(p.viewer()->isChecked());
  EXPECT_EQ(p.vw()->value(), 1280);
  EXPECT_TRUE(p.masks()->isChecked());
  EXPECT_EQ(p.msrc()->currentText(), "Object darker than the background (backlit)");
  EXPECT_TRUE(p.images()->text().isEmpty());
  EXPECT_EQ(p.sess_line(), "No session loaded.");
  EXPECT_EQ(p.state(), "No capture loaded yet: photos are taken on the TURNTABLE tab -- see HOW IT WORKS.");
  EXPECT_TRUE(p.howto_shown());
  EXPECT_EQ(p.howto_button()->text(), QString::fromUtf8("HOW IT WORKS  \u25BE"));
  EXPECT_EQ(f.prefs.boolean("photo_howto_open"), true);
  // All three need a session: there is nothing to export, to preview or to open yet.
  for (QPushButton* b : {p.exp(), p.prev(), p.open()}) EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  EXPECT_EQ(p.exp()->text(), "EXPORT");
  EXPECT_TRUE(f.logs.empty());

  p.howto_button()->click();
  EXPECT_FALSE(p.howto_shown());
  EXPECT_EQ(p.howto_button()->text(), QString::fromUtf8("HOW IT WORKS  \u25B8"));
  EXPECT_FALSE(f.prefs.boolean("photo_howto_open"));
  EXPECT_FALSE(p.plan()->isVisibleTo(panel.get()));  // it hides with the how-to
  p.howto_button()->click();
  EXPECT_TRUE(p.howto_shown());
  EXPECT_TRUE(f.prefs.boolean("photo_howto_open"));
  p.plan()->click();
  EXPECT_EQ(f.planner.presses, 1);

  // Stored values beyond the ranges, a slide key no one knows, the how-to closed.
  const struct {
    std::string key;
    Json stored;
    // Reads the widget as text, so that spin boxes, combo boxes, labels and the how-to's button
    // can all be compared in one loop.
    std::function<std::string(ExportPanelParts&)> shown;
    std::string want;
  } cases[] = {
      {"viewer_width", 100, [](ExportPanelParts& x) { return std::to_string(x.vw()->value()); }, "480"},
      {"viewer_width", 5000, [](ExportPanelParts& x) { return std::to_string(x.vw()->value()); }, "3840"},
      {"geo_pitch", -95.0, [](ExportPanelParts& x) { return x.pitch()->text().toStdString(); }, "-89.0"},
      {"mask_offset", -7, [](ExportPanelParts& x) { return x.moff_text().toStdString(); }, "-7"},
      {"geo_slide", "sideways", [](ExportPanelParts& x) { return x.slide()->currentText().toStdString(); },
       "Slider raises the camera"},
      {"geo_slide", "none", [](ExportPanelParts& x) { return x.slide()->currentText().toStdString(); },
       "Ignore the slider"},
      {"photo_howto_open", false, [](ExportPanelParts& x) {
         return (x.howto_shown() ? "shown " : "hidden ") + x.howto_button()->text().toStdString();
       }, "hidden HOW IT WORKS  \u25B8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.stored.dump());
    // Each case has its own settings, since a value stored by an earlier case would otherwise
    // still be there. The value is stored before make(), because the panel reads its settings
    // while it is built: 100 is raised to 480, 5000 lowered to 3840, -95 held at -89.
    Fixture g;
    g.prefs.set(c.key, c.stored);
    const auto other = g.make(/*with_plan=*/false);
    ExportPanelParts q{*other};
    EXPECT_EQ(c.shown(q), c.want);
    // No planner was set, so PLAN A CAPTURE has nobody to call and must be disabled.
    EXPECT_FALSE(q.plan()->isEnabled());
  }
}

TEST(ExportPanel, LoadingSessions) {
  Fixture f;
  const fs::path a = f.session("vase");
  const fs::path b = f.session("bowl", turntable({.stops = 3, .mask_pass = true}));
  Json ref = {{"level", 10.0}, {"lowest", 60.0}, {"highest", -30.0}};
  const fs::path c = f.session("tilted", turntable({.stops = 3, .tilt0 = 10.0, .tilt_ref = ref}));
  // This folder was never created. It is set before make() so that the panel meets it in its
  // first, quiet load.
  f.prefs.set("last_session", path_to_utf8(f.tmp / "deleted"));
  const auto panel = f.make();
  ExportPanelParts p{*panel, f.bridge.get()};
  // The stored folder is gone: its reason, no log line, until the user asks.
  EXPECT_EQ(p.sess_line().toStdString(), std::string(NOT_A_SESSION));
  EXPECT_TRUE(f.logs.empty());
  // Stands for the user leaving the field or pressing Enter in it. The same folder fails for the
  // same reason, but this time the user asked, so one warning is logged.
  emit p.sess()->editingFinished();
  take_load(*panel);
  ASSERT_EQ(f.logs.size(), 1u);
  EXPECT_EQ(f.logs[0], (std::pair<std::string, std::string>{"Export: " + std::string(NOT_A_SESSION), std::string(C_WARN)}));

  panel->set_session(path_to_utf8(a));
  // set_session only starts the load. Until its result is taken here the widgets still show what
  // was there before, so each set_session in these tests is followed by this wait before anything
  // is checked.
  take_load(*panel);
  ASSERT_TRUE(p.loaded());
  EXPECT_TRUE(p.state().isEmpty());
  EXPECT_EQ(f.prefs.text("last_session"), path_to_utf8(a));
  EXPECT_TRUE(p.exp()->isEnabled() && p.prev()->isEnabled() && p.open()->isEnabled());
  EXPECT_EQ(p.masks()->toolTip(), "No backlit pass in this session: masks are made from the photos themselves.");
  // The count is kept to show that opening the folder logs nothing when it works and exactly one
  // line when it does not.
  const std::size_t logged = f.logs.size();
  p.open()->click();
  EXPECT_EQ(f.opener.log().count("open_folder"), 1u);
  EXPECT_EQ(f.logs.size(), logged);
  // No file manager opens it: the log says so.
  f.opener.set_opens(false);
  p.open()->click();
  EXPECT_EQ(f.opener.log().count("open_folder"), 2u);
  ASSERT_EQ(f.logs.size(), logged + 1);
  EXPECT_EQ(f.logs.back(), (std::pair<std::string, std::string>{
                               "Could not open " + path_to_utf8(a) + " -- open it from your file manager.",
                               std::string(C_WARN)}));
  f.opener.set_opens(true);

  // The same text keeps the images field and the mask source; another folder
  // (a trailing separator counts as one) resets both.
  p.images()->setText("D:/developed");
  p.msrc()->setCurrentIndex(1);
  panel->set_session(path_to_utf8(a));
  take_load(*panel);
  EXPECT_EQ(p.images()->text(), "D:/developed");
  EXPECT_EQ(p.msrc()->currentIndex(), 1);
  panel->set_session(path_to_utf8(a) + "/");
  take_load(*panel);
  EXPECT_TRUE(p.images()->text().isEmpty());
  EXPECT_EQ(p.msrc()->currentIndex(), 0);

  panel->set_session(path_to_utf8(b));
  take_load(*panel);
  EXPECT_EQ(p.masks()->toolTip(), "Made from the backlit photos.");
  panel->set_session(path_to_utf8(c));
  take_load(*panel);
  // The note about the pitch is added at the end of the session line, so only the end is compared
  // and the text before it stays free.
  EXPECT_TRUE(p.sess_line().endsWith("  Camera pitch: from the tilt limits set for this capture.")) << p.sess_line().toStdString();
  EXPECT_FALSE(p.pitch()->isEnabled());
  EXPECT_FALSE(p.tilt()->isEnabled());
  EXPECT_EQ(p.pitch()->toolTip(), "Taken from the tilt limits set for this capture.");
  panel->set_session(path_to_utf8(a));
  take_load(*panel);
  // The lock on the two fields and its tool tip belong to the session with the tilt reference, so
  // loading one without it must take both away again.
  EXPECT_TRUE(p.pitch()->isEnabled() && p.tilt()->isEnabled());
  EXPECT_TRUE(p.pitch()->toolTip().isEmpty());

  // Blank and empty fields unload without a word; an export's text in the state line stays.
  p.progress(1, 2, "rc");
  // Blanks alone count as an empty field. The second round starts with nothing loaded, so it also
  // shows that unloading twice is harmless and silent.
  for (const char* text : {"", "   "}) {
    f.logs.clear();
    panel->set_session(text);
    take_load(*panel);
    EXPECT_FALSE(p.loaded());
    EXPECT_EQ(p.sess_line(), "No session loaded.");
    EXPECT_TRUE(f.logs.empty());
    EXPECT_EQ(p.state(), "Working: rc");
    EXPECT_FALSE(p.open()->isEnabled());
  }
  // Browsing: the choosers' captions and start folders; a cancel changes nothing.
  f.prefs.set("out_folder", "/somewhere/out");
  // Empties the field so that the chooser has no session folder to start from; it is then expected
  // to open at the stored output folder.
  p.sess()->clear();
  // No folder stands for a cancelled chooser. Each answer is given just before the browse that
  // uses it.
  f.prompter.answer_folder(std::nullopt);
  p.browse_session();
  take_load(*panel);
  f.prompter.answer_folder(b);
  p.browse_images();
  f.prompter.answer_folder(a);
  p.browse_session();
  take_load(*panel);
  const auto asked = f.prompter.log().calls("folder");
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].args, Json::array({"Capture session folder", "/somewhere/out"}));
  EXPECT_EQ(asked[1].args[0], "Developed images");
  // Read after session `a` has been loaded, so the images folder chosen before it must have
  // survived that load.
  EXPECT_EQ(p.images()->text().toStdString(), path_to_utf8(b));
  EXPECT_TRUE(p.loaded());
  EXPECT_EQ(p.sess()->text().toStdString(), path_to_utf8(a));
}

TEST(ExportPanel, SavedSettingsAndTheirTypes) {
  Fixture f;
  const auto panel = f.make();
  ExportPanelParts p{*panel, f.bridge.get()};
  // The values set here differ from the defaults checked in the first test, for example 72.5
  // against 60.0, so a setting that was not written cannot pass by chance.
  p.dist()->setValue(72.5);
  p.focal()->setValue(50.0);
  p.sensor()->setValue(23.5);
  p.moff()->setValue(-12);
  p.grow()->setValue(9);
  p.vw()->setValue(1920);
  p.colmap()->setChecked(true);
  p.slide()->setCurrentIndex(3);
  p.images()->setText("  /photos/developed  ");
  panel->save_prefs();
  const Json& v = f.prefs.json();
  EXPECT_TRUE(v["geo_distance"].is_number_float());
  EXPECT_EQ(v["geo_distance"].get<double>(), 72.5);
  // The focal length was set to 50.0, a whole number. It must still be stored as a real number and
  // not shrink to an integer, which a check of the value alone would miss.
  EXPECT_TRUE(v["lens_focal"].is_number_float());
  EXPECT_TRUE(v["lens_sensor"].is_number_float());
  EXPECT_TRUE(v["mask_offset"].is_number_integer());
  EXPECT_EQ(v["mask_offset"].get<int>(), -12);
  EXPECT_TRUE(v["mask_grow"].is_number_integer());
  EXPECT_TRUE(v["viewer_width"].is_number_integer());
  EXPECT_EQ(v["export_colmap"], true);
  // The choice is stored by its key and not by its place in the list or its caption, so entries
  // can be moved or reworded without changing what a stored setting means.
  EXPECT_EQ(v["geo_slide"], "away");
  // The blanks typed around the path are cut off when it is saved.
  EXPECT_EQ(v["export_images"], "/photos/developed");
  // The images field is never read back.
  const auto again = f.make();
  // A second panel on the same settings shows what is read back: the distance returns, the images
  // field stays empty though its path was stored.
  EXPECT_TRUE(ExportPanelParts{*again}.images()->text().isEmpty());
  EXPECT_EQ(ExportPanelParts{*again}.dist()->value(), 72.5);
}

// A preview still being made when another session is loaded is of the session
// before: it is not shown under the new one.
TEST(ExportPanel, APreviewUnderWayIsDroppedWhenAnotherSessionLoads) {
  if (!masks_available()) GTEST_SKIP() << "masks need OpenCV";
  Fixture f;
  const fs::path a = f.session("vase", turntable({.stops = 3}));
  const fs::path b = f.session("bowl", turntable({.stops = 3}));
  const auto panel = f.make();
  panel->set_session(path_to_utf8(a));
  take_load(*panel);
  ExportPanelParts p{*panel, f.bridge.get()};
  p.prev()->click();
  // Keeps hold of this one preview's signal before the session changes. The wait below is then for
  // the old result, which has to arrive while the new session is the current one for the test to
  // mean anything.
  const std::shared_ptr<const daderuvid::Signal> preview = panel->preview_posted();
  panel->set_session(path_to_utf8(b));
  take_posted(preview);
  take_load(*panel);
  EXPECT_FALSE(p.state().startsWith(QStringLiteral("Preview of"))) << p.state().toStdString();
  EXPECT_TRUE(p.preview().isNull());
  // A preview asked for in the new session is shown.
  p.prev()->click();
  take_preview(*panel);
  EXPECT_TRUE(p.state().startsWith(QStringLiteral("Preview of "))) << p.state().toStdString();
}

TEST(ExportPanel, MaskPreview) {
  // Without masks the click must end in a refusal in the state line. The text depends on the
  // cause: a child process whose module cannot be loaded names that module, while a build without
  // OpenCV gives its fixed sentence.
  if (!masks_available()) {
    Fixture f;
    const fs::path a = f.session("vase");
    const auto panel = f.make();
    panel->set_session(path_to_utf8(a));
    take_load(*panel);
    ExportPanelParts p{*panel, f.bridge.get()};
    p.prev()->click();
    take_preview(*panel);
    if (testsupport::in_child_without_libraries()) {
      EXPECT_THAT(p.state().toStdString(),
                  ::testing::StartsWith("Masks need OpenCV, " +
                                        testsupport::expected_module_text(testsupport::module_file("pivotta_masks"))));
      // The long sentence wraps in the tab's state line at both screen sizes (saved under PIVOTTA_GRAB_DIR).
      for (const QSize size : {QSize(1100, 720), QSize(1366, 768)}) {
        panel->resize(size);
        panel->show();
        QCoreApplication::processEvents();
        // The fault's number goes into the picture's name together with the width, so children
        // with different faults do not overwrite each other's pictures.
        const int fault = static_cast<int>(testsupport::child_module_fault());
        (void)grab(panel.get(), QString("mask_preview_module_%1_%2").arg(fault).arg(size.width()));
        // A label that did not wrap would raise the panel's minimum width, and Qt would then keep
        // the panel wider than the size asked for.
        EXPECT_LE(panel->width(), size.width());
      }
    } else {
      EXPECT_EQ(p.state().toStdString(), std::string(MASKS_NEED_OPENCV));
    }
    return;
  }
  for (const int n : {1, 2, 3, 36}) {
    SCOPED_TRACE(n);
    Fixture f;
    const fs::path a = f.session("vase", turntable({.stops = n}));
    const auto panel = f.make();
    panel->set_session(path_to_utf8(a));
    take_load(*panel);
    ExportPanelParts p{*panel, f.bridge.get()};
    p.prev()->click();
    take_preview(*panel);
    // The preview takes the photo at a third of the stops, counted from 1 and with whole-number
    // division: 1 and 2 stops give s001, 3 give s002 and 36 give s013.
    const std::string stem = fmt::format("vase_r01_s{:03}", n / 3 + 1);
    EXPECT_TRUE(p.state().startsWith(QString::fromStdString("Preview of " + stem + ": tinted = masked out (threshold ")))
        << p.state().toStdString();
    EXPECT_TRUE(p.state().endsWith("). Shift the threshold or grow the mask if the object is cut."));
    EXPECT_FALSE(p.preview().isNull());
    EXPECT_FALSE(p.canvas()->pixmap().isNull());
  }
  // A backlit pass: the mask from the backlit photo over the normal one; a
  // photo that cannot be read keeps the previous picture.
  Fixture f;
  const fs::path b = f.session("bowl", turntable({.stops = 3, .mask_pass = true}));
  const auto panel = f.make();
  panel->set_session(path_to_utf8(b));
  take_load(*panel);
  ExportPanelParts p{*panel, f.bridge.get()};
  p.prev()->click();
  take_preview(*panel);
  // Kept for the comparison after the failed preview below, which must leave this picture in
  // place.
  const QImage first = p.preview();
  ASSERT_FALSE(first.isNull());
  // Outside the backlit mask (the backdrop at the corner) the photo is tinted
  // red, the object in the middle is not; the canvas shows that picture.
  EXPECT_TRUE(tinted(first.pixel(2, 2))) << colour_at(first, 2, 2);
  EXPECT_FALSE(tinted(first.pixel(first.width() / 2, first.height() / 2)))
      << colour_at(first, first.width() / 2, first.height() / 2);
  const QImage canvas = p.canvas()->pixmap().toImage();
  ASSERT_FALSE(canvas.isNull());
  EXPECT_TRUE(tinted(canvas.pixel(2, 2))) << colour_at(canvas, 2, 2);
  // With 3 stops the preview uses s002, so that stop's files are the ones to spoil: the backlit
  // photo is overwritten and the normal one removed. The photos are named vase_ although the
  // folder is called bowl.
  write_file_atomic(b / "backlit" / "vase_r01_s002_backlit.jpg", "broken");
  fs::remove(b / "vase_r01_s002.jpg");
  p.prev()->click();
  take_preview(*panel);
  EXPECT_EQ(p.state(), "The photo could not be read: it is not a JPEG, PNG or TIFF image.");
  EXPECT_EQ(p.preview(), first);
  // A new size after the failed preview must not lose the picture on the canvas.
  panel->resize(900, 700);
  EXPECT_FALSE(p.canvas()->pixmap().isNull());
}

// A real job's progress: the state line at every signal.
TEST(ExportPanel, ExportWithARealJob) {
  Fixture f;
  // Set before make(), which then passes no starter, so the EXPORT below runs the panel's real
  // job.
  f.scripted = false;
  const fs::path a = f.session("vase", turntable({.stops = 3, .mask_pass = true}));
  const auto panel = f.make();
  panel->set_session(path_to_utf8(a));
  take_load(*panel);
  ExportPanelParts p{*panel, f.bridge.get()};
  // Leaves the viewer out of the job, so the list of states expected below has no steps for it.
  p.viewer()->setChecked(false);
  std::vector<std::string> states;
  bool ended = false;
  // The panel made its own connection when it was built, and Qt calls slots in the order they were
  // connected. The state read here is therefore the one this very signal has just set.
  QObject::connect(&f.bridge->hub(), &BridgeSignals::export_progress, panel.get(),
                   [&](std::int64_t, std::int64_t, const std::string&) { states.push_back(p.state().toStdString()); });
  QObject::connect(&f.bridge->hub(), &BridgeSignals::export_done, panel.get(),
                   [&](const std::string&, const Json&) { ended = true; });
  p.exp()->click();
  // The press leads to a load first; the export is under way only once that has been taken.
  take_load(*panel);
  // No progress has been delivered at this point, so the line shows the panel's own starting text.
  EXPECT_EQ(p.state(), "Exporting...");
  EXPECT_EQ(p.exp()->text(), "EXPORTING...");
  EXPECT_FALSE(p.exp()->isEnabled());
  EXPECT_FALSE(p.prev()->isEnabled());
  EXPECT_TRUE(p.open()->isEnabled());
  EXPECT_EQ(f.saves, 1);
  p.exp()->click();  // a second EXPORT while one runs starts nothing
  take_load(*panel);
  EXPECT_EQ(f.saves, 1);
  // The job's reports reach the panel through this thread's event loop, so the test has to keep
  // processing events and not simply block. The limit of 120000 ms, two minutes, turns a job that
  // never ends into a failure instead of a hang.
  QElapsedTimer guard;
  guard.start();
  while (!ended && guard.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_TRUE(ended);
  // When the masks were written, the panel goes on to show one of them. That preview is taken
  // here, since the state line checked below already speaks of it.
  take_preview(*panel);
  if (masks_available()) {
    // Ten states for ten signals: the masks stage and its 3 photos, the rc stage and 3 reports of
    // RealityCapture, then 2 for ms. Equal texts in a row are kept, because each signal counts and
    // not each change.
    const std::vector<std::string> want{"Working: masks", "Working: mask vase_r01_s001", "Working: mask vase_r01_s002",
                                        "Working: mask vase_r01_s003", "Working: rc", "Working: RealityCapture",
                                        "Working: RealityCapture", "Working: RealityCapture", "Working: ms",
                                        "Working: ms"};
    EXPECT_EQ(states, want);
    EXPECT_TRUE(p.state().startsWith("Export finished. Mask preview: vase_r01_s002 (tinted = masked out), one of the 3 "
                                     "masks written."))
        << p.state().toStdString();
  } else if (testsupport::in_child_without_libraries()) {
    // The amber line names the module and what the loader found, and the export goes on.
    const std::string amber = "Masks need OpenCV, " +
                              testsupport::expected_module_text(testsupport::module_file("pivotta_masks"));
    // Searches the whole log, because the export goes on after this line and logs more. Start, end
    // and colour must all fit the same entry; what stands between them is left open.
    const auto said = std::find_if(f.logs.begin(), f.logs.end(), [&](const auto& line) {
      return line.first.starts_with(amber) && line.first.ends_with("; exporting without masks.") &&
             line.second == std::string(C_WARN);
    });
    EXPECT_NE(said, f.logs.end());
  }
  EXPECT_EQ(p.bar()->value(), p.bar()->maximum());
  EXPECT_FALSE(p.report().isEmpty());
  EXPECT_EQ(f.logs.back(), (std::pair<std::string, std::string>{"Export finished.", std::string(C_TEAL)}));
  EXPECT_EQ(p.exp()->text(), "EXPORT");
  EXPECT_TRUE(p.exp()->isEnabled());
}

TEST(ExportPanel, EndingsOfAnExport) {
  const struct {
    // The text the job hands over at its end. An empty one means success and anything else is
    // shown as it stands in the state line; in the log it gets "Export: " in front, which is why a
    // stopped export reads "Export: Export stopped.".
    std::string err;
    std::string state;
    std::string log;
    std::string colour;
  } cases[] = {
      {"", "Export finished.", "Export finished.", std::string(C_TEAL)},
      {"Export stopped.", "Export stopped.", "Export: Export stopped.", std::string(C_WARN)},
      {"COLMAP: none of the photos were found.", "COLMAP: none of the photos were found.",
       "Export: COLMAP: none of the photos were found.", std::string(C_RED)},
      // A session moved away is a failure, whatever its folder is called.
      {export_folder_lost_text("/captures/stopped_vase"), export_folder_lost_text("/captures/stopped_vase"),
       "Export: " + export_folder_lost_text("/captures/stopped_vase"), std::string(C_RED)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    Fixture f;
    const fs::path a = f.session("vase");
    const auto panel = f.make();
    panel->set_session(path_to_utf8(a));
    take_load(*panel);
    ExportPanelParts p{*panel, f.bridge.get()};
    p.masks()->setChecked(false);
    p.exp()->click();
    take_load(*panel);
    // Stops the test here if the export did not start, since the next line reads the first entry.
    ASSERT_EQ(f.started.size(), 1u);
    // The options are gathered from the widgets at the press, so the box unticked just before must
    // show in them.
    EXPECT_FALSE(f.started[0].masks);
    EXPECT_EQ(f.logs.back(), (std::pair<std::string, std::string>{"Export started: vase.", std::string(C_TEAL)}));
    p.progress(1, 3, "ms");
    // A report with no total and no text. The bar's maximum is held at 1, because a Qt progress
    // bar with the range 0 to 0 turns into a moving busy bar, and the line keeps the last stage,
    // "Working: ms".
    p.progress(0, 0, "");
    EXPECT_EQ(p.bar()->maximum(), 1);
    EXPECT_EQ(p.state(), "Working: ms");
    // Leaves the bar at 2 of 4, which the check after the ending needs: success fills it to 4,
    // while a stopped or failed export leaves it at 2.
    p.progress(2, 4, "rc");
    EXPECT_TRUE(p.report().isEmpty());
    // STOP leaves an export alone and it never makes the window busy; closing stops it.
    RunPage& page = *panel;
    page.stop();
    EXPECT_EQ(f.cancels, 0);
    EXPECT_FALSE(page.running());
    page.close();
    EXPECT_EQ(f.cancels, 1);
    // The scripted export never ends by itself, so its ending is sent by hand. Closing has only
    // asked it to stop; the panel must still take whatever ending then arrives.
    p.done(c.err, Json::array({"line one", "line two"}));
    EXPECT_EQ(p.state().toStdString(), c.state);
    EXPECT_EQ(f.logs.back(), (std::pair<std::string, std::string>{c.log, c.colour}));
    // The report comes as a list of lines, and the box shows them joined by line breaks.
    EXPECT_EQ(p.report(), "line one\nline two");
    EXPECT_EQ(p.bar()->value(), c.err.empty() ? 4 : 2);
    EXPECT_TRUE(p.exp()->isEnabled());
    // The ending has made the panel let go of its job, so the stop function must not be called a
    // second time and the count stays at 1.
    panel->cancel();
    EXPECT_EQ(f.cancels, 1);  // no job: nothing to stop
  }
}

TEST(ExportPanel, GrabOfTheTab) {
  Fixture f;
  const fs::path a = f.session("vase", turntable({.stops = 6, .mask_pass = true}));
  const auto panel = f.make();
  panel->set_session(path_to_utf8(a));
  take_load(*panel);
  ExportPanelParts p{*panel, f.bridge.get()};
  if (masks_available()) p.prev()->click();
  take_preview(*panel);
  panel->show();
  // Lets the shown panel finish its layout and painting, so that the places and colours checked in
  // the picture are the settled ones.
  QApplication::processEvents();
  const QImage image = grab(panel.get(), "export_panel");
  // At the tab's own size EXPORT and the buttons beside it are on screen
  // whole: EXPORT ready in teal, the others plain.
  for (QPushButton* b : {p.exp(), p.open(), p.plan()}) {
    // Fails when part of the button is cut off or lies outside the picture, for example if the row
    // grows too wide for the tab's size.
    EXPECT_TRUE(whole_on(image, panel.get(), b)) << b->text().toStdString();
  }
  EXPECT_EQ(fill_on(image, panel.get(), p.exp()), hex(qcolor(C_TEAL)));
  EXPECT_EQ(fill_on(image, panel.get(), p.open()), hex(qcolor(C_ELEVATED)));
  EXPECT_EQ(fill_on(image, panel.get(), p.plan()), hex(qcolor(C_ELEVATED)));
  // With the how-to closed the lower groups come into view.
  p.howto_button()->click();
  // Hiding the how-to posts a new layout, and handling that can post further events, so one round
  // might grab the tab half arranged.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  grab(panel.get(), "export_panel_howto_closed");
  // The whole settings column, as far as it scrolls.
  const auto* scroll = panel->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // Grabs the widget inside the scroll area, which has its full height whatever part the viewport
  // shows. The check below confirms that the column is really taller than the viewport, so this
  // picture holds more than the one of the tab.
  const QImage column = grab(scroll->widget(), "export_panel_settings");
  EXPECT_GT(column.height(), scroll->viewport()->height());
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
