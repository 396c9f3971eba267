#pragma once
// Work that would hold up the window (a search that reads whole logs of every
// stopped session in a folder) run on a worker of the window, and its result
// handed back to the GUI thread. Called, and answered, on the GUI thread; the
// work itself must touch no widget.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "app/core/worker_set.h"
#include "daderuvid/concurrency.h"

namespace pivotta {

// Runs `work` on a new worker `name` of `workers`, then `then` with its result
// on the GUI thread, unless `context` is gone by then. Without workers (a tab
// outside the window) both run here and now. The signal returned is set once
// the answer is on its way to the GUI thread (at once without workers): a test
// waits on it, then lets the GUI thread take the answer. `work` must not throw
// (the finders do not); if it did, the worker's death is reported and `then`
// never runs.
template <class Result>
std::shared_ptr<const daderuvid::Signal> off_gui(WorkerSet* workers, QObject* context, std::string name,
                                                 std::function<Result()> work, std::function<void(Result)> then) {
  auto posted = std::make_shared<daderuvid::Signal>();
  if (workers == nullptr) {
    then(work());
    posted->set();
    return posted;
  }
  QPointer<QObject> alive(context);
  workers->start(std::move(name), [alive, posted, work = std::move(work), then = std::move(then)] {
    auto result = std::make_shared<Result>(work());
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app, [alive, then, result] {
            if (alive) then(std::move(*result));
          },
          Qt::QueuedConnection);
    }
    posted->set();
  });
  return posted;
}

}  // namespace pivotta
