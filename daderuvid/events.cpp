#include "daderuvid/events.h"

#include <fmt/format.h>

#include "daderuvid/api/errors.h"
#include "daderuvid/logging.h"

namespace daderuvid::detail {

std::uint64_t next_tap_id() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void check_max_pending(const MaxPending& max_pending) {
  const auto& limit = max_pending.limit();
  if (!limit || *limit >= 1) return;
  throw CommandError("bad_argument",
                     fmt::format("subscribe: max_pending must be a whole number of 1 or more, or None for no limit, "
                                 "got {}",
                                 *limit));
}

void log_overflow(const std::string& name, std::int64_t limit) {
  DaderuvidLog::warning([&] {
    return fmt::format("{}: the consumer cannot keep up, oldest event dropped (max_pending={})", name, limit);
  });
}

void log_tap_failure(const std::string& name, const std::exception_ptr& failure) {
  DaderuvidLog::error([&] { return name + ": tap raised: " + failure_text(failure); });
}

void throw_no_event(double timeout) { throw TimeoutError("no event within " + seconds_text(timeout) + " s"); }

void throw_closed_stream(const std::string& name) {
  throw StateError("event pushed onto a closed stream: " + (name.empty() ? std::string("EventStream") : name));
}

void throw_second_reader() { throw StateError("two consumers cannot read one subscription at the same time"); }

std::string stream_text(const std::string& name, std::optional<std::size_t> subscribers) {
  if (!subscribers) return fmt::format("EventStream('{}', closed)", name);
  return fmt::format("EventStream('{}', {} subscribers)", name, *subscribers);
}

std::string feed_text(const std::string& name) { return fmt::format("EventFeed('{}')", name); }

}  // namespace daderuvid::detail
