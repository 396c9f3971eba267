#include "tests/support/app/scripted_backend.h"

#include "app/core/errors.h"

namespace pivotta::testing {

void ScriptedBackend::answer_scan(ScanRows rows) {
  const std::lock_guard lock(mutex_);
  answers_.emplace_back(std::move(rows));
}

void ScriptedBackend::fail_scan(std::exception_ptr error) {
  const std::lock_guard lock(mutex_);
  answers_.emplace_back(std::move(error));
}

void ScriptedBackend::on_connect(Connector connector) {
  const std::lock_guard lock(mutex_);
  connector_ = std::move(connector);
}

std::vector<double> ScriptedBackend::scans() const {
  const std::lock_guard lock(mutex_);
  return scans_;
}

ScanRows ScriptedBackend::scan(double seconds) {
  std::variant<ScanRows, std::exception_ptr> answer;
  {
    const std::lock_guard lock(mutex_);
    scans_.push_back(seconds);
    if (answers_.empty()) return {};
    answer = std::move(answers_.front());
    answers_.pop_front();
  }
  if (auto* error = std::get_if<std::exception_ptr>(&answer)) std::rethrow_exception(*error);
  return std::get<ScanRows>(answer);
}

std::shared_ptr<UnitDevice> ScriptedBackend::connect(const ConnectRequest& request) {
  Connector connector;
  {
    const std::lock_guard lock(mutex_);
    connector = connector_;
  }
  if (!connector) throw RuntimeError("no connection scripted for " + request.mac);
  return connector(request);
}

}  // namespace pivotta::testing
