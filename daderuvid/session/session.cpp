// Opening, closing and the small accessors of a session.

#include "daderuvid/session/session.h"

#include <utility>

#include "daderuvid/logging.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

void log_connect_failure(std::int64_t attempt, std::int64_t total, const std::string& name,
                         const std::exception_ptr& error) {
  DaderuvidLog::warning([&] {
    return name + ": connection attempt " + std::to_string(attempt) + "/" + std::to_string(total) +
           " failed: " + cause_text(error);
  });
}

void log_worker_would_not_stop(const std::string& name, double grace) {
  DaderuvidLog::warning([&] {
    return name + ": still running " + pyfmt::fixed(grace, 0) +
           " s after being asked to stop; the session closed without it";
  });
}

}  // namespace

// Failures while connecting are retried; failures after that are not, and they release the link
// before passing on. The libraries are looked up before the first attempt, so an exception there
// leaves no connection behind.
std::shared_ptr<DaderuvidSession> DaderuvidSession::open(Transport& transport, const DeviceRef& device,
                                                         std::optional<SessionConfig> config,
                                                         TimebaseRef clock) {
  const SessionConfig settings = config.value_or(SessionConfig{});
  clock = timebase_or_default(std::move(clock));
  DeviceLibraries libs = DeviceLibraries::of(device->model());

  std::shared_ptr<DeviceLink> link;
  std::exception_ptr last_error;
  for (std::int64_t attempt = 1; attempt <= settings.connect_attempts; ++attempt) {
    try {
      link = transport.connect(device);
      break;
    } catch (...) {
      last_error = std::current_exception();
      log_connect_failure(attempt, settings.connect_attempts, device->display_name(), last_error);
      // The pause falls between attempts and not after the last: three attempts have at most two
      // pauses before the error is thrown.
      if (attempt < settings.connect_attempts) clock->sleep(settings.connect_backoff);
    }
  }
  // The last failure travels along as the cause. With connect_attempts at zero the loop never
  // runs, and the error is thrown with no cause.
  if (!link) {
    throw SessionError(SessionFailure::NOT_CONNECTED,
                       device->display_name() + ": could not connect in " +
                           std::to_string(settings.connect_attempts) + " attempts",
                       std::nullopt, last_error);
  }

  // From here on the link is ours: a later step that fails leaves no connection open.
  std::shared_ptr<DaderuvidSession> session;
  try {
    if (settings.request_low_latency) link->request_low_latency();
    // The link is copied in, not moved, so the handler below can still disconnect it if
    // construction throws.
    session = std::make_shared<DaderuvidSession>(Passkey{}, device, settings, link, std::move(libs), clock);
    session->listen();
  } catch (...) {
    // Once the session exists, close() must do the clean-up, since a listen() that failed halfway
    // may have left taps in place; before that, the link is all there is to release.
    if (session) {
      session->close();
    } else {
      link->disconnect();
    }
    throw;
  }
  DaderuvidLog::info([&] {
    return "session opened: " + device->display_name() + " (" + std::string(family_value(session->family())) + ")";
  });
  return session;
}

// Members are initialised in the order the class declares them, not the order written here. The
// command set, codec and state read libs_, and round_trips_ reads config_, so those two must be
// declared first. The libs parameter is already moved from by then, which is why the member is
// used.
DaderuvidSession::DaderuvidSession(Passkey, DeviceRef device, SessionConfig config, std::shared_ptr<DeviceLink> link,
                                   DeviceLibraries libs, TimebaseRef clock)
    : device_(std::move(device)),
      config_(config),
      libs_(std::move(libs)),
      commands_(std::make_unique<CommandSet>(libs_)),
      link_(std::move(link)),
      codec_(FamilyCodec::for_family(libs_.family())),
      state_(DeviceState::for_family(libs_)),
      clock_(std::move(clock)),
      state_updates_(EventStream<StateEvent>::create("session.state")),
      connection_changes_(EventStream<bool>::create("session.connection")),
      round_trips_(config_) {}

// Closes a session that its owner left open. After an explicit close() the steps repeat without a
// second log line. An exception leaving a destructor would end the program, hence the catch.
DaderuvidSession::~DaderuvidSession() {
  try {
    close();
  } catch (...) {
    // A destructor reports nothing; close() itself only logs.
  }
}

// Turns false as soon as close() has begun, even while the link itself is still up.
bool DaderuvidSession::is_connected() const { return !disposed_.load() && link_->is_connected(); }

std::shared_ptr<EventStream<bool>> DaderuvidSession::connection_changes() const {
  return connection_changes_;
}

void DaderuvidSession::assert_open() const { assert_usable(); }

// Passing says that the session was open at that moment; another thread may close it straight
// afterwards.
void DaderuvidSession::assert_usable() const {
  if (disposed_.load()) {
    throw SessionError(SessionFailure::DISPOSED, "the " + device_->display_name() + " session is closed");
  }
}

void DaderuvidSession::close() {
  bool first = false;
  {
    std::lock_guard lock(lock_);
    // The exchange returns false to exactly one caller, so the workers are stopped and the closing
    // line is logged once, however many threads call close(). The flag is set before any work
    // ends, so new calls are already refused. The lock is released first because end_the_work
    // takes it again.
    first = !disposed_.exchange(true);
  }
  if (first) end_the_work();

  // Every close, not only the first, takes each step below: each returns once
  // the callbacks it ends are not running on another thread, so no caller
  // returns while one of the session's callbacks still runs elsewhere. The link
  // is let go before the session stops listening to its connection reports, so
  // that the false of the disconnect is passed on to connection_changes.
  for (const auto& untap : frame_untaps_) untap();
  link_->disconnect();
  if (connection_untap_) connection_untap_();
  connection_changes_->close();
  state_updates_->close();
  if (first) DaderuvidLog::info([&] { return "session closed: " + device_->display_name(); });
}

void DaderuvidSession::end_the_work() {
  std::shared_ptr<PeriodicWorker> status, position;
  std::shared_ptr<NudgedWorker> reader;
  {
    // The workers are taken out under the mutex but stopped outside it, because a stop can last up
    // to CLOSE_GRACE and must not hold up other users of the mutex.
    std::lock_guard lock(workers_mutex_);
    status = std::exchange(status_worker_, nullptr);
    position = std::exchange(position_worker_, nullptr);
    reader = std::exchange(drive_reader_, nullptr);
  }
  // The stops run one after another, so with the reader below the waits can add up to three times
  // CLOSE_GRACE. A worker that does not stop is logged and left behind, and closing goes on.
  for (const auto& worker : {status, position}) {
    if (worker && !worker->stop(CLOSE_GRACE)) log_worker_would_not_stop(worker->name(), CLOSE_GRACE);
  }
  if (reader && !reader->stop(CLOSE_GRACE)) log_worker_would_not_stop(reader->name(), CLOSE_GRACE);

  std::shared_ptr<const Waiter> waiter;
  {
    std::lock_guard lock(lock_);
    // Taking the waiter out under the lock leaves its slot to this thread, which then fails it so
    // that whoever waits for the reply gets DISPOSED instead of an answer.
    waiter = std::exchange(waiter_, nullptr);
  }
  if (waiter) {
    waiter->slot->set_exception(std::make_exception_ptr(SessionError(SessionFailure::DISPOSED, "session closed")));
  }
}

// Ties closing to the end of a block, including when an exception leaves it; a Scope that holds no
// session does nothing.
DaderuvidSession::Scope::~Scope() {
  if (session_) session_->close();
}

std::string DaderuvidSession::text() const {
  return "DaderuvidSession(" + pyfmt::repr(device_->display_name()) + ", " +
         std::string(family_name(libs_.family())) + ", " + (is_connected() ? "connected" : "disconnected") + ")";
}

}  // namespace daderuvid
