// The picture stream's module: the sockets on cppzmq.
#include "daderuvid/transport/module/zmq_sockets.h"

#include <cerrno>
#include <chrono>

#include <zmq.hpp>

namespace daderuvid::zmq_sockets {

namespace {

class ZmqSocket final : public Socket {
 public:
  ZmqSocket(zmq::socket_type type, const std::string& endpoint, int linger_ms) : socket_(context_, type) {
    socket_.set(zmq::sockopt::linger, linger_ms);
    socket_.connect(endpoint);
    if (type == zmq::socket_type::sub) socket_.set(zmq::sockopt::subscribe, "");
  }
  ~ZmqSocket() override { close(); }

  bool closed() const override { return !socket_; }

  bool poll(int timeout_ms) override {
    refuse_if_closed();
    zmq::pollitem_t item{socket_.handle(), 0, ZMQ_POLLIN, 0};
    return zmq::poll(&item, 1, std::chrono::milliseconds(timeout_ms)) > 0 && (item.revents & ZMQ_POLLIN) != 0;
  }

  std::vector<std::uint8_t> recv() override {
    refuse_if_closed();
    zmq::message_t message;
    // Without the don't-wait flag a receive only ends with a message or a throw.
    (void)socket_.recv(message, zmq::recv_flags::none);
    const auto* bytes = static_cast<const std::uint8_t*>(message.data());
    return std::vector<std::uint8_t>(bytes, bytes + message.size());
  }

  void send(std::span<const std::uint8_t> data) override {
    refuse_if_closed();
    (void)socket_.send(zmq::const_buffer(data.data(), data.size()), zmq::send_flags::none);
  }

  void close() override {
    if (!socket_) return;
    socket_.close();
    // Waits for queued messages up to the socket's linger time.
    context_.close();
  }

 private:
  // ZeroMQ's own failure for a socket that was closed. Checked here because a
  // closed cppzmq socket holds no handle, and handing that to zmq_poll would poll fd 0.
  void refuse_if_closed() const {
    if (!socket_) {
      errno = ENOTSOCK;
      throw zmq::error_t();
    }
  }

  zmq::context_t context_;
  zmq::socket_t socket_;
};

std::unique_ptr<Socket> subscriber(const std::string& endpoint) {
  return std::make_unique<ZmqSocket>(zmq::socket_type::sub, endpoint, 0);
}

std::unique_ptr<Socket> publisher(const std::string& endpoint, int linger_ms) {
  return std::make_unique<ZmqSocket>(zmq::socket_type::pub, endpoint, linger_ms);
}

constexpr Api API{.subscriber = subscriber, .publisher = publisher};

}  // namespace

}  // namespace daderuvid::zmq_sockets

// The version of the build that made this module (see platform/shared_library.cmake).
extern "C" const char* daderuvid_zmq_sockets_version() { return PIVOTTA_MODULE_VERSION; }

extern "C" const daderuvid::zmq_sockets::Api* daderuvid_zmq_sockets() {
  return &daderuvid::zmq_sockets::API;
}
