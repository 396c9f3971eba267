#pragma once
// An X display number nothing on this computer serves right now, for tests that
// need a display that is named but does not answer. A fixed number does not do:
// a test suite run under a virtual X server finds one there (99 is the usual
// one). Any thread; looks for the files an X server makes for its number and,
// on Linux, knocks once at the abstract socket of that name.

namespace testsupport {

// The first number from 1000 up with no lock file (/tmp/.X<n>-lock) and no
// socket (/tmp/.X11-unix/X<n>, nor on Linux the abstract socket of that name).
// Throws std::runtime_error when every number up to 1999 is taken.
int quiet_x_display();

}  // namespace testsupport
