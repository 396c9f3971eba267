/*
 * Joins workers against the real clock and turns stragglers and deaths into test failures.
 */
#include "tests/support/app/worker_join.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/core/clock.h"

namespace pivotta::testing {

void join_workers(WorkerSet& workers, double seconds) {
  EXPECT_TRUE(workers.join_within(*real_clock(), seconds, seconds).empty()) << "a worker is still running";
  EXPECT_TRUE(workers.deaths().empty()) << workers.deaths().front().name << ": " << workers.deaths().front().error;
}

void settle_workers(WorkerSet& workers, double seconds) {
  // The join comes first, so everything the workers posted is already queued when processEvents
  // runs.
  join_workers(workers, seconds);
  QCoreApplication::processEvents();
}

}  // namespace pivotta::testing
