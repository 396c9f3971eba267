// The picture-stream sockets against peers that the tests bind on 127.0.0.1 with
// ports the system picks; a build without ZeroMQ refuses to make them. Real
// sockets wait in real time: a wait here ends when the message arrives (its
// bound only ends a failing test), or is a socket's time-out that must expire.

#include "daderuvid/transport/zmq_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "daderuvid/transport/missing_library.h"

#if DADERUVID_HAVE_ZMQ
#include <cerrno>
#include <chrono>
#include <zmq.hpp>
#endif

namespace daderuvid {
namespace {

using Bytes = std::vector<std::uint8_t>;

#if DADERUVID_HAVE_ZMQ

// A peer socket of the test's own, bound to an ephemeral port on the loopback.
struct Peer {
  explicit Peer(zmq::socket_type type) : socket(context, type) {
    socket.set(zmq::sockopt::linger, 0);
    if (type == zmq::socket_type::sub) socket.set(zmq::sockopt::subscribe, "");
    socket.bind("tcp://127.0.0.1:*");
    endpoint = socket.get(zmq::sockopt::last_endpoint);
  }
  zmq::context_t context;
  zmq::socket_t socket;
  std::string endpoint;
};

// An endpoint on the loopback where nothing listens: bound once, then closed.
std::string silent_endpoint() {
  Peer gone(zmq::socket_type::pub);
  std::string endpoint = gone.endpoint;
  gone.socket.close();
  return endpoint;
}

// A subscription reaches a publisher some time after connecting, and until then
// the publisher drops what it sends; so the sender repeats until the receiver has
// something, a bounded number of times.
template <class Send, class Ready>
bool deliver(Send send, Ready ready) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    send();
    if (ready()) return true;
  }
  return false;
}

const Bytes PAYLOAD = {0x00, 0x00, 0x00, 0x01, 0x67, 0x00, 0xff};

TEST(ZmqSubscriberTest, ReceivesWhatItsPeerPublishesAndPollsWithoutTakingIt) {
  Peer module(zmq::socket_type::pub);
  ZmqSubscriber subscriber(module.endpoint);
  EXPECT_FALSE(subscriber.closed());
  EXPECT_FALSE(subscriber.poll(0));

  ASSERT_TRUE(deliver([&] { module.socket.send(zmq::buffer(PAYLOAD), zmq::send_flags::none); },
                      [&] { return subscriber.poll(50); }));
  // A poll leaves the message where it is; a poll(0) now sees it at once.
  EXPECT_TRUE(subscriber.poll(0));
  EXPECT_EQ(subscriber.recv(), PAYLOAD);

  // Messages come one part at a time, in order, empty ones included (behind any
  // copies that the repeated sends above left).
  const std::vector<Bytes> sequence = {{1}, {}, {2, 3}};
  for (const auto& message : sequence) module.socket.send(zmq::buffer(message), zmq::send_flags::none);
  std::vector<Bytes> received;
  while (received.size() < sequence.size() && subscriber.poll(2000)) {
    Bytes message = subscriber.recv();
    if (message != PAYLOAD) received.push_back(std::move(message));
  }
  EXPECT_EQ(received, sequence);
  EXPECT_FALSE(subscriber.poll(0));
}

TEST(ZmqSubscriberTest, ASilentAddressIsNoFailureAndNothingArrives) {
  ZmqSubscriber subscriber(silent_endpoint());
  EXPECT_FALSE(subscriber.poll(0));
  EXPECT_FALSE(subscriber.poll(100));
  subscriber.close();
}

TEST(ZmqSubscriberTest, CloseIsFinalAndASecondCloseChangesNothing) {
  Peer module(zmq::socket_type::pub);
  ZmqSubscriber subscriber(module.endpoint);
  subscriber.close();
  EXPECT_TRUE(subscriber.closed());
  subscriber.close();
  EXPECT_TRUE(subscriber.closed());

  for (auto use : {+[](ZmqSubscriber& s) { (void)s.poll(0); }, +[](ZmqSubscriber& s) { (void)s.recv(); }}) {
    try {
      use(subscriber);
      ADD_FAILURE() << "a closed subscriber was used";
    } catch (const zmq::error_t& error) {
      EXPECT_EQ(error.num(), ENOTSOCK);
    }
  }
}

TEST(ZmqPublisherTest, ItsMessagesReachTheModulesCommandPort) {
  Peer module(zmq::socket_type::sub);
  ZmqPublisher publisher(module.endpoint);
  EXPECT_FALSE(publisher.closed());
  zmq::pollitem_t item{module.socket.handle(), 0, ZMQ_POLLIN, 0};
  ASSERT_TRUE(deliver([&] { publisher.send(PAYLOAD); },
                      [&] { return zmq::poll(&item, 1, std::chrono::milliseconds(50)) > 0; }));
  zmq::message_t received;
  ASSERT_TRUE(module.socket.recv(received, zmq::recv_flags::none));
  EXPECT_EQ(Bytes(received.data<std::uint8_t>(), received.data<std::uint8_t>() + received.size()), PAYLOAD);
  EXPECT_FALSE(received.more());

  publisher.close();
  EXPECT_TRUE(publisher.closed());
  publisher.close();
  EXPECT_TRUE(publisher.closed());
  try {
    publisher.send(PAYLOAD);
    ADD_FAILURE() << "a closed publisher sent";
  } catch (const zmq::error_t& error) {
    EXPECT_EQ(error.num(), ENOTSOCK);
  }
}

TEST(ZmqPublisherTest, SendingWithNoPeerIsNoFailure) {
  ZmqPublisher publisher(silent_endpoint());
  publisher.send(PAYLOAD);
  publisher.close();
}

TEST(ZmqStreamTest, AMalformedEndpointIsZeroMqsFailure) {
  for (const std::string endpoint : {"", "127.0.0.1:5555", "tcp://", "bogus://127.0.0.1:1"}) {
    SCOPED_TRACE(endpoint);
    EXPECT_THROW(ZmqSubscriber{endpoint}, zmq::error_t);
    EXPECT_THROW(ZmqPublisher{endpoint}, zmq::error_t);
  }
}

#else  // built without ZeroMQ

TEST(ZmqStreamTest, WithoutZeroMqNeitherSocketCanBeMade) {
  for (int which = 0; which < 2; ++which) {
    try {
      if (which == 0) {
        ZmqSubscriber subscriber("tcp://127.0.0.1:5555");
      } else {
        ZmqPublisher publisher("tcp://127.0.0.1:5555");
      }
      ADD_FAILURE() << "a socket was made without ZeroMQ";
    } catch (const MissingLibraryError& error) {
      EXPECT_EQ(error.library(), "ZeroMQ");
      EXPECT_STREQ(error.what(), "the picture stream needs ZeroMQ, and this build was made without it");
    }
  }
}

#endif

}  // namespace
}  // namespace daderuvid
