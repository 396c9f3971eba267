// Event-stream fan-out and the command gate's hand-off latency.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "daderuvid/concurrency.h"
#include "daderuvid/events.h"

namespace {

using daderuvid::EventStream;
using daderuvid::FifoLock;

// One producer adding to a stream with N subscriptions; the consumer side drains
// every 128 events so the queues stay below their bound (no drops on the hot path).
void BM_FanOutToSubscriptions(benchmark::State& state) {
  const auto subscribers = static_cast<int>(state.range(0));
  auto stream = EventStream<std::int64_t>::create("bench");
  std::vector<std::shared_ptr<daderuvid::Subscription<std::int64_t>>> subs;
  for (int i = 0; i < subscribers; ++i) subs.push_back(stream->subscribe());
  std::int64_t n = 0;
  for (auto _ : state) {
    stream->add(n++);
    if ((n & 127) == 0) {
      for (auto& s : subs) benchmark::DoNotOptimize(s->drain());
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["deliveries/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * subscribers, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FanOutToSubscriptions)->Arg(1)->Arg(4)->Arg(16);

// The same fan-out to taps (synchronous callbacks on the adding thread).
void BM_FanOutToTaps(benchmark::State& state) {
  const auto taps = static_cast<int>(state.range(0));
  auto stream = EventStream<std::int64_t>::create("bench");
  std::int64_t sum = 0;
  for (int i = 0; i < taps; ++i) stream->tap([&sum](const std::int64_t& e) { sum += e; });
  std::int64_t n = 0;
  for (auto _ : state) stream->add(n++);
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FanOutToTaps)->Arg(1)->Arg(4)->Arg(16);

// A subscription with a live consumer thread blocked in next_event: the cost of a
// cross-thread delivery, publish to consumer wake-up included.
void BM_FanOutToWaitingConsumers(benchmark::State& state) {
  const auto consumers = static_cast<int>(state.range(0));
  auto stream = EventStream<std::int64_t>::create("bench");
  std::vector<std::thread> threads;
  std::atomic<std::int64_t> received{0};
  for (int i = 0; i < consumers; ++i) {
    auto sub = stream->subscribe(std::nullopt);
    threads.emplace_back([sub, &received] {
      while (sub->next_event()) received.fetch_add(1, std::memory_order_relaxed);
    });
  }
  std::int64_t n = 0;
  for (auto _ : state) stream->add(n++);
  stream->close();
  for (auto& t : threads) t.join();
  state.SetItemsProcessed(state.iterations());
  state.counters["deliveries/s"] =
      benchmark::Counter(static_cast<double>(received.load()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FanOutToWaitingConsumers)->Arg(1)->Arg(4)->Arg(16)->UseRealTime();

// Uncontended acquire and release: the session's path when one command is sent at a time.
void BM_FifoLockUncontended(benchmark::State& state) {
  FifoLock lock;
  for (auto _ : state) {
    lock.acquire();
    lock.release();
  }
}
BENCHMARK(BM_FifoLockUncontended);

// Hand-off between two threads that alternate strictly: each release passes the lock
// straight to the other, waiting thread. Reported per hand-off.
void BM_FifoLockHandOff(benchmark::State& state) {
  for (auto _ : state) {
    constexpr int ROUNDS = 20000;
    FifoLock lock;
    lock.acquire();
    std::atomic<bool> partner_queued{false};
    std::thread partner([&] {
      partner_queued = true;
      for (int i = 0; i < ROUNDS; ++i) {
        lock.acquire();
        lock.release();
      }
    });
    while (!partner_queued.load() || lock.waiting() == 0) std::this_thread::yield();
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < ROUNDS; ++i) {
      lock.release();
      lock.acquire();
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    lock.release();
    partner.join();
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count() / (2.0 * ROUNDS));
  }
}
BENCHMARK(BM_FifoLockHandOff)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
