#pragma once
// The radio-independent core of the Bluetooth LE transport: how one advertisement
// report is judged (which service entry carries our advertisement, whether an
// unknown name has our shape, the Vision Module's stand-in record, what counts as a
// change, signal smoothing, the trace text), the device book that keeps the units
// in range, and the resolution of a connected unit's GATT characteristics into the
// two channels.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "daderuvid/devices/registry.h"
#include "daderuvid/protocol/dore.h"
#include "daderuvid/transport/base.h"

namespace daderuvid {

// ---------------------------------------------------------------- advertisement reports

// The service data of one advertisement: service UUID text to the entry's bytes,
// in the order the report lists the entries.
using ServiceData = std::vector<std::pair<std::string, Bytes>>;

// The Bluetooth base UUID; its suffix "34fb" marks an entry of our advertisement's
// shape, whatever 16- or 32-bit UUID stands in front of it.
inline constexpr std::string_view DADERUVID_ADV_SERVICE_UUID = "00000000-0000-1000-8000-00805f9b34fb";

// The signal strength that stands for "no usable reading".
inline constexpr std::int64_t NO_SIGNAL = -127;

// Advertised names of our equipment that this library knows and does not drive.
inline constexpr std::array<std::string_view, 0> KNOWN_UNSUPPORTED_NAMES{};

// The short key by which UUID texts are compared: dashes removed, lower case, the
// last four characters (all of them when fewer remain).
std::string uuid_suffix(std::string_view uuid);

// The bytes of the entry that carries our advertisement: the first entry whose key
// equals service_uuid ignoring case, else the first with the same uuid_suffix,
// else the first entry whatever its key. None only for empty service data.
std::optional<Bytes> service_adv_data(const ServiceData& service_data, std::string_view service_uuid);

// Whether the stored advertisement `a` and the new one `b` differ in layout,
// group id or CAN-bus pairing flag; any other difference is no change.
bool adv_changed(const LibDaderuvidDoreAdvData& a, const LibDaderuvidDoreAdvData& b);

// The new smoothed signal strength: a reading of 0 or more is no reading (previous
// stays); without usable history (previous 0 or more, or NO_SIGNAL) the reading
// itself; else factor * reading + (1 - factor) * previous, truncated toward zero.
// A factor that makes the result non-finite is an ArgumentError.
std::int64_t smooth_rssi(std::int64_t previous, std::int64_t reading, double factor);

// The TRACE description of one advertisement; nothing is built while TRACE is off.
void trace_adv(std::string_view name, const Bytes& raw, const LibDaderuvidDoreAdvData& adv);

namespace detail {

// The exact length of our advertisement in the shape test.
inline constexpr std::size_t ADV_EXACT_BYTES = 13;

// Whether some entry sits under a key ending in "34fb" with exactly 13 bytes.
bool looks_like_daderuvid(const ServiceData& service_data);

// The advertisement that stands in for a Vision Module, which advertises none of
// its own: the MAC from the last 12 hexadecimal digits of its radio identifier,
// group 0xFFFF, layout NONE, everything else zero or false.
LibDaderuvidDoreAdvData vision_module_stand_in(std::string_view identifier);

// The warning about an advertisement of our shape whose name no model carries.
void log_unnamed_daderuvid(std::string_view advertised_name);

// The ten-line text of trace_adv.
std::string adv_trace_text(std::string_view name, const Bytes& raw, const LibDaderuvidDoreAdvData& adv);

}  // namespace detail

// ---------------------------------------------------------------- DeviceBook

// The table of units in range that one transport keeps while it scans: one entry
// per advertised MAC, in order of first sighting. It publishes the whole list after
// every change and each accepted unit on its own, owns no thread and no timer.
//
// Safe to use from several threads: one mutex guards the table and the name set,
// and it is never held while publishing. Each change queues its events under the
// mutex; whichever thread finds no delivery running then publishes the queue in
// order, so lists never go out of order and a tap may call back into the book.
// The events of an advertisement that is traced stay held in the queue until its
// trace is written, so the trace comes before them also when another thread is
// publishing at the time.
class DeviceBook {
 public:
  struct Options {
    double device_timeout = 3.0;  // seconds of silence after which sweep() drops a unit
    double rssi_smoothing = 0.2;  // weight of a new reading in the smoothed signal
    NowFn clock = {};             // the records' clock; empty: the monotonic clock
  };

  // Streams named `stream_prefix` + ".devices" and + ".deviceUpdates".
  explicit DeviceBook(const std::string& stream_prefix);
  DeviceBook(const std::string& stream_prefix, Options options);
  DeviceBook(const DeviceBook&) = delete;
  DeviceBook& operator=(const DeviceBook&) = delete;

  // Every event a new list of the entries at that moment.
  const std::shared_ptr<EventStream<DeviceList>>& devices() const { return list_; }
  // Every event one new or refreshed entry.
  const std::shared_ptr<EventStream<DeviceRef>>& device_updates() const { return updates_; }

  // Read and written from any thread, with no check; read at every sweep and at
  // every advertisement.
  double device_timeout() const { return device_timeout_.load(); }
  void set_device_timeout(double seconds) { device_timeout_.store(seconds); }
  double rssi_smoothing() const { return rssi_smoothing_.load(); }
  void set_rssi_smoothing(double factor) { rssi_smoothing_.store(factor); }

  std::size_t size() const;
  // The current entries, in list order.
  DeviceList entries() const;

  // Judges one advertisement report and returns the new or refreshed entry, or
  // nothing when it led to no entry. An error of the payload parser passes to the
  // caller with the table unchanged.
  DeviceRef ingest(const std::shared_ptr<const DeviceHandle>& handle, std::string_view advertised_name,
                   const ServiceData& service_data, std::int64_t rssi);

  // Drops the units silent for longer than device_timeout and publishes the list
  // once; true when at least one entry went.
  bool sweep();
  // Empties the table and publishes the (empty) list.
  void clear();
  // Empties the table without publishing anything.
  void forget_all();
  // Closes the whole-list stream, then the single-unit stream. The table still
  // works afterwards; nothing is published any more.
  void close();
  // Publishes a copy of the current list, unless that stream is closed.
  void publish();

  // DeviceBook(3 devices)
  std::string text() const;

 private:
  using Publication = std::variant<DeviceRef, DeviceList>;
  struct Pending {
    Publication what;
    std::uint64_t held = 0;  // the traced advertisement it waits for; 0: none
  };

  // With mutex_ held.
  DeviceRef by_mac(const std::vector<std::int64_t>& mac) const;
  void replace(const DeviceRef& old_entry, const DeviceRef& new_entry);
  void drop(const DeviceRef& entry);
  void queue_list(std::uint64_t held = 0);
  void queue_unit(const DeviceRef& entry, std::uint64_t held = 0);
  // Returns whether the name is met for the first time.
  bool note_unnamed_locked(const std::string& name);

  // Without mutex_ held: publishes the queued events unless another thread is at it.
  void deliver();

  std::shared_ptr<EventStream<DeviceList>> list_;
  std::shared_ptr<EventStream<DeviceRef>> updates_;
  std::atomic<double> device_timeout_;
  std::atomic<double> rssi_smoothing_;
  const NowFn clock_;

  mutable std::mutex mutex_;
  DeviceList devices_;
  std::set<std::string> unnamed_;
  std::deque<Pending> pending_;
  std::set<std::uint64_t> held_;  // traced advertisements whose trace is not written yet
  std::uint64_t traced_ = 0;      // the last number handed to one
  bool delivering_ = false;
};

// ---------------------------------------------------------------- GATT channel resolution

// One characteristic as service discovery describes it: its UUID text and its
// property names ("write", "write-without-response", "notify", "indicate", ...).
struct GattCharacteristic {
  std::string uuid;
  std::vector<std::string> properties;

  bool operator==(const GattCharacteristic&) const = default;
};

// One discovered service with its characteristics in discovery order.
struct GattService {
  std::string uuid;
  std::vector<GattCharacteristic> characteristics;

  bool operator==(const GattService&) const = default;
};

// A mapping from channel to characteristic, in the order the channels were first
// matched during discovery.
template <class C>
struct ChannelMap {
  std::vector<std::pair<Channel, C>> entries;

  std::size_t size() const { return entries.size(); }
  auto begin() const { return entries.begin(); }
  auto end() const { return entries.end(); }
  const C* find(Channel channel) const {
    for (const auto& [c, value] : entries) {
      if (c == channel) return &value;
    }
    return nullptr;
  }

  bool operator==(const ChannelMap&) const = default;
};

// Which characteristic each channel writes to (writers) and hears on (readers).
template <class C>
struct ResolvedChannels {
  ChannelMap<C> writers;
  ChannelMap<C> readers;
};

namespace detail {

// One role matched: the channel, whether it is the write role, and the position
// of the chosen characteristic among the discovered ones.
struct ChannelMatch {
  Channel channel;
  bool write;
  std::size_t position;
};

// The four wanted identifiers (DATA write, DATA read, IO_CTRL write, IO_CTRL read)
// matched against the discovered UUID texts, ignoring case only; the last match of
// a role wins. Matches in the order the roles were first matched. TransportError
// CHARACTERISTIC_NOT_FOUND naming every missing role when one has no match.
std::vector<ChannelMatch> match_channels(const std::array<std::string_view, 4>& wanted,
                                         const std::vector<std::string_view>& discovered,
                                         std::string_view display_name);

}  // namespace detail

// Finds the model's four characteristics among everything discovered (the service
// does not matter, nor the properties); `discovered` pairs each UUID text, in the
// stack's order, with the characteristic the caller wants back. TransportError
// CHARACTERISTIC_NOT_FOUND "<display name> does not expose: DATA/read(<uuid>), ...
// The firmware may be outdated" when a role has no match.
template <class C>
ResolvedChannels<C> resolve_channels(const DaderuvidDeviceModel& model,
                                     const std::vector<std::pair<std::string, C>>& discovered,
                                     std::string_view display_name) {
  std::vector<std::string_view> uuids;
  uuids.reserve(discovered.size());
  for (const auto& entry : discovered) uuids.push_back(entry.first);
  const std::array<std::string_view, 4> wanted{model.data_write_uuid(), model.data_read_uuid(),
                                               model.ioctl_write_uuid(), model.ioctl_read_uuid()};
  ResolvedChannels<C> out;
  for (const auto& match : detail::match_channels(wanted, uuids, display_name)) {
    auto& target = match.write ? out.writers : out.readers;
    target.entries.emplace_back(match.channel, discovered[match.position].second);
  }
  return out;
}

}  // namespace daderuvid
