// The device session against a zero-latency virtual unit: one command's round trip
// through the session (gate, write, pump, decode, publish, hand-over), and the CPU
// time that one idle unit's status polling costs over 10 s.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "daderuvid/devices/models.h"
#include "daderuvid/session/session.h"
#include "tests/support/fake_transport.h"
#include "tests/support/virtual_unit.h"

namespace {

using namespace daderuvid;
using namespace daderuvid::testing;

struct Bench {
  Bench() {
    transport->start_scan();
    transport->push_advertisement(std::make_shared<FakeRadioHandle>("B1", ""), RIRE_VEDO_V3().ble_adv_name(),
                                  FakeAdvertisement{}.service_data(RIRE_VEDO_V3()), -50);
    transport->flush();
    session = DaderuvidSession::open(*transport, transport->book().entries().at(0));
    unit->attach(transport->links().at(0));
  }
  ~Bench() {
    session->close();
    unit->shutdown();
    transport->dispose();
  }
  std::shared_ptr<FakeTransport> transport = FakeTransport::create();
  std::shared_ptr<VirtualUnit> unit = VirtualUnit::create(VirtualFamily::HEAD);
  std::shared_ptr<DaderuvidSession> session;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void BM_SessionRoundTrip(benchmark::State& state) {
  Bench bench;
  const DaderuvidCommand status = bench.session->commands().status_get();
  std::vector<double> micros;
  micros.reserve(100000);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bench.session->send(status));
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["median_us"] = percentile(micros, 0.5);
  state.counters["p99_us"] = percentile(micros, 0.99);
}
BENCHMARK(BM_SessionRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_IdleStatusPollingCpu(benchmark::State& state) {
  for (auto _ : state) {
    Bench bench;
    const std::clock_t cpu_start = std::clock();
    bench.session->start_status_polling();  // the default 250 ms interval
    std::this_thread::sleep_for(std::chrono::seconds(10));
    bench.session->stop_status_polling();
    const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    state.counters["cpu_ms_per_10s"] = cpu_ms;
    state.counters["polls"] = static_cast<double>(bench.unit->status_polls());
  }
}
BENCHMARK(BM_IdleStatusPollingCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
