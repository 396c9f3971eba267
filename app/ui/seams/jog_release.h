// JogRelease: what a tab calls before it moves the units itself, so that no
// joystick jog of the CONTROL tab keeps driving them. The CONTROL tab answers.
//
// GUI thread only. No time is read here.
#pragma once

namespace pivotta {

class JogRelease {
 public:
  virtual ~JogRelease() = default;
  // Every jog let go; a pad still held drives nothing until it is let go.
  virtual void release_jog() = 0;
};

}  // namespace pivotta
