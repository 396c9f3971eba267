#pragma once
// A scripted Bluetooth LE stack for a radio's own logic: scans that start, fail or
// hang and report the peripherals in range; peripherals whose connect,
// notifications, writes and reads succeed, fail, or wait for the test; losses and
// notifications injected by the test. Every call the radio makes is written to a
// journal, with a check that it came on the radio's loop thread.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/concurrency.h"
#include "daderuvid/transport/ble_stack.h"

class QObject;

namespace daderuvid::testing {

class FakeCharacteristic final : public BleCharacteristic {
 public:
  FakeCharacteristic(std::string uuid, std::vector<std::string> properties)
      : uuid_(std::move(uuid)), properties_(std::move(properties)) {}
  std::string uuid() const override { return uuid_; }
  std::vector<std::string> properties() const override { return properties_; }

 private:
  std::string uuid_;
  std::vector<std::string> properties_;
};

class FakeBleStack final : public BleStack {
 public:
  // HOLD: the connect succeeds once the test calls finish_connect; HANG: never.
  enum class Connect { SUCCEED, NOT_FOUND, FAIL, TIME_OUT, HOLD, HANG };

  // The scripted behaviour of one peripheral, found by its address.
  struct Unit {
    std::vector<BleService> services = unit_services();
    std::string client_failure = {};  // non-empty: make_client throws this stack error
    Connect connect = Connect::SUCCEED;
    std::exception_ptr connect_error = nullptr;  // set: connect fails with exactly this
    std::string failing_notify_uuid = {};  // start_notify on it fails
    bool hang_notify = false;         // start_notify never completes
    bool hold_writes = false;         // acknowledgements wait for ack_write()
    std::string write_failure = {};        // non-empty: writes fail with this text
    // Per write, in call order: notifications (characteristic UUID, value) the
    // peripheral sends while the write is in flight, before it is acknowledged.
    std::vector<std::vector<std::pair<std::string, BleBytes>>> notify_on_write = {};
    std::map<std::string, BleBytes> values = {};  // what a read gives, by UUID; absent: empty
    std::string read_failure = {};         // non-empty: reads fail with this text
    bool hang_reads = false;               // reads never complete
    std::string disconnect_failure = {};   // non-empty: disconnect fails with this text
    bool hold_disconnects = false;         // disconnects complete at finish_disconnect()
  };

  // The equipment's four characteristics in one service.
  static std::vector<BleService> unit_services();
  static BlePeripheral peripheral(std::string address, std::string name);

  // `loop_name`: the thread every call must come on.
  explicit FakeBleStack(std::string loop_name = "daderuvid-ble");
  ~FakeBleStack() override;

  void set_unit(const std::string& address, Unit unit);
  void refuse_scan_start(std::string text);  // empty: starts succeed again
  void hang_scan_start(bool hang);
  void fail_scan_stop(std::string text);
  // A peripheral in range: every scan that starts reports it once, in a later turn
  // of the loop, after the peripherals added before it.
  void advertise(BlePeripheral peripheral, BleAdvertisement advertisement);

  // Run on the radio's loop thread, as the stack's own events would; false when the
  // radio has not used the stack yet (so no loop is known).
  bool sight(const BlePeripheral& peripheral, const BleAdvertisement& advertisement);
  bool drop(const std::string& address);  // the peripheral ends the connection
  bool notify(const std::string& address, const std::string& uuid, BleBytes value);
  bool ack_write(const std::string& address, const std::string& failure = {});  // the oldest held write
  bool finish_connect(const std::string& address);     // the held connect succeeds
  bool finish_disconnect(const std::string& address);  // the oldest held disconnect completes
  bool on_loop(std::function<void()> fn);

  // "make-scanner", "scan-start", "scan-stop", "scanner-destroyed", "make-client AA
  // <timeout>", "connect AA", "connect-done AA", "notify AA <uuid>", "write AA <uuid>
  // <hex>[ (no response)]", "write-done AA", "read AA <uuid>", "disconnect AA",
  // "disconnect-done AA", "client-destroyed AA", in call order (the "-done" entries
  // only for completions the test released).
  std::vector<std::string> journal() const;
  std::size_t count(const std::string& prefix) const;
  // Waits (bounded) until the journal has an entry starting with `prefix`, `n` times.
  bool wait_for(const std::string& prefix, std::size_t n = 1, double seconds = 5.0) const;
  // Calls into the stack that did not come on the loop thread.
  int off_loop_calls() const;
  int scanners_alive() const;
  int clients_alive() const;

  std::unique_ptr<BleScanner> make_scanner(BleDetection on_sighting) override;
  std::unique_ptr<BleClient> make_client(const BlePeripheral& peripheral, BleDisconnected on_disconnected,
                                         double connect_timeout) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace daderuvid::testing
