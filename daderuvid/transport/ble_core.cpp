/*
 * Recognises units in radio advertisements, keeps the table of visible units and matches a
 * connection's characteristics to channel roles. DeviceBook::ingest() takes an advertisement
 * through name lookup and parsing, then changes the table and queues the resulting events under
 * one hold of mutex_, so the queue has the order of the changes. deliver() empties that queue into
 * the two streams with the mutex released. sweep(), clear() and publish() queue and deliver the
 * same way, while forget_all() changes the table without an event.
 */
#include "daderuvid/transport/ble_core.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "daderuvid/devices/models.h"
#include "daderuvid/logging.h"
#include "daderuvid/protocol/dartint.h"
#include "daderuvid/pyfmt.h"

namespace daderuvid {

namespace {

// Unlike std::tolower this ignores the locale and accepts negative char values; anything outside A
// to Z comes back unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

// The -1 for other characters also serves as a filter: vision_module_stand_in() uses it to skip
// separators.
int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reported on: the lists' entries are not the records' own equality (which
// compares radio handles) but the very objects.
bool same_record(const DeviceRef& a, const DeviceRef& b) { return a.get() == b.get(); }

// The missed-sweep limit the book passes; nothing counts missed sweeps, so only
// the silence time-out removes units.
constexpr std::int64_t MISSED_SWEEP_LIMIT = std::int64_t{1} << 30;

}  // namespace

// ---------------------------------------------------------------- recognition

std::string uuid_suffix(std::string_view uuid) {
  // Dashes go first, so that dashed and plain spellings compare equal: "1234-ABCD" and "1234abcd"
  // both give "abcd". An identifier of fewer than four characters comes back whole, in lower case.
  std::string compact;
  compact.reserve(uuid.size());
  for (const char c : uuid) {
    if (c != '-') compact.push_back(ascii_lower(c));
  }
  if (compact.size() < 4) return compact;
  return compact.substr(compact.size() - 4);
}

std::optional<Bytes> service_adv_data(const ServiceData& service_data, std::string_view service_uuid) {
  if (service_data.empty()) return std::nullopt;
  if (!service_uuid.empty()) {
    // The complete identifier is tried against the whole list before any suffix is, so an exact
    // match late in the list beats an earlier entry that shares only the last four characters.
    for (const auto& [key, data] : service_data) {
      if (equal_ignoring_case(key, service_uuid)) return data;
    }
    const std::string suffix = uuid_suffix(service_uuid);
    if (!suffix.empty()) {
      for (const auto& [key, data] : service_data) {
        if (uuid_suffix(key) == suffix) return data;
      }
    }
  }
  // With no match, or no identifier to look for, the first entry is taken. The data returned may
  // be empty, which ingest() tests for itself.
  return service_data.front().second;
}

// Decides only whether ingest() traces a known unit again. A change in another field, such as the
// firmware version or the tilt, still refreshes the record and is published, but writes no trace.
bool adv_changed(const LibDaderuvidDoreAdvData& a, const LibDaderuvidDoreAdvData& b) {
  return a.setup != b.setup || a.group_id != b.group_id || a.canbus_pairing_active != b.canbus_pairing_active;
}

std::int64_t smooth_rssi(std::int64_t previous, std::int64_t reading, double factor) {
  // A reading of zero or above does not count as a measurement and leaves the previous value. A
  // previous value that is itself no measurement is not averaged in; the reading then starts
  // afresh. Otherwise, with factor 0.25, previous -80 and reading -60, the result is -15 - 60 =
  // -75.
  if (reading >= 0) return previous;
  if (previous >= 0 || previous == NO_SIGNAL) return reading;
  const double smoothed =
      factor * static_cast<double>(reading) + (1.0 - factor) * static_cast<double>(previous);
  return to_int(smoothed);
}

void trace_adv(std::string_view name, const Bytes& raw, const LibDaderuvidDoreAdvData& adv) {
  if (!DaderuvidLog::is_enabled(DaderuvidLogLevel::TRACE)) return;
  DaderuvidLog::trace([&] { return detail::adv_trace_text(name, raw, adv); });
}

namespace detail {

bool looks_like_daderuvid(const ServiceData& service_data) {
  if (service_data.empty()) return false;
  const std::string target = uuid_suffix(DADERUVID_ADV_SERVICE_UUID);
  // Suffix and length have to fit in the same entry. ingest() uses this only to report an unknown
  // name, not to accept a unit.
  return std::any_of(service_data.begin(), service_data.end(), [&](const auto& entry) {
    return uuid_suffix(entry.first) == target && entry.second.size() == ADV_EXACT_BYTES;
  });
}

LibDaderuvidDoreAdvData vision_module_stand_in(std::string_view identifier) {
  // The table finds units by MAC, so one is derived from the identifier and comes out the same
  // each time. The last twelve hex digits count, padded with zeros on the left: "1:2f" gives the
  // digits 12f, then 00000000012f, then the bytes 0, 0, 0, 0, 0x01, 0x2f.
  std::string digits;
  for (const char c : identifier) {
    if (hex_digit_value(c) >= 0) digits.push_back(c);
  }
  if (digits.size() > 12) digits.erase(0, digits.size() - 12);
  digits.insert(0, 12 - digits.size(), '0');
  std::vector<std::int64_t> mac;
  mac.reserve(6);
  for (std::size_t i = 0; i < 12; i += 2) {
    mac.push_back(hex_digit_value(digits[i]) * 16 + hex_digit_value(digits[i + 1]));
  }
  return LibDaderuvidDoreAdvData{
      .mac = std::move(mac),
      .group_id = 0xFFFF,
      .setup = DdvSetup::NONE,
      .wifi_channel = 0,
      .wifi_state = EspWifiState::members().front(),
      .is_tilted = false,
      .old_slide_module_connected = false,
      .esp32_firmware_version_minor = 0,
      .esp32_firmware_version_major = 0,
      .device_firmware_version_minor = 0,
      .device_firmware_version_major = 0,
      .canbus_pairing_active = false,
  };
}

void log_unnamed_daderuvid(std::string_view advertised_name) {
  DaderuvidLog::warning([&] {
    return "an advertisement shaped like ours carries the name " + pyfmt::repr(advertised_name) +
           ", which is not in the device table, so nothing can connect to it. If it is an daderuvid "
           "device, please report the name; the shape alone cannot tell.";
  });
}

std::string adv_trace_text(std::string_view name, const Bytes& raw, const LibDaderuvidDoreAdvData& adv) {
  std::string raw_hex;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (i > 0) raw_hex += ' ';
    raw_hex += fmt::format("{:02x}", raw[i]);
  }
  std::string mac;
  for (std::size_t i = 0; i < adv.mac.size(); ++i) {
    if (i > 0) mac += ':';
    mac += fmt::format("{:02x}", adv.mac[i]);
  }
  std::string text = fmt::format("ADV {}\n", name);
  text += fmt::format("  raw: {}\n", raw_hex);
  text += fmt::format("  setup: {} (0x{:x})\n", adv.setup.name(), adv.setup.value());
  text += fmt::format("  group: 0x{:04x}\n", adv.group_id);
  text += fmt::format("  pairing: {}\n", pyfmt::boolean(adv.canbus_pairing_active));
  text += fmt::format("  mac: {}\n", mac);
  text += fmt::format("  fw: {}.{}\n", adv.device_firmware_version_major, adv.device_firmware_version_minor);
  text += fmt::format("  esp32: {}.{}\n", adv.esp32_firmware_version_major, adv.esp32_firmware_version_minor);
  text += fmt::format("  wifi: {} ch{}\n", adv.wifi_state.name(), adv.wifi_channel);
  text += fmt::format("  tilted: {}, old slide: {}", pyfmt::boolean(adv.is_tilted),
                      pyfmt::boolean(adv.old_slide_module_connected));
  return text;
}

// ---------------------------------------------------------------- channel matching

std::vector<ChannelMatch> match_channels(const std::array<std::string_view, 4>& wanted,
                                         const std::vector<std::string_view>& discovered,
                                         std::string_view display_name) {
  struct Role {
    Channel channel;
    bool write;
  };
  // Runs parallel to `wanted`: entry k gives the meaning of identifier k, so the caller has to
  // pass data write, data read, control write, control read in this order.
  static constexpr std::array<Role, 4> ROLES{{
      {Channel::DATA, true},
      {Channel::DATA, false},
      {Channel::IO_CTRL, true},
      {Channel::IO_CTRL, false},
  }};
  std::array<std::string, 4> wanted_lower;
  for (std::size_t k = 0; k < 4; ++k) wanted_lower[k] = lower(wanted[k]);

  std::array<std::optional<std::size_t>, 4> chosen;
  std::vector<std::size_t> first_matched;  // role keys in the order they were first matched
  for (std::size_t i = 0; i < discovered.size(); ++i) {
    const std::string uuid = lower(discovered[i]);
    // The loop goes on after a match, since one characteristic may fill two roles. With wanted A,
    // B, C, C and discovered C, A, B, index 0 fills roles 2 and 3, and the result lists the roles
    // in the order 2, 3, 0, 1.
    for (std::size_t k = 0; k < 4; ++k) {
      if (uuid != wanted_lower[k]) continue;
      // A repeated identifier changes the index below but keeps the role's first place in the
      // order.
      if (!chosen[k]) first_matched.push_back(k);
      chosen[k] = i;  // a later characteristic with the same identifier wins
    }
  }

  std::vector<std::string> missing;
  // The missing roles are all gathered before the throw, so that one message names them together.
  for (std::size_t k = 0; k < 4; ++k) {
    if (chosen[k]) continue;
    missing.push_back(std::string(channel_name(ROLES[k].channel)) + "/" + (ROLES[k].write ? "write" : "read") +
                      "(" + wanted_lower[k] + ")");
  }
  if (!missing.empty()) {
    std::string message(display_name);
    message += " does not expose: ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
      if (i > 0) message += ", ";
      message += missing[i];
    }
    message += ". The firmware may be outdated";
    throw TransportError(TransportFailure::CHARACTERISTIC_NOT_FOUND, std::move(message));
  }

  std::vector<ChannelMatch> out;
  out.reserve(4);
  // Reading chosen[k] needs no test here: a role without a match has already led to the throw
  // above.
  for (const std::size_t k : first_matched) out.push_back({ROLES[k].channel, ROLES[k].write, *chosen[k]});
  return out;
}

}  // namespace detail

// ---------------------------------------------------------------- DeviceBook

DeviceBook::DeviceBook(const std::string& stream_prefix) : DeviceBook(stream_prefix, Options{}) {}

DeviceBook::DeviceBook(const std::string& stream_prefix, Options options)
    : list_(EventStream<DeviceList>::create(stream_prefix + ".devices")),
      updates_(EventStream<DeviceRef>::create(stream_prefix + ".deviceUpdates")),
      device_timeout_(options.device_timeout),
      rssi_smoothing_(options.rssi_smoothing),
      clock_(std::move(options.clock)) {}

std::size_t DeviceBook::size() const {
  std::lock_guard lock(mutex_);
  return devices_.size();
}

DeviceList DeviceBook::entries() const {
  std::lock_guard lock(mutex_);
  return devices_;
}

std::string DeviceBook::text() const { return fmt::format("DeviceBook({} devices)", size()); }

// Takes no lock itself, as do the replace, drop, queue and note helpers below: the caller holds
// mutex_.
DeviceRef DeviceBook::by_mac(const std::vector<std::int64_t>& mac) const {
  for (const auto& entry : devices_) {
    if (entry->adv_data().mac == mac) return entry;
  }
  return nullptr;
}

// The new record takes the old one's position, which keeps the list in order of first sighting. If
// the old record is no longer in the table, nothing happens.
void DeviceBook::replace(const DeviceRef& old_entry, const DeviceRef& new_entry) {
  const auto it =
      std::find_if(devices_.begin(), devices_.end(), [&](const DeviceRef& e) { return same_record(e, old_entry); });
  if (it != devices_.end()) *it = new_entry;
}

void DeviceBook::drop(const DeviceRef& entry) {
  std::erase_if(devices_, [&](const DeviceRef& e) { return same_record(e, entry); });
}

// Copies the table as it is now, so the event shows the state right after its own change even if
// others follow before it is delivered. A hold of 0 marks an event that waits for no trace.
void DeviceBook::queue_list(std::uint64_t held) {
  pending_.push_back(Pending{Publication(std::in_place_type<DeviceList>, devices_), held});
}

void DeviceBook::queue_unit(const DeviceRef& entry, std::uint64_t held) {
  pending_.push_back(Pending{Publication(std::in_place_type<DeviceRef>, entry), held});
}

// True only the first time a name is inserted, which limits the report in ingest() to one per
// name.
bool DeviceBook::note_unnamed_locked(const std::string& name) { return unnamed_.insert(name).second; }

// One thread at a time empties the queue, so events reach the streams in queue order. A call made
// meanwhile, even from inside an add() below, returns at once and leaves its events to the running
// loop. The caller must not hold mutex_.
void DeviceBook::deliver() {
  {
    std::lock_guard lock(mutex_);
    if (delivering_) return;  // the thread at it publishes what was queued here too
    delivering_ = true;
  }
  for (;;) {
    Publication next;
    {
      std::lock_guard lock(mutex_);
      // Held events wait: the thread that writes their trace publishes them after it.
      if (pending_.empty() || held_.contains(pending_.front().held)) {
        // Cleared under the same lock as the test of the queue. Otherwise another thread could
        // queue an event in between, see delivering_ still set and leave, and the event would lie
        // there until some later call. A held event at the front also keeps back those behind it,
        // which preserves the order.
        delivering_ = false;
        return;
      }
      next = std::move(pending_.front().what);
      pending_.pop_front();
    }
    // The mutex is free during the add, so code that runs on the event may call the book.
    try {
      if (auto* list = std::get_if<DeviceList>(&next)) {
        if (!list_->is_closed()) list_->add(*list);
      } else if (!updates_->is_closed()) {
        updates_->add(std::get<DeviceRef>(next));
      }
    } catch (const StateError&) {
      // The stream closed between the test and the add: nothing is published any more.
    } catch (...) {
      // Without this reset later calls would return at the top and nothing more would be
      // published. The event that failed has already left the queue; the rest wait for the next
      // call.
      std::lock_guard lock(mutex_);
      delivering_ = false;
      throw;
    }
  }
}

// Returns the unit's current record, or null when the name is unknown, the payload is absent or
// empty, the layout state is passed over, or the unit is hidden. Parsing comes before the lock and
// before any change to the table.
DeviceRef DeviceBook::ingest(const std::shared_ptr<const DeviceHandle>& handle, std::string_view advertised_name,
                             const ServiceData& service_data, std::int64_t rssi) {
  // 1. Recognition by the advertised name alone.
  const DaderuvidDeviceModel* model = identify_daderuvid_device(advertised_name);
  if (model == nullptr) {
    if (!advertised_name.empty() && detail::looks_like_daderuvid(service_data)) {
      const std::string name(advertised_name);
      bool first = false;
      {
        // The name is noted under the lock and logged after it, so two threads that meet the same
        // name produce one report.
        std::lock_guard lock(mutex_);
        first = note_unnamed_locked(name);
      }
      if (first) {
        if (std::find(KNOWN_UNSUPPORTED_NAMES.begin(), KNOWN_UNSUPPORTED_NAMES.end(), advertised_name) !=
            KNOWN_UNSUPPORTED_NAMES.end()) {
          DaderuvidLog::debug([&] { return pyfmt::repr(name) + " is an daderuvid unit this SDK does not drive"; });
        } else {
          detail::log_unnamed_daderuvid(name);
        }
      }
    }
    return nullptr;
  }

  // 2. The advertisement record; a parser error leaves the table as it was. The
  // Vision Module advertises no payload of its own and gets a stand-in.
  const bool vision_module = model == &VISION_MODULE();
  Bytes raw;
  if (!vision_module) {
    auto payload = service_adv_data(service_data, model->service_uuid());
    if (!payload || payload->empty()) return nullptr;
    raw = std::move(*payload);
  }
  const LibDaderuvidDoreAdvData adv = vision_module ? detail::vision_module_stand_in(handle->id())
                                                    : DaderuvidDore::adv_parse(std::span<const std::uint8_t>(raw));

  // 3. Layout states that neither create nor refresh an entry.
  if (adv.setup == DdvSetup::IGNORE || adv.setup == DdvSetup::BOOTING_UP) return nullptr;

  DeviceRef result;
  bool trace = false;
  std::uint64_t held = 0;  // the events' hold while the trace is written
  const bool tracing = DaderuvidLog::is_enabled(DaderuvidLogLevel::TRACE);
  // Has to run under mutex_ and before the events are queued, because they copy the number in
  // `held`. Numbers come from a running counter, so holds of different threads stay apart. With
  // tracing off there is nothing to wait for and `held` stays 0.
  const auto hold_if_traced = [&] {
    if (!trace || !tracing) return;
    held = ++traced_;
    held_.insert(held);
  };
  {
    std::lock_guard lock(mutex_);
    // 4. Lookup by the advertised MAC; the handle plays no part.
    const DeviceRef existing = by_mac(adv.mac);
    // 5. The candidate, for the hiding test and as a new unit's entry.
    const std::int64_t start_rssi = existing ? existing->rssi() : (rssi < 0 ? rssi : NO_SIGNAL);
    // A known unit keeps its signal value here. A new one starts with the reading if that is
    // negative, else with NO_SIGNAL: -60 stays -60, while 0 becomes NO_SIGNAL.
    DeviceRef candidate = DaderuvidDevice::create(
        {.ble_device = handle, .model = *model, .adv_data = adv, .rssi = start_rssi, .clock = clock_});
    // 6. Hiding: a group member in pairing has no entry of its own.
    if (should_hide_from_device_scanner(*candidate)) {
      // A known unit that becomes hidden leaves the table with a list event but no unit event. If
      // it shows up again later, it counts as new and goes to the end of the list.
      if (existing) {
        drop(existing);
        queue_list();
      }
    } else if (!existing) {
      // 7. A new unit: traced, appended, published.
      trace = true;
      hold_if_traced();
      devices_.push_back(candidate);
      queue_unit(candidate, held);
      queue_list(held);
      result = std::move(candidate);
    } else {
      // 8. A known unit: a new record takes the old one's place.
      trace = adv_changed(existing->adv_data(), adv);
      hold_if_traced();
      // The refresh goes into a new record, so a list handed out earlier keeps the values it had.
      // seen() is called before the record enters the table, where sweep() could test it.
      DeviceRef refreshed =
          existing->copy_with_new_adv_data(adv, smooth_rssi(existing->rssi(), rssi, rssi_smoothing()));
      refreshed->seen();
      replace(existing, refreshed);
      queue_unit(refreshed, held);
      queue_list(held);
      result = std::move(refreshed);
    }
  }
  if (trace) {
    // Written without the mutex (a log sink is outside code), ahead of the events.
    const detail::AtScopeExit release([&] {
      // Runs at the end of this block, also when trace_adv() throws. A hold left behind would stop
      // the queue at its event for good. It is gone before deliver() below, which can then publish
      // the events.
      if (held == 0) return;
      std::lock_guard lock(mutex_);
      held_.erase(held);
    });
    trace_adv(advertised_name, raw, adv);
  }
  deliver();
  return result;
}

bool DeviceBook::sweep() {
  // The time-out test reads the records' clocks and may log, so it runs on a
  // snapshot without the mutex; entries refreshed meanwhile are new records and
  // are not dropped by the identity test below.
  const DeviceList snapshot = entries();
  const double timeout = device_timeout();
  DeviceList stale;
  for (const auto& entry : snapshot) {
    if (entry->should_remove(timeout, MISSED_SWEEP_LIMIT)) stale.push_back(entry);
  }
  if (stale.empty()) return false;
  bool dropped = false;
  {
    std::lock_guard lock(mutex_);
    for (const auto& entry : stale) {
      const auto before = devices_.size();
      drop(entry);
      // The size shows whether this very record was still in the table. If the stale ones were all
      // refreshed or removed since the snapshot, no list is queued and the result is false.
      dropped = dropped || devices_.size() != before;
    }
    if (dropped) queue_list();
  }
  deliver();
  return dropped;
}

// The empty list is published even when the table was empty already.
void DeviceBook::clear() {
  {
    std::lock_guard lock(mutex_);
    devices_.clear();
    queue_list();
  }
  deliver();
}

// Events queued before this call stay in the queue and can still be delivered.
void DeviceBook::forget_all() {
  std::lock_guard lock(mutex_);
  devices_.clear();
}

// The queue is left alone: a later deliver() finds the streams closed and discards what remains.
void DeviceBook::close() {
  list_->close();
  updates_->close();
}

// Sends the current list again although nothing in the table has changed.
void DeviceBook::publish() {
  {
    std::lock_guard lock(mutex_);
    queue_list();
  }
  deliver();
}

}  // namespace daderuvid
