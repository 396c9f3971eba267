#pragma once
// The device library's one publish-and-listen mechanism. An EventStream delivers
// each event to its taps (callbacks run synchronously on the adding thread) and then
// to its subscriptions (bounded queues that drop their oldest event when a slow
// consumer falls behind). `map` derives a stream that listens to its source only
// while it has listeners of its own; EventFeed is the read-only view handed to callers.
//
// Streams and subscriptions are shared objects: streams are made with
// EventStream<T>::create, subscriptions are handed out by `subscribe`.
//
// Removing a callback is final: once `untap` (or the stream's `close`) has
// returned, the callback is not running and never runs again, so a callback may
// capture an object that its owner destroys right after untapping it. This holds
// for every caller: two threads that untap one token, or close one stream, at
// the same time both wait. `untap` and `close` wait for a call of the callback
// that is under way on another thread, for as long as that call takes: there is
// no time limit, so a callback that never returns keeps them waiting for good.
// Called from inside that very callback they return at once instead, and the
// callback is not called again. So untap neither while holding a lock that the
// callback takes, nor from two callbacks that untap each other on two threads at
// once. After `cancel` a subscription takes no more events.
//
// A token belongs to the stream that handed it out: no two taps of any streams
// in the process share one, so untapping another stream's token does nothing.
//
// Failures: a bad capacity is CommandError bad_argument (daderuvid/api/errors.h).
// Reading a subscription is the one place where the library fails with other
// types: next_event's TimeoutError and StateError (daderuvid/failures.h), which
// derive from the standard library's exceptions and not from Error.

#include <algorithm>
#include <atomic>
#include <concepts>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "daderuvid/concurrency.h"

namespace daderuvid {

// The capacity of a subscription whose caller names none.
inline constexpr std::int64_t DEFAULT_MAX_PENDING = 256;

// A subscription's capacity: a whole number (checked to be 1 or more when the
// subscription is made), or none for no limit. A truth value or a fractional
// number does not compile.
class MaxPending {
 public:
  constexpr MaxPending(std::int64_t limit) : limit_(limit) {}  // NOLINT: implicit on purpose
  constexpr MaxPending(std::nullopt_t) {}                      // NOLINT: no limit
  template <class V>
    requires std::same_as<std::remove_cvref_t<V>, bool> || std::floating_point<std::remove_cvref_t<V>>
  MaxPending(V) = delete;

  constexpr const std::optional<std::int64_t>& limit() const { return limit_; }

 private:
  std::optional<std::int64_t> limit_;
};

template <class T>
class EventStream;

// Identifies one registration made by `tap`; `untap` removes exactly that one.
// The number is unique in the process (0 is never handed out), so a token names
// its stream as well as its registration.
struct TapToken {
  std::uint64_t id = 0;
  bool operator==(const TapToken&) const = default;
};

struct EventStreamTestPeer;

namespace detail {
// The next token number of any stream.
std::uint64_t next_tap_id();
// "subscribe: max_pending must be ..." as a CommandError with reason "bad_argument".
void check_max_pending(const MaxPending& max_pending);
void log_overflow(const std::string& name, std::int64_t limit);
void log_tap_failure(const std::string& name, const std::exception_ptr& failure);
[[noreturn]] void throw_no_event(double timeout);
[[noreturn]] void throw_closed_stream(const std::string& name);
[[noreturn]] void throw_second_reader();
std::string stream_text(const std::string& name, std::optional<std::size_t> subscribers);
std::string feed_text(const std::string& name);
}  // namespace detail

// ---------------------------------------------------------------- Subscription

// One consumer's bounded queue on a stream. The stream pushes on the publishing
// thread; one consumer thread at a time reads with next_event, or takes everything
// with drain. It ends when its stream closes (queued events stay readable) or when
// it is cancelled (queued events are discarded).
template <class T>
class Subscription : public std::enable_shared_from_this<Subscription<T>> {
 public:
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  // The next event, or none at the end of events (stream closed and queue empty, or
  // cancelled). Throws TimeoutError "no event within <timeout> s" when nothing came
  // in time, StateError when another thread is already reading: neither is an
  // Error (daderuvid/failures.h), so catch them by name or as std::exception.
  std::optional<T> next_event(Timeout timeout = std::nullopt) {
    const auto deadline = detail::deadline_after(timeout);
    std::unique_lock lock(mutex_);
    claim();
    detail::AtScopeExit unclaim([this] { reader_.reset(); });  // runs before the unlock
    for (;;) {
      if (!items_.empty()) {
        T event = std::move(items_.front());
        items_.pop_front();
        return event;
      }
      if (cancelled_.load() || done_) return std::nullopt;
      if (!deadline) {
        changed_.wait(lock);
      } else if (changed_.wait_until(lock, *deadline) == std::cv_status::timeout && items_.empty() &&
                 !cancelled_.load() && !done_) {
        detail::throw_no_event(timeout.value_or(0.0));
      }
    }
  }

  // Everything queued, oldest first; never waits.
  std::vector<T> drain() {
    std::lock_guard lock(mutex_);
    std::vector<T> out(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
    items_.clear();
    return out;
  }

  // Leaves the stream and discards what is queued; a second call does nothing.
  // From its return on, nothing more is queued.
  void cancel() {
    std::weak_ptr<EventStream<T>> stream;
    std::deque<T> discarded;
    {
      std::lock_guard lock(mutex_);
      if (cancelled_.load()) return;
      cancelled_.store(true);
      discarded.swap(items_);
      stream = std::exchange(stream_, {});
    }
    if (auto held = stream.lock()) held->detach(this);
    wake();
  }

  std::size_t pending() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  bool is_cancelled() const { return cancelled_.load(); }
  // Finished or cancelled, with nothing left to read: next_event would report the end.
  bool is_done() const {
    std::lock_guard lock(mutex_);
    return (done_ || cancelled_.load()) && items_.empty();
  }
  // Events discarded because the queue was full; never reset.
  std::int64_t dropped() const { return dropped_.load(); }

  // Iteration: each step is next_event() without a time-out; the end of events ends it.
  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    const T& operator*() const { return *current_; }
    iterator& operator++() {
      current_ = owner_->next_event();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return !current_.has_value(); }

   private:
    friend class Subscription;
    explicit iterator(Subscription* owner) : owner_(owner), current_(owner->next_event()) {}
    Subscription* owner_ = nullptr;
    std::optional<T> current_;
  };
  iterator begin() { return iterator(this); }
  std::default_sentinel_t end() { return {}; }

  // Scoped use: cancels the subscription when the scope ends, whichever way.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<Subscription> subscription) : subscription_(std::move(subscription)) {}
    ~Scope() {
      if (subscription_) subscription_->cancel();
    }
    Scope(Scope&& other) noexcept = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Scope& operator=(Scope&&) = delete;
    Subscription& operator*() const { return *subscription_; }
    Subscription* operator->() const { return subscription_.get(); }

   private:
    std::shared_ptr<Subscription> subscription_;
  };
  [[nodiscard]] Scope scoped() { return Scope(this->shared_from_this()); }

 private:
  friend class EventStream<T>;

  Subscription(const std::shared_ptr<EventStream<T>>& stream, const MaxPending& max_pending)
      : stream_(stream), stream_name_(stream->name()), max_pending_(max_pending.limit()) {}

  // Made by a stream; refuses a bad capacity before anything is registered.
  static std::shared_ptr<Subscription> make(const std::shared_ptr<EventStream<T>>& stream,
                                            const MaxPending& max_pending) {
    detail::check_max_pending(max_pending);
    return std::shared_ptr<Subscription>(new Subscription(stream, max_pending));
  }

  // Queues one event on the publishing thread; drops the oldest when full.
  void push(const T& event) {
    std::optional<std::string> overflowed_on;
    bool reader_inside = false;
    {
      std::lock_guard lock(mutex_);
      reader_inside = reader_.has_value();
      // Once cancelled nobody reads the queue any more: an event still being
      // delivered from a stale snapshot is dropped instead of sitting there.
      if (cancelled_.load()) return;
      if (max_pending_ && static_cast<std::int64_t>(items_.size()) >= *max_pending_) {
        items_.pop_front();
        if (dropped_.fetch_add(1) + 1 == 1) overflowed_on = done_ ? std::string("?") : stream_name_;
      }
      items_.push_back(event);
    }
    if (overflowed_on) detail::log_overflow(*overflowed_on, *max_pending_);
    // Only a consumer inside next_event can be waiting; it re-checks the queue under
    // the mutex before every wait, so a notification after the unlock is not lost.
    if (reader_inside) changed_.notify_all();
  }

  // The stream closed: queued events stay readable, then the end is reported.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
      stream_.reset();
    }
    wake();
  }

  void claim() {
    const ThreadIdent me = current_thread_ident();
    if (reader_ && *reader_ != me) detail::throw_second_reader();
    reader_ = me;
  }

  void wake() {
    // Taking the mutex orders the wake-up after a consumer's last check of the queue.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
  }

  // The stream only by a weak reference: the stream holds its subscriptions, and a
  // stream dropped without a close finishes them instead of leaking with them.
  std::weak_ptr<EventStream<T>> stream_;
  const std::string stream_name_;
  std::deque<T> items_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<ThreadIdent> reader_;
  const std::optional<std::int64_t> max_pending_;
  bool done_ = false;
  std::atomic<bool> cancelled_{false};
  std::atomic<std::int64_t> dropped_{0};
};

// ---------------------------------------------------------------- EventStream

template <class U, class S>
class MappedStream;

template <class T>
class EventStream : public std::enable_shared_from_this<EventStream<T>> {
 protected:
  struct Key {
    explicit Key() = default;
  };

 public:
  using Event = T;
  using Callback = std::function<void(const T&)>;

  EventStream(Key, std::string name) : name_(std::move(name)) {}
  // A stream dropped while open finishes its subscriptions, as a close would.
  virtual ~EventStream() {
    if (!closed_.load()) {
      for (const auto& subscription : *subscribers_) subscription->finish();
    }
  }
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  static std::shared_ptr<EventStream> create(std::string name = {}) {
    return std::make_shared<EventStream>(Key{}, std::move(name));
  }

  const std::string& name() const { return name_; }
  bool is_closed() const { return closed_.load(); }

  // Registered subscriptions; taps are not counted.
  std::size_t listener_count() const {
    std::lock_guard lock(mutex_);
    return subscribers_->size();
  }
  bool has_listeners() const { return listener_count() > 0; }

  // Runs every tap, then queues the event in every subscription, all on the calling
  // thread. A tap that throws is logged and the others still run. Throws StateError
  // on a closed stream.
  void add(const T& event) {
    if (!try_add(event)) detail::throw_closed_stream(name_);
  }

  // add() for a producer that may race a close: on a closed stream the event is
  // dropped and the result is false, instead of a StateError.
  bool try_add(const T& event) {
    std::shared_ptr<const TapList> taps;
    std::shared_ptr<const std::vector<std::shared_ptr<Subscription<T>>>> subscribers;
    {
      std::lock_guard lock(mutex_);
      if (closed_.load()) return false;
      taps = taps_;
      subscribers = subscribers_;
    }
    const ThreadIdent me = current_thread_ident();
    for (const auto& entry : *taps) {
      // A tap removed, or a stream closed, since the snapshot is not called.
      if (!entry->enter(me, closed_)) continue;
      detail::AtScopeExit leave([&] { entry->leave(me); });
      try {
        entry->callback(event);
      } catch (...) {
        detail::log_tap_failure(name_, std::current_exception());
      }
    }
    for (const auto& subscription : *subscribers) subscription->push(event);
    return true;
  }

  // Whether the calling thread is inside one of this stream's taps now.
  bool is_delivering_here() const {
    const ThreadIdent me = current_thread_ident();
    for (const auto& entry : registrations()) {
      if (entry->runs_on(me)) return true;
    }
    return false;
  }

  // Appends a callback to the taps; the same callback may be tapped more than once.
  // Keep the token: it is what untaps this registration.
  [[nodiscard]] virtual TapToken tap(Callback callback) {
    std::shared_ptr<const TapList> old;  // released after the lock
    std::lock_guard lock(mutex_);
    const TapToken token{detail::next_tap_id()};
    auto taps = std::make_shared<TapList>(*taps_);
    taps->push_back(std::make_shared<TapEntry>(token, std::move(callback)));
    old = std::exchange(taps_, std::move(taps));
    return token;
  }

  // Removes the registration `tap` returned; a token this stream did not hand
  // out, or one already untapped, removes nothing. Returns once the callback is
  // not running on another thread: a call under way there ends first, however
  // long it takes, and a second untap of the same token while the first still
  // waits waits as well. From inside that callback it returns at once. Either
  // way the callback is not called again.
  void untap(TapToken token) { remove_tap(token, true); }

  // A new subscription; on a closed stream it is finished from the start. Keep
  // it: the stream holds it until it is cancelled or the stream closes.
  [[nodiscard]] virtual std::shared_ptr<Subscription<T>> subscribe(
      MaxPending max_pending = MaxPending(DEFAULT_MAX_PENDING)) {
    auto subscription = Subscription<T>::make(this->shared_from_this(), max_pending);
    std::lock_guard lock(mutex_);
    if (closed_.load()) {
      subscription->finish();
      return subscription;
    }
    auto subscribers = std::make_shared<std::vector<std::shared_ptr<Subscription<T>>>>(*subscribers_);
    subscribers->push_back(subscription);
    subscribers_ = std::move(subscribers);
    return subscription;
  }

  // Closes the stream and finishes its subscriptions. Taps stay registered but
  // never run again. Every close, the first and any later one, returns once no
  // tap (nor one untapped from inside itself) is running on another thread,
  // however long that takes; a tap that closes its own stream is not waited for.
  virtual void close() {
    std::shared_ptr<const std::vector<std::shared_ptr<Subscription<T>>>> taken;
    {
      std::lock_guard lock(mutex_);
      if (!closed_.load()) {
        closed_.store(true);
        taken = std::exchange(subscribers_,
                              std::make_shared<const std::vector<std::shared_ptr<Subscription<T>>>>());
      }
    }
    if (taken) {
      for (const auto& subscription : *taken) subscription->finish();
    }
    for (const auto& entry : registrations()) entry->retire(false);
  }

  // A derived stream whose events are this stream's passed through `transform`.
  template <class F>
  auto map(F transform) -> std::shared_ptr<EventStream<std::decay_t<std::invoke_result_t<F&, const T&>>>> {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    return MappedStream<U, T>::make(this->shared_from_this(), std::function<U(const T&)>(std::move(transform)));
  }

  // EventStream('session.state', 1 subscribers) / EventStream('ble.connection', closed)
  std::string text() const {
    std::lock_guard lock(mutex_);
    if (closed_.load()) return detail::stream_text(name_, std::nullopt);
    return detail::stream_text(name_, subscribers_->size());
  }

 protected:
  friend class Subscription<T>;

  // Removes a subscription (its cancel); one that is not registered is ignored.
  virtual void detach(const Subscription<T>* subscription) {
    std::shared_ptr<const std::vector<std::shared_ptr<Subscription<T>>>> old;  // released after the lock
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(subscribers_->begin(), subscribers_->end(),
                                 [&](const auto& s) { return s.get() == subscription; });
    if (it == subscribers_->end()) return;
    auto subscribers = std::make_shared<std::vector<std::shared_ptr<Subscription<T>>>>(*subscribers_);
    subscribers->erase(subscribers->begin() + (it - subscribers_->begin()));
    old = std::move(subscribers_);
    subscribers_ = std::move(subscribers);
  }

  // untap(), waiting for a call under way or not.
  virtual void remove_tap(TapToken token, bool wait) {
    if (const auto entry = take_tap(token)) entry->retire(true, wait);
  }

  // No subscription and no tap registered.
  bool idle() const {
    std::lock_guard lock(mutex_);
    return subscribers_->empty() && taps_->empty();
  }

 private:
  template <class U, class S>
  friend class MappedStream;
  friend struct EventStreamTestPeer;

  // One registration of `tap`, shared by the tap sequence and by the snapshots
  // of the adds under way. It knows which threads are inside its callback now,
  // so that a removal can wait for them (and not for itself).
  struct TapEntry {
    TapEntry(TapToken token_, Callback callback_) : token(token_), callback(std::move(callback_)) {}

    // Counts the calling thread in; false once the entry is retired.
    bool enter(ThreadIdent me, const std::atomic<bool>& closed) {
      std::lock_guard lock(mutex);
      if (removed || closed.load()) return false;
      runners.push_back(me);
      return true;
    }
    void leave(ThreadIdent me) {
      std::lock_guard lock(mutex);
      runners.erase(std::find(runners.begin(), runners.end(), me));
      if (runners.empty() && waiting > 0) idle.notify_all();
    }
    bool runs_on(ThreadIdent me) {
      std::lock_guard lock(mutex);
      return std::find(runners.begin(), runners.end(), me) != runners.end();
    }
    // Ends the entry's calls: no call starts from now on (`removed`; a closed
    // stream refuses them by itself), and one under way on another thread is
    // waited for, unless the calling thread is inside the callback too. Any
    // number of threads may wait at once. A removed callback that is not
    // running dies here, on the remover's thread.
    void retire(bool remove, bool wait = true) {
      Callback dead;
      const ThreadIdent me = current_thread_ident();
      std::unique_lock lock(mutex);
      if (remove) removed = true;
      if (wait && std::find(runners.begin(), runners.end(), me) == runners.end()) {
        ++waiting;
        idle.wait(lock, [&] { return runners.empty(); });
        --waiting;
      }
      if (removed && runners.empty()) dead = std::move(callback);
      lock.unlock();
    }

    const TapToken token;
    Callback callback;  // emptied once removed and idle
    std::mutex mutex;   // guards the three below
    std::condition_variable idle;
    std::vector<ThreadIdent> runners;  // a nested add on one thread counts it twice
    int waiting = 0;
    bool removed = false;
  };
  using TapList = std::vector<std::shared_ptr<TapEntry>>;

  // Takes the registration out of the tap sequence and keeps it among the
  // removed ones, so that a later untap of the same token waits for it too.
  // Null when the stream has no registration of that token (any more).
  std::shared_ptr<TapEntry> take_tap(TapToken token) {
    std::shared_ptr<const TapList> old;  // released after the lock
    std::lock_guard lock(mutex_);
    std::erase_if(removed_, [](const auto& e) { return e.expired(); });
    for (const auto& weak : removed_) {
      auto entry = weak.lock();
      if (entry && entry->token == token) return entry;
    }
    const auto it = std::find_if(taps_->begin(), taps_->end(), [&](const auto& e) { return e->token == token; });
    if (it == taps_->end()) return nullptr;
    std::shared_ptr<TapEntry> entry = *it;
    auto taps = std::make_shared<TapList>(*taps_);
    taps->erase(taps->begin() + (it - taps_->begin()));
    old = std::exchange(taps_, std::move(taps));
    removed_.push_back(entry);
    return entry;
  }

  // The registered taps and the removed ones that may still be running.
  TapList registrations() const {
    std::lock_guard lock(mutex_);
    TapList all(taps_->begin(), taps_->end());
    for (const auto& weak : removed_) {
      if (auto entry = weak.lock()) all.push_back(std::move(entry));
    }
    return all;
  }

  const std::string name_;
  // Copy-on-write sequences: `add` takes a snapshot by copying two pointers.
  std::shared_ptr<const std::vector<std::shared_ptr<Subscription<T>>>> subscribers_ =
      std::make_shared<const std::vector<std::shared_ptr<Subscription<T>>>>();
  std::shared_ptr<const TapList> taps_ = std::make_shared<const TapList>();
  // Untapped registrations, for as long as an add's snapshot still holds one:
  // only such an add can still be inside the callback.
  std::vector<std::weak_ptr<TapEntry>> removed_;
  std::atomic<bool> closed_{false};
  mutable std::mutex mutex_;
};

// ---------------------------------------------------------------- MappedStream

// A stream of `transform(event)` for each event of its source. It taps the source
// only while it is open and has a subscription or a tap of its own, so no conversion
// runs while nobody listens. Its name is the source's followed by ".map".
template <class U, class S>
class MappedStream final : public EventStream<U> {
  using Base = EventStream<U>;

 public:
  MappedStream(typename Base::Key key, std::shared_ptr<EventStream<S>> source, std::function<U(const S&)> transform)
      : Base(key, source->name() + ".map"), source_(std::move(source)), transform_(std::move(transform)) {}

  ~MappedStream() override {
    if (forward_) let_go(*forward_);
  }

  static std::shared_ptr<MappedStream> make(std::shared_ptr<EventStream<S>> source,
                                            std::function<U(const S&)> transform) {
    return std::make_shared<MappedStream>(typename Base::Key{}, std::move(source), std::move(transform));
  }

  [[nodiscard]] std::shared_ptr<Subscription<U>> subscribe(
      MaxPending max_pending = MaxPending(DEFAULT_MAX_PENDING)) override {
    auto subscription = Base::subscribe(max_pending);
    attach_if_needed();
    return subscription;
  }

  [[nodiscard]] TapToken tap(typename Base::Callback callback) override {
    const TapToken token = Base::tap(std::move(callback));
    attach_if_needed();
    return token;
  }


  void close() override {
    {
      std::lock_guard lock(attach_mutex_);
      closing_ = true;
      if (forward_) let_go(*forward_);
      forward_.reset();
    }
    Base::close();
  }

 protected:
  void remove_tap(TapToken token, bool wait) override {
    Base::remove_tap(token, wait);
    release_if_idle();
  }

  void detach(const Subscription<U>* subscription) override {
    Base::detach(subscription);
    release_if_idle();
  }

 private:
  // Attaching and releasing run under one mutex of their own, so listeners coming
  // and going on several threads leave the source tap registered exactly once while
  // the stream is open and has a listener, and not at all otherwise. The source's
  // lock is taken inside (by its tap and untap), never the other way round.
  void attach_if_needed() {
    std::lock_guard lock(attach_mutex_);
    if (forward_ || closing_ || this->is_closed() || this->idle()) return;
    std::weak_ptr<MappedStream> self = std::static_pointer_cast<MappedStream>(this->shared_from_this());
    // A forward that meets a closed stream, before converting or when adding
    // what it converted, drops the event: the close ends the stream on purpose.
    forward_ = source_->tap([self](const S& event) {
      const auto stream = self.lock();
      if (!stream || stream->is_closed()) return;
      stream->try_add(stream->transform_(event));
    });
  }

  void release_if_idle() {
    std::lock_guard lock(attach_mutex_);
    if (!forward_ || !this->idle()) return;
    let_go(*forward_);
    forward_.reset();
  }

  // Takes the forward off the source without waiting for a forward under way:
  // it may be delivering to one of this stream's own listeners, which may be
  // the very caller, on another thread, waiting for attach_mutex_. What such a
  // late forward reaches is this stream's own taps, which untap and close guard.
  void let_go(TapToken forward) { source_->remove_tap(forward, false); }

  const std::shared_ptr<EventStream<S>> source_;
  const std::function<U(const S&)> transform_;
  std::mutex attach_mutex_;
  std::optional<TapToken> forward_;
  bool closing_ = false;
};

// ---------------------------------------------------------------- EventFeed

// The read-only view of a stream handed to callers: subscribe, tap, untap and ask
// whether it is closed; no adding, closing or deriving.
template <class T>
class EventFeed {
 public:
  explicit EventFeed(std::shared_ptr<EventStream<T>> stream) : stream_(std::move(stream)) {}

  bool is_closed() const { return stream_->is_closed(); }
  [[nodiscard]] std::shared_ptr<Subscription<T>> subscribe(
      MaxPending max_pending = MaxPending(DEFAULT_MAX_PENDING)) const {
    return stream_->subscribe(max_pending);
  }
  // The stream keeps the callback until it is untapped: a callback that holds
  // the shared_ptr of the Device whose stream this is keeps that device, and its
  // session, alive for good, so that its destructor never disconnects. Capture a
  // weak_ptr and lock() it in the callback.
  [[nodiscard]] TapToken tap(typename EventStream<T>::Callback callback) const {
    return stream_->tap(std::move(callback));
  }
  void untap(TapToken token) const { stream_->untap(token); }

  // EventFeed('session.state.map')
  std::string text() const { return detail::feed_text(stream_->name()); }

 private:
  std::shared_ptr<EventStream<T>> stream_;
};

}  // namespace daderuvid
