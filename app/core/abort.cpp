/*
 * Supplies the kind name of the Abort exception, whatever its options.
 */
#include "app/core/abort.h"

namespace pivotta {

std::string Abort::kind_name() const {
  return "Abort";
}

}  // namespace pivotta
