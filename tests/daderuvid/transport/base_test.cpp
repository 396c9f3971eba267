/*
 * Tests the transport's basic vocabulary: the channel and failure enums with their two spellings,
 * the printed forms of a transport error, and the scope objects that release a transport or a
 * link. Each enum is checked through its constant list, whose order is part of what is promised.
 * The scope tests leave a block by throwing, then look at the object from outside through a shared
 * pointer that outlives the scope. They run on the fake transport, so no radio is needed.
 */
#include "daderuvid/transport/base.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "daderuvid/devices/models.h"
#include "tests/support/fake_transport.h"

namespace daderuvid {
namespace {

TEST(Channel, DeclarationOrderNamesAndValues) {
  ASSERT_EQ(CHANNELS.size(), 2u);
  EXPECT_EQ(CHANNELS[0], Channel::DATA);
  EXPECT_EQ(CHANNELS[1], Channel::IO_CTRL);
  EXPECT_EQ(channel_name(Channel::DATA), "DATA");
  EXPECT_EQ(channel_value(Channel::DATA), "data");
  EXPECT_EQ(channel_name(Channel::IO_CTRL), "IO_CTRL");
  EXPECT_EQ(channel_value(Channel::IO_CTRL), "ioCtrl");
}

TEST(TransportFailure, NamesAndValuesInDeclarationOrder) {
  struct Row {
    TransportFailure failure;
    const char* name;
    const char* value;
  };
  const Row rows[] = {
      {TransportFailure::PERMISSION_DENIED, "PERMISSION_DENIED", "permissionDenied"},
      {TransportFailure::ADAPTER_UNAVAILABLE, "ADAPTER_UNAVAILABLE", "adapterUnavailable"},
      {TransportFailure::CONNECTION_FAILED, "CONNECTION_FAILED", "connectionFailed"},
      {TransportFailure::CHARACTERISTIC_NOT_FOUND, "CHARACTERISTIC_NOT_FOUND", "characteristicNotFound"},
      {TransportFailure::NOT_CONNECTED, "NOT_CONNECTED", "notConnected"},
      {TransportFailure::TIMEOUT, "TIMEOUT", "timeout"},
  };
  // The sizes must match before the loop indexes both tables, so this assertion ends the test
  // instead of letting it read past the end. It also fails when a failure kind is added without a
  // row here.
  ASSERT_EQ(TRANSPORT_FAILURES.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(TRANSPORT_FAILURES[i], rows[i].failure) << i;
    EXPECT_EQ(failure_name(rows[i].failure), rows[i].name);
    EXPECT_EQ(failure_value(rows[i].failure), rows[i].value);
  }
}

TEST(TransportError, TextAndDebugFormsWithoutCause) {
  const TransportError error(TransportFailure::NOT_CONNECTED, "transport disposed");
  EXPECT_EQ(error.text(), "TransportError(NOT_CONNECTED): transport disposed");
  EXPECT_EQ(error.debug_text(), "TransportError(NOT_CONNECTED, 'transport disposed')");
  // what() carries the bare message; the failure kind appears only in the text and debug forms.
  EXPECT_STREQ(error.what(), "transport disposed");
  EXPECT_EQ(error.failure, TransportFailure::NOT_CONNECTED);
  EXPECT_FALSE(error.cause);
}

// The text form appends " -- " and the message of the cause. The debug form stays the same with or
// without one, but the cause itself is kept and can be rethrown with its original type.
TEST(TransportError, CauseFollowsInTheTextButNeverInTheDebugForm) {
  const TransportError error(TransportFailure::TIMEOUT, "could not start the scan within 20 s",
                             std::make_exception_ptr(std::runtime_error("stack gave up")));
  EXPECT_EQ(error.text(), "TransportError(TIMEOUT): could not start the scan within 20 s -- stack gave up");
  EXPECT_EQ(error.debug_text(), "TransportError(TIMEOUT, 'could not start the scan within 20 s')");
  ASSERT_TRUE(error.cause);
  EXPECT_THROW(std::rethrow_exception(error.cause), std::runtime_error);
}

// Using what() for the inner error would give just "DATA: write failed" and lose its kind, so a
// nested transport error is printed by its own text form.
TEST(TransportError, ACauseThatIsATransportErrorShowsItsOwnTextForm) {
  const auto inner = std::make_exception_ptr(TransportError(TransportFailure::CONNECTION_FAILED, "DATA: write failed"));
  const TransportError outer(TransportFailure::NOT_CONNECTED, "link lost", inner);
  EXPECT_EQ(outer.text(), "TransportError(NOT_CONNECTED): link lost -- TransportError(CONNECTION_FAILED): DATA: write failed");
}

// Quoting depends on the message: single quotes by default, double quotes if it contains a single
// one, and single quotes with a backslash escape if it contains both kinds.
TEST(TransportError, DebugFormQuotesAMessageWithASingleQuote) {
  const TransportError error(TransportFailure::CONNECTION_FAILED, "unit 'A' could not connect");
  EXPECT_EQ(error.debug_text(), "TransportError(CONNECTION_FAILED, \"unit 'A' could not connect\")");
  const TransportError both(TransportFailure::CONNECTION_FAILED, "it's \"x\"");
  EXPECT_EQ(both.debug_text(), "TransportError(CONNECTION_FAILED, 'it\\'s \"x\"')");
}

// The scope sits inside the throwing block, so unwinding destroys it before the exception is
// caught. The outer pointer keeps the transport alive for the check afterwards.
TEST(ScopedUse, LeavingDuringAnExceptionDisposesTheTransportAndTheExceptionGoesOn) {
  auto transport = testing::FakeTransport::create();
  EXPECT_THROW(
      {
        Transport::Scope scope(transport);
        EXPECT_FALSE(transport->is_disposed());
        throw std::logic_error("boom");
      },
      std::logic_error);
  EXPECT_TRUE(transport->is_disposed());
}

TEST(ScopedUse, LeavingDuringAnExceptionDisconnectsTheLinkAndTheExceptionGoesOn) {
  auto transport = testing::FakeTransport::create();
  const auto device = DaderuvidDevice::create({.ble_device = std::make_shared<testing::FakeRadioHandle>("AA", "RireVEDO"),
                                               .model = RIRE_VEDO_V3(),
                                               .adv_data = DaderuvidDore::adv_parse(std::span<const std::uint8_t>(
                                                   testing::FakeAdvertisement{}.payload())),
                                               .rssi = -50});
  auto link = transport->connect(device);
  EXPECT_THROW(
      {
        DeviceLink::Scope scope(link);
        EXPECT_TRUE(scope->is_connected());
        throw std::logic_error("boom");
      },
      std::logic_error);
  EXPECT_FALSE(link->is_connected());
  EXPECT_TRUE(link->notifications(Channel::DATA)->is_closed());
  // The scope ended the link alone; the transport still has to be disposed separately.
  transport->dispose();
}

}  // namespace
}  // namespace daderuvid
