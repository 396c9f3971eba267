// From a capture to the photogrammetry projects, as a new user goes through it
// on the simulator: the window as --simulate builds it (the simulated units
// linked through the program's own link factory, on the stepped clock), the
// camera server's stand-in taking the photos. SCAN, CONNECT, the pan head used
// as the turntable and the tilt head as TILT; PLAN A CAPTURE, then 2 rings of
// 12 positions with the backlit pass, CONTINUE at the backlight; the
// PHOTOGRAMMETRY tab loads the finished session by itself; PREVIEW A MASK;
// EXPORT with masks, RealityCapture, Metashape, COLMAP and the spin viewer
// (lens entered), the files read back by the real tools; a second EXPORT cut
// short by closing the window. A stopped capture is not handed to the tab; a
// capture without a camera, a panorama and a focus stack are refused by it
// with their own texts.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <fmt/format.h>

#include "tests/support/app/by_text.h"
#include "tests/support/source_paths.h"
#include "app/core/atomic_file.h"
#include "app/core/capture_clock.h"
#include "app/core/json_file.h"
#include "app/core/paths.h"
#include "app/exports/masks.h"
#include "app/exports/session_reader.h"
#include "app/link/link_factory.h"
#include "app/panorama/pano_run.h"
#include "app/runs/xmp_sidecar.h"
#include "app/sim/sim_world.h"
#include "app/stack/stack_run.h"
#include "app/ui/export/export_panel.h"
#include "tests/app/ui/export_panel_waits.h"
#include "app/ui/widgets/no_scroll.h"
#include "app/ui/shell/services_factory.h"
#include "app/ui/turntable/turntable_page.h"
#include "app/ui/turntable/turntable_panel.h"
#include "app/ui/gear/unit_tile.h"
#include "capture/capture_engines.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/app/ui/sim_units_window.h"
#include "tests/support/app/recording_bridge.h"
#include "tests/support/app/run_colmap_bat.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/session_fixture.h"
#include "tests/support/app/sim_link_support.h"
#include "tests/support/app/stand_in_dcc_server.h"
#include "tests/support/app/stand_in_engines.h"

namespace pivotta {

namespace testing {
namespace {

namespace fs = std::filesystem;
// What the tests reach: the window's widgets by their texts, its tabs' public
// surface and the shell's probe.
struct PhotoSimSurface {
  static UnitTables& tables(MainWindow& w) { return MainWindowProbe::tables(w); }
  static QPushButton* scan(MainWindow& w) { return by_text<QPushButton>(&w, QStringLiteral("SCAN")); }
  static QPushButton* connect(MainWindow& w) { return by_text<QPushButton>(&w, QStringLiteral("CONNECT")); }
  static QCheckBox* link_box(MainWindow& w) {
    return by_text<QCheckBox>(&w, QStringLiteral("Link the pan head, slider and tilt head as one rig"));
  }
  // The unit tiles by address.
  static std::map<std::string, UnitTile*> tiles(MainWindow& w) {
    std::map<std::string, UnitTile*> out;
    for (UnitTile* tile : w.findChildren<UnitTile*>()) out[tile->mac] = tile;
    return out;
  }
  static TurntablePage& page(MainWindow& w) { return *w.turntable_panel(); }
  static ExportPanel* panel(MainWindow& w) { return MainWindowProbe::page<ExportPanel>(w, "PHOTOGRAMMETRY"); }
  static bool running(MainWindow& w) { return w.turntable_panel()->running(); }
  static QPushButton* stop(MainWindow& w) { return by_text<QPushButton>(&w, QStringLiteral("STOP   (ESC)")); }
};
using Probe = PhotoSimSurface;

const std::string TURN_HEAD{SimWorld::PAN_HEAD};
const std::string TILT_HEAD{SimWorld::TILT_HEAD};
const std::string SLIDER{SimWorld::SLIDER};
constexpr int PHOTO_W = 640;
constexpr int PHOTO_H = 480;

// The field of the field row whose name starts with `name` (any case).
template <class T>
T* field_of_row(QWidget* in, const QString& name) {
  for (T* field : in->findChildren<T*>()) {
    QWidget* row = field->parentWidget();
    if (row == nullptr || row->objectName() != QLatin1String("fieldrow")) continue;
    for (QLabel* label : row->findChildren<QLabel*>()) {
      if (label->text().startsWith(name, Qt::CaseInsensitive)) return field;
    }
  }
  return nullptr;
}

QLabel* label_with(QWidget* in, const QString& start) {
  for (QLabel* l : in->findChildren<QLabel*>()) {
    if (l->text().startsWith(start)) return l;
  }
  return nullptr;
}

class PhotogrammetryOnSim : public SimUnitsWindow {
 protected:
  PhotogrammetryOnSim() {
    server.set_cameras({"Sim Camera (SIM0001)"});
    server.set_selected("SIM0001");
    // Like the camera server, the stand-in saves each photo under the name it
    // is asked for: the object seen at the stop's angle, lit, or dark against
    // the backlight in the backlit pass.
    server.save_as_asked([this](const std::string& name) {
      std::smatch m;
      double turn = 0.0;
      if (std::regex_search(name, m, std::regex("_s(\\d+)"))) turn = (std::stoi(m[1]) - 1) * 360.0 / stops;
      const bool backlit = name.find("_backlit") != std::string::npos;
      ++shots;
      return object_jpeg(PHOTO_W, PHOTO_H, turn, backlit);
    });
  }

  // The window --simulate builds: the simulator's units through the program's
  // link factory; the tilt head's limits were taught on an earlier day.
  std::unique_ptr<MainWindow> open() {
    fs::create_directories(paths.units_file.parent_path());
    EXPECT_FALSE(save_json(paths.units_file, Json{{TILT_HEAD, {{"tilt_ref", {{"level", 0.0}, {"lowest", 40.0},
                                                                             {"highest", -30.0}}}}}})
                     .has_value());
    Services s = sim_services(7);
    s.engines = std::make_shared<StandInEngines>(server.port(), stepped);
    return window(std::move(s));
  }

  // SCAN, tick the two heads, their roles on their tiles, and the slider, CONNECT.
  void connect_rig(MainWindow& w) {
    connect_units(w, {{TURN_HEAD, "turntable"}, {TILT_HEAD, "tilt"}, {SLIDER, ""}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(Probe::tables(w).axis_map.count("TURN"), 1u);
    EXPECT_EQ(Probe::tables(w).axis_map.at("TURN").mac, TURN_HEAD);
    ASSERT_EQ(Probe::tables(w).axis_map.count("TILT"), 1u);
  }

  // START, CONTINUE whenever the run asks for it, until the run has ended.
  void capture(MainWindow& w) {
    TurntablePage& t = Probe::page(w);
    t.btn_start->click();
    ASSERT_TRUE(Probe::running(w)) << t.lb_run->text().toStdString();
    ASSERT_TRUE(wait_for([&] {
      if (!t.btn_continue->isHidden()) {
        ++continues;
        t.btn_continue->click();
      }
      return !Probe::running(w);
    })) << t.lb_run->text().toStdString();
  }

  // The window of the refusals, shown: the rig connected, the tab's session
  // field found, one ring of four positions without a camera planned.
  void plan_refused(MainWindow& w) {
    w.show();
    w.resize(1280, 800);
    connect_rig(w);
    if (HasFatalFailure()) return;
    panel = Probe::panel(w);
    for (QLineEdit* e : panel->findChildren<QLineEdit*>()) {
      if (e->placeholderText() == QStringLiteral("A capture session folder")) field = e;
    }
    ASSERT_NE(field, nullptr);
    TurntablePage& t = Probe::page(w);
    t.sp_rings->setValue(1);
    t.sp_stops->setValue(4);
    t.sp_settle->setValue(0.0);
    t.chk_mask->setChecked(false);
    t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("none")));
    t.ed_out->setText(QString::fromStdString(path_to_utf8(tmp / "captures")));
  }

  fs::path session_folder(const std::string& prefix) const {
    for (const auto& e : fs::directory_iterator(tmp / "captures")) {
      if (e.is_directory() && e.path().filename().string().starts_with(prefix)) return e.path();
    }
    return {};
  }

  StandInDccServer server;
  int stops = 12;
  std::atomic<int> shots{0};
  int continues = 0;
  ExportPanel* panel = nullptr;  // plan_refused's finds
  QLineEdit* field = nullptr;
};

// The exported files checked by the tools that read them.
void check_sidecars(const Session& sess) {
  std::vector<std::string> sidecars;
  for (const PhotoRecord& row : sess.photos) sidecars.push_back(path_to_utf8(sidecar_path(*row.path)));
  std::vector<std::string> lint{"--noout"};
  lint.insert(lint.end(), sidecars.begin(), sidecars.end());
  const ToolRun xml = run_tool("xmllint", lint);
  EXPECT_EQ(xml.exit_code, 0) << xml.err;
  std::vector<std::string> args{"-j", "-api", "XMPAutoConv=0", "-XMP-zrpt:Ring", "-XMP-zrpt:Stop", "-XMP-zrpt:Pass",
                                "-XMP-xcr:PosePrior", "-XMP-xcr:Position", "-XMP-xcr:Rotation",
                                "-XMP-xcr:FocalLength35mm"};
  args.insert(args.end(), sidecars.begin(), sidecars.end());
  const ToolRun exif = run_tool("exiftool", args);
  ASSERT_EQ(exif.exit_code, 0) << exif.err;
  const Json back = Json::parse(exif.out);
  ASSERT_EQ(back.size(), sidecars.size());
  for (std::size_t i = 0; i < sidecars.size(); ++i) {
    const PhotoRecord& row = sess.photos[i];
    EXPECT_EQ(back[i]["Ring"], std::stoi(row.text("ring"))) << sidecars[i];
    EXPECT_EQ(back[i]["Stop"], std::stoi(row.text("stop"))) << sidecars[i];
    EXPECT_EQ(back[i]["Pass"], "photo") << sidecars[i];
    EXPECT_EQ(back[i]["PosePrior"], "initial") << sidecars[i];
    EXPECT_TRUE(back[i]["Position"].is_string()) << sidecars[i];
    EXPECT_TRUE(back[i]["Rotation"].is_string()) << sidecars[i];
    // 35 mm on a 36 mm wide sensor.
    EXPECT_EQ(back[i]["FocalLength35mm"].dump(), "35") << sidecars[i];
  }
}

// The masks equal, pixel for pixel, python3-opencv's steps on the backlit photos.
void check_masks(const Session& sess, const fs::path& tools, int offset, int grow, const TempDir& tmp) {
  const fs::path base = tmp / "baseline";
  fs::create_directories(base);
  std::vector<std::string> args{path_to_utf8(tools / "mask_baseline.py"), "batch", path_to_utf8(base), "dark",
                                std::to_string(offset), std::to_string(grow)};
  std::map<std::pair<std::int64_t, std::int64_t>, fs::path> twins;
  for (const PhotoRecord& b : sess.backlit) {
    ASSERT_TRUE(b.path) << b.text("photo");
    twins[{b.ring_i, b.stop_i}] = *b.path;
    args.push_back(path_to_utf8(*b.path));
  }
  const ToolRun py = run_tool("/usr/bin/python3", args, 600.0);
  ASSERT_EQ(py.exit_code, 0) << py.err << " (scripts/bootstrap installs python3-opencv)";
  for (const PhotoRecord& p : sess.photos) {
    const fs::path source = twins.at({p.ring_i, p.stop_i});
    const auto made = decode_mask(read_file_bytes(sess.folder / "masks" / path_from_utf8(stem(p.text("photo")) + ".png")));
    const auto want = decode_mask(read_file_bytes(base / (source.filename().string() + ".png")));
    ASSERT_TRUE(made && want) << p.text("photo");
    EXPECT_TRUE(*made == *want) << p.text("photo");
  }
}

TEST_F(PhotogrammetryOnSim, CaptureWithABacklitPassThenEveryExportAndACloseDuringTheNext) {
  const auto w = open();
  w->show();
  w->resize(1280, 800);
  connect_rig(*w);
  if (HasFatalFailure()) return;

  // The photogrammetry tab's way in: PLAN A CAPTURE.
  QTabWidget* tabs = MainWindowProbe::tabs(*w);
  ExportPanel* panel = Probe::panel(*w);
  tabs->setCurrentIndex(6);
  QPushButton* plan = by_text<QPushButton>(panel, QStringLiteral("PLAN A CAPTURE"));
  ASSERT_NE(plan, nullptr);
  plan->click();
  ASSERT_EQ(tabs->currentIndex(), 2);
  TurntablePage& t = Probe::page(*w);
  EXPECT_EQ(t.sp_rings->value(), 2);
  EXPECT_EQ(t.sp_stops->value(), 24);
  // Twelve positions are enough here; the backlight is there; the camera server takes the photos.
  t.sp_stops->setValue(stops);
  t.sp_settle->setValue(0.0);
  t.sp_tilt->setValue(10.0);
  t.chk_mask->setChecked(true);
  t.cb_engine->setCurrentIndex(t.cb_engine->findData(QStringLiteral("dcc")));
  t.ed_out->setText(QString::fromStdString(path_to_utf8(tmp / "captures")));
  t.ed_session->setText(QStringLiteral("vase"));
  capture(*w);
  if (HasFatalFailure()) return;
  EXPECT_EQ(t.lb_run->text(), QStringLiteral("Finished. The PHOTOGRAMMETRY tab is ready for this session."));
  EXPECT_EQ(shots.load(), 2 * 12 * 2);
  EXPECT_GE(continues, 1);
  const fs::path folder = session_folder("vase_");
  ASSERT_FALSE(folder.empty());

  // The tab has the session without being asked.
  QLineEdit* field = nullptr;
  for (QLineEdit* e : panel->findChildren<QLineEdit*>()) {
    if (e->placeholderText() == QStringLiteral("A capture session folder")) field = e;
  }
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text().toStdString(), path_to_utf8(folder));
  take_load(*panel);
  EXPECT_NE(label_with(panel, QStringLiteral("vase: 24 photo(s) in 2 ring(s), 24 backlit.")), nullptr);
  tabs->setCurrentIndex(6);

  // The lens, every project.
  auto* focal = field_of_row<NoScrollDoubleSpinBox>(panel, QStringLiteral("Focal length"));
  auto* sensor = field_of_row<NoScrollDoubleSpinBox>(panel, QStringLiteral("Sensor width"));
  auto* width = field_of_row<NoScrollSpinBox>(panel, QStringLiteral("Spin viewer width"));
  ASSERT_TRUE(focal && sensor && width);
  focal->setValue(35.0);
  sensor->setValue(36.0);
  width->setValue(480);
  for (const char* box : {"Make masks (keep only the object)", "RealityCapture / RealityScan  (pose priors + masks)",
                          "Agisoft Metashape  (reference positions + masks)", "COLMAP  (masks, known poses, script)",
                          "Spin viewer  (one HTML page to share)"}) {
    auto* c = by_text<QCheckBox>(panel, QString::fromUtf8(box));
    ASSERT_NE(c, nullptr) << box;
    c->setChecked(true);
  }

  auto* state = panel->findChild<QLabel*>(QStringLiteral("stripteal"));
  ASSERT_NE(state, nullptr);
  by_text<QPushButton>(panel, QStringLiteral("PREVIEW A MASK"))->click();
  take_preview(*panel);
  if (masks_available()) {
    EXPECT_TRUE(state->text().startsWith("Preview of vase_r0") &&
                state->text().contains(": tinted = masked out (threshold "))
        << state->text().toStdString();
  }

  QPushButton* exp = by_text<QPushButton>(panel, QStringLiteral("EXPORT"));
  ASSERT_NE(exp, nullptr);
  exp->click();
  take_load(*panel);
  ASSERT_TRUE(wait_for([&] { return exp->text() == QStringLiteral("EXPORT"); })) << state->text().toStdString();
  ASSERT_TRUE(state->text().startsWith("Export finished.")) << state->text().toStdString();
  take_preview(*panel);
  auto* report = panel->findChild<QPlainTextEdit*>();
  ASSERT_NE(report, nullptr);
  const std::string said = report->toPlainText().toStdString();
  for (const std::string& start :
       {std::string("RealityCapture: pose priors in 24 sidecar(s) in "), std::string("Metashape: reference.csv (24 cameras)"),
        std::string("COLMAP: 24 images, "), std::string("Spin viewer: vase_spin.html (24 frames, ")}) {
    EXPECT_NE(said.find(start), std::string::npos) << start << "\n" << said;
  }
  if (masks_available()) {
    EXPECT_NE(said.find("Masks: 24 made from the backlit photos, in "), std::string::npos) << said;
    EXPECT_TRUE(state->text().contains(" Mask preview: ")) << state->text().toStdString();
  }
  const QProgressBar* bar = panel->findChild<QProgressBar*>();
  EXPECT_EQ(bar->value(), bar->maximum());
  // The preview came after the export's end: the event loop lays it out before it paints.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  const QImage shot = grab(w.get(), QStringLiteral("photogrammetry_after_export"));
  EXPECT_FALSE(shot.isNull());

  // What was written, read back by the programs that read it.
  const auto sess = Session::load(folder);
  ASSERT_EQ(sess->photos.size(), 24u);
  check_sidecars(*sess);
  const fs::path tools = fs::path(::pivotta::testing::test_data_dir()).parent_path() / "app" / "exports" / "tools";
  if (masks_available()) {
    // The export wrote the settings it used at its start.
    const Json prefs = load_json_file(paths.prefs_file).value;
    check_masks(*sess, tools, prefs.value("mask_offset", 0), prefs.value("mask_grow", 0), tmp);
  }
  {
    TempDir reader;
    const std::string ms = reader.read(folder / "export_metashape" / "reference.csv");
    EXPECT_EQ(std::count(ms.begin(), ms.end(), '\n'), 26) << ms;
    const ToolRun viewer = run_tool(
        "node", {path_to_utf8(tools / "check_viewer.js"), path_to_utf8(folder / "vase_spin.html"), "/usr/bin/chromium"},
        240.0);
    ASSERT_EQ(viewer.exit_code, 0) << viewer.err << " (scripts/bootstrap installs chromium, nodejs and playwright-core)";
    const Json r = Json::parse(viewer.out);
    EXPECT_EQ(r["errors"], Json::array());
    EXPECT_EQ(r["rings"], 2);
    EXPECT_EQ(r["frames"], Json::parse("[12, 12]"));
    EXPECT_EQ(r["widths"], Json::parse("[[480, 360], [480, 360]]"));
    EXPECT_EQ(r["ringbox_visible"], true);

    const fs::path out = folder / "export_colmap";
    const BatRun bat = run_colmap_bat(out, "colmap", ::pivotta::testing::built_program());
    std::string transcript;
    for (const BatStep& s : bat.steps) transcript += fmt::format("{} -> {}\n", s.what, s.run.exit_code);
    ASSERT_FALSE(bat.failed) << "stopped at " << bat.stopped_at << "\n" << transcript;
    EXPECT_EQ(reader.read(out / "sparse_known" / "ids_ok.txt"), "24 images matched\r\n") << transcript;
    ASSERT_NE(bat.find("triangulate"), nullptr) << transcript;
    EXPECT_EQ(bat.find("triangulate")->run.exit_code, 0) << bat.find("triangulate")->run.err;
  }

  // A second export, and the window closed while it runs: it is told to stop,
  // joined, and every file it was writing is either whole or not there.
  exp->click();
  take_load(*panel);
  ASSERT_EQ(exp->text(), QStringLiteral("EXPORTING..."));
  ASSERT_TRUE(wait_for([&] { return state->text().startsWith("Working: "); }));
  w->close();
  for (int i = 0; i < 60 && !workers->running().empty(); ++i) workers->join_within(*stepped, 1.0, 1.0);
  EXPECT_TRUE(workers->running().empty());
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
}

TEST_F(PhotogrammetryOnSim, AStoppedCaptureAndOneWithoutACameraAreRefusedWithTheirOwnTexts) {
  const auto w = open();
  ASSERT_NO_FATAL_FAILURE(plan_refused(*w));
  TurntablePage& t = Probe::page(*w);

  // A stopped capture is not handed over.
  t.ed_session->setText(QStringLiteral("cut"));
  t.btn_start->click();
  ASSERT_TRUE(Probe::running(*w));
  Probe::stop(*w)->click();
  ASSERT_TRUE(wait_for([&] { return !Probe::running(*w); }));
  EXPECT_TRUE(t.lb_run->text().startsWith("Ended: stopped")) << t.lb_run->text().toStdString();
  EXPECT_EQ(field->text(), QString());

  // A capture without a camera is handed over, and refused for it.
  t.ed_session->setText(QStringLiteral("bare"));
  capture(*w);
  if (HasFatalFailure()) return;
  const fs::path bare = session_folder("bare_");
  ASSERT_FALSE(bare.empty());
  EXPECT_EQ(field->text().toStdString(), path_to_utf8(bare));
  EXPECT_NE(label_with(panel, QString::fromUtf8(NO_PHOTOS.data(), NO_PHOTOS.size())), nullptr);
  EXPECT_FALSE(by_text<QPushButton>(panel, QStringLiteral("EXPORT"))->isEnabled());
  EXPECT_NE(lines(*w).back().find("Export: This session has no photos (motion only?)."), std::string::npos)
      << lines(*w).back();
  w->close();
}

// A panorama and a focus stack, shot by their runs on the same units with the
// camera server, are no capture sessions for the tab.
TEST_F(PhotogrammetryOnSim, APanoramaAndAFocusStackAreRefusedWithTheirOwnText) {
  const auto w = open();
  ASSERT_NO_FATAL_FAILURE(plan_refused(*w));
  const UnitTables& tables = Probe::tables(*w);
  const auto camera = [&] {
    return std::make_shared<capture::DccEngine>(capture::DccEngine::Options{
        .host = StandInDccServer::HOST, .port = server.port(), .clock = capture_clock(stepped)});
  };
  auto hub = std::make_shared<RecordingBridge>();
  PanoPlan pano_plan;
  pano_plan.engine = "dcc";
  pano_plan.out_folder = path_to_utf8(tmp / "captures");
  pano_plan.session = "hall";
  std::vector<Shot> row;
  for (int i = 0; i < 4; ++i) row.push_back({1, i + 1, 90.0 * i, 0.0, "row", 4});
  auto pano = std::make_shared<PanoRun>(
      hub, pano_plan,
      RunAxes{{"YAW", {tables.links.at(TURN_HEAD), tables.axis_map.at("TURN").sdk}},
              {"PITCH", {tables.links.at(TILT_HEAD), tables.axis_map.at("TILT").sdk}}},
      camera(), row, std::nullopt, stepped);
  pano->start();
  ASSERT_TRUE(heard(*stepped, *hub, "pano_done", 1, 300.0));
  ASSERT_TRUE(pano->join_for(30.0));
  ASSERT_EQ(hub->calls("pano_done")[0].args[0], "");
  StackPlan stack_plan;
  stack_plan.positions = {10.0, 10.5, 11.0};
  stack_plan.count = 3;
  stack_plan.near_mm = 10.0;
  stack_plan.far_mm = 11.0;
  stack_plan.engine = "dcc";
  stack_plan.out_folder = path_to_utf8(tmp / "captures");
  stack_plan.session = "bug";
  auto stack = std::make_shared<StackRun>(StackRun::Setup{
      .bridge = hub, .plan = stack_plan, .link = tables.links.at(SLIDER), .engine = camera(), .clock = stepped});
  stack->start();
  ASSERT_TRUE(heard(*stepped, *hub, "stack_done", 1, 300.0));
  ASSERT_TRUE(stack->join_for(30.0));
  ASSERT_EQ(hub->calls("stack_done")[0].args[0], "");
  for (const fs::path& folder : {pano->folder().value(), stack->folder().value()}) {
    ASSERT_TRUE(fs::exists(folder / "session.json")) << folder;
    ASSERT_GT(shots.load(), 0);
    panel->set_session(path_to_utf8(folder));
    take_load(*panel);
    EXPECT_NE(label_with(panel, QString::fromUtf8(NOT_A_SESSION.data(), NOT_A_SESSION.size())), nullptr) << folder;
    EXPECT_NE(lines(*w).back().find("Export: " + std::string(NOT_A_SESSION)), std::string::npos) << lines(*w).back();
    EXPECT_FALSE(by_text<QPushButton>(panel, QStringLiteral("EXPORT"))->isEnabled());
  }
  w->close();
}

}  // namespace
}  // namespace testing
}  // namespace pivotta
