// The device session against a zero-latency virtual unit: one command's round trip
// through the session (gate, write, pump, decode, publish, hand-over), and the CPU
// time that one idle unit's status polling costs over 10 s.
//
// A round trip crosses threads twice: the caller writes (the virtual unit answers
// on the caller's thread) and the reply is queued to the transport's pump, which
// decodes and publishes it and then wakes the caller through the reply slot. Those
// two wake-ups are most of its time, and they cost what the machine's scheduler
// makes them cost, so the same run first measures the bare mechanism: one
// condition-variable hand-off from one thread to another (its one-way latency),
// and a ping-pong of two such hand-offs, the floor under any round trip that
// crosses to another thread and back. The round trip is reported also as ratios
// to both.

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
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

using Clock = std::chrono::steady_clock;

double micros_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

struct HandOffFigures {
  std::vector<double> one_way;    // from the notify to the waiter running, µs
  std::vector<double> ping_pong;  // there and back, µs
};

// One bare condition-variable hand-off each way between two threads, `rounds`
// times: the notifier stamps the time, the waiter stamps its wake-up and answers
// the same way. Both threads block between rounds, as the caller and the pump do.
HandOffFigures measure_hand_offs(std::size_t rounds) {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t sent = 0;
  std::uint64_t answered = 0;
  Clock::time_point stamped;
  HandOffFigures figures;
  figures.one_way.reserve(rounds);
  figures.ping_pong.reserve(rounds);
  std::thread peer([&] {
    for (std::uint64_t seen = 0; seen < rounds; ++seen) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return sent > seen; });
      figures.one_way.push_back(micros_between(stamped, Clock::now()));
      answered = sent;
      lock.unlock();
      changed.notify_all();
    }
  });
  for (std::uint64_t round = 1; round <= rounds; ++round) {
    const auto start = Clock::now();
    {
      std::lock_guard lock(mutex);
      stamped = Clock::now();
      sent = round;
    }
    changed.notify_all();
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return answered == round; });
    lock.unlock();
    figures.ping_pong.push_back(micros_between(start, Clock::now()));
  }
  peer.join();
  return figures;
}

void BM_SessionRoundTrip(benchmark::State& state) {
  // The baseline is taken on both sides of the round trips, so a machine whose
  // load changes during the run weighs on both alike.
  HandOffFigures hand_offs = measure_hand_offs(10000);
  Bench bench;
  const DaderuvidCommand status = bench.session->commands().status_get();
  std::vector<double> micros;
  micros.reserve(100000);
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(bench.session->send(status));
    micros.push_back(micros_between(start, Clock::now()));
  }
  const HandOffFigures after = measure_hand_offs(10000);
  hand_offs.one_way.insert(hand_offs.one_way.end(), after.one_way.begin(), after.one_way.end());
  hand_offs.ping_pong.insert(hand_offs.ping_pong.end(), after.ping_pong.begin(), after.ping_pong.end());
  const double median = percentile(micros, 0.5);
  const double p99 = percentile(micros, 0.99);
  const double hand_off_median = percentile(hand_offs.one_way, 0.5);
  const double hand_off_p99 = percentile(hand_offs.one_way, 0.99);
  const double ping_pong_median = percentile(hand_offs.ping_pong, 0.5);
  const double ping_pong_p99 = percentile(hand_offs.ping_pong, 0.99);
  state.counters["median_us"] = median;
  state.counters["p99_us"] = p99;
  state.counters["handoff_median_us"] = hand_off_median;
  state.counters["handoff_p99_us"] = hand_off_p99;
  state.counters["pingpong_median_us"] = ping_pong_median;
  state.counters["pingpong_p99_us"] = ping_pong_p99;
  state.counters["median_x_handoff"] = median / hand_off_median;
  state.counters["p99_x_handoff"] = p99 / hand_off_p99;
  state.counters["median_x_pingpong"] = median / ping_pong_median;
  state.counters["p99_x_pingpong"] = p99 / ping_pong_p99;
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
