#pragma once
// A UnitBackend for tests whose scans and connects answer as the test says, in
// order: each scan takes the next scripted answer (rows, or an error to
// throw), each connect the next scripted outcome (a device to hand out, or an
// error). A connect or scan may be held until the test lets it go, so a test
// can act (quit, STOP, submit) while the link's thread is inside connect.
// Every request is recorded. Without a scripted answer a scan gives no rows
// and a connect fails with a RuntimeError "no unit scripted".
//
// Thread-safe: the link's thread and the scan worker call it while the test
// scripts and reads it. It waits on nothing but its own holds.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/unit_device.h"

namespace pivotta::testing {

class ScriptedBackend final : public UnitBackend {
 public:
  explicit ScriptedBackend(bool simulated = false) : simulated_(simulated) {}

  // ---- the script
  void scan_gives(ScanRows rows);
  void scan_fails(std::exception_ptr error);
  void connect_gives(std::shared_ptr<UnitDevice> device);
  void connect_fails(std::exception_ptr error);
  // The next connect (or scan) blocks on entry until release_connect (or
  // release_scan); entered_connect waits until a connect is inside.
  void hold_connect();
  void release_connect();
  bool wait_connect_entered(std::size_t n, double real_seconds = 10.0) const;
  void hold_scan();
  void release_scan();
  // Called on the connecting thread as each connect begins, before its
  // outcome (a test quits or submits "during" the attempt); no lock held.
  void on_connect(std::function<void(const ConnectRequest&)> hook);

  // ---- what was asked
  std::vector<ConnectRequest> connects() const;
  std::vector<double> scans() const;

  bool simulated() const override { return simulated_; }
  ScanRows scan(double seconds) override;
  std::shared_ptr<UnitDevice> connect(const ConnectRequest& request) override;

 private:
  struct Outcome {
    std::shared_ptr<UnitDevice> device;
    std::exception_ptr error;
  };
  struct ScanAnswer {
    ScanRows rows;
    std::exception_ptr error;
  };

  const bool simulated_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Outcome> connects_script_;
  std::deque<ScanAnswer> scans_script_;
  std::vector<ConnectRequest> connect_log_;
  std::vector<double> scan_log_;
  bool hold_connect_ = false;
  bool hold_scan_ = false;
  std::function<void(const ConnectRequest&)> on_connect_;
};

}  // namespace pivotta::testing
