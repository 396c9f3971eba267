#pragma once
// The question guard a tab or the gear is built on in a test that has no
// window: the guard over one of the test prompters, busy and closing as the
// test says (never, unless told), its lines kept or handed to the test's log,
// and the answers it keeps waiting for a box run on its own manual scheduler
// (run_due). GUI thread; no real time is read.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/log_fn.h"
#include "app/core/services.h"
#include "app/units/ask_guard.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/manual_scheduler.h"

namespace pivotta::testing {

class TestAsking {
 public:
  // `busy` answers the busy state (none: never busy); the guard's lines go to
  // `log` (none: into `lines`).
  explicit TestAsking(Prompter& prompter, std::function<bool()> busy = nullptr, LogFn log = nullptr)
      : busy_(std::move(busy)),
        log_(std::move(log)),
        guard(AskGuard::Deps{
            .prompter = prompter,
            .scheduler = scheduler,
            .busy = [this] { return busy_ && busy_(); },
            .closing = [this] { return closing; },
            .log =
                [this](const std::string& text, const std::string& colour) {
                  if (log_) {
                    log_(text, colour);
                  } else {
                    lines.emplace_back(text, colour);
                  }
                },
        }) {}
  TestAsking(const TestAsking&) = delete;
  TestAsking& operator=(const TestAsking&) = delete;

  bool closing = false;
  std::vector<std::pair<std::string, std::string>> lines;  // (text, colour), without a log of the test's
  std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
  ManualScheduler scheduler{clock};

 private:
  std::function<bool()> busy_;
  LogFn log_;

 public:
  AskGuard guard;
};

}  // namespace pivotta::testing
