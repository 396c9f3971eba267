// The Vision Module's Bluetooth link over a scripted stack. The link runs on a
// real Qt event loop and its open, exchange and close time-outs are real time:
// an exchange waits for its reply (bounded) or for a short time-out that must
// expire.

#include "daderuvid/transport/vision_radio.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/failures.h"
#include "daderuvid/transport/base.h"
#include "tests/support/fake_ble_stack.h"
#include "tests/support/hex.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid {
namespace {

using testing::FakeBleStack;
using testing::FakeCharacteristic;
using testsupport::hex_bytes;

// The tests run a real VisionModuleRadio against FakeBleStack, which plays the Bluetooth side from
// a script. A test describes a Module, the fixture's open() loads it into a fresh stack and
// constructs the radio, and the construction itself scans, connects and subscribes, so the script
// has to be complete beforehand. Results are then judged from two sides: what the radio returns or
// throws, and the stack's journal of calls in order. Tests that finish with a radio close it
// before checking that no scanner or client is left.
const std::string ADDRESS = "AA:BB:CC:DD:EE:01";
// FIRST and SECOND are positions in the array, not roles. Which of them takes commands and which
// gives the status follows from the properties that a test assigns.
const std::string FIRST = VISION_CHARACTERISTICS[0];
const std::string SECOND = VISION_CHARACTERISTICS[1];

// A module's characteristics with the given properties, one service each.
std::vector<BleService> module_services(std::vector<std::string> first, std::vector<std::string> second) {
  // New characteristic objects are made for each call, but copies of a Module share them through
  // the pointers. SECOND's service has to stay last, because the test of a missing characteristic
  // removes it with pop_back().
  return {
      {"0000180a-0000-1000-8000-00805f9b34fb", {std::make_shared<FakeCharacteristic>(FIRST, std::move(first))}},
      {"5a861ccb-0000-0000-0000-000000000000", {std::make_shared<FakeCharacteristic>(SECOND, std::move(second))}},
  };
}

BleAdvertisement advertised(std::optional<std::string> local_name) { return {std::move(local_name), {}, -60}; }

// One module in range at ADDRESS, and how the stack treats it.
struct Module {
  std::string name = "DazOze";
  // Kept apart from name because the stack reports two names, the peripheral's own and the
  // advertised one, and a match on either is enough to find the module.
  std::optional<std::string> local_name = "DazOze";
  std::string scan_refusal = {};  // non-empty: the scan start fails with this stack error
  // With these properties a radio opens in notification mode: it writes to SECOND and subscribes
  // to FIRST. Tests of read mode replace the services with a FIRST that can only be read.
  FakeBleStack::Unit unit = {.services = module_services({"read", "notify"}, {"write"})};
};

Module module_in_range(std::string name = "DazOze", std::optional<std::string> local_name = "DazOze") {
  Module module;
  module.name = std::move(name);
  module.local_name = std::move(local_name);
  return module;
}

class VisionModuleRadioTest : public ::testing::Test {
 protected:
  // Qt allows one application object at a time in a process, so it is made and destroyed around
  // each test. Radios are locals of the test body and are therefore gone before TearDown() runs.
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

  // Scripts a stack with the module and opens a radio on it. Failures of the opening leave through
  // the constructor as exceptions, and stack_ then still holds the journal of the failed attempt.
  std::unique_ptr<VisionModuleRadio> open(Module module, std::string name = "DazOze",
                                          std::optional<std::string> address = std::nullopt, double timeout = 5.0,
                                          VisionModuleRadio::Options options = {}) {
    // A fresh stack per open starts the journal and its counts from nothing. Tests that loop over
    // cases depend on this: one disconnect is expected per case, not a running total.
    stack_ = std::make_shared<FakeBleStack>("daderuvid-vision-ble");
    if (!module.scan_refusal.empty()) stack_->refuse_scan_start(module.scan_refusal);
    stack_->set_unit(ADDRESS, module.unit);
    stack_->advertise(FakeBleStack::peripheral(ADDRESS, module.name), advertised(module.local_name));
    // Set last and over whatever the caller passed, so a test can hand in its own clock or sleep
    // but the radio still talks to the stack scripted here.
    options.stack = stack_;
    return std::make_unique<VisionModuleRadio>(std::move(name), std::move(address), timeout, std::move(options));
  }
  // Runs an open that must fail and returns its TransportError.
  TransportError open_failure(Module module, std::string name = "DazOze",
                              std::optional<std::string> address = std::nullopt, double timeout = 5.0) {
    try {
      // The returned radio is not kept, so an open that wrongly succeeds is closed again by the
      // destructor before the failure is reported. Exceptions of another type are not caught and
      // fail the test by themselves.
      open(std::move(module), std::move(name), std::move(address), timeout);
    } catch (const TransportError& e) {
      return e;
    }
    ADD_FAILURE() << "the open did not fail with a TransportError";
    // ADD_FAILURE() records the failure but does not leave the function, so something must still
    // be returned. The callers' checks then run on this placeholder.
    return TransportError(TransportFailure::TIMEOUT, "");
  }
  // Whatever happened, nothing of the stack is left and every call came on the loop thread.
  void expect_clean_stack() {
    // Meaningful only once the radio is closed, destroyed or failed to open, since an open radio
    // rightly keeps its client alive.
    EXPECT_EQ(stack_->scanners_alive(), 0);
    EXPECT_EQ(stack_->clients_alive(), 0);
    EXPECT_EQ(stack_->off_loop_calls(), 0);
  }
  // The journal without the stack objects' destructions.
  std::vector<std::string> calls() const {
    // Destructions are dropped so that back() is the last real call to the stack, such as the
    // disconnect, even if an object was destroyed after it.
    std::vector<std::string> out;
    for (const auto& entry : stack_->journal()) {
      if (entry.find("-destroyed") == std::string::npos) out.push_back(entry);
    }
    return out;
  }
  // The module notifies; returns once the radio's callback has had the value.
  void notify_and_settle(const std::string& uuid, BleBytes value) {
    ASSERT_TRUE(stack_->notify(ADDRESS, uuid, std::move(value)));
    // A marker is queued on the loop behind the notification, so when it runs the notification has
    // been handled. The promise is shared because the queued task may outlive this function if the
    // wait below gives up. The five seconds only bound a failing test.
    auto settled = std::make_shared<std::promise<void>>();
    auto done = settled->get_future();
    ASSERT_TRUE(stack_->on_loop([settled] { settled->set_value(); }));
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  }

  // Shared with the radio, so the journal and the counts can still be read after the radio is
  // destroyed.
  std::shared_ptr<FakeBleStack> stack_;

 private:
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // members rather than locals. They are declared before app_, which makes them outlive it in
  // destruction too.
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
  // Without an address, either name may match, but only exactly: "dazoze" is not "DazOze". With an
  // address the names no longer count, and letter case is ignored but separators are not, so the
  // form with dashes is refused although both names fit. An empty address is still an address, one
  // that matches nothing here.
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
  // The time-out is printed with six significant digits and no trailing zeros: 20.0 gives "20" and
  // 1234567.0 gives "1.23457e+06". An empty address falls back to the name here, unlike in the
  // filter, because an empty pair of brackets would tell the user nothing.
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
    // No client was ever made, so the failure belongs to the scan and there is nothing to
    // disconnect.
    EXPECT_EQ(stack_->count("make-client"), 0u);
    expect_clean_stack();
  }
}

TEST_F(VisionModuleRadioTest, OpensByAddressWhateverTheNameAndConnectsWithTheTimeOut) {
  auto radio = open(module_in_range("Another", std::nullopt), "DazOze", "aa:bb:cc:dd:ee:01", 2.5);
  EXPECT_TRUE(radio->notification_mode());
  // The whole journal is compared, destructions included, to pin the order: the scanner is stopped
  // and gone before the client is made. The time-out of 2.5 reaches the client, and the address
  // appears as the peripheral spells it, not in the lower case that was asked for.
  EXPECT_EQ(stack_->journal(),
            (std::vector<std::string>{"make-scanner", "scan-start", "scan-stop", "scanner-destroyed",
                                      "make-client " + ADDRESS + " 2.5", "connect " + ADDRESS,
                                      "notify " + ADDRESS + " " + FIRST}));
  radio->close();
  expect_clean_stack();
}

// ---------------------------------------------------------------- characteristics

TEST_F(VisionModuleRadioTest, CommandAndStatusAreChosenByTheirProperties) {
  const std::string with_response;
  const std::string without_response = " (no response)";
  struct Case {
    std::vector<std::string> first;
    std::vector<std::string> second;
    std::string command;
    std::string write_mode;
    std::optional<std::string> notified;  // none: read mode
  };
  // FIRST takes the commands if it can be written in either way, even when SECOND can be too;
  // otherwise SECOND does, writable or not. The other one is the status. In the second row FIRST
  // also notifies, yet SECOND is subscribed. "indicate" serves as well as "notify", and with
  // neither the radio is in read mode. A write asks for a response only if the chosen
  // characteristic has "write".
  const std::vector<Case> cases = {
      {{"read", "notify"}, {"write"}, SECOND, with_response, FIRST},
      {{"write", "notify"}, {"notify"}, FIRST, with_response, SECOND},
      {{"write-without-response"}, {"read", "indicate"}, FIRST, without_response, SECOND},
      {{"write"}, {"write", "notify"}, FIRST, with_response, SECOND},
      {{"read"}, {"read"}, SECOND, without_response, std::nullopt},
      {{"read", "write-without-response"}, {"write"}, FIRST, without_response, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command + c.write_mode);
    auto module = module_in_range();
    module.unit.services = module_services(c.first, c.second);
    auto radio = open(module);
    EXPECT_EQ(radio->notification_mode(), c.notified.has_value());
    radio->send(hex_bytes("01 02"));
    // In read mode "-" stands in for a UUID and matches no entry. The second count leaves the UUID
    // out, so a subscription to the wrong characteristic would show as well.
    EXPECT_EQ(stack_->count("notify " + ADDRESS + " " + c.notified.value_or("-")), c.notified ? 1u : 0u);
    EXPECT_EQ(stack_->count("notify"), c.notified ? 1u : 0u);
    EXPECT_EQ(calls().back(), "write " + ADDRESS + " " + c.command + " 01 02" + c.write_mode);
    radio->close();
    expect_clean_stack();
  }
}

TEST_F(VisionModuleRadioTest, UuidsAreMatchedIgnoringCaseAndALaterDuplicateWins) {
  auto module = module_in_range();
  auto upper = [](std::string t) {
    // std::toupper is undefined for negative values, which a plain char can hold, hence the cast
    // to unsigned char first.
    for (auto& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return t;
  };
  // Had the first entry for FIRST been kept, FIRST would be writable and would take the command.
  // The later one can only notify, so the write goes to SECOND and FIRST is subscribed.
  module.unit.services = {
      {"s1", {std::make_shared<FakeCharacteristic>(upper(FIRST), std::vector<std::string>{"write"}),
              std::make_shared<FakeCharacteristic>(upper(SECOND), std::vector<std::string>{"write"})}},
      // A later characteristic under the first UUID, which cannot be written.
      {"s2", {std::make_shared<FakeCharacteristic>(FIRST, std::vector<std::string>{"notify"})}},
  };
  auto radio = open(module);
  radio->send(hex_bytes("09"));
  // The write names the UUID in the module's own upper case: case is ignored for matching, but the
  // characteristic found is used as it is.
  EXPECT_EQ(calls().back(), "write " + ADDRESS + " " + upper(SECOND) + " 09");
  EXPECT_EQ(stack_->count("notify " + ADDRESS + " " + FIRST), 1u);
  radio->close();
}

TEST_F(VisionModuleRadioTest, APeripheralLackingACharacteristicIsDisconnectedAndIsNotAVisionModule) {
  struct Case {
    std::string name;
    std::string who;
  };
  // The message uses the peripheral's name, or its address if the name is empty. The open goes by
  // ADDRESS because a filter on "DazOze" would depend on the advertised name.
  for (const auto& c : std::vector<Case>{{"DazOze", "DazOze"}, {"", ADDRESS}}) {
    auto module = module_in_range(c.name);
    module.unit.services.pop_back();
    const auto error = open_failure(module, "DazOze", ADDRESS);
    EXPECT_EQ(error.failure, TransportFailure::CHARACTERISTIC_NOT_FOUND);
    EXPECT_EQ(error.message, c.who + " is not a Vision Module");
    EXPECT_EQ(error.cause, nullptr);
    EXPECT_EQ(calls().back(), "disconnect " + ADDRESS);
    EXPECT_EQ(stack_->count("disconnect"), 1u);
    expect_clean_stack();
  }
}

// ---------------------------------------------------------------- failures of opening

TEST_F(VisionModuleRadioTest, StackErrorsWhileScanningOrConnectingAreClassified) {
  struct Case {
    std::string label;
    Module module;
    TransportFailure failure;
    std::string message;
  };
  auto scan_refused = [](std::string text) {
    Module m = module_in_range();
    m.scan_refusal = std::move(text);
    return m;
  };
  Module no_client = module_in_range();
  no_client.unit.client_failure = "Bluetooth adapter is powered off";
  Module connect_refused = module_in_range();
  connect_refused.unit.connect_error = std::make_exception_ptr(BleStackError("GATT error 133"));
  Module not_found = module_in_range();
  not_found.unit.connect = FakeBleStack::Connect::NOT_FOUND;
  // For a refused scan the stack's text decides: "permission" gives its own failure, and
  // "Unavailable" is recognised despite its capital. An unrecognised text such as "GATT error 133"
  // still counts as ADAPTER_UNAVAILABLE, but its message is only "the Vision Module", so the
  // detail has to be taken from the cause.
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
    const auto error = open_failure(c.module);
    EXPECT_EQ(error.failure, c.failure);
    EXPECT_EQ(error.message, c.message);
    // Fatal, unlike the checks around it, because rethrowing a null exception_ptr on the next line
    // would be undefined behaviour.
    ASSERT_NE(error.cause, nullptr);
    EXPECT_THROW(std::rethrow_exception(error.cause), BleStackError);
    expect_clean_stack();
  }
}

TEST_F(VisionModuleRadioTest, OtherFailuresWhileOpeningPassUnchangedAndLeaveNothingConnected) {
  Module other = module_in_range();
  other.unit.connect_error = std::make_exception_ptr(std::runtime_error("out of handles"));
  // EXPECT_THROW checks only the type and does not hand over the exception, so the inner try
  // compares the text and throws it on.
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
  Module refused = module_in_range();
  refused.unit.failing_notify_uuid = FIRST;
  try {
    open(refused);
    ADD_FAILURE() << "opened";
  } catch (const BleStackError& e) {
    EXPECT_STREQ(e.what(), "the descriptor write failed");
  }
  EXPECT_EQ(calls().back(), "disconnect " + ADDRESS);
  expect_clean_stack();

  // The stack's own connect time-out is the transport's time-out.
  Module slow = module_in_range();
  slow.unit.connect = FakeBleStack::Connect::TIME_OUT;
  const auto error = open_failure(slow, "DazOze", std::nullopt, 2.5);
  EXPECT_EQ(error.failure, TransportFailure::TIMEOUT);
  EXPECT_EQ(error.message, "the Vision Module did not connect within 2.5 s");
  EXPECT_NE(error.cause, nullptr);
  expect_clean_stack();
}

TEST_F(VisionModuleRadioTest, AnOpenThatDoesNotFinishGivesUpAfterTwiceTheTimeOutAndTenSeconds) {
  Module hung = module_in_range();
  hung.unit.connect = FakeBleStack::Connect::HANG;
  // The open is timed by a virtual clock, which moves on only once the stack holds
  // the connect that never finishes: the give-up is that connect's, not the scan's.
  testing::VirtualClock clock;
  // The hook really waits until the connect is in the journal, and after that success lets virtual
  // time run freely. Without it the virtual seconds could pass before the loop thread had finished
  // the scan.
  bool connecting = false;
  clock.on_sleep([&](double) {
    if (!connecting) connecting = stack_->wait_for("connect " + ADDRESS);
  });
  const double start = clock.now();
  try {
    // The lambdas hold copies of the clock while the check below reads the original, so the test
    // relies on copies sharing one time.
    open(hung, "DazOze", std::nullopt, 0.25,
         {.clock = [clock] { return clock.now(); }, .sleep = [clock](double s) { clock.sleep(s); }});
    ADD_FAILURE() << "opened";
  } catch (const TimeoutError& e) {
    // Twice the time-out plus ten seconds: 2 * 0.25 + 10 = 10.5. The error is a TimeoutError, not
    // the TransportError that a connect time-out reported by the stack becomes.
    EXPECT_STREQ(e.what(), "could not open the Vision Module within 10.5 s");
  }
  EXPECT_TRUE(connecting);
  EXPECT_NEAR(clock.now() - start, 10.5, 1e-9);
  expect_clean_stack();
}

// ---------------------------------------------------------------- send, exchange, close

TEST_F(VisionModuleRadioTest, ExchangeInNotificationModeTakesTheFirstReplyAfterItsOwnStart) {
  auto module = module_in_range();
  // First write: two notifications while the write is in flight; second: none;
  // third: one.
  module.unit.notify_on_write = {{{FIRST, hex_bytes("a1")}, {FIRST, hex_bytes("a2")}}, {}, {{FIRST, hex_bytes("c1")}}};
  auto radio = open(module);

  // Settling matters: if the value were still on its way when the exchange starts, it could be
  // taken for the reply.
  notify_and_settle(FIRST, hex_bytes("ff"));  // an old reply, dropped by the next exchange
  // a1 arrives while the write is still in flight, so old values have to be dropped before the
  // write. Dropping them afterwards would lose the answer itself.
  EXPECT_EQ(radio->exchange(hex_bytes("10"), 2.0), hex_bytes("a1"));
  // The second notification of that request does not answer the next one.
  EXPECT_EQ(radio->exchange(hex_bytes("11"), 0.1), std::nullopt);
  // With a time-out of 0 nothing is waited for, even with a reply at hand.
  EXPECT_EQ(radio->exchange(hex_bytes("12"), 0.0), std::nullopt);
  // Three writes show that the command goes out even with a time-out of 0. The entry is given
  // without its bytes so that the three different commands count together.
  EXPECT_EQ(stack_->count("write " + ADDRESS + " " + SECOND), 3u);
  radio->close();
  expect_clean_stack();
}

TEST_F(VisionModuleRadioTest, ExchangeInReadModePausesThenReadsEvenAnUnchangedValue) {
  auto module = module_in_range();
  module.unit.services = module_services({"read"}, {"write"});
  module.unit.values[FIRST] = hex_bytes("43 00 01");
  std::vector<double> pauses;
  VisionModuleRadio::Options options;
  // Pauses are recorded instead of slept. The list is captured by reference and declared before
  // the radio, so it outlives it.
  options.sleep = [&](double seconds) { pauses.push_back(seconds); };
  auto radio = open(module, "DazOze", std::nullopt, 5.0, options);
  EXPECT_FALSE(radio->notification_mode());
  EXPECT_EQ(radio->exchange(hex_bytes("43"), 1.0), hex_bytes("43 00 01"));
  EXPECT_EQ(radio->exchange(hex_bytes("43"), 1.0), hex_bytes("43 00 01"));
  // One pause of 0.2 s per exchange, whatever the time-out of 1.0, and none from the open. It
  // gives the module time to update its status, since nothing announces a new value in read mode.
  EXPECT_EQ(pauses, (std::vector<double>{0.2, 0.2}));
  // Each read follows its own write.
  const std::string write = "write " + ADDRESS + " " + SECOND + " 43";
  const std::string read = "read " + ADDRESS + " " + FIRST;
  EXPECT_EQ(calls(), (std::vector<std::string>{"make-scanner", "scan-start", "scan-stop", "make-client " + ADDRESS + " 5",
                                               "connect " + ADDRESS, write, read, write, read}));
  radio->close();
  expect_clean_stack();
}

TEST_F(VisionModuleRadioTest, AReadThatDoesNotAnswerTimesOutWithTheTimeOutInItsText) {
  auto module = module_in_range();
  module.unit.services = module_services({"read"}, {"write"});
  module.unit.hang_reads = true;
  VisionModuleRadio::Options options;
  // With the pause removed, the only real wait is the read, which has to use up its full 0.25 s.
  options.sleep = [](double) {};
  auto radio = open(module, "DazOze", std::nullopt, 5.0, options);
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

TEST_F(VisionModuleRadioTest, ARefusedWriteOrReadReachesTheCallerUnchanged) {
  auto module = module_in_range();
  module.unit.write_failure = "GATT write not permitted";
  auto radio = open(module);
  EXPECT_THROW(radio->send(hex_bytes("01")), BleStackError);
  // The refusal arrives from the write, so the exchange fails at once instead of waiting a second
  // for a reply that cannot come.
  EXPECT_THROW(radio->exchange(hex_bytes("01"), 1.0), BleStackError);
  radio->close();

  auto unreadable = module_in_range();
  unreadable.unit.services = module_services({"read"}, {"write"});
  unreadable.unit.read_failure = "GATT read not permitted";
  VisionModuleRadio::Options options;
  options.sleep = [](double) {};
  // open() replaces stack_ before the assignment destroys the old radio, so the first radio is
  // closed beforehand, while its stack is still the fixture's.
  radio = open(unreadable, "DazOze", std::nullopt, 5.0, options);
  try {
    (void)radio->exchange(hex_bytes("43"), 1.0);
    ADD_FAILURE() << "a value was read";
  } catch (const BleStackError& e) {
    EXPECT_STREQ(e.what(), "GATT read not permitted");
  }
  // Still open.
  radio->send(hex_bytes("44"));
  radio->close();
  expect_clean_stack();
}

TEST_F(VisionModuleRadioTest, CloseIsFinalAndEveryLaterCallIsRefusedByTheStoppedLoop) {
  auto radio = open(module_in_range());
  radio->close();
  EXPECT_EQ(calls().back(), "disconnect " + ADDRESS);
  expect_clean_stack();
  // The unary plus turns the lambdas into plain function pointers. Each lambda has a type of its
  // own, and a braced list in a range-for needs one common type.
  for (auto use : {+[](VisionModuleRadio& r) { r.close(); }, +[](VisionModuleRadio& r) { r.send({1}); },
                   +[](VisionModuleRadio& r) { (void)r.exchange({1}, 1.0); }}) {
    try {
      use(*radio);
      ADD_FAILURE() << "a closed radio was used";
    } catch (const StateError& e) {
      // A second close() is refused like the other calls rather than ignored, so callers have to
      // close exactly once. The text starts with the same name the fixture gives the stack.
      EXPECT_STREQ(e.what(), "daderuvid-vision-ble: the loop is stopped");
    }
  }
  EXPECT_EQ(stack_->count("disconnect"), 1u);
}

TEST_F(VisionModuleRadioTest, AFailedDisconnectStillEndsTheRadioAndThenReachesTheCaller) {
  auto module = module_in_range();
  module.unit.disconnect_failure = "org.bluez.Error.Failed";
  auto radio = open(module);
  // The error is passed on only after the client is gone and the loop has stopped, which the two
  // checks below show. The caller has nothing left to retry.
  EXPECT_THROW(radio->close(), BleStackError);
  expect_clean_stack();
  EXPECT_THROW(radio->send({1}), StateError);
}

TEST_F(VisionModuleRadioTest, ARadioLeftOpenIsClosedByItsDestructor) {
  auto radio = open(module_in_range());
  // Destruction does the full disconnect when close() was not called. Radios that are already
  // closed are destroyed in other tests, so the destructor must cope with a stopped loop, where
  // close() itself would throw.
  radio.reset();
  EXPECT_EQ(calls().back(), "disconnect " + ADDRESS);
  expect_clean_stack();
}

}  // namespace
}  // namespace daderuvid
