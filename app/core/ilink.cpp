#include "app/core/ilink.h"

namespace pivotta {

// A link that learns nothing from its moves keeps these.
void MoverLink::learn_carry(const std::string&, double, double, std::optional<double>, Model&) {}
void MoverLink::note_push(const std::string&, double) {}

}  // namespace pivotta
