#include "daderuvid/transport/zmq_stream.h"

#include "daderuvid/transport/missing_library.h"

#if DADERUVID_HAVE_ZMQ
#include "daderuvid/transport/module/zmq_sockets.h"
#include "platform/shared_library.h"
#endif

namespace daderuvid {

#if DADERUVID_HAVE_ZMQ

namespace {

// ZeroMQ is reached through the picture stream's own module, loaded when the
// first socket is made, not when the program starts: ZeroMQ brings a dozen
// libraries of its own (sodium, pgm, norm, Kerberos) that nothing else needs.
// Loaded once per process, by the first socket made; a failure stays.
const zmq_sockets::Api& sockets() {
  static const auto loaded = platform::load_module_table<zmq_sockets::Api>(
      DADERUVID_ZMQ_MODULE, zmq_sockets::ENTRY, DADERUVID_ZMQ_MODULE_VERSION);
  if (loaded.table == nullptr) {
    throw MissingLibraryError("ZeroMQ", loaded.unavailable("the picture stream needs ZeroMQ"), false);
  }
  return *loaded.table;
}

}  // namespace

struct ZmqSubscriber::Impl {
  std::unique_ptr<zmq_sockets::Socket> socket;
};

ZmqSubscriber::ZmqSubscriber(const std::string& endpoint)
    : impl_(std::make_unique<Impl>(Impl{sockets().subscriber(endpoint)})) {}

ZmqSubscriber::~ZmqSubscriber() { close(); }

bool ZmqSubscriber::closed() const { return impl_->socket->closed(); }

bool ZmqSubscriber::poll(int timeout_ms) { return impl_->socket->poll(timeout_ms); }

std::vector<std::uint8_t> ZmqSubscriber::recv() { return impl_->socket->recv(); }

void ZmqSubscriber::close() { impl_->socket->close(); }

struct ZmqPublisher::Impl {
  std::unique_ptr<zmq_sockets::Socket> socket;
};

ZmqPublisher::ZmqPublisher(const std::string& endpoint)
    : impl_(std::make_unique<Impl>(Impl{sockets().publisher(endpoint, LINGER_MS)})) {}

ZmqPublisher::~ZmqPublisher() { close(); }

bool ZmqPublisher::closed() const { return impl_->socket->closed(); }

void ZmqPublisher::send(std::span<const std::uint8_t> data) { impl_->socket->send(data); }

void ZmqPublisher::close() { impl_->socket->close(); }

#else  // no ZeroMQ in this build

namespace {
[[noreturn]] void missing_zmq() {
  throw MissingLibraryError("ZeroMQ", "the picture stream needs ZeroMQ, and this build was made without it", true);
}
}  // namespace

struct ZmqSubscriber::Impl {};
ZmqSubscriber::ZmqSubscriber(const std::string&) { missing_zmq(); }
ZmqSubscriber::~ZmqSubscriber() = default;
bool ZmqSubscriber::closed() const { return true; }
bool ZmqSubscriber::poll(int) { missing_zmq(); }
std::vector<std::uint8_t> ZmqSubscriber::recv() { missing_zmq(); }
void ZmqSubscriber::close() {}

struct ZmqPublisher::Impl {};
ZmqPublisher::ZmqPublisher(const std::string&) { missing_zmq(); }
ZmqPublisher::~ZmqPublisher() = default;
bool ZmqPublisher::closed() const { return true; }
void ZmqPublisher::send(std::span<const std::uint8_t>) { missing_zmq(); }
void ZmqPublisher::close() {}

#endif

}  // namespace daderuvid
