#include "daderuvid/transport/zmq_stream.h"

#include "daderuvid/transport/missing_library.h"

#if DADERUVID_HAVE_ZMQ
#include <cerrno>
#include <chrono>
#include <zmq.hpp>
#endif

namespace daderuvid {

#if DADERUVID_HAVE_ZMQ

namespace {

// ZeroMQ's own failure for a socket that was closed. Checked here because a closed
// cppzmq socket holds no handle, and handing that to zmq_poll would poll fd 0.
void refuse_if_closed(const zmq::socket_t& socket) {
  if (!socket) {
    errno = ENOTSOCK;
    throw zmq::error_t();
  }
}

}  // namespace

struct ZmqSubscriber::Impl {
  zmq::context_t context;
  zmq::socket_t socket{context, zmq::socket_type::sub};
};

ZmqSubscriber::ZmqSubscriber(const std::string& endpoint) : impl_(std::make_unique<Impl>()) {
  impl_->socket.set(zmq::sockopt::linger, 0);
  impl_->socket.connect(endpoint);
  impl_->socket.set(zmq::sockopt::subscribe, "");
}

ZmqSubscriber::~ZmqSubscriber() { close(); }

bool ZmqSubscriber::closed() const { return !impl_->socket; }

bool ZmqSubscriber::poll(int timeout_ms) {
  refuse_if_closed(impl_->socket);
  zmq::pollitem_t item{impl_->socket.handle(), 0, ZMQ_POLLIN, 0};
  return zmq::poll(&item, 1, std::chrono::milliseconds(timeout_ms)) > 0 && (item.revents & ZMQ_POLLIN) != 0;
}

std::vector<std::uint8_t> ZmqSubscriber::recv() {
  refuse_if_closed(impl_->socket);
  zmq::message_t message;
  // Without the don't-wait flag a receive only ends with a message or a throw.
  (void)impl_->socket.recv(message, zmq::recv_flags::none);
  const auto* bytes = static_cast<const std::uint8_t*>(message.data());
  return std::vector<std::uint8_t>(bytes, bytes + message.size());
}

void ZmqSubscriber::close() {
  if (!impl_->socket) return;
  impl_->socket.set(zmq::sockopt::linger, 0);
  impl_->socket.close();
  impl_->context.close();
}

struct ZmqPublisher::Impl {
  zmq::context_t context;
  zmq::socket_t socket{context, zmq::socket_type::pub};
};

ZmqPublisher::ZmqPublisher(const std::string& endpoint) : impl_(std::make_unique<Impl>()) {
  impl_->socket.set(zmq::sockopt::linger, LINGER_MS);
  impl_->socket.connect(endpoint);
}

ZmqPublisher::~ZmqPublisher() { close(); }

bool ZmqPublisher::closed() const { return !impl_->socket; }

void ZmqPublisher::send(std::span<const std::uint8_t> data) {
  refuse_if_closed(impl_->socket);
  (void)impl_->socket.send(zmq::const_buffer(data.data(), data.size()), zmq::send_flags::none);
}

void ZmqPublisher::close() {
  if (!impl_->socket) return;
  impl_->socket.close();
  // Waits for queued messages up to the socket's linger time.
  impl_->context.close();
}

#else  // no ZeroMQ in this build

namespace {
[[noreturn]] void missing_zmq() {
  throw MissingLibraryError("ZeroMQ", "the picture stream needs ZeroMQ, and this build was made without it");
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
