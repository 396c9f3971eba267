/*
 * Exercises event streams by publishing values and checking what reaches two kinds of listener:
 * subscriptions, which queue events until a consumer reads them, and taps, which are callbacks run
 * inside the add that publishes. An add copies its listeners, runs the taps in registration order
 * and then queues the event for the subscriptions; most expected orders below follow from that. A
 * mapped stream attaches one forwarding tap to its source while it has a listener of its own, so
 * conversions are counted to see whether it is attached. Threaded cases use latches, barriers and
 * polling to reach a given interleaving, and join their threads before reading plain shared
 * variables.
 */
#include "daderuvid/events.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "daderuvid/api/errors.h"
#include "log_capture.h"
#include "tests/support/event_stream_peer.h"
#include "tests/support/polling.h"
#include "tests/support/removal_race.h"

namespace daderuvid {
namespace {

using testing::LogCapture;
using testsupport::eventually;
using IntStream = EventStream<int>;

// Turns a call that does not compile into false, so refusals can be asserted at compile time. This
// holds only while subscribe rejects the argument during overload resolution; an error inside its
// body would break the build instead.
template <class S, class A>
concept SubscribeTakes = requires(S& s, A a) { s.subscribe(a); };
static_assert(SubscribeTakes<IntStream, int>);
static_assert(SubscribeTakes<IntStream, std::nullopt_t>);
static_assert(!SubscribeTakes<IntStream, bool>, "a truth value is no capacity");
static_assert(!SubscribeTakes<IntStream, double>, "nor is a fractional number");
static_assert(!SubscribeTakes<EventFeed<int>, bool>);

// Both ends are included, so range(2, 257) holds 256 values; a start above the end gives an empty
// vector.
std::vector<int> range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

// ---------------------------------------------------------------- Subscription

TEST(SubscriptionTest, OverflowDropsTheOldestAndWarnsOnce) {
  struct Case {
    // An empty optional stands for a subscription without a limit, not for the default limit.
    std::optional<std::int64_t> capacity;
    int events;
    std::vector<int> kept;
    std::int64_t dropped;
    std::size_t warnings;
  };
  // With a limit of 256, 300 events lose the first 44 and keep 45 to 300. The warning count stays
  // at 1 however many are dropped, and the unlimited case neither drops nor warns.
  const std::vector<Case> cases = {
      {DEFAULT_MAX_PENDING, 257, range(2, 257), 1, 1},
      {DEFAULT_MAX_PENDING, 300, range(45, 300), 44, 1},
      {1, 3, {3}, 2, 1},
      {std::nullopt, 1000, range(1, 1000), 0, 0},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so that a warning from an earlier case is not counted again.
    LogCapture log;
    auto stream = IntStream::create("ble.2");
    // The nullopt has to be passed explicitly: leaving the argument out would select the default
    // limit.
    auto sub = c.capacity ? stream->subscribe(*c.capacity) : stream->subscribe(std::nullopt);
    for (int i = 1; i <= c.events; ++i) stream->add(i);
    // Nothing is read until all events are in, so the drop count depends only on the capacity.
    EXPECT_EQ(sub->dropped(), c.dropped) << c.events;
    EXPECT_EQ(sub->drain(), c.kept) << c.events;
    // An assertion rather than an expectation, because the first entry is indexed just below.
    ASSERT_EQ(log.entries().size(), c.warnings) << c.events;
    if (c.warnings == 1) {
      EXPECT_EQ(log.entries()[0],
                std::make_pair(DaderuvidLogLevel::WARNING,
                               fmt::format("ble.2: the consumer cannot keep up, oldest event dropped (max_pending={})",
                                           *c.capacity)));
    }
  }
}

TEST(SubscriptionTest, DefaultCapacityIsTheStreamDefault) {
  auto stream = IntStream::create("s");
  auto sub = stream->subscribe();
  // 300 events go in unread, so a queue that stops at 256 shows the default limit at work.
  for (int i = 0; i < 300; ++i) stream->add(i);
  EXPECT_EQ(sub->pending(), 256u);
}

TEST(SubscriptionTest, BadCapacityIsRefusedOnOpenAndClosedStreams) {
  // The capacity is checked whatever the stream's state: a closed stream must not accept 0 just
  // because the subscription would be finished anyway.
  for (bool closed : {false, true}) {
    for (std::int64_t capacity : {0, -1, -3}) {
      auto stream = IntStream::create("s");
      if (closed) stream->close();
      try {
        stream->subscribe(capacity);
        ADD_FAILURE() << capacity;
      } catch (const CommandError& e) {
        EXPECT_EQ(e.reason, "bad_argument");
        EXPECT_EQ(e.message,
                  "subscribe: max_pending must be a whole number of 1 or more, or None for no limit, got " +
                      std::to_string(capacity));
      }
      // The refusal must come before registration, or a failed call would leave a listener behind.
      EXPECT_EQ(stream->listener_count(), 0u);
    }
  }
}

TEST(SubscriptionTest, NextEventTimesOutOrReturnsWhatIsQueued) {
  auto stream = IntStream::create("s");
  auto sub = stream->subscribe();
  // An empty queue on an open stream gives TimeoutError, while nullopt is kept for the end of the
  // subscription. The message shows zero as 0.0, not 0.
  for (double timeout : {0.0, 0.001}) {
    try {
      sub->next_event(timeout);
      ADD_FAILURE();
    } catch (const TimeoutError& e) {
      EXPECT_EQ(std::string(e.what()), timeout == 0.0 ? "no event within 0.0 s" : "no event within 0.001 s");
    }
  }
  stream->add(4);
  EXPECT_EQ(sub->next_event(0.0), 4) << "a queued event comes even without waiting";
  stream->add(5);
  // A negative timeout does not matter when an event is queued, since the queue is looked at
  // before any waiting.
  EXPECT_EQ(sub->next_event(-1.0), 5);
}

TEST(SubscriptionTest, ClosedStreamLeavesQueuedEventsReadableThenEnds) {
  auto stream = IntStream::create("s");
  // Two subscriptions on one stream each get their own copy of the events, so one can be read step
  // by step and the other drained at once.
  auto read = stream->subscribe();
  auto drained = stream->subscribe();
  for (int i = 1; i <= 3; ++i) stream->add(i);
  stream->close();
  for (int i = 1; i <= 3; ++i) {
    // Closing alone does not make a subscription done. It becomes done when the closed stream's
    // last queued event has been taken, here after the third read.
    EXPECT_FALSE(read->is_done());
    EXPECT_EQ(read->next_event(), i);
  }
  EXPECT_TRUE(read->is_done());
  EXPECT_EQ(read->next_event(), std::nullopt);
  EXPECT_EQ(drained->drain(), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(drained->is_done());
}

TEST(SubscriptionTest, CancelDiscardsAndLeavesTheStream) {
  auto stream = IntStream::create("s");
  auto sub = stream->subscribe();
  stream->add(1);
  stream->add(2);
  sub->cancel();
  EXPECT_TRUE(sub->is_cancelled());
  EXPECT_EQ(sub->pending(), 0u);
  EXPECT_TRUE(sub->drain().empty());
  // Called without a timeout, so it would block if cancelling did not count as an end.
  EXPECT_EQ(sub->next_event(), std::nullopt);
  EXPECT_TRUE(sub->is_done());
  EXPECT_EQ(stream->listener_count(), 0u);
  sub->cancel();  // nothing more
  stream->add(3);
  EXPECT_EQ(sub->pending(), 0u);
}

TEST(SubscriptionTest, BlockedConsumerWakesAtTheEnd) {
  for (bool by_cancel : {true, false}) {
    auto stream = IntStream::create("s");
    auto sub = stream->subscribe();
    // Starts at a value that is never published, so the nullopt checked later must have come from
    // next_event.
    std::optional<int> got = 99;
    std::thread consumer([&] { got = sub->next_event(); });
    // Nothing waits for the consumer to block first. Whether the end comes before or during its
    // wait, the result must be nullopt; a missed wake-up would hang the join.
    if (by_cancel) {
      sub->cancel();
    } else {
      stream->close();
    }
    consumer.join();
    EXPECT_EQ(got, std::nullopt) << by_cancel;
  }
}

TEST(SubscriptionTest, OneReaderAtATime) {
  auto stream = IntStream::create("s");
  auto sub = stream->subscribe();
  std::optional<int> first_got;
  std::thread first([&] {
    for (;;) {  // our probing below may hold the claim for a moment
      try {
        first_got = sub->next_event();
        return;
      } catch (const StateError&) {
        std::this_thread::yield();
      }
    }
  });
  // Until the first reader is inside, our own quick reads simply time out.
  std::string refusal;
  // Each probe with a zero timeout either finds the claim free and times out, or meets the first
  // reader and is refused. The bound keeps the test from looping for ever if no refusal comes.
  for (int i = 0; i < 1'000'000 && refusal.empty(); ++i) {
    try {
      sub->next_event(0.0);
    } catch (const StateError& e) {
      refusal = e.what();
    } catch (const TimeoutError&) {
      std::this_thread::yield();
    }
  }
  EXPECT_EQ(refusal, "two consumers cannot read one subscription at the same time");
  // The refusal showed that the first reader is inside next_event, so this event goes to it and
  // not to a probe.
  stream->add(1);
  first.join();
  EXPECT_EQ(first_got, 1);
  // A claim still held would give StateError here; a timeout means this thread was admitted as the
  // reader.
  EXPECT_THROW(sub->next_event(0.0), TimeoutError) << "the claim was given back";
}

TEST(SubscriptionTest, ScopedFormCancelsOnAnException) {
  auto stream = IntStream::create("s");
  std::shared_ptr<Subscription<int>> kept;
  // The second reference, kept, outlives the block. The subscription therefore survives the
  // unwinding, and its cancellation can only come from the scope object, not from its own
  // destruction.
  EXPECT_THROW(
      {
        auto sub = stream->subscribe(8);
        kept = sub;
        auto scope = sub->scoped();
        EXPECT_EQ(stream->listener_count(), 1u);
        throw std::runtime_error("watch failed");
      },
      std::runtime_error);
  EXPECT_TRUE(kept->is_cancelled());
  EXPECT_EQ(stream->listener_count(), 0u);
}

TEST(SubscriptionTest, IterationYieldsEverythingThenStops) {
  auto stream = IntStream::create("s");
  auto sub = stream->subscribe();
  std::vector<int> seen;
  std::thread consumer([&] {
    // The loop blocks for the next event and ends when the subscription does, so it needs the
    // close below to finish. Events added before the thread starts are queued, not lost.
    for (int event : *sub) seen.push_back(event);
  });
  for (int i = 1; i <= 5; ++i) stream->add(i);
  stream->close();
  consumer.join();
  EXPECT_EQ(seen, range(1, 5));
}

TEST(SubscriptionTest, OnAClosedStreamItIsFinishedFromTheStart) {
  auto stream = IntStream::create("s");
  stream->close();
  // Subscribing to a closed stream is not an error; it gives a subscription that has already ended
  // and is not counted as a listener.
  auto sub = stream->subscribe();
  EXPECT_TRUE(sub->is_done());
  EXPECT_EQ(sub->next_event(), std::nullopt);
  EXPECT_EQ(stream->listener_count(), 0u);
  EXPECT_EQ(stream->text(), "EventStream('s', closed)");
}

TEST(SubscriptionTest, EventInFlightAtTheEnd) {
  // The add copied its subscribers before a tap ended the subscription. A finished
  // subscription still takes the event (readable, then the end); a cancelled one drops it.
  for (bool cancel : {true, false}) {
    auto stream = IntStream::create("s");
    auto sub = stream->subscribe();
    stream->tap([&](int) {
      if (cancel) {
        sub->cancel();
      } else {
        stream->close();
      }
    });
    stream->add(1);
    if (cancel) {
      EXPECT_EQ(sub->pending(), 0u);
      EXPECT_TRUE(sub->is_done());
      // A finished subscription answers nullopt even with a zero timeout, where an open but empty
      // one would throw TimeoutError.
      EXPECT_EQ(sub->next_event(0.0), std::nullopt);
    } else {
      EXPECT_EQ(sub->next_event(0.0), 1);
      EXPECT_EQ(sub->next_event(0.0), std::nullopt);
    }
  }
}

TEST(SubscriptionTest, DroppedStreamFinishesItsSubscriptions) {
  auto stream = IntStream::create("ble.3");
  auto sub = stream->subscribe();
  stream->add(1);
  // This was the only owner, so the stream is destroyed here. Destruction acts like a close for
  // the subscription: the queued event stays readable, then comes the end.
  stream.reset();
  EXPECT_EQ(sub->next_event(0.0), 1);
  EXPECT_EQ(sub->next_event(0.0), std::nullopt);
  sub->cancel();  // the stream is gone: nothing to detach from
}

// ---------------------------------------------------------------- EventStream

TEST(EventStreamTest, TapsRunInOrderBeforeSubscriptionsAndAFailingTapIsContained) {
  LogCapture log;
  auto stream = IntStream::create("ble.connection");
  auto sub = stream->subscribe();
  std::vector<std::string> calls;
  stream->tap([&](int e) {
    calls.push_back("A" + std::to_string(e));
    EXPECT_EQ(sub->pending(), 0u);
    // The exception must stop neither the next tap nor the queueing, and must not reach the caller
    // of add; it shows up only as the log entry checked below.
    throw std::runtime_error("intake broke");
  });
  stream->tap([&](int e) {
    calls.push_back("B" + std::to_string(e));
    EXPECT_EQ(sub->pending(), 0u) << "every tap returns before a subscription holds the event";
  });
  stream->add(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"A1", "B1"}));
  EXPECT_EQ(sub->drain(), std::vector<int>{1});
  EXPECT_EQ(log.entries(), (std::vector<std::pair<DaderuvidLogLevel, std::string>>{
                               {DaderuvidLogLevel::ERROR, "ble.connection: tap raised: intake broke"}}));
}

TEST(EventStreamTest, EachTapRegistrationIsItsOwn) {
  auto stream = IntStream::create();
  int calls = 0;
  auto callback = [&](int) { ++calls; };
  // The same callable is registered twice under separate tokens. The first add makes two calls;
  // after one registration is removed the second add makes one more, 3 in all.
  const TapToken first = stream->tap(callback);
  stream->tap(callback);
  stream->add(0);
  EXPECT_EQ(calls, 2);
  stream->untap(first);
  stream->untap(first);  // already gone
  stream->add(0);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(stream->listener_count(), 0u) << "taps are not counted";
  EXPECT_FALSE(stream->has_listeners());
}

// Token numbers are not counted per stream: one stream's token, given to
// another, matches nothing there, as the two feeds of a Device hand out tokens
// side by side.
TEST(EventStreamTest, AnotherStreamsTokenRemovesNothing) {
  auto first = IntStream::create("first");
  auto second = IntStream::create("second");
  auto mapped = first->map([](const int& e) { return e; });
  std::vector<std::string> calls;
  const TapToken of_first = first->tap([&](int) { calls.emplace_back("first"); });
  const TapToken of_second = second->tap([&](int) { calls.emplace_back("second"); });
  // This tap is the mapped stream's first listener, so its forward joins the first stream only
  // now, after the tap registered above. That is why "first" comes before "mapped" in the expected
  // order.
  const TapToken of_mapped = mapped->tap([&](int) { calls.emplace_back("mapped"); });
  EXPECT_NE(of_first, of_second);
  second->untap(of_first);
  second->untap(of_mapped);
  first->untap(of_second);
  mapped->untap(of_first);
  // The feed passes the token on to the mapped stream, where a token from elsewhere must match
  // nothing either.
  EventFeed<int>(mapped).untap(of_second);
  first->add(1);
  second->add(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "mapped", "second"}));
}

TEST(EventStreamTest, AddAfterCloseIsRefused) {
  // With an empty name the error message falls back to the class name.
  for (const std::string name : {"ble.1", ""}) {
    auto stream = IntStream::create(name);
    bool tapped = false;
    stream->tap([&](int) { tapped = true; });
    stream->close();
    stream->close();  // nothing more
    EXPECT_TRUE(stream->is_closed());
    try {
      stream->add(1);
      ADD_FAILURE();
    } catch (const StateError& e) {
      EXPECT_EQ(std::string(e.what()), "event pushed onto a closed stream: " + (name.empty() ? "EventStream" : name));
    }
    // The refusal has to come before the taps run, not after them.
    EXPECT_FALSE(tapped);
  }
}

TEST(EventStreamTest, TapsEditingTheStreamWhileItDelivers) {
  auto stream = IntStream::create("s");
  std::vector<std::string> calls;
  // Declared ahead of the tap because the callback captures it by reference and reads it when the
  // first event comes, by which time the assignment below is done.
  TapToken self{};
  bool added_other = false;
  self = stream->tap([&](int e) {
    calls.push_back("self" + std::to_string(e));
    stream->untap(self);
  });
  stream->tap([&](int e) {
    calls.push_back("adder" + std::to_string(e));
    // Without the flag each event would register one more late tap.
    if (!added_other) {
      added_other = true;
      // An add works on the listeners it copied at its start, so the new tap misses event 1. Event
      // 2 then runs adder and late, while self has removed itself.
      stream->tap([&](int e2) { calls.push_back("late" + std::to_string(e2)); });
    }
  });
  stream->add(1);
  stream->add(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"self1", "adder1", "adder2", "late2"}));
}

TEST(EventStreamTest, NestedAddIsDeliveredCompletelyFirst) {
  auto stream = IntStream::create("s");
  auto sub = stream->subscribe();
  std::vector<std::string> calls;
  stream->tap([&](int e) {
    calls.push_back("A" + std::to_string(e));
    // The inner add runs to its end inside tap A of the outer one: A1, then A2 and B2 with 2
    // queued, then B1 with 1 queued. Hence the subscription reads 2 before 1.
    if (e == 1) stream->add(2);
  });
  stream->tap([&](int e) { calls.push_back("B" + std::to_string(e)); });
  stream->add(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"A1", "A2", "B2", "B1"}));
  EXPECT_EQ(sub->drain(), (std::vector<int>{2, 1}));
}

TEST(EventStreamTest, Text) {
  auto stream = IntStream::create("session.state");
  EXPECT_EQ(stream->text(), "EventStream('session.state', 0 subscribers)");
  auto sub = stream->subscribe();
  // The tap leaves the subscriber count in the text at 1, as only subscriptions are counted.
  stream->tap([](int) {});
  EXPECT_EQ(stream->text(), "EventStream('session.state', 1 subscribers)");
  stream->close();
  EXPECT_EQ(stream->text(), "EventStream('session.state', closed)");
}

TEST(EventStreamTest, ManyPublishersOneEventEach) {
  auto stream = IntStream::create("s");
  // No limit, since all 2000 events stay queued until the publishers have joined and the default
  // limit would drop most of them.
  auto sub = stream->subscribe(std::nullopt);
  // Atomic because the tap runs on whichever thread publishes, possibly several at once.
  std::atomic<int> tapped{0};
  stream->tap([&](int) { ++tapped; });
  constexpr int THREADS = 4, EACH = 500;
  std::barrier go(THREADS);
  std::vector<std::thread> publishers;
  for (int t = 0; t < THREADS; ++t) {
    publishers.emplace_back([&, t] {
      go.arrive_and_wait();
      // Each thread has its own block of numbers, such as 500 to 999 for thread 1, so a lost or
      // repeated event shows after sorting. The order between threads is not fixed.
      for (int i = 0; i < EACH; ++i) stream->add(t * EACH + i);
    });
  }
  for (auto& p : publishers) p.join();
  auto events = sub->drain();
  std::sort(events.begin(), events.end());
  EXPECT_EQ(events, range(0, THREADS * EACH - 1));
  EXPECT_EQ(tapped.load(), THREADS * EACH);
}

// Removing a callback while another thread is inside it: the removal returns only
// once that call has ended, and the callback is not called again. Whether the
// removal has begun shows without any signal of its own: an untapped callback no
// longer gets new events, a closed stream says it is closed.
TEST(EventStreamTest, UntapAndCloseReturnOnlyOnceACallUnderWayElsewhereHasEnded) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "close" : "untap");
    auto stream = IntStream::create("ble.2");
    std::latch inside(1), release(1);
    std::atomic<bool> finished{false};
    std::atomic<int> later_calls{0};
    // Event 0 parks the callback until the latch opens. Other events only count the call, so the
    // test can probe the registration without blocking itself.
    const TapToken token = stream->tap([&](int e) {
      if (e != 0) {
        ++later_calls;
        return;
      }
      inside.count_down();
      release.wait();
      finished = true;
    });
    std::thread publisher([&] { stream->add(0); });
    // The removal must not start before the callback is running, or there would be no call under
    // way to wait for.
    inside.wait();

    std::atomic<bool> returned{false}, finished_at_return{false};
    std::thread remover([&] {
      if (closing) {
        stream->close();
      } else {
        stream->untap(token);
      }
      // Copied right after the removal returns; a removal that did not wait would find the flag
      // still false.
      finished_at_return = finished.load();
      returned = true;
    });
    if (closing) {
      ASSERT_TRUE(eventually([&] { return stream->is_closed(); }));
    } else {
      // Each round publishes a probe event. Once the untap has begun the tap no longer receives
      // it, the count stands still and the polling ends, although the remover itself is still
      // blocked.
      ASSERT_TRUE(eventually([&] {
        const int before = later_calls.load();
        stream->add(1);
        return later_calls.load() == before;
      }));
    }
    EXPECT_FALSE(returned.load()) << "returned while the callback was still running";
    const int calls_before = later_calls.load();
    // Opened only after the check that the remover has not returned; before this point the
    // callback cannot end.
    release.count_down();
    remover.join();
    publisher.join();
    EXPECT_TRUE(finished_at_return.load());
    // Left out after a close, where the add would throw.
    if (!closing) stream->add(2);
    EXPECT_EQ(later_calls.load(), calls_before);
  }
}

// Two removers at once, the second coming while the first already waits (a
// destructor and a "stop watching" handler that both untap): neither returns
// while the callback runs on the publishing thread, and the callback, removing
// itself when it ends, is not kept waiting by them.
TEST(EventStreamTest, EveryRemoverWaitsForACallUnderWayElsewhere) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "close" : "untap");
    auto stream = IntStream::create("ble.2");
    TapToken token{};
    // Used by the callback on itself and by both outside removers. The token is captured by
    // reference because it is filled in only when the tap is registered, before the publisher
    // starts.
    const auto remove = [&] {
      if (closing) {
        stream->close();
      } else {
        stream->untap(token);
      }
    };
    testsupport::HeldCallback held;
    token = stream->tap([&](int) { held.hold(remove); });
    std::thread publisher([&] { stream->add(0); });
    testsupport::expect_both_wait(
        held, [&](int) { remove(); }, [&] { return EventStreamTestPeer::waiting(*stream); });
    publisher.join();
  }
}

TEST(EventStreamTest, ACallbackRemovedDuringAnAddIsNotCalledForIt) {
  // The add copied both taps before the first removed the second (or closed the
  // stream); the second is not called, and the removal from inside a tap returns at
  // once. A tap that untaps itself, or closes its stream, is not waited for.
  for (const bool closing : {false, true}) {
    auto stream = IntStream::create("s");
    std::vector<std::string> calls;
    TapToken first{}, second{};
    first = stream->tap([&](int e) {
      calls.push_back("first" + std::to_string(e));
      if (closing) {
        stream->close();
      } else {
        stream->untap(second);
        stream->untap(first);
      }
    });
    second = stream->tap([&](int e) { calls.push_back("second" + std::to_string(e)); });
    // The add completes normally even when its first tap closes the stream; only the taps not yet
    // called are skipped.
    stream->add(1);
    if (!closing) stream->add(2);
    EXPECT_EQ(calls, std::vector<std::string>{"first1"}) << (closing ? "close" : "untap");
  }
}

TEST(EventStreamTest, AnUntappedCallbackIsDestroyedByTheUntap) {
  // What the callback holds is let go by the untap itself, not by whichever add
  // happens to drop the last copy of its registration.
  auto stream = IntStream::create("s");
  // The weak pointer sees when the callback is destroyed: after the reset below, the copy captured
  // by the registered callback is the only owner left.
  auto held = std::make_shared<int>(7);
  const TapToken token = stream->tap([held](int) {});
  const std::weak_ptr<int> watch = held;
  held.reset();
  stream->add(1);
  EXPECT_FALSE(watch.expired());
  stream->untap(token);
  EXPECT_TRUE(watch.expired());
}

// ---------------------------------------------------------------- MappedStream, EventFeed

class MappedStreamTest : public ::testing::Test {
 protected:
  // Declared before the mapped stream because members are initialised in order and that one is
  // built from the source. The counter likewise has to exist for as long as the conversion may use
  // it.
  std::shared_ptr<IntStream> source = IntStream::create("session.state");
  std::atomic<int> transforms{0};
  std::shared_ptr<EventStream<std::string>> mapped = source->map([this](const int& e) {
    // Counted before the throw, so a failed conversion of a negative number counts as well.
    ++transforms;
    if (e < 0) throw std::runtime_error("cannot convert " + std::to_string(e));
    return "status " + std::to_string(e);
  });
};

TEST_F(MappedStreamTest, ListensOnlyWhileListenedTo) {
  source->add(1);
  EXPECT_EQ(transforms.load(), 0) << "detached while nobody listens";
  // Subscribed before the forward is attached, yet served after it: the forward is a tap, and taps
  // run before subscriptions whatever the order of registration.
  auto source_sub = source->subscribe();
  auto sub = mapped->subscribe();
  std::size_t source_pending_seen = 99;
  mapped->tap([&](const std::string&) { source_pending_seen = source_sub->pending(); });
  source->add(2);
  EXPECT_EQ(transforms.load(), 1) << "once per event, however many listeners";
  EXPECT_EQ(sub->drain(), std::vector<std::string>{"status 2"});
  EXPECT_EQ(source_pending_seen, 0u) << "the mapped listeners come before the source's subscriptions";
  EXPECT_EQ(source_sub->drain(), std::vector<int>{2});
}

TEST_F(MappedStreamTest, AllListenersShareOneConversion) {
  auto a = mapped->subscribe();
  auto b = mapped->subscribe();
  std::vector<std::string> tapped;
  mapped->tap([&](const std::string& e) { tapped.push_back(e); });
  source->add(7);
  EXPECT_EQ(transforms.load(), 1);
  EXPECT_EQ(a->drain(), std::vector<std::string>{"status 7"});
  EXPECT_EQ(b->drain(), std::vector<std::string>{"status 7"});
  EXPECT_EQ(tapped, std::vector<std::string>{"status 7"});
}

TEST_F(MappedStreamTest, ReleasedWhenTheLastListenerLeaves) {
  auto sub = mapped->subscribe();
  // A tap keeps the forward attached just as a subscription does, although listener_count leaves
  // taps out.
  const TapToken tap = mapped->tap([](const std::string&) {});
  sub->cancel();
  source->add(1);
  EXPECT_EQ(transforms.load(), 1) << "a tap remains: still attached";
  mapped->untap(tap);
  source->add(2);
  EXPECT_EQ(transforms.load(), 1) << "released";
  mapped->untap(tap);  // releasing an idle stream again is harmless
  auto again = mapped->subscribe();
  source->add(3);
  EXPECT_EQ(transforms.load(), 2) << "a new first listener attaches again";
  EXPECT_EQ(again->drain(), std::vector<std::string>{"status 3"});
}

// The first listener adds the forward at the end of the source's taps. Released and attached
// again, it loses its old place and now comes after "x".
TEST_F(MappedStreamTest, ReattachingPutsTheForwardLast) {
  std::vector<std::string> order;
  const auto record = [&](const std::string&) { order.push_back("mapped"); };
  TapToken tap = mapped->tap(record);
  source->tap([&](int) { order.push_back("x"); });
  source->add(1);
  EXPECT_EQ(order, (std::vector<std::string>{"mapped", "x"}));
  mapped->untap(tap);
  tap = mapped->tap(record);
  order.clear();
  source->add(2);
  EXPECT_EQ(order, (std::vector<std::string>{"x", "mapped"}));
}

TEST_F(MappedStreamTest, FailingConversionIsLoggedUnderTheSourceName) {
  LogCapture log;
  auto source_sub = source->subscribe();
  auto sub = mapped->subscribe();
  // The conversion runs inside the forward, a tap on the source, so its failure is contained and
  // logged like any other tap's, under the source's name. The source's own subscription still gets
  // -1.
  source->add(-1);
  source->add(4);
  EXPECT_EQ(log.texts(), std::vector<std::string>{"session.state: tap raised: cannot convert -1"});
  EXPECT_EQ(source_sub->drain(), (std::vector<int>{-1, 4}));
  EXPECT_EQ(sub->drain(), std::vector<std::string>{"status 4"});
}

TEST_F(MappedStreamTest, ClosingTheMappedStream) {
  auto source_sub = source->subscribe();
  auto sub = mapped->subscribe();
  // The close releases the forward as well, so the source no longer pays for a conversion.
  mapped->close();
  EXPECT_TRUE(sub->is_done());
  source->add(1);
  EXPECT_EQ(transforms.load(), 0);
  EXPECT_FALSE(source->is_closed());
  EXPECT_EQ(source_sub->drain(), std::vector<int>{1});
  auto late = mapped->subscribe();
  EXPECT_TRUE(late->is_done());
  mapped->tap([](const std::string&) {});
  source->add(2);
  EXPECT_EQ(transforms.load(), 0) << "a listener after the close does not attach";
}

// A routine shutdown: the mapped stream is closed while its forward converts a
// source event on the producer's thread. The converted event is dropped, and no
// error is logged for it.
TEST_F(MappedStreamTest, AForwardThatMeetsTheCloseDropsItsEventQuietly) {
  LogCapture log;
  std::latch converting(1), release(1);
  // The latch is counted down on each conversion and starts at 1, so only one event may pass
  // through this stream.
  auto slow = source->map([&](const int& e) {
    converting.count_down();
    release.wait();
    return e;
  });
  auto sub = slow->subscribe();
  std::thread producer([&] { source->add(1); });
  converting.wait();
  // Runs while the conversion is still parked, and the latch opens only afterwards. A close that
  // waited for the forward here would deadlock the test.
  slow->close();
  release.count_down();
  producer.join();
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(log.entries().empty()) << log.texts().front();
  EXPECT_TRUE(sub->drain().empty());
  EXPECT_TRUE(sub->is_done());
}

TEST_F(MappedStreamTest, ClosingTheSourceLeavesTheMappedStreamOpen) {
  auto sub = mapped->subscribe();
  source->close();
  // Closing does not pass down to mapped streams: their subscriptions stay open with nothing more
  // coming from this source.
  EXPECT_FALSE(mapped->is_closed());
  EXPECT_FALSE(sub->is_done());
  EXPECT_EQ(sub->pending(), 0u);
}

TEST_F(MappedStreamTest, NamesAndFeeds) {
  EXPECT_EQ(mapped->name(), "session.state.map");
  EXPECT_EQ(mapped->map([](const std::string& s) { return s.size(); })->name(), "session.state.map.map");
  EventFeed<std::string> feed(mapped);
  EXPECT_EQ(feed.text(), "EventFeed('session.state.map')");
  auto sub = feed.subscribe(8);
  source->add(5);
  EXPECT_EQ(sub->drain(), std::vector<std::string>{"status 5"}) << "a feed's subscription attaches";
  EXPECT_THROW(feed.subscribe(0), CommandError);
  EXPECT_FALSE(feed.is_closed());
  mapped->close();
  EXPECT_TRUE(feed.is_closed());
}

TEST_F(MappedStreamTest, MappedOfMappedAttachesThroughTheChain) {
  auto lengths = mapped->map([](const std::string& s) { return static_cast<int>(s.size()); });
  source->add(1);
  EXPECT_EQ(transforms.load(), 0);
  auto sub = lengths->subscribe();
  // "status 10" has nine characters, which is the value expected after both conversions.
  source->add(10);
  EXPECT_EQ(sub->drain(), std::vector<int>{9});
  sub->cancel();
  source->add(11);
  EXPECT_EQ(transforms.load(), 1) << "releasing the outer one released the inner one too";
}

TEST_F(MappedStreamTest, DroppedMappedStreamLetsGoOfItsSource) {
  std::atomic<int> calls{0};
  {
    auto temporary = source->map([&](const int& e) {
      ++calls;
      return e;
    });
    // The tap attaches the forward and is never removed. The stream must still be destroyed at the
    // end of the block, so neither the source nor the forward may keep it alive.
    temporary->tap([](const int&) {});
    source->add(1);
    EXPECT_EQ(calls.load(), 1);
  }
  source->add(2);
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(MappedStreamTest, ListenersComingAndGoingOnManyThreads) {
  // However subscriptions race, the source holds the forward exactly once while a
  // listener exists and not at all once every listener has gone.
  constexpr int THREADS = 4;
  std::barrier go(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      go.arrive_and_wait();
      for (int i = 0; i < 200; ++i) {
        auto sub = mapped->subscribe();
        sub->cancel();
      }
    });
  }
  for (auto& t : threads) t.join();
  source->add(1);
  // A forward left behind by a race would make this 1, and one attached twice would make the later
  // count 2.
  EXPECT_EQ(transforms.load(), 0);
  auto sub = mapped->subscribe();
  source->add(2);
  EXPECT_EQ(transforms.load(), 1);
  EXPECT_EQ(sub->drain(), std::vector<std::string>{"status 2"});
}

}  // namespace
}  // namespace daderuvid
