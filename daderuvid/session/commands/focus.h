#pragma once
// Commands for the focus module that a head carries: zoom mode, the brushless
// motor's calibration, the simple lens calibration sweep and its abort, and the
// lens-learning status. Every operation wants a head.

#include "daderuvid/protocol/generated/head_module.h"
#include "daderuvid/session/commands/family.h"

namespace daderuvid {

class FocusCommands : public FamilyCommands {
 public:
  using FamilyCommands::FamilyCommands;

  DaderuvidCommand work_as_zoom(bool as_zoom) const;
  DaderuvidCommand brushless_calibration() const;
  DaderuvidCommand simple_calibration(LibHeadModuleMk2SimpleLensCalibrationCmd cmd) const;
  DaderuvidCommand simple_calibration_abort() const;
  // Waits for the head's lens-learning status reply.
  DaderuvidCommand lens_learn_status_get() const;
};

}  // namespace daderuvid
