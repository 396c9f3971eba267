// The Vision Module's network side against stand-ins on the loopback: beacons
// sent to 127.0.0.1, a module whose status, command and picture channels are
// bound on ports the system picks, and the formats those channels carry. These
// are real sockets, so their listening windows and time-outs are real time: a
// test either waits for what must arrive or lets a short window close on
// nothing. A stream's long time-out runs on a virtual clock that the module's
// own messages move on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "daderuvid/api/vision.h"
#include "daderuvid/api/vision_network.h"
#include "platform/udp_multicast.h"
#include "tests/daderuvid/visiongroup/vision_head.h"
#include "tests/support/fake_vision_module.h"
#include "tests/support/udp_port.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid {
namespace {

using testing::Data;
using testing::picture_message;
using testing::status_message;
using testsupport::free_udp_port;

// Runs the call and hands back a copy of the failure it ends in, so that a test can compare its
// fields. The caller has to name Kind, because it cannot be deduced from the argument. A failure
// of another type is not caught here and leaves through the test body.
template <class Kind>
Kind error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Kind& e) {
    return e;
  }
  ADD_FAILURE() << "no failure of the expected kind";
  // ADD_FAILURE marks the test as failed but does not end the function, so a value must still be
  // returned. The placeholder's fields hold "none", and the caller's own comparisons then fail too
  // instead of reading something undefined.
  return Kind("none", "none");
}

// ---------------------------------------------------------------- formats

TEST(VisionFormatsTest, BeaconsCarryTheirAddressBehindTheTag) {
  // Joins tag and address with nothing between them, neither a length nor a terminator. A tag of
  // the wrong length therefore moves the address bytes out of place.
  const auto beacon = [](std::string tag, Data ip) {
    Data d(tag.begin(), tag.end());
    d.insert(d.end(), ip.begin(), ip.end());
    return d;
  };
  EXPECT_EQ(detail::beacon_ip(beacon("DazOze", {192, 168, 1, 5})), "192.168.1.5");
  EXPECT_EQ(detail::beacon_ip(beacon("DAZOZE", {10, 0, 0, 7})), "10.0.0.7");
  EXPECT_EQ(detail::beacon_ip(beacon("dazoze", {0, 0, 0, 0})), "0.0.0.0");
  // In order: an address without a tag, a tag with a wrong last letter, a tag one letter too long,
  // a tag one letter too short, and nothing at all. The answer to each is an empty optional, not
  // an exception.
  for (const Data& bad : {Data{1, 2, 3, 4}, beacon("dazozf", {1, 2, 3, 4}), beacon("dazozex", {1, 2, 3, 4}),
                          beacon("dazoz", {1, 2, 3, 4}), Data{}}) {
    EXPECT_EQ(detail::beacon_ip(bad), std::nullopt);
  }
}

TEST(VisionFormatsTest, StatusMessagesAreReadOnlyWhenTheirCheckHolds) {
  const Data valid = status_message(0x1234, 4000000);
  EXPECT_EQ(detail::status_group(valid), 0x1234);
  EXPECT_EQ(detail::status_bitrate(valid), 4000000);
  // Bytes after the end of a valid message are ignored, so a longer message still gives its group.
  Data longer = valid;
  longer.insert(longer.end(), {9, 9, 9, 9, 9});
  EXPECT_EQ(detail::status_group(longer), 0x1234);
  // One byte less than the valid message, where the five extra bytes above did no harm: the length
  // is a minimum, not an exact size.
  const Data short_one(valid.begin(), valid.end() - 1);
  const Data wrapped = status_message(0x1234, 4000000, 65536);  // right low 16 bits plus 2^16
  // Group and bit rate stand behind the same check. A message that fails it yields neither of
  // them, even though the group bytes themselves are intact.
  for (const Data& bad : {short_one, wrapped}) {
    EXPECT_EQ(detail::status_group(bad), std::nullopt);
    EXPECT_EQ(detail::status_bitrate(bad), std::nullopt);
  }
  // A command is the byte 0x01 followed by the bit rate as four bytes, highest first: 1000000 is
  // 0x000F4240, which gives 00 0F 42 40.
  EXPECT_EQ(detail::bitrate_command(1000000), (Data{0x01, 0x00, 0x0F, 0x42, 0x40}));
  EXPECT_EQ(detail::bitrate_command(4000000), (Data{0x01, 0x00, 0x3D, 0x09, 0x00}));
  EXPECT_EQ(detail::bitrate_command(10000000), (Data{0x01, 0x00, 0x98, 0x96, 0x80}));
  // These are the two values just outside what four unsigned bytes can hold, -1 and 2^32. They are
  // refused instead of being cut down to a different, valid-looking rate.
  EXPECT_THROW(detail::bitrate_command(-1), ArgumentError);
  EXPECT_THROW(detail::bitrate_command(0x100000000), ArgumentError);
}

TEST(VisionFormatsTest, PictureMessagesAreCheckedWithLengthsThatCannotWrap) {
  // The smallest message that passes: both lengths are zero, the sum over zeros is zero, and so an
  // empty frame comes out. With 27 bytes the fixed part is incomplete.
  const Data zeros(28, 0);
  EXPECT_EQ(detail::frame_of(zeros), (VisionFrame{0, 0, 0, 0, {}, {}}));
  EXPECT_EQ(detail::frame_of(Data(27, 0)), std::nullopt);

  const Data sps = {0, 0, 0, 1, 0x67};
  const Data data = {0, 0, 0, 1, 0x65, 0x88};
  EXPECT_EQ(detail::frame_of(picture_message(7, sps, data)), (VisionFrame{7, 64, 48, 25, sps, data}));
  // Three extra bytes in the message leave the frame as it was; they turn up in neither the
  // parameter sets nor the data.
  EXPECT_EQ(detail::frame_of(picture_message(7, sps, data, {1, 2, 3})), (VisionFrame{7, 64, 48, 25, sps, data}));

  Data corrupt = picture_message(7, sps, data);
  // A single changed bit in the last byte is enough to lose the frame, which was accepted
  // unchanged a few lines above.
  corrupt.back() ^= 1;
  EXPECT_EQ(detail::frame_of(corrupt), std::nullopt);
  Data flipped = picture_message(7, sps, data);
  flipped[30] ^= 0x10;  // a data byte: the sum no longer matches
  EXPECT_EQ(detail::frame_of(flipped), std::nullopt);

  // Lengths that reach into the checksum, near 2^32 included: with 32-bit sums
  // these would wrap around to small numbers and pass.
  for (const auto& [n, m] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
           {0xFFFFFFFF, data.size()}, {0xFFFFFFFC, data.size()}, {sps.size(), 0xFFFFFFFF},
           {sps.size(), 0xFFFFFFFF - 23}, {sps.size() + 7, data.size()}, {sps.size(), data.size() + 1}}) {
    // The two declared lengths replace the true ones, 5 and 6. 0xFFFFFFFC + 6 is 2^32 + 2, which
    // 32 bits would keep as 2. 5 + (2^32 - 24) still fits by itself and passes 2^32 only when the
    // 28 fixed bytes are added, leaving 9. The last two pairs do not wrap: they are simply 7 bytes
    // and 1 byte too long for the message.
    EXPECT_EQ(detail::frame_of(picture_message(1, sps, data, {}, n, m)), std::nullopt) << n << " " << m;
  }
}

TEST(VisionFormatsTest, WaitsInWholeMillisecondsNeverOverflow) {
  // 1.5 ms becomes 2 ms and not 1, so the fraction does not shorten the wait.
  EXPECT_EQ(detail::wait_ms(0.0015, 1), (std::pair<int, bool>{2, false}));
  EXPECT_EQ(detail::wait_ms(2.0), (std::pair<int, bool>{2000, false}));
  // The second member reports a wait that does not fit the first. 1e12 s would be 1e15 ms, far
  // beyond the range of int, and is treated like an endless wait; 2000 ms above leaves the flag
  // unset.
  EXPECT_TRUE(detail::wait_ms(std::numeric_limits<double>::infinity()).second);
  EXPECT_TRUE(detail::wait_ms(1e12).second);
  EXPECT_EQ(platform::udp_receive_slice(std::numeric_limits<double>::infinity()), platform::UDP_RECEIVE_SLICE_MAX);
  // NaN compares false with everything, so a plain minimum or maximum could let it through. It
  // gets a short slice of 1 ms, while infinity is cut to the longest slice and an ordinary 0.25
  // stays as it is.
  EXPECT_EQ(platform::udp_receive_slice(std::numeric_limits<double>::quiet_NaN()), 0.001);
  EXPECT_EQ(platform::udp_receive_slice(0.25), 0.25);
}

// ---------------------------------------------------------------- discovery

Data beacon_for(const std::vector<std::uint8_t>& ip) {
  Data d = {'D', 'a', 'z', 'O', 'z', 'e'};
  d.reserve(d.size() + ip.size());
  d.insert(d.end(), ip.begin(), ip.end());
  return d;
}

TEST(FindVisionModulesTest, BeaconsSentToThisHostAreHeardOnceEachAndSorted) {
  // The port is picked before the listener starts because both sides need it: the listener binds
  // it and the loop below sends to it.
  const int port = free_udp_port();
  std::vector<std::string> found;
  // Atomic because the listener's thread writes it while this thread polls it. The list of
  // addresses needs no such care, as it is read only after join().
  std::atomic<bool> done{false};
  std::thread listener([&] {
    // Nothing on this thread catches an exception, so a failure in the search would end the whole
    // test program, not just this test.
    found = find_vision_modules({.seconds = 0.8, .port = port});
    done = true;
  });
  // Beacons go out until the listener's window (real time: a real UDP socket)
  // has closed, so some arrive however late the listener starts. The address
  // comes from the beacon, not from the sender (127.0.0.1).
  const std::vector<Data> beacons = {beacon_for({10, 0, 0, 9}), beacon_for({10, 0, 0, 12}), Data{1, 2, 3},
                                     beacon_for({10, 0, 0, 9})};
  // Each round sends all four datagrams and then pauses for 20 ms, so during the 0.8 s window the
  // listener meets the same beacons many times over.
  while (!done) {
    for (const auto& b : beacons) platform::udp_send("127.0.0.1", port, b);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  listener.join();
  EXPECT_EQ(found, (std::vector<std::string>{"10.0.0.12", "10.0.0.9"}));
  // A whole number of seconds is accepted as well as a fraction. Nobody sends to this fresh port,
  // so the window closes on nothing, and that is an empty list and not an error.
  EXPECT_TRUE(find_vision_modules({.seconds = std::int64_t{1}, .port = free_udp_port()}).empty());
}

TEST(FindVisionModulesTest, SecondsMustBePositiveNumbers) {
  // ArgValue keeps the type the caller passed, and the check looks at it: true does not count as
  // the number 1, nor the text "3" as 3. NaN is refused although it is neither zero nor negative.
  // The second column is the value as the message shows it.
  const std::vector<std::pair<ArgValue, std::string>> cases = {
      {std::int64_t{0}, "0"}, {std::int64_t{-1}, "-1"}, {0.0, "0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"}, {true, "True"}, {"3", "'3'"}};
  for (const auto& [seconds, shown] : cases) {
    const auto e = error_of<CommandError>([&] { find_vision_modules({.seconds = seconds, .port = 1}); });
    EXPECT_EQ(e.reason, "bad_argument");
    EXPECT_EQ(e.message, "find_vision_modules: seconds must be positive, got " + shown);
  }
  const auto none = error_of<CommandError>([] { find_vision_modules({.seconds = std::monostate{}, .port = 1}); });
  EXPECT_EQ(none.message, "find_vision_modules: seconds must be positive, got None");
}

#if DADERUVID_HAVE_ZMQ

using testing::FakeModule;

TEST(ModuleGroupTest, TheFirstValidStatusDecidesAndSilenceGivesNone) {
  FakeModule module(0x1234, 4000000);
  // The 5 s are only an upper bound: the call returns with the first valid status. After silence()
  // the shorter 0.3 s has to run out in full, and the result is an empty optional and not an
  // exception.
  EXPECT_EQ(module_group("127.0.0.1", {.timeout = 5.0, .port = module.status_port}), 0x1234);
  module.silence();
  EXPECT_EQ(module_group("127.0.0.1", {.timeout = 0.3, .port = module.status_port}), std::nullopt);
}

// ---------------------------------------------------------------- quality

TEST(VisionQualityTest, SetAndReadAgainstAModuleThatObeys) {
  FakeModule module(1, 4000000);
  VisionStream stream("127.0.0.1", {.port = module.video_port, .status_port = module.status_port,
                                    .command_port = module.command_port});
  // 4000000 bit/s is what the module reports, and the stream names it "medium"; 10000000 is "high"
  // and 1000000 is "low".
  EXPECT_EQ(stream.quality({.timeout = 5.0}), "medium");
  stream.set_quality("high", {.timeout = 5.0});
  EXPECT_EQ(stream.quality({.timeout = 5.0}), "high");
  // Stops the test here if no command arrived, since back() on an empty list is undefined.
  // Comparing only the last command keeps the test independent of how often it was sent.
  ASSERT_FALSE(module.commands().empty());
  EXPECT_EQ(module.commands().back(), detail::bitrate_command(10000000));
  // The quality operations open channels of their own: they work on a closed stream.
  stream.close();
  EXPECT_EQ(stream.text(), "VisionStream(closed)");
  stream.set_quality("low", {.timeout = 5.0});
  EXPECT_EQ(stream.quality({.timeout = 5.0}), "low");
}

TEST(VisionQualityTest, RefusalsAndModulesThatDoNotConfirm) {
  // With false as its third argument the module still receives commands but goes on reporting its
  // old rate, so no change is ever confirmed.
  FakeModule stuck(1, 4000000, false);
  const VisionStreamOptions ports{.port = stuck.video_port, .status_port = stuck.status_port,
                                  .command_port = stuck.command_port};
  VisionStream stream("127.0.0.1", ports);
  EXPECT_EQ(stream.text(), "VisionStream(open)");
  // Quality names are matched exactly, so "High" is refused although "high" is valid. Text is
  // shown in quotes and a number without them.
  for (const auto& [quality, shown] : std::vector<std::pair<ArgValue, std::string>>{
           {"ultra", "'ultra'"}, {"High", "'High'"}, {std::int64_t{5}, "5"}}) {
    const auto e = error_of<CommandError>([&] { stream.set_quality(quality); });
    EXPECT_EQ(e.reason, "bad_argument");
    EXPECT_EQ(e.message, "set_quality: quality must be low, medium or high, got " + shown);
  }
  // The last status heard still says 4000000, so the message gives both rates in Mbit/s with one
  // decimal. The time-out loses its empty fraction: 1.0 is shown as "1 s".
  const auto e = error_of<CommandError>([&] { stream.set_quality("high", {.timeout = 1.0}); });
  EXPECT_EQ(e.reason, "no_reply");
  EXPECT_EQ(e.message, "set_quality('high'): the Vision Module at 127.0.0.1 still runs at 4.0 Mbit/s after 1 s; it "
                       "was asked for 10.0 Mbit/s");
  // The command did reach the module. What failed is the confirmation, not the sending.
  EXPECT_FALSE(stuck.commands().empty());

  // 0.2 s run out before a status has been read, so this message has no present rate to name,
  // unlike the one after 1 s.
  const auto none = error_of<CommandError>([&] { stream.set_quality("low", {.timeout = 0.2}); });
  EXPECT_EQ(none.message, "set_quality('low'): the Vision Module at 127.0.0.1 reported no status after 0.2 s; it was "
                          "asked for 1.0 Mbit/s");
  // Reading the quality has its own wording, "in 0 s" instead of "after". A time-out of zero is a
  // valid argument that ends in no_reply, not in bad_argument.
  const auto quick = error_of<CommandError>([&] { stream.quality({.timeout = 0}); });
  EXPECT_EQ(quick.message, "quality: the Vision Module at 127.0.0.1 reported no status in 0 s");
}

// The wait is the quality's whole default time-out, on the stream's clock: each
// status report of the module counts as a quarter second of it, so the 3 s run
// down in a dozen reports.
TEST(VisionQualityTest, AQualityAtConstructionThatIsNeverConfirmedMakesNoStream) {
  FakeModule stuck(1, 4000000, false);
  const testing::VirtualClock clock(100.0);
  const VisionStreamOptions ports{.port = stuck.video_port, .quality = "high", .status_port = stuck.status_port,
                                  .command_port = stuck.command_port, .time = clock.paced_timebase(0.25)};
  // The exception leaves the constructor, so no stream object comes into being. The message is
  // that of set_quality(), with the same command name in front.
  const auto made = error_of<CommandError>([&] { VisionStream("127.0.0.1", ports); });
  EXPECT_EQ(made.reason, "no_reply");
  EXPECT_EQ(made.message, "set_quality('high'): the Vision Module at 127.0.0.1 still runs at 4.0 Mbit/s after 3 s; "
                          "it was asked for 10.0 Mbit/s");
  // It gave up once the clock had reached the end of the time-out, not before.
  EXPECT_GE(clock.now(), 103.0);
  // The clock moves in steps of 0.25, so the step that reaches 103.0 can overshoot it by one step
  // at most.
  EXPECT_LE(clock.now(), 103.25);
  EXPECT_FALSE(stuck.commands().empty());
}

TEST(VisionQualityTest, ABitRateOutsideTheTableIsNoQuality) {
  // 2500000 is none of the three rates that have a name. The command port can be left out because
  // reading the quality sends no command.
  FakeModule odd(1, 2500000);
  VisionStream stream("127.0.0.1", {.port = odd.video_port, .status_port = odd.status_port});
  // A status was heard here, so the result is an empty optional; a module that reports nothing
  // raises no_reply instead. Callers can tell an unnamed rate from silence.
  EXPECT_EQ(stream.quality({.timeout = 5.0}), std::nullopt);
}

// ---------------------------------------------------------------- pictures

TEST(VisionStreamTest, ReadsFramesCountsRejectsAndIteratesUntilClosed) {
  FakeModule module(1, 4000000);
  VisionStream stream("127.0.0.1", {.port = module.video_port});
  // Zero and negative time-outs are valid arguments that find nothing yet; neither of them raises.
  EXPECT_EQ(stream.read({.timeout = 0}), std::nullopt);
  EXPECT_EQ(stream.read({.timeout = -1}), std::nullopt);

  const Data sps = {0, 0, 0, 1, 0x67};
  std::optional<VisionFrame> first;
  // A message sent only once could leave before the stream is connected and be lost, so the same
  // picture is sent again until one read succeeds. The condition also stores the frame it read.
  module.publish_until(picture_message(1, sps, {5, 6}), [&] { return (first = stream.read({.timeout = 0.05})).has_value(); });
  EXPECT_EQ(first->sps_pps, sps);
  // Empties the stream until 0.1 s pass without a frame. Otherwise the leftover copies would be
  // mistaken for the messages sent below.
  while (stream.read({.timeout = 0.1})) {
  }  // copies left by the repeated sends

  // The count runs over the stream's whole life, so the test compares against its value at this
  // point and not against zero.
  const std::int64_t before = stream.bad_frames();
  Data bad = picture_message(2, sps, {5, 6});
  bad.back() ^= 1;
  for (int i = 0; i < 3; ++i) module.publish(bad);
  // One read meets all three damaged messages: it counts each, goes on waiting and returns nothing
  // when its 0.5 s are over. Had it returned at the first one, the count would have risen by 1 and
  // not by 3.
  EXPECT_EQ(stream.read({.timeout = 0.5}), std::nullopt);
  EXPECT_EQ(stream.bad_frames(), before + 3);

  module.publish(picture_message(3, sps, {7}));
  module.publish(picture_message(4, sps, {8}));
  std::vector<std::uint32_t> seen;
  // The index is stored before the stream is closed, so the frame that triggers the closing is
  // still among those seen.
  for (const VisionFrame& frame : stream) {
    seen.push_back(frame.index);
    if (frame.index == 4) stream.close();  // ends the iteration before the next read
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{3, 4}));
  // Without a time-out, a read on a closed stream returns nothing at once instead of waiting for a
  // picture that cannot come.
  EXPECT_EQ(stream.read(), std::nullopt);
}

#if DADERUVID_HAVE_FFMPEG
TEST(VisionStreamTest, PicturesAreDecodedToBgr) {
  const Data h264 = testing::solid_h264();
  FakeModule module(1, 4000000);
  VisionStream stream("127.0.0.1", {.port = module.video_port});
  // The whole stream in one frame, parameter sets included in the data.
  module.publish_until(picture_message(0, {}, {0, 0, 0, 1, 0x09, 0x10}), [&] { return stream.read({.timeout = 0.05}).has_value(); });
  // Leftover copies of the small opening message would otherwise be the first thing images() hands
  // to the decoder.
  while (stream.read({.timeout = 0.1})) {
  }
  module.publish(picture_message(1, {}, h264));
  std::vector<BgrImage> pictures;
  // One message yields several pictures, and the loop ends when 1 s brings no further one.
  for (const BgrImage& picture : stream.images({.timeout = 1.0})) pictures.push_back(picture);
  // An ASSERT, because the lines below index into the list up to its third picture.
  ASSERT_EQ(pictures.size(), 7u);  // the parser holds the last picture back
  EXPECT_EQ(pictures[0].width, 64);
  EXPECT_EQ(pictures[0].height, 48);
  // Three bytes per pixel and no padding between rows: 64 * 48 * 3 = 9216.
  ASSERT_EQ(pictures[0].bgr.size(), 64u * 48u * 3u);
  // The limits leave some room because H.264 is lossy and the change from YUV to BGR rounds, so
  // pure colours need not come out as exactly 0 and 255.
  EXPECT_LT(pictures[0].bgr[0], 16);   // red: blue low
  EXPECT_GT(pictures[0].bgr[2], 235);  // red high
  EXPECT_GT(pictures[2].bgr[1], 235);  // green
}
#endif

// ---------------------------------------------------------------- a head's own module

class HeadStreamTest : public testing::VisionHeadTest {
 protected:
  // Each test starts with an open head that reports a connected Vision Module. A test that needs
  // another state reports it again in its own body.
  void SetUp() override {
    open();
    report_status({{37, testing::VISION_CONNECTED}});
  }
};

TEST_F(HeadStreamTest, TheModuleOfTheHeadsGroupIsOpened) {
  FakeModule module(42, 4000000);
  // The head's group must equal the one the module reports; this match is what lets the stream
  // open.
  set_group(42);
  VisionControl group(session_);
  VisionStream stream = group.stream(
      {.ip = "127.0.0.1", .seconds = "not checked", .ports = VisionPorts{.status = module.status_port, .video = module.video_port}});
  // The call above passed text as seconds and still succeeded: with ip given there is no search
  // for beacons, so that value is not looked at.
  EXPECT_EQ(stream.ip(), "127.0.0.1");
  EXPECT_EQ(stream.text(), "VisionStream(open)");
}

TEST_F(HeadStreamTest, NoMatchListsWhatWasHeard) {
  // A module that answers but belongs to another group. Groups appear in the message as four
  // hexadecimal digits: 42 is 0x002A and 7 is 0x0007.
  FakeModule other(7, 4000000);
  set_group(42);
  VisionControl group(session_);
  const auto e = error_of<CommandError>([&] {
    group.stream({.ip = "127.0.0.1", .ports = VisionPorts{.status = other.status_port, .video = other.video_port}});
  });
  EXPECT_EQ(e.reason, "vision_not_found");
  EXPECT_EQ(e.message, "vision.stream: no Vision Module on this network belongs to RireVEDO V3 (group 0x002A). Heard: "
                       "127.0.0.1 (group 0x0007). Is the module on Wi-Fi (connect_vision_module()), and the computer on "
                       "the same network?");
  other.silence();
  // Nothing is sent once silence() returns: the group's time-out passes on the
  // clock alone.
  VisionControl deaf(session_, clock_.unanswered_timebase());
  const auto silent = error_of<CommandError>([&] {
    deaf.stream({.ip = "127.0.0.1", .ports = VisionPorts{.status = other.status_port, .video = other.video_port}});
  });
  // A module that gives no status is still listed by its address, marked "(silent)" where a group
  // would stand, so the user can see which address was tried.
  EXPECT_NE(silent.message.find("Heard: 127.0.0.1 (silent)."), std::string::npos) << silent.message;
}

TEST_F(HeadStreamTest, NothingHeardAndNoGroup) {
  set_group(42);
  VisionControl group(session_);
  // Without ip the modules are searched by their beacons, here for 0.2 s on a port to which nobody
  // sends.
  const auto none = error_of<CommandError>(
      [&] { group.stream({.seconds = 0.2, .ports = VisionPorts{.beacon = free_udp_port()}}); });
  EXPECT_NE(none.message.find("(group 0x002A). Heard: none. Is"), std::string::npos) << none.message;
  // Without ip the seconds are checked, unlike in the test that gives an address, and zero is
  // refused as it is by find_vision_modules().
  const auto bad = error_of<CommandError>([&] { group.stream({.seconds = std::int64_t{0}}); });
  EXPECT_EQ(bad.reason, "bad_argument");

  set_group(0xFFFF);  // and the advertisement says no group either
  // Without a group there is nothing to compare a module's status with, so the message asks for an
  // address. The reason is the same as for a failed search; only the message differs.
  const auto lonely = error_of<CommandError>([&] { group.stream(); });
  EXPECT_EQ(lonely.reason, "vision_not_found");
  EXPECT_EQ(lonely.message, "vision.stream: RireVEDO V3 is in no group yet, so its Vision Module cannot be told apart "
                            "on the network; give its ip=");
}

TEST_F(HeadStreamTest, AHeadThatHearsNoModuleIsRefusedFirst) {
  // Overrides the state reported in SetUp(). Giving an address does not get past this check: the
  // head's own report decides before the module on the network matters.
  report_status({{37, 0}});
  VisionControl group(session_);
  EXPECT_EQ(error_of<CommandError>([&] { group.stream({.ip = "127.0.0.1"}); }).reason, "vision_not_connected");
}

#endif  // DADERUVID_HAVE_ZMQ

}  // namespace
}  // namespace daderuvid
