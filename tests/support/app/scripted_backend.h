#pragma once
// A UnitBackend for tests: each scan answers the next scripted result (rows, or
// a failure that is thrown) and records the seconds asked for; with nothing
// scripted a scan finds nothing. A connection is answered by the test's own
// maker, or refused. Safe to call from the scan worker while the test scripts
// from the GUI thread (one mutex); no time is read or waited for.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "app/core/unit_device.h"

namespace pivotta::testing {

class ScriptedBackend final : public UnitBackend {
 public:
  using Connector = std::function<std::shared_ptr<UnitDevice>(const ConnectRequest&)>;

  explicit ScriptedBackend(bool simulated = false) : simulated_(simulated) {}

  // The next scan finds `rows`.
  void answer_scan(ScanRows rows);
  // The next scan throws `error`.
  void fail_scan(std::exception_ptr error);
  void on_connect(Connector connector);

  // The seconds of every scan so far, in order.
  std::vector<double> scans() const;

  bool simulated() const override { return simulated_; }
  ScanRows scan(double seconds) override;
  std::shared_ptr<UnitDevice> connect(const ConnectRequest& request) override;

 private:
  bool simulated_;
  mutable std::mutex mutex_;  // guards what follows
  std::deque<std::variant<ScanRows, std::exception_ptr>> answers_;
  std::vector<double> scans_;
  Connector connector_;
};

}  // namespace pivotta::testing
