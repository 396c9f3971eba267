#include "app/core/write_seam.h"

#include <memory>

#include "daderuvid/shared_cell.h"

namespace pivotta {

namespace {

daderuvid::SharedCell<WriteObserver>& observer() {
  static daderuvid::SharedCell<WriteObserver> held;
  return held;
}

}  // namespace

void set_write_observer(WriteObserver fn) {
  observer().store(fn ? std::make_shared<const WriteObserver>(std::move(fn)) : nullptr);
}

void passed_write(const std::filesystem::path& path) {
  if (const std::shared_ptr<const WriteObserver> fn = observer().load()) (*fn)(path);
}

}  // namespace pivotta
