#include "daderuvid/examples/interrupt.h"

#include "platform/interrupt.h"

namespace daderuvid::examples {

void check_interrupt() {
  if (platform::interrupt_requested()) throw Interrupted();
}

}  // namespace daderuvid::examples
