/*
 * Lets the system pick a port by opening a short-lived receiver.
 */
#include "tests/support/udp_port.h"

#include "platform/udp_multicast.h"

namespace testsupport {

int free_udp_port() {
  platform::UdpReceiver probe(0);
  return probe.port();
}

}  // namespace testsupport
