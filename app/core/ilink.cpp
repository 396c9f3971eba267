#include "app/core/ilink.h"

#include "app/core/constants.h"

namespace pivotta {

// A link that learns nothing from its moves keeps these.
void MoverLink::learn_carry(const std::string&, double, double, std::optional<double>, Model&) {}
void MoverLink::note_push(const std::string&, double) {}

// A unit that renews its positions with every reading.
double MoverLink::renew_s() const {
  return 0.0;
}

double ILink::renew_s() const {
  return rig() ? RIG_RENEW_S : 0.0;
}

}  // namespace pivotta
