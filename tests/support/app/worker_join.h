#pragma once
// Waiting for a window's workers as the window's close does: a join of each
// worker, which returns when its work has ended and its reports are posted to
// the GUI thread. The real-time bound only ends a test that fails (a worker
// that never ends); an outcome never depends on the machine's speed. Unlike a
// wait for what the GUI thread shows, it fails when the work has slipped out
// of the worker set (a thread of its own that the close could not wait for).
// GUI thread only.

#include "app/core/worker_set.h"

namespace pivotta::testing {

// Joins every worker of `workers` (a test failure for one still running after
// `seconds` of real time, or one that died).
void join_workers(WorkerSet& workers, double seconds = 120.0);
// join_workers, then the GUI thread takes what they posted.
void settle_workers(WorkerSet& workers, double seconds = 120.0);

}  // namespace pivotta::testing
