/*
 * Keeps two independent process-wide observers, each in a shared cell made on first use, and calls
 * the one that is set on the thread that reports the write or step.
 */
#include "app/core/write_seam.h"

#include <memory>

#include "daderuvid/shared_cell.h"

namespace pivotta {

namespace {

daderuvid::SharedCell<WriteObserver>& observer() {
  static daderuvid::SharedCell<WriteObserver> held;
  return held;
}

daderuvid::SharedCell<DiskObserver>& disk_observer() {
  static daderuvid::SharedCell<DiskObserver> held;
  return held;
}

}  // namespace

void set_write_observer(WriteObserver fn) {
  // An empty function is stored as null, so the pointer test before a call is enough; calling an
  // empty std::function would throw.
  observer().store(fn ? std::make_shared<const WriteObserver>(std::move(fn)) : nullptr);
}

void passed_write(const std::filesystem::path& path) {
  // The loaded pointer keeps the observer alive through the call, even when another thread clears
  // it meanwhile.
  if (const std::shared_ptr<const WriteObserver> fn = observer().load()) (*fn)(path);
}

void set_disk_observer(DiskObserver fn) {
  disk_observer().store(fn ? std::make_shared<const DiskObserver>(std::move(fn)) : nullptr);
}

void passed_disk_step(const DiskStep& step) {
  if (const std::shared_ptr<const DiskObserver> fn = disk_observer().load()) (*fn)(step);
}

}  // namespace pivotta
