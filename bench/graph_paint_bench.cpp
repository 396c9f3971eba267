// A full paint of the MOTION tab's curve graph, as the GUI thread does it at
// every drag step: 6 keys on 4 axes with every curve type, a selected key with
// its handles and the playhead, into a 1600 x 500 image. Goal (Release): a
// paint within 10 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "app/ui/graph_editor.h"

namespace {

using namespace pivotta;

MotionKeys six_keys() {
  const char* interps[] = {"ease", "smooth", "linear", "ease", "smooth", "ease"};
  const double weights[] = {0.4, 0.3, 0.4, 0.65, 0.2, 0.5};
  const double times[] = {0.0, 4.5, 9.0, 16.0, 21.5, 30.0};
  const double pan[] = {-20.0, 15.0, 60.0, 95.0, 120.0, 130.0};
  const double tilt[] = {-5.0, -3.0, 2.0, 8.0, 4.0, 0.0};
  const double slide[] = {0.0, 12.0, 25.0, 25.2, 40.0, 55.0};
  const double turn[] = {0.0, 30.0, 90.0, 180.0, 250.0, 360.0};
  MotionKeys keys;
  for (int i = 0; i < 6; ++i) {
    MotionKey k;
    k.t = times[i];
    k.v = AxisValues{{"TURN", turn[i]}, {"PAN", pan[i]}, {"TILT", tilt[i]}, {"SLIDE", slide[i]}};
    k.interp = interps[i];
    k.w = weights[i];
    keys.push_back(std::move(k));
  }
  return keys;
}

void BM_GraphPaint(benchmark::State& state) {
  MotionKeys keys = six_keys();
  GraphEditor graph;
  graph.resize(1600, 500);
  graph.set_data(&keys, {"TURN", "PAN", "TILT", "SLIDE"}, 2);
  graph.set_playhead(12.5);
  QImage image(1600, 500, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    graph.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_GraphPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
