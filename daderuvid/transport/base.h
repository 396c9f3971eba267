#pragma once
// The seam between the device library and a radio: the two logical channels of a
// connection, the one error type through which a radio reports trouble, and the
// two interfaces every radio implements (Transport: find units, publish them, open
// connections; DeviceLink: one open connection). Everything above the transport
// works against these interfaces only, so a program may hand in a radio of its own.

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "daderuvid/devices/registry.h"
#include "daderuvid/events.h"

namespace daderuvid {

// Every unit currently visible, in order of first sighting.
using DeviceList = std::vector<DeviceRef>;
// Bytes as the radio carries them: a packet written to a unit or received from it,
// the data of an advertisement's service entry.
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------- Channel

// A connection's two logical channels, in declaration order: the session
// subscribes to them in this order.
enum class Channel : std::uint8_t { DATA, IO_CTRL };

inline constexpr std::array<Channel, 2> CHANNELS{Channel::DATA, Channel::IO_CTRL};

// The member's name: "DATA", "IO_CTRL".
std::string_view channel_name(Channel channel);
// The text value that names the link's notification streams: "data", "ioCtrl".
std::string_view channel_value(Channel channel);

// ---------------------------------------------------------------- TransportFailure

// What went wrong, as callers tell failures apart (declaration order kept).
enum class TransportFailure : std::uint8_t {
  PERMISSION_DENIED,
  ADAPTER_UNAVAILABLE,
  CONNECTION_FAILED,
  CHARACTERISTIC_NOT_FOUND,
  NOT_CONNECTED,
  TIMEOUT,
};

inline constexpr std::array<TransportFailure, 6> TRANSPORT_FAILURES{
    TransportFailure::PERMISSION_DENIED, TransportFailure::ADAPTER_UNAVAILABLE,
    TransportFailure::CONNECTION_FAILED, TransportFailure::CHARACTERISTIC_NOT_FOUND,
    TransportFailure::NOT_CONNECTED,     TransportFailure::TIMEOUT,
};

// The member's name, "NOT_CONNECTED", and its text value, "notConnected".
std::string_view failure_name(TransportFailure failure);
std::string_view failure_value(TransportFailure failure);

// ---------------------------------------------------------------- TransportError

// The transport's one exception type. It is not a public error kind: the public
// error layer picks its own kind by `failure`, keeps `message` as the public
// message and this error as the cause.
class TransportError : public std::exception {
 public:
  TransportError(TransportFailure failure, std::string message, std::exception_ptr cause = nullptr);

  // The message alone: a complete lower-case phrase such as "transport disposed".
  const char* what() const noexcept override { return message.c_str(); }

  // TransportError(NOT_CONNECTED): transport disposed -- <the cause's text>
  // (the cause part only when there is one).
  std::string text() const;
  // TransportError(NOT_CONNECTED, 'transport disposed'); never shows the cause.
  std::string debug_text() const;

  const TransportFailure failure;
  const std::string message;
  // The stack's or the operating system's error; empty when there is none.
  const std::exception_ptr cause;
};

// The text form of any failure as a chained cause shows it: a TransportError's
// text(), else what() of a standard exception, else "unknown error".
std::string cause_text(const std::exception_ptr& failure);

// ---------------------------------------------------------------- DeviceLink

// One open connection to a unit. It comes out of Transport::connect already
// connected, ends by disconnect() or when the unit drops the connection, and is
// never reconnected. Any thread may call it except the radio's own loop thread.
class DeviceLink {
 public:
  virtual ~DeviceLink() = default;

  // The unit the link was opened to.
  virtual const DeviceRef& device() const = 0;
  // True once connected; false from the moment a disconnect begins or the unit
  // drops the connection.
  virtual bool is_connected() const = 0;
  // Carries false once when a connected period ends, whichever side ended it.
  virtual std::shared_ptr<EventStream<bool>> connection_changes() = 0;
  // The same stream for a channel on every call: one event per received packet,
  // in arrival order.
  virtual std::shared_ptr<EventStream<Bytes>> notifications(Channel channel) = 0;
  // Writes with response and returns once the unit acknowledged; one write at a
  // time per link. TransportError: NOT_CONNECTED when not connected, TIMEOUT when
  // no acknowledgement came in time, CONNECTION_FAILED when the write failed.
  virtual void write(Channel channel, const Bytes& packet) = 0;
  // Asks for a short connection interval; a radio that cannot choose does nothing.
  virtual void request_low_latency() = 0;
  // Ends the link and closes its streams. Never throws a transport failure. The
  // work is done once; every call, also one made while the first still runs,
  // returns only once it is done and no tap of the link's streams is running on
  // another thread; that wait has no time limit. From inside such a tap a call
  // returns at once.
  virtual void disconnect() = 0;

  // Scoped use: the link disconnects when the scope ends, whichever way it ends;
  // an exception in flight goes on.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<DeviceLink> link) : link_(std::move(link)) {}
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    DeviceLink& operator*() const { return *link_; }
    DeviceLink* operator->() const { return link_.get(); }

   private:
    std::shared_ptr<DeviceLink> link_;
  };
};

// ---------------------------------------------------------------- Transport

// Finds units and opens connections to them. Usable from construction until
// dispose(); afterwards start_scan and connect fail with NOT_CONNECTED
// "transport disposed". Events are published on the radio's callback thread,
// except the empty list of clear_devices() and the false of a link's disconnect(),
// which the calling thread publishes.
class Transport {
 public:
  virtual ~Transport() = default;

  // The units currently visible; each event is the complete current list.
  virtual std::shared_ptr<EventStream<DeviceList>> devices() = 0;
  // One event per accepted advertisement of a unit, new or known.
  virtual std::shared_ptr<EventStream<DeviceRef>> device_updates() = 0;
  // Whether a scan is running.
  virtual bool is_scanning() const = 0;
  // Starts scanning and returns once the scan runs; does nothing while one runs.
  virtual void start_scan() = 0;
  // Stops scanning. Has no effect if no scan is running.
  virtual void stop_scan() = 0;
  // Forgets every discovered unit and publishes an empty list.
  virtual void clear_devices() = 0;
  // A connected link with its channels resolved and notifications enabled.
  virtual std::shared_ptr<DeviceLink> connect(const DeviceRef& device) = 0;
  // Releases the transport and closes open connections; a second call does nothing.
  virtual void dispose() = 0;

  // Scoped use: the transport is disposed when the scope ends, whichever way it
  // ends; an exception in flight goes on.
  class Scope {
   public:
    explicit Scope(std::shared_ptr<Transport> transport) : transport_(std::move(transport)) {}
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Transport& operator*() const { return *transport_; }
    Transport* operator->() const { return transport_.get(); }

   private:
    std::shared_ptr<Transport> transport_;
  };
};

}  // namespace daderuvid
