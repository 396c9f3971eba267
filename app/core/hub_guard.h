// The one guard every slot on the signal hub runs in.
//
// A slot that throws would let the exception escape into Qt's event loop, which
// cannot carry it and ends the program. Through the guard the failure is one
// red log line, "<what> failed: <error>", and the window stays as it stands.
//
//   on_hub(d_.bridge->hub(), &BridgeSignals::pano_done, this, d_.log, "Ending the panorama",
//          [this](const std::string& why) { on_done(why); });
//
// GUI thread only: the hub's signals reach their slots there (queued from the
// workers).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include <QObject>

#include "app/core/bridge.h"
#include "app/core/log_fn.h"

namespace pivotta {

// Where the guard's line goes: a log line and its palette colour.
using HubLog = LogFn;

// Runs `body`; whatever it throws is logged as "<what> failed: <error>" in red
// and goes no further (a log that throws too is given up on).
void run_guarded(const HubLog& log, std::string_view what, const std::function<void()>& body) noexcept;

// Connects `signal` of `hub` to `fn` (called with the signal's arguments) on
// `context`'s thread, the call guarded as `what`.
template <class... Args, class Fn>
QMetaObject::Connection on_hub(BridgeSignals& hub, void (BridgeSignals::*signal)(Args...), const QObject* context,
                               HubLog log, const char* what, Fn fn) {
  return QObject::connect(&hub, signal, context, [log = std::move(log), what, fn = std::move(fn)](Args... args) {
    run_guarded(log, what, [&] { fn(args...); });
  });
}

}  // namespace pivotta
