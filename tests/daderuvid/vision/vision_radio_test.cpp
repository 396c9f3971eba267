// The Vision Module radio link over a scripted stack: finding the module, choosing
// its characteristics, the failures of opening, and send, exchange and close in
// both reply modes.

#include "daderuvid/transport/vision_radio.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/failures.h"
#include "daderuvid/transport/base.h"
#include "tests/daderuvid/vision/vision_fake_stack.h"
#include "tests/support/hex.h"

namespace daderuvid {
namespace {

using testsupport::hex_bytes;
using vision_testing::FakeVisionStack;
using vision_testing::FIRST;
using vision_testing::module_services;
using vision_testing::Script;
using vision_testing::SECOND;

const std::string ADDRESS = "AA:BB:CC:DD:EE:01";

BleAdvertisement advertised(std::optional<std::string> local_name) { return {std::move(local_name), {}, -60}; }

Script module_in_range(std::string name = "DazOze", std::optional<std::string> local_name = "DazOze") {
  Script script;
  script.sightings = {{{ADDRESS, std::move(name)}, advertised(std::move(local_name))}};
  return script;
}

class VisionModuleRadioTest : public ::testing::Test {
 protected:
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

  std::shared_ptr<FakeVisionStack> stack(Script script) {
    stack_ = std::make_shared<FakeVisionStack>(std::move(script));
    return stack_;
  }
  std::unique_ptr<VisionModuleRadio> open(Script script, std::string name = "DazOze",
                                          std::optional<std::string> address = std::nullopt, double timeout = 5.0,
                                          VisionModuleRadio::Options options = {}) {
    options.stack = stack(std::move(script));
    return std::make_unique<VisionModuleRadio>(std::move(name), std::move(address), timeout, std::move(options));
  }
  // Runs an open that must fail and returns its TransportError.
  TransportError open_failure(Script script, std::string name = "DazOze",
                              std::optional<std::string> address = std::nullopt, double timeout = 5.0) {
    try {
      open(std::move(script), std::move(name), std::move(address), timeout);
    } catch (const TransportError& e) {
      return e;
    }
    ADD_FAILURE() << "the open did not fail with a TransportError";
    return TransportError(TransportFailure::TIMEOUT, "");
  }
  // Whatever happened, nothing of the stack is left and every call came on one thread.
  void expect_clean_stack() {
    EXPECT_EQ(stack_->alive(), 0);
    EXPECT_FALSE(stack_->off_thread_calls());
  }
  std::size_t journal_count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& entry : stack_->journal()) n += entry.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  std::shared_ptr<FakeVisionStack> stack_;

 private:
  int argc_ = 1;
  char name_[16] = "vision_radio";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

// ---------------------------------------------------------------- finding the module

TEST(VisionModuleFilterTest, AddressWinsOverNameAndNamesMatchExactly) {
  struct Case {
    std::string name;
    std::optional<std::string> address;
    BlePeripheral peripheral;
    std::optional<std::string> local_name;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"DazOze", std::nullopt, {ADDRESS, "DazOze"}, std::nullopt, true},
      {"DazOze", std::nullopt, {ADDRESS, "Other"}, "DazOze", true},
      {"DazOze", std::nullopt, {ADDRESS, "DazOze"}, "Other", true},
      {"DazOze", std::nullopt, {ADDRESS, "dazoze"}, "DAZOZE", false},
      {"DazOze", std::nullopt, {ADDRESS, ""}, std::nullopt, false},
      {"DazOze", "aa:bb:cc:dd:ee:01", {ADDRESS, "Other"}, std::nullopt, true},
      {"DazOze", ADDRESS, {"aa:bb:cc:dd:ee:01", ""}, std::nullopt, true},
      {"DazOze", "AA-BB-CC-DD-EE-01", {ADDRESS, "DazOze"}, "DazOze", false},
      {"DazOze", "", {ADDRESS, "DazOze"}, "DazOze", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peripheral.name + " / " + c.address.value_or("(no address)"));
    EXPECT_EQ(detail::is_vision_module(c.peripheral, advertised(c.local_name), c.name, c.address), c.accepted);
  }
}

TEST(VisionModuleFilterTest, TheNotSeenMessageNamesTheAddressOrTheNameAndTheTimeOutAsG) {
  struct Case {
    std::optional<std::string> address;
    double timeout;
    std::string wanted;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, 20.0, "DazOze) was seen in 20 s."},
                                          {std::nullopt, 2.5, "DazOze) was seen in 2.5 s."},
                                          {ADDRESS, 7.5, ADDRESS + ") was seen in 7.5 s."},
                                          {"", 20.0, "DazOze) was seen in 20 s."},
                                          {std::nullopt, 0.1, "DazOze) was seen in 0.1 s."},
                                          {std::nullopt, 1234567.0, "DazOze) was seen in 1.23457e+06 s."}}) {
    EXPECT_EQ(detail::not_seen_message("DazOze", c.address, c.timeout),
              "no Vision Module (" + c.wanted + " Is it switched on, and not connected to the daderuvid app?");
  }
}

TEST_F(VisionModuleRadioTest, AModuleNotSeenInTimeFailsAfterTheScanWithNoCause) {
  // An empty address still counts as an address: the module advertising the name
  // is not taken, and the message names the name.
  for (const std::optional<std::string>& address : {std::optional<std::string>("AA-BB-CC-DD-EE-01"),
                                                     std::optional<std::string>("")}) {
    const auto error = open_failure(module_in_range(), "DazOze", address, 0.25);
    EXPECT_EQ(error.failure, TransportFailure::CONNECTION_FAILED);
    EXPECT_EQ(error.message, detail::not_seen_message("DazOze", address, 0.25));
    EXPECT_EQ(error.cause, nullptr);
    EXPECT_EQ(journal_count("client"), 0u);
    expect_clean_stack();
  }
}

TEST_F(VisionModuleRadioTest, OpensByAddressWhateverTheNameAndConnectsWithTheTimeOut) {
  auto radio = open(module_in_range("Another", std::nullopt), "DazOze", "aa:bb:cc:dd:ee:01", 2.5);
  EXPECT_TRUE(radio->notification_mode());
  EXPECT_EQ(stack_->journal(), (std::vector<std::string>{"scanner", "scan-start", "scan-stop",
                                                          "client " + ADDRESS + " 2500 ms", "connect " + ADDRESS,
                                                          "notify " + FIRST}));
  radio->close();
  expect_clean_stack();
}

// ---------------------------------------------------------------- characteristics

TEST_F(VisionModuleRadioTest, CommandAndStatusAreChosenByTheirProperties) {
  struct Case {
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::string command;
    std::string write_mode;
    std::optional<std::string> notified;  // none: read mode
  };
  const std::vector<Case> cases = {
      {{"read", "notify"}, {"write"}, SECOND, "with response", FIRST},
      {{"write", "notify"}, {"notify"}, FIRST, "with response", SECOND},
      {{"write-without-response"}, {"read", "indicate"}, FIRST, "without response", SECOND},
      {{"write"}, {"write", "notify"}, FIRST, "with response", SECOND},
      {{"read"}, {"read"}, SECOND, "without response", std::nullopt},
      {{"read", "write-without-response"}, {"write"}, FIRST, "without response", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + " " + c.write_mode);
    auto script = module_in_range();
    script.services = module_services(c.first, c.second);
    auto radio = open(script);
    EXPECT_EQ(radio->notification_mode(), c.notified.has_value());
    radio->send(hex_bytes("01 02"));
    const auto journal = stack_->journal();
    EXPECT_EQ(journal_count("notify " + c.notified.value_or("-")), c.notified ? 1u : 0u);
    EXPECT_EQ(journal.back(), "write " + c.command + " 01 02 " + c.write_mode);
    radio->close();
    expect_clean_stack();
  }
}

TEST_F(VisionModuleRadioTest, UuidsAreMatchedIgnoringCaseAndALaterDuplicateWins) {
  auto script = module_in_range();
  auto upper = [](std::string t) {
    for (auto& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t;
  };
  script.services = {
      {"s1", {std::make_shared<vision_testing::FakeCharacteristic>(upper(FIRST), std::vector<std::string>{"write"}),
              std::make_shared<vision_testing::FakeCharacteristic>(upper(SECOND), std::vector<std::string>{"write"})}},
      // A later characteristic under the first UUID, which cannot be written.
      {"s2", {std::make_shared<vision_testing::FakeCharacteristic>(FIRST, std::vector<std::string>{"notify"})}},
  };
  auto radio = open(script);
  radio->send(hex_bytes("09"));
  EXPECT_EQ(stack_->journal().back(), "write " + upper(SECOND) + " 09 with response");
  EXPECT_EQ(journal_count("notify " + FIRST), 1u);
  radio->close();
}

TEST_F(VisionModuleRadioTest, APeripheralLackingACharacteristicIsDisconnectedAndIsNotAVisionModule) {
  struct Case {
    std::string name;
    std::string who;
  };
  for (const auto& c : std::vector<Case>{{"DazOze", "DazOze"}, {"", ADDRESS}}) {
    auto script = module_in_range(c.name);
    script.services.pop_back();
    const auto error = open_failure(script, "DazOze", ADDRESS);
    EXPECT_EQ(error.failure, TransportFailure::CHARACTERISTIC_NOT_FOUND);
    EXPECT_EQ(error.message, c.who + " is not a Vision Module");
    EXPECT_EQ(error.cause, nullptr);
    EXPECT_EQ(stack_->journal().back(), "disconnect " + ADDRESS);
    EXPECT_EQ(journal_count("disconnect"), 1u);
    expect_clean_stack();
  }
}

// ---------------------------------------------------------------- failures of opening

TEST_F(VisionModuleRadioTest, StackErrorsWhileScanningOrConnectingAreClassified) {
  struct Case {
    std::string label;
    Script script;
    TransportFailure failure;
    std::string message;
  };
  auto scan_refused = [](std::string text) {
    Script s = module_in_range();
    s.scan_start_failure = std::move(text);
    return s;
  };
  Script no_client = module_in_range();
  no_client.client_failure = "Bluetooth adapter is powered off";
  Script connect_refused = module_in_range();
  connect_refused.connect_failure = std::make_exception_ptr(BleStackError("GATT error 133"));
  Script not_found = module_in_range();
  not_found.connect_failure =
      std::make_exception_ptr(BleStackError("device vanished", BleStackError::Kind::DEVICE_NOT_FOUND));
  const std::vector<Case> cases = {
      {"permission", scan_refused("Bluetooth permission denied"), TransportFailure::PERMISSION_DENIED,
       "the scan was refused: the operating system has not granted Bluetooth permission"},
      {"adapter", scan_refused("the adapter is Unavailable"), TransportFailure::ADAPTER_UNAVAILABLE,
       "the Bluetooth adapter is unavailable"},
      {"other scan", scan_refused("org.bluez.Error.InProgress"), TransportFailure::ADAPTER_UNAVAILABLE,
       "the Vision Module"},
      {"client", no_client, TransportFailure::ADAPTER_UNAVAILABLE, "the Bluetooth adapter is unavailable"},
      {"connect", connect_refused, TransportFailure::ADAPTER_UNAVAILABLE, "the Vision Module"},
      {"not found", not_found, TransportFailure::ADAPTER_UNAVAILABLE, "the Vision Module"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto error = open_failure(c.script);
    EXPECT_EQ(error.failure, c.failure);
    EXPECT_EQ(error.message, c.message);
    ASSERT_NE(error.cause, nullptr);
    EXPECT_THROW(std::rethrow_exception(error.cause), BleStackError);
    expect_clean_stack();
  }
}

TEST_F(VisionModuleRadioTest, OtherFailuresWhileOpeningPassUnchangedAndLeaveNothingConnected) {
  Script other = module_in_range();
  other.connect_failure = std::make_exception_ptr(std::runtime_error("out of handles"));
  EXPECT_THROW(
      {
        try {
          open(other);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "out of handles");
          throw;
        }
      },
      std::runtime_error);
  expect_clean_stack();

  // A refused subscription is the stack's error, unchanged; the module that was
  // connected is disconnected again, since no radio is left to close it.
  Script refused = module_in_range();
  refused.notify_failure = "GATT: insufficient authentication";
  try {
    open(refused);
    ADD_FAILURE() << "opened";
  } catch (const BleStackError& e) {
    EXPECT_STREQ(e.what(), "GATT: insufficient authentication");
  }
  EXPECT_EQ(stack_->journal().back(), "disconnect " + ADDRESS);
  expect_clean_stack();

  // The stack's own connect time-out is the transport's time-out.
  Script slow = module_in_range();
  slow.connect_failure = std::make_exception_ptr(BleStackError("timed out", BleStackError::Kind::TIMED_OUT));
  const auto error = open_failure(slow, "DazOze", std::nullopt, 2.5);
  EXPECT_EQ(error.failure, TransportFailure::TIMEOUT);
  EXPECT_EQ(error.message, "the Vision Module did not connect within 2.5 s");
  EXPECT_NE(error.cause, nullptr);
  expect_clean_stack();
}

TEST_F(VisionModuleRadioTest, AnOpenThatDoesNotFinishGivesUpAfterTwiceTheTimeOutAndTenSeconds) {
  Script hung = module_in_range();
  hung.connect_hangs = true;
  try {
    open(hung, "DazOze", std::nullopt, 0.25);
    ADD_FAILURE() << "opened";
  } catch (const TimeoutError& e) {
    EXPECT_STREQ(e.what(), "could not open the Vision Module within 10.5 s");
  }
  expect_clean_stack();
}

// ---------------------------------------------------------------- send, exchange, close

TEST_F(VisionModuleRadioTest, ExchangeInNotificationModeTakesTheFirstReplyAfterItsOwnStart) {
  auto script = module_in_range();
  // First write: two notifications while the write is in flight; second: none;
  // third: one.
  script.notify_on_write = {{hex_bytes("a1"), hex_bytes("a2")}, {}, {hex_bytes("c1")}};
  auto radio = open(script);

  stack_->notify(hex_bytes("ff"));  // an old reply, dropped by the next exchange
  EXPECT_EQ(radio->exchange(hex_bytes("10"), 2.0), hex_bytes("a1"));
  // The second notification of that request does not answer the next one.
  EXPECT_EQ(radio->exchange(hex_bytes("11"), 0.1), std::nullopt);
  // With a time-out of 0 nothing is waited for, even with a reply at hand.
  EXPECT_EQ(radio->exchange(hex_bytes("12"), 0.0), std::nullopt);
  EXPECT_EQ(journal_count("write " + SECOND), 3u);
  radio->close();
  expect_clean_stack();
}

TEST_F(VisionModuleRadioTest, ExchangeInReadModePausesThenReadsEvenAnUnchangedValue) {
  auto script = module_in_range();
  script.services = module_services({"read"}, {"write"});
  script.read_value = hex_bytes("43 00 01");
  std::vector<double> pauses;
  VisionModuleRadio::Options options;
  options.sleep = [&](double seconds) { pauses.push_back(seconds); };
  auto radio = open(script, "DazOze", std::nullopt, 5.0, options);
  EXPECT_FALSE(radio->notification_mode());
  EXPECT_EQ(radio->exchange(hex_bytes("43"), 1.0), hex_bytes("43 00 01"));
  EXPECT_EQ(radio->exchange(hex_bytes("43"), 1.0), hex_bytes("43 00 01"));
  EXPECT_EQ(pauses, (std::vector<double>{0.2, 0.2}));
  EXPECT_EQ(journal_count("read " + FIRST), 2u);
  radio->close();
}

TEST_F(VisionModuleRadioTest, AReadThatDoesNotAnswerTimesOutWithTheTimeOutInItsText) {
  auto script = module_in_range();
  script.services = module_services({"read"}, {"write"});
  script.read_hangs = true;
  VisionModuleRadio::Options options;
  options.sleep = [](double) {};
  auto radio = open(script, "DazOze", std::nullopt, 5.0, options);
  try {
    radio->exchange(hex_bytes("43"), 0.25);
    ADD_FAILURE() << "a reply came";
  } catch (const TimeoutError& e) {
    EXPECT_STREQ(e.what(), "could not read the Vision Module's status within 0.25 s");
  }
  // Still open.
  radio->send(hex_bytes("44"));
  radio->close();
  expect_clean_stack();
}

TEST_F(VisionModuleRadioTest, ARefusedWriteReachesTheCallerUnchanged) {
  auto script = module_in_range();
  script.write_failure = "GATT write not permitted";
  auto radio = open(script);
  EXPECT_THROW(radio->send(hex_bytes("01")), BleStackError);
  EXPECT_THROW(radio->exchange(hex_bytes("01"), 1.0), BleStackError);
  radio->close();
}

TEST_F(VisionModuleRadioTest, CloseIsFinalAndEveryLaterCallIsRefusedByTheStoppedLoop) {
  auto radio = open(module_in_range());
  radio->close();
  EXPECT_EQ(stack_->journal().back(), "disconnect " + ADDRESS);
  expect_clean_stack();
  for (auto use : {+[](VisionModuleRadio& r) { r.close(); }, +[](VisionModuleRadio& r) { r.send({1}); },
                   +[](VisionModuleRadio& r) { (void)r.exchange({1}, 1.0); }}) {
    try {
      use(*radio);
      ADD_FAILURE() << "a closed radio was used";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), "daderuvid-vision-ble: the loop is stopped");
    }
  }
  EXPECT_EQ(journal_count("disconnect"), 1u);
}

TEST_F(VisionModuleRadioTest, AFailedDisconnectStillEndsTheRadioAndThenReachesTheCaller) {
  auto script = module_in_range();
  script.disconnect_failure = "org.bluez.Error.Failed";
  auto radio = open(script);
  EXPECT_THROW(radio->close(), BleStackError);
  expect_clean_stack();
  EXPECT_THROW(radio->send({1}), StateError);
}

TEST_F(VisionModuleRadioTest, ARadioLeftOpenIsClosedByItsDestructor) {
  auto radio = open(module_in_range());
  radio.reset();
  EXPECT_EQ(stack_->journal().back(), "disconnect " + ADDRESS);
  expect_clean_stack();
}

}  // namespace
}  // namespace daderuvid
