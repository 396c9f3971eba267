// The Vision Module's set-up link: its status record, the check of network
// names and passwords, and the waits for a network state on a scripted radio
// and a virtual clock; one opening over the real radio on the fake stack.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "daderuvid/api/vision_network.h"
#include "daderuvid/failures.h"
#include "tests/support/fake_ble_stack.h"
#include "tests/support/fake_vision_module.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid {
namespace {

using testing::VirtualClock;

using testing::status_reply;
using testing::StatusBytes;

// Takes the whole path from raw reply to public record: the bytes are packed into a reply, parsed
// as a frame and then turned into the status. A mistake in any of these steps shows up in the
// tests that use it.
VisionNetworkStatus derived(const StatusBytes& s) {
  const auto frame = vision_ble::parse_status(status_reply(s));
  EXPECT_TRUE(frame);
  return detail::network_status_of(*frame);
}

// ---------------------------------------------------------------- the status record

TEST(VisionNetworkStatusTest, DerivedFromTheStatusFrame) {
  // Empty braces leave each field of StatusBytes at its default, which describes a module on the
  // network "Studio". The cases below change only the fields they name and inherit the rest.
  const VisionNetworkStatus s = derived({});
  EXPECT_EQ(s, (VisionNetworkStatus{.network = "wifi", .ip = "192.168.4.7", .ssid = "Studio",
                                    .mac = "00:1A:2B:3C:4D:5E", .hdmi = "720p", .battery_percent = 77,
                                    .uptime_s = 600, .firmware = "12 / 345"}));
  // The two renderings differ in quoting: text() uses single quotes and name=value, to_json()
  // double quotes and keys. Numbers stand unquoted in both.
  EXPECT_EQ(s.text(), "VisionNetworkStatus(network='wifi', ip='192.168.4.7', ssid='Studio', mac='00:1A:2B:3C:4D:5E', "
                      "hdmi='720p', battery_percent=77, uptime_s=600, firmware='12 / 345')");
  EXPECT_EQ(s.to_json(), R"({"network": "wifi", "ip": "192.168.4.7", "ssid": "Studio", "mac": "00:1A:2B:3C:4D:5E", )"
                         R"("hdmi": "720p", "battery_percent": 77, "uptime_s": 600, "firmware": "12 / 345"})");

  struct Case {
    StatusBytes bytes;
    std::string network, hdmi;
    std::optional<std::string> ip, ssid;
  };
  const std::vector<Case> cases = {
      {{.network = 7, .hdmi = 9}, "disconnected", "unsupported", std::nullopt, "Studio"},
      {{.network = 4, .ip = {0, 0, 0, 0}}, "wifi", "720p", std::nullopt, "Studio"},
      {{.network = 1}, "connecting", "720p", std::nullopt, "Studio"},
      {{.network = 5, .hdmi = 0, .ip = {10, 0, 0, 7}, .ssid = ""}, "access_point", "no_signal", "10.0.0.7", std::nullopt},
      {{.network = 3, .hdmi = 2}, "wrong_password", "1080p", std::nullopt, "Studio"},
  };
  for (const auto& c : cases) {
    const VisionNetworkStatus d = derived(c.bytes);
    EXPECT_EQ(d.network, c.network);
    EXPECT_EQ(d.hdmi, c.hdmi);
    // The state is added to the output because several cases share the same expected address,
    // none.
    EXPECT_EQ(d.ip, c.ip) << c.network;
    EXPECT_EQ(d.ssid, c.ssid);
  }
  // A missing name is written as None without quotes, so it cannot be confused with a network that
  // is really called 'None'.
  EXPECT_EQ(derived({.ssid = ""}).text().find("ssid=None") != std::string::npos, true);
}

// ---------------------------------------------------------------- names and passwords

TEST(WifiNameCheckTest, RefusalsInOrderAndWithoutThePassword) {
  // The advice that closes each refusal below. It is kept once, so a case spells out only the part
  // that is its own.
  const std::string way_out =
      "For now the Vision Module takes network names and passwords made only of the letters A-Z and a-z, the digits "
      "0-9 and - _ . : a name of 1 to 32 characters and a password of 8 to 63. We are sorry for the trouble; a "
      "firmware update will fix this as soon as possible. Until then, open a hotspot with a simple name and "
      "password, for example on a phone or a router, and join that, or let the module open its own network with "
      "create_access_point().";
  // The refused password is not repeated in the message, not even its length, whereas a refused
  // network name is quoted in full.
  const std::string password_text = ": the Vision Module cannot use this password yet: it must be 8 to 63 characters "
                                    "and contain no other characters than those below. ";
  // Two bytes in UTF-8 for one character, which is what separates counting bytes from counting
  // characters in the cases below.
  const std::string e = "\xC3\xA9";  // é
  struct Case {
    ArgValue ssid, password;
    std::string message;  // after the command's name
  };
  // The cases fix the order of the checks: type and length of the name, then the type of the
  // password, then the characters of the name, and last the password's length and characters. "Bad
  // Name" with "short" breaks two rules and reports only the name; 33 letters with a number as
  // password report only the length. 7 and 64 characters lie just outside the password's range of
  // 8 to 63. A name that holds an apostrophe is shown in double quotes.
  const std::vector<Case> cases = {
      {std::string(33, 'a'), "password1", ": ssid must be a name of 1 to 32 characters, got '" + std::string(33, 'a') + "'. " + way_out},
      {"", "password1", ": ssid must be a name of 1 to 32 characters, got ''. " + way_out},
      {std::int64_t{5}, "password1", ": ssid must be a name of 1 to 32 characters, got 5. " + way_out},
      // 31 characters, 33 bytes: the length is counted in bytes.
      {e + e + std::string(29, 'a'), "password1",
       ": ssid must be a name of 1 to 32 characters, got '" + e + e + std::string(29, 'a') + "'. " + way_out},
      {std::string(33, 'a'), std::int64_t{12345678}, ": ssid must be a name of 1 to 32 characters, got '" + std::string(33, 'a') + "'. " + way_out},
      {"My Net", true, ": password must be text. " + way_out},
      // Space before é, each once, in code point order.
      {"Caf" + e + " Net " + e, "password1",
       ": the Vision Module cannot use the network name 'Caf" + e + " Net " + e + "' yet: it contains ' ', '" + e + "'. " + way_out},
      {"it's", "password1", ": the Vision Module cannot use the network name \"it's\" yet: it contains \"'\". " + way_out},
      {"Bad Name", "short", ": the Vision Module cannot use the network name 'Bad Name' yet: it contains ' '. " + way_out},
      {"Net", "1234567", password_text + way_out},
      {"Net", std::string(64, 'x'), password_text + way_out},
      {"Net", "pass word", password_text + way_out},
      {"Net", "secret-p" + e, password_text + way_out},
  };
  for (const auto& c : cases) {
    try {
      detail::check_wifi_name("join_wifi", c.ssid, c.password);
      // Reached only if the check let the pair through; the expected message then tells which case
      // it was.
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const CommandError& error) {
      EXPECT_EQ(error.reason, "bad_argument");
      EXPECT_EQ(error.message, "join_wifi" + c.message);
    }
  }
  // The accepted edges: passwords of 8 and 63 characters, one that uses each of the three
  // permitted signs, and a name of 32. The password comes back unchanged as the second of the
  // pair.
  for (const auto& good : {std::string(8, 'a'), std::string(63, 'Z'), std::string("A-z_0.9-pass")}) {
    EXPECT_EQ(detail::check_wifi_name("join_wifi", std::string(32, 'n'), good).second, good);
  }
}

// ---------------------------------------------------------------- the link on a scripted radio

// A radio whose replies follow the virtual clock; once closed it refuses
// everything, as the real one does.
class ScriptedRadio final : public ModuleRadio {
 public:
  // The radio moves into the link and is destroyed with it, so its record lives in a shared object
  // that the test can still read afterwards.
  struct Journal {
    std::vector<BleBytes> sent;             // every packet, in order
    std::vector<double> exchange_timeouts;  // of every exchange
    int closes = 0;
  };
  // `reply`: seconds since `origin` on the clock to the reply, if any.
  ScriptedRadio(VirtualClock clock, std::function<std::optional<BleBytes>(double)> reply,
                std::shared_ptr<Journal> journal)
      : clock_(std::move(clock)), origin_(clock_.now()), reply_(std::move(reply)), journal_(std::move(journal)) {}

  // Notes the packet and the time-out and answers at once. The clock does not move here, even for
  // a missing reply, so in these tests time passes only through the link's sleeps.
  std::optional<BleBytes> exchange(const BleBytes& packet, double timeout) override {
    refuse_when_closed();
    journal_->sent.push_back(packet);
    journal_->exchange_timeouts.push_back(timeout);
    // The script gets the time since this radio was made, so it does not depend on where the clock
    // stood then.
    return reply_(clock_.now() - origin_);
  }
  // Leaves no entry among the time-outs, which lets a test tell a plain send from an exchange that
  // waits for a reply.
  void send(const BleBytes& packet) override {
    refuse_when_closed();
    journal_->sent.push_back(packet);
  }
  void close() override {
    // The check comes before the count, so a second close throws and is not counted.
    refuse_when_closed();
    ++journal_->closes;
    closed_ = true;
  }

 private:
  void refuse_when_closed() const {
    if (closed_) throw StateError("daderuvid-vision-ble: the loop is stopped");
  }
  // Copies of this clock share one time: the link sleeps on its copy, and the test and this radio
  // see the result. It must stay declared before origin_, since members are initialised in the
  // order of their declaration and origin_ is read from it.
  VirtualClock clock_;
  double origin_;
  std::function<std::optional<BleBytes>(double)> reply_;
  std::shared_ptr<Journal> journal_;
  bool closed_ = false;
};

class VisionModuleLinkTest : public ::testing::Test {
 protected:
  // Builds a link whose clock and sleep both come from the virtual clock. They have to go
  // together: with a real sleep the virtual time would stand still and the waits for a network
  // would not reach their end.
  VisionModuleLink link(std::function<std::optional<BleBytes>(double)> reply) {
    auto radio = std::make_unique<ScriptedRadio>(clock_, std::move(reply), journal_);
    return VisionModuleLink(std::move(radio), {.clock = [c = clock_] { return c.now(); },
                                               .sleep = [c = clock_](double s) { c.sleep(s); }});
  }
  // Counts by comparing whole packets, so the frame that starts a join or opens an access point is
  // not included.
  std::size_t status_requests() const {
    return static_cast<std::size_t>(std::count(journal_->sent.begin(), journal_->sent.end(), vision_ble::status_get()));
  }
  // Returns the CommandError so that its reason and message can be compared. If nothing is thrown,
  // the test is marked as failed and a placeholder keeps the caller going.
  static CommandError failure(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const CommandError& e) {
      return e;
    }
    ADD_FAILURE() << "no CommandError";
    return CommandError("none", "none");
  }

  // Starts at 1000 and not at zero, so code that took the clock's reading for the time elapsed
  // would fail.
  VirtualClock clock_{1000.0};
  // All links made within one test write to the same journal, so its counts add up unless the test
  // clears them.
  std::shared_ptr<ScriptedRadio::Journal> journal_ = std::make_shared<ScriptedRadio::Journal>();
};

TEST_F(VisionModuleLinkTest, StatusReadsOneReplyAndRefusesSilenceAndForeignBytes) {
  auto l = link([](double) { return status_reply({}); });
  EXPECT_EQ(l.status().ip, "192.168.4.7");
  // Without a time-out of its own, status() waits up to 3 s for the reply.
  EXPECT_EQ(journal_->exchange_timeouts, std::vector<double>{3.0});
  EXPECT_EQ(l.text(), "VisionModuleLink()");

  // Silence, a reply that is too short and 30 bytes that are no status frame are all treated
  // alike: the caller learns that no usable answer came, not which kind of failure it was.
  for (const auto& reply : std::vector<std::optional<BleBytes>>{std::nullopt, BleBytes{1, 2, 3}, BleBytes(30, 7)}) {
    auto silent = link([reply](double) { return reply; });
    const auto e = failure([&] { silent.status({.timeout = 0.5}); });
    EXPECT_EQ(e.reason, "no_reply");
    EXPECT_EQ(e.message, "the Vision Module did not answer the status request");
  }
}

TEST_F(VisionModuleLinkTest, JoinWritesTheFrameAndSucceedsOnceTheModuleIsOnTheNetwork) {
  // ssid_not_found at 1.0 s is not judged yet; wifi with the name at 2.0 s ends the wait.
  auto l = link([](double t) {
    // The link asks at 1.0 s and at 2.0 s, so the change at 1.5 s falls between its two questions.
    return status_reply(t < 1.5 ? StatusBytes{.network = 2} : StatusBytes{});
  });
  const VisionNetworkStatus joined = l.join_wifi("Studio", "secret-pass");
  EXPECT_EQ(joined.network, "wifi");
  EXPECT_EQ(joined.ip, "192.168.4.7");
  ASSERT_FALSE(journal_->sent.empty());
  // The join frame goes out before the first question about the status.
  EXPECT_EQ(journal_->sent.front(), vision_ble::join_wifi("Studio", "secret-pass"));
  EXPECT_EQ(status_requests(), 2u);
  // A pause of 1 s comes before each question, including the first, which gives the module time to
  // act on the frame.
  EXPECT_EQ(clock_.sleeps(), (std::vector<double>{1.0, 1.0}));
}

TEST_F(VisionModuleLinkTest, FailureStatesEndTheWaitAtOnceWithTheirReasons) {
  // The module reports the wrong password from the start, yet the first answer does not end the
  // wait; the second one does, long before the time-out.
  auto wrong = link([](double) { return status_reply({.network = 3}); });
  const auto e = failure([&] { wrong.join_wifi("Studio", "secret-pass"); });
  EXPECT_EQ(e.reason, "wifi_wrong_password");
  EXPECT_EQ(e.message, "join_wifi: the network 'Studio' refused the password");
  EXPECT_EQ(status_requests(), 2u);  // 1.0 s (not judged), 2.0 s

  // The failure counts although the reported name is "Other", and the message names the network
  // that was asked for. Opening an access point judges the same states as joining and differs only
  // in the command's name.
  auto missing = link([](double) { return status_reply({.network = 2, .ssid = "Other"}); });
  const auto m = failure([&] { missing.create_access_point("Studio", "secret-pass"); });
  EXPECT_EQ(m.reason, "wifi_ssid_not_found");
  EXPECT_EQ(m.message, "create_access_point: the Vision Module did not find a network called 'Studio'");
}

TEST_F(VisionModuleLinkTest, TimeOutsSayWhatTheModuleLastSaid) {
  struct Case {
    std::function<std::optional<BleBytes>(double)> reply;
    double timeout;
    std::string said;
    std::size_t requests;
  };
  // The first two rows show that the state wifi is not enough: the module needs an address as
  // well, and its network must be the one asked for. An absent name is shown as None, and a module
  // that did not answer has said "nothing". With a time-out of zero no question is asked, so a
  // status that would have meant success goes unheard.
  const std::vector<Case> cases = {
      {[](double) { return status_reply({.ip = {0, 0, 0, 0}}); }, 5.0, "wifi (Studio)", 5},
      {[](double) { return status_reply({.ssid = "Other"}); }, 5.0, "wifi (Other)", 5},
      {[](double) { return status_reply({.network = 1}); }, 5.0, "connecting (Studio)", 5},
      {[](double) { return status_reply({.network = 0, .ssid = ""}); }, 3.0, "disconnected (None)", 3},
      {[](double) { return std::nullopt; }, 5.0, "nothing", 5},
      {[](double) { return status_reply({}); }, 0.0, "nothing", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    // The journal is shared, so without this the requests of earlier rows would be counted again.
    // The clock runs on from row to row, which does no harm because each radio measures from its
    // own start.
    journal_->sent.clear();
    auto l = link(c.reply);
    const auto e = failure([&] { l.join_wifi("Studio", "secret-pass", {.timeout = c.timeout}); });
    EXPECT_EQ(e.reason, "wifi_timed_out");
    EXPECT_EQ(e.message, fmt::format("join_wifi: the Vision Module was not on 'Studio' within {} s; it last said {}",
                                     c.timeout == 0 ? "0" : (c.timeout == 3.0 ? "3" : "5"), c.said));
    // One question per second: 5 s give five and 3 s give three.
    EXPECT_EQ(status_requests(), c.requests);
  }
}

TEST_F(VisionModuleLinkTest, AShortTimeOutBoundsEachReplyWait) {
  auto l = link([](double) { return std::nullopt; });
  const auto e = failure([&] { l.create_access_point("Own-AP", "secret-pass", {.timeout = 2.5}); });
  EXPECT_EQ(e.message, "create_access_point: the Vision Module was not on 'Own-AP' within 2.5 s; it last said nothing");
  // Each wait for a reply is given the whole 2.5 s, not what is left of them: the value stays the
  // same although the clock has moved on between the questions.
  EXPECT_EQ(journal_->exchange_timeouts, (std::vector<double>{2.5, 2.5, 2.5}));
  EXPECT_EQ(journal_->sent.front(), vision_ble::create_access_point("Own-AP", "secret-pass"));
}

TEST_F(VisionModuleLinkTest, RefusedNamesSendNothingLeaveSendsOnlyItsFrame) {
  auto l = link([](double) { return status_reply({}); });
  // The name is checked before the radio is used, so a refused one leaves the module's present
  // network alone.
  EXPECT_THROW(l.join_wifi("two words", "secret-pass"), CommandError);
  EXPECT_TRUE(journal_->sent.empty());
  // Leaving only sends its frame. It waits for no reply and does not ask for the status
  // afterwards, so it returns without knowing whether the module obeyed.
  l.leave_wifi();
  EXPECT_EQ(journal_->sent, std::vector<BleBytes>{vision_ble::leave_wifi()});
  EXPECT_TRUE(journal_->exchange_timeouts.empty());
}

TEST_F(VisionModuleLinkTest, DisconnectClosesTheRadioOnceAndLaterCallsMeetItsRefusal) {
  {
    auto l = link([](double) { return status_reply({}); });
    l.disconnect();
    EXPECT_EQ(journal_->closes, 1);
    // The link keeps no message of its own for this state: the StateError is the one the closed
    // radio throws, and it passes through unchanged.
    EXPECT_THROW(l.status(), StateError);
    EXPECT_THROW(l.disconnect(), StateError);
    // A name the module cannot take is still reported first.
    EXPECT_THROW(l.join_wifi("", "secret-pass"), CommandError);
  }
  // The two refused calls after the first disconnect() did not count either, so the journal still
  // holds exactly one close.
  EXPECT_EQ(journal_->closes, 1);  // the end of the scope adds no second close
  { auto l = link([](double) { return std::nullopt; }); }
  EXPECT_EQ(journal_->closes, 2);  // the end of the scope closes a link left open
}

// A radio failure inside a wrapped operation leaves as a public connection error.
class FailingRadio final : public ModuleRadio {
 public:
  // Only the exchange fails. Sending and closing do nothing, so the link can be destroyed at the
  // end of the test without a second failure.
  std::optional<BleBytes> exchange(const BleBytes&, double) override {
    throw TransportError(TransportFailure::NOT_CONNECTED, "the Vision Module went away");
  }
  void send(const BleBytes&) override {}
  void close() override {}
};

TEST(VisionModuleLinkFailureTest, TransportFailuresAreTranslated) {
  VisionModuleLink l(std::make_unique<FailingRadio>());
  try {
    // status() needs a reply and therefore goes through exchange(), where the failure arises. An
    // untranslated TransportError would not match the handler below and would fail the test.
    l.status();
    ADD_FAILURE() << "no failure";
  } catch (const ConnectionError& e) {
    // The internal kind NOT_CONNECTED becomes the public reason "dropped", while the text is
    // passed on as it was.
    EXPECT_EQ(e.reason, "dropped");
    EXPECT_EQ(e.message, "the Vision Module went away");
  }
}

// ---------------------------------------------------------------- opening over the radio

class ConnectVisionModuleTest : public ::testing::Test {
 protected:
  // The application object must exist before the radio is opened, and it is destroyed in
  // TearDown(), before the fixture's other members go.
  void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
  void TearDown() override { app_.reset(); }
  std::shared_ptr<testing::FakeBleStack> stack_ = std::make_shared<testing::FakeBleStack>("daderuvid-vision-ble");

 private:
  // Qt keeps a reference to argc and uses argv for as long as the application lives, so both are
  // members and not locals of SetUp(). The name is a writable array because argv takes char* and
  // not a constant string.
  int argc_ = 1;
  char name_[16] = "setup_link";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QCoreApplication> app_;
};

TEST_F(ConnectVisionModuleTest, AModuleNotSeenIsNotFound) {
  try {
    // Nothing has been advertised on the fake stack, so the search ends with its 0.2 s, and the
    // message repeats that time.
    connect_vision_module({.timeout = 0.2, .radio = {.stack = stack_}});
    ADD_FAILURE() << "no failure";
  } catch (const ConnectionError& e) {
    EXPECT_EQ(e.reason, "not_found");
    EXPECT_EQ(e.message, "no Vision Module (DazOze) was seen in 0.2 s. Is it switched on, and not connected to the "
                         "daderuvid app?");
  }
}

TEST_F(ConnectVisionModuleTest, OpensReadsTheStatusAndDisconnects) {
  const std::string address = "AA:BB:CC:DD:EE:01";
  // The two characteristics have different roles: the first delivers the module's replies by
  // notification, the second takes the commands written to it.
  const std::string replies = VISION_CHARACTERISTICS[0];
  const std::string commands = VISION_CHARACTERISTICS[1];
  testing::FakeBleStack::Unit unit;
  unit.services = {{"0000180a-0000-1000-8000-00805f9b34fb",
                    {std::make_shared<testing::FakeCharacteristic>(replies, std::vector<std::string>{"read", "notify"})}},
                   {"5a861ccb-0000-0000-0000-000000000000",
                    {std::make_shared<testing::FakeCharacteristic>(commands, std::vector<std::string>{"write"})}}};
  // The fake module answers a write with this status on the reply characteristic. Without it the
  // request would go out and status() would end in no_reply.
  unit.notify_on_write = {{{replies, status_reply({.network = 5, .ip = {10, 0, 0, 7}})}}};
  stack_->set_unit(address, unit);
  // The module is found by this advertised name. Its services are registered one line earlier, so
  // they are in place by the time it can be seen.
  stack_->advertise(testing::FakeBleStack::peripheral(address, "DazOze"), BleAdvertisement{"DazOze", {}, -60});
  VisionModuleLink l = connect_vision_module({.timeout = 5.0, .radio = {.stack = stack_}});
  const VisionNetworkStatus s = l.status();
  EXPECT_EQ(s.network, "access_point");
  EXPECT_EQ(s.ip, "10.0.0.7");
  l.disconnect();
  // A second disconnect is refused by the real radio just as by the scripted one in the tests
  // above.
  EXPECT_THROW(l.disconnect(), StateError);
  // After the disconnect no client is left on the stack, although the link object itself is still
  // in scope.
  EXPECT_EQ(stack_->clients_alive(), 0);
}

}  // namespace
}  // namespace daderuvid
