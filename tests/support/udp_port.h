#pragma once
// A UDP port nobody on this machine listens on right now, for tests that make a
// receiver or a sender of their own. Any thread; opens and closes one socket.

namespace testsupport {

// The port the system handed a receiver opened on port 0 (closed again at once).
int free_udp_port();

}  // namespace testsupport
