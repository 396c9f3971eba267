// A run tab's photos on their way to the screen: the bench's 24 MP camera JPEG
// (6000 x 4000, the fixtures' scene, quality 92, with its EXIF orientation)
// handed to the tab's preview and film strip as a run hands each photo on.
//
//   BM_RunPhotoGuiThread/O   the GUI thread's time for one photo of orientation
//                            O (1 or 6): the hand-over, then, once the decoder's
//                            thread is done, taking its pictures and painting
//                            the strip. In each repetition djpeg -scale 1/8 of
//                            the same file is timed too, in turn with it (a
//                            whole process, its start included): gui_ms,
//                            djpeg_ms and x_djpeg = gui / djpeg are the medians
//                            of PAIRS pairs; ready_ms, the median time from
//                            the hand-over to the picture decoded on the
//                            decoder's thread (to within a millisecond's
//                            polling). Goal: x_djpeg at most 1.5.
//   BM_HeartbeatWhilePhotosArrive
//                            photos of both orientations arriving every 0.5 s
//                            for 10 s while a 10 ms timer beats on the same
//                            thread: worst_late_ms is the latest any beat came
//                            (its wait beyond 10 ms), p99_late_ms the 99th
//                            percentile. Goal: worst at most 50 ms.
//
//   build-release/bench/photo_display_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/core/paths.h"
#include "app/ui/widgets/film_strip.h"
#include "app/ui/widgets/photo_decode.h"
#include "app/ui/widgets/preview_label.h"
#include "app/ui/widgets/run_group.h"
#include "tests/app/ui/large_photos.h"
#include "tests/support/app/run_tool.h"
#include "tests/support/app/temp_dir.h"

namespace {

using pivotta::Bytes;
using Clock = std::chrono::steady_clock;

constexpr int PAIRS = 9;

// The lower part of a run tab: the preview above a strip that hides until the
// first photo, at the window's usual width.
struct RunPhotos : QWidget {
  pivotta::PreviewLabel* preview = new pivotta::PreviewLabel(QStringLiteral("Last photo"));
  pivotta::FilmStrip* strip = new pivotta::FilmStrip;
  std::shared_ptr<pivotta::PhotoDecoder> decoder = std::make_shared<pivotta::PhotoDecoder>();
  RunPhotos() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(preview, 1);
    layout->addWidget(strip);
    strip->hide();
    preview->set_decoder(decoder);
    strip->set_decoder(decoder);
    resize(1366, 420);
    show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
};

struct Photo {
  QString path;
  Bytes jpeg;
};

struct Fixture {
  pivotta::testing::TempDir tmp;
  Photo photos[2];  // orientation 1, then 6
};

Fixture& fixture() {
  static Fixture f;
  static const bool made = [] {
    int i = 0;
    for (const int orientation : {1, 6}) {
      const pivotta::testing::PhotoFixture p = pivotta::testing::camera_photo(
          f.tmp, "DSC_000" + std::to_string(orientation) + ".jpg", 6000, 4000, orientation);
      f.photos[i++] = {p.path, p.jpeg};
    }
    return true;
  }();
  (void)made;
  return f;
}

const Photo& photo_of(int orientation) { return fixture().photos[orientation == 6 ? 1 : 0]; }

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1.0 : v[v.size() / 2];
}

// One photo through the tab; the GUI thread's milliseconds. The wait for the
// decoder's thread is not counted: the GUI thread is free meanwhile. `ready_ms`
// is the time from the hand-over to the decoded picture.
double gui_ms(RunPhotos& tab, const Photo& p, int& frame, double* ready_ms = nullptr) {
  const std::size_t before = tab.decoder->decoded();
  const auto handed = Clock::now();
  auto t = handed;
  pivotta::show_run_photo(tab.preview, tab.strip, p.path, p.jpeg, QString::number(++frame));
  double ms = ms_since(t);
  while (tab.decoder->decoded() == before || tab.decoder->waiting() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (ready_ms != nullptr) *ready_ms = ms_since(handed);
  t = Clock::now();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  tab.strip->repaint();
  ms += ms_since(t);
  // A frame without its picture was not measured whole.
  return tab.strip->items().back().paint.isNull() ? -1.0 : ms;
}

double djpeg_ms(const Photo& p) {
  const auto t = Clock::now();
  const auto run = pivotta::testing::run_tool(
      "/usr/bin/djpeg", {"-scale", "1/8", "-outfile", "/dev/null", pivotta::path_to_utf8(pivotta::path_from_qstring(p.path))});
  const double ms = ms_since(t);
  return run.exit_code == 0 ? ms : -1.0;
}

void BM_RunPhotoGuiThread(benchmark::State& state) {
  const Photo& p = photo_of(static_cast<int>(state.range(0)));
  RunPhotos tab;
  int frame = 0;
  gui_ms(tab, p, frame);  // the strip shows from the first photo on
  for (auto _ : state) {
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    std::vector<double> ready;
    for (int i = 0; i < PAIRS; ++i) {
      double r = 0.0;
      const double a = gui_ms(tab, p, frame, &r);
      ready.push_back(r);
      if (a < 0) {
        state.SkipWithError("the strip's frame got no picture");
        return;
      }
      const double b = djpeg_ms(p);
      if (b <= 0) {
        state.SkipWithError("djpeg failed (scripts/bootstrap installs libjpeg-turbo-progs)");
        return;
      }
      ours.push_back(a);
      theirs.push_back(b);
      ratios.push_back(a / b);
    }
    state.SetIterationTime(median(ours) / 1000.0);
    state.counters["gui_ms"] = median(ours);
    state.counters["djpeg_ms"] = median(theirs);
    state.counters["x_djpeg"] = median(ratios);
    state.counters["ready_ms"] = median(ready);
  }
}

void BM_HeartbeatWhilePhotosArrive(benchmark::State& state) {
  RunPhotos tab;
  for (auto _ : state) {
    std::vector<double> late;
    QElapsedTimer since;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      late.push_back(std::max(0.0, static_cast<double>(since.nsecsElapsed()) / 1e6 - 10.0));
      since.restart();
    });
    int sent = 0;
    int frame = 0;
    QTimer photos;
    photos.setInterval(500);
    QObject::connect(&photos, &QTimer::timeout, [&] {
      const Photo& p = fixture().photos[sent % 2];
      pivotta::show_run_photo(tab.preview, tab.strip, p.path, p.jpeg, QString::number(++frame));
      if (++sent == 20) QTimer::singleShot(600, qApp, [] { QCoreApplication::exit(0); });
    });
    since.start();
    beat.start();
    photos.start();
    QCoreApplication::exec();
    beat.stop();
    photos.stop();
    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    const double worst = sorted.empty() ? -1.0 : sorted.back();
    state.SetIterationTime(worst / 1000.0);
    state.counters["worst_late_ms"] = worst;
    state.counters["p99_late_ms"] = sorted.empty() ? -1.0 : sorted[sorted.size() * 99 / 100];
    state.counters["beats"] = static_cast<double>(sorted.size());
  }
}

}  // namespace

BENCHMARK(BM_RunPhotoGuiThread)->Arg(1)->Arg(6)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeartbeatWhilePhotosArrive)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
