// A full paint of the MOTION tab's curve graph, as the GUI thread does it at
// every drag step: 6 keys on 4 axes with every curve type, a selected key with
// its handles and the playhead, into a 1600 x 500 image. Goal (Release): a
// paint within 10 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "app/ui/motion/graph_editor.h"
#include "bench/bench_keys.h"

namespace {

using namespace pivotta;
using bench::six_keys;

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
