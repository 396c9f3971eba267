// The picture viewer as a program: its command line, the way it joins or finds
// the module, and its window run offscreen against a module on the loopback,
// driven through the window's own key and close handling.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "daderuvid/api/errors.h"
#include "daderuvid/examples/vision_view.h"
#include "platform/display_probe.h"
#include "platform/tcp_loopback.h"
#include "platform/udp_multicast.h"
#include "tests/support/fake_vision_module.h"
#include "tests/support/quiet_display.h"
#include "tests/support/text_lines.h"
#include "tests/support/udp_port.h"
#include "tests/support/virtual_clock.h"

namespace daderuvid::examples::vision_view {
namespace {

using testing::Data;
using testsupport::free_udp_port;
using testsupport::lines_of;
using testsupport::quiet_x_display;

// Runs the picture viewer's entry points in this process, from reading the command line to showing
// the window. The parse tests compare whole outputs, and the display tests steer the process
// environment towards listeners that answer or stay quiet. The joining tests hand in a link over a
// scripted radio on a virtual clock. The window tests call main, which returns once the window
// closes, so their checks sit in the after_tick callback, and that callback must also end the run
// by a key press or a close request. Clocks, ports and the snapshot folder all come in through
// RunSetup.
bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// An output stream that the window's thread may read while the receiving thread
// prints to it.
class SharedText final : public std::streambuf {
 public:
  // Gives back a copy made under the lock, so the caller can split it into lines while the other
  // thread goes on appending.
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool has_line(const std::string& wanted) const {
    // The qualified name is needed because this member hides the free function of the same name.
    return vision_view::has_line(lines_of(text()), wanted);
  }

 protected:
  // No buffer is ever set, so single characters arrive here one by one. A call with end-of-file
  // carries no character and reports success through not_eof, since returning eof would mark the
  // stream as failed.
  int_type overflow(int_type c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    std::lock_guard lock(mutex_);
    text_ += traits_type::to_char_type(c);
    return c;
  }
  // A run of characters goes in under one lock, so a reader sees either none or all of it.
  // Returning n tells the stream that nothing was left over.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::lock_guard lock(mutex_);
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Compared character for character, line break and indentation included: errors must print it
// before their message, and the help must begin with it.
constexpr const char* USAGE_TEXT =
    "usage: daderuvid-vision_view [-h] [--ip IP] [--join NAME PASSWORD]\n"
    "                             [--width WIDTH] [--quality {low,medium,high}]\n";

// ---------------------------------------------------------------- command line

TEST(VisionViewParseTest, OptionsAndTheirForms) {
  struct Case {
    std::vector<std::string> args;
    ViewOptions expected;
  };
  // Covers the separate and the "=" form, shortened option names, and the defaults for an empty
  // command line. The last row has a number too large for 64 bits, which is held at INT64_MAX
  // instead of being refused.
  const std::vector<Case> cases = {
      {{}, {}},
      {{"--ip", "10.0.0.7", "--join", "Studio", "secret pass", "--width", "320", "--quality", "low"},
       {.ip = "10.0.0.7", .join = std::pair{"Studio", "secret pass"}, .width = 320, .quality = "low"}},
      {{"--width=800", "--ip=10.0.0.8"}, {.ip = "10.0.0.8", .width = 800}},
      {{"--wid", "12", "--q", "high"}, {.width = 12, .quality = "high"}},  // unambiguous beginnings
      {{"--width", "-5"}, {.width = -5}},                                   // a negative number is a value
      {{"--width", "+7", "--width", "9"}, {.width = 9}},                    // the last one counts
      {{"--width", "99999999999999999999999"}, {.width = INT64_MAX}},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const Parsed parsed = parse(c.args, out, err);
    // Stops the test here on a refusal, because the next line dereferences the optional.
    ASSERT_TRUE(parsed.options) << err.str();
    EXPECT_EQ(*parsed.options, c.expected) << ::testing::PrintToString(c.args);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "");
  }
}

TEST(VisionViewParseTest, CommandLineErrorsPrintTheUsageAndEndWithTwo) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--width", "x"}, "argument --width: invalid int value: 'x'"},
      {{"--width", "2.5"}, "argument --width: invalid int value: '2.5'"},
      {{"--width="}, "argument --width: invalid int value: ''"},
      {{"--quality", "ultra"}, "argument --quality: invalid choice: 'ultra' (choose from 'low', 'medium', 'high')"},
      {{"--quality", "High"}, "argument --quality: invalid choice: 'High' (choose from 'low', 'medium', 'high')"},
      {{"--ip"}, "argument --ip: expected one argument"},
      {{"--ip", "--width", "3"}, "argument --ip: expected one argument"},
      {{"--join", "Studio"}, "argument --join: expected 2 arguments"},
      {{"--join", "Studio", "--ip", "1.2.3.4"}, "argument --join: expected 2 arguments"},
      {{"--join=Studio", "pw"}, "argument --join: expected 2 arguments"},
      {{"--help=yes"}, "argument -h/--help: ignored explicit argument 'yes'"},
      {{"--fast"}, "unrecognized arguments: --fast"},
      {{"--width", "-inf"}, "argument --width: expected one argument"},  // not a number: an option
      {{"10.0.0.7", "--width", "5", "-x"}, "unrecognized arguments: 10.0.0.7 -x"},
      {{"--width", "x", "-h"}, "argument --width: invalid int value: 'x'"},  // the error comes first
  };
  for (const auto& [args, message] : cases) {
    std::ostringstream out, err;
    const Parsed parsed = parse(args, out, err);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.status, 2);
    // The whole error text is compared, so an extra line or a second message would fail as well.
    EXPECT_EQ(err.str(), std::string(USAGE_TEXT) + "daderuvid-vision_view: error: " + message + "\n");
    EXPECT_EQ(out.str(), "");
  }
}

TEST(VisionViewParseTest, HelpGoesToTheOutputAndEndsWithZero) {
  // In the last row the help is reached before the bad width, so the width is not judged. The
  // error table above holds the opposite order, where the width error wins.
  for (const auto& args : std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"--he"}, {"-h", "--width", "x"}}) {
    std::ostringstream out, err;
    const Parsed parsed = parse(args, out, err);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(err.str(), "");
    const std::string help = out.str();
    // rfind with start 0 can match only at the beginning, which makes this a "starts with" check.
    EXPECT_EQ(help.rfind(USAGE_TEXT, 0), 0u);
    EXPECT_NE(help.find("\nShows the Vision Module's picture live in a window.\n"), std::string::npos);
    EXPECT_NE(help.find("  --join NAME PASSWORD  first put the module on this Wi-Fi network, through\n"
                        "                        its own Bluetooth\n"),
              std::string::npos)
        << help;
  }
}

TEST(VisionViewParseTest, RunEndsOnACommandLineErrorBeforeAnythingElse) {
  std::ostringstream out, err;
  int connects = 0;
  // The return type has to be written out, because a lambda that only throws would otherwise be
  // deduced as returning void and would not fit the connect field.
  RunSetup setup{.connect = [&]() -> VisionModuleLink {
    ++connects;
    throw ConnectionError("no_device", "not expected");
  }};
  // The join part is complete and valid, so only the bad width can keep run from connecting. The
  // count of 0 below shows that the whole line is judged before the module is touched.
  EXPECT_EQ(run({"--join", "Studio", "pw", "--width", "wide"}, setup, out, err), 2);
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(out.str(), "");
}

// ---------------------------------------------------------------- no display

class EnvironmentVariable {
 public:
  // Remembers the variable's value for the length of a test. An empty optional means it was not
  // set at all, which is different from being set to an empty string.
  explicit EnvironmentVariable(const char* name) : name_(name) {
    if (qEnvironmentVariableIsSet(name)) saved_ = qgetenv(name);
  }
  // Puts back the earlier state even when an ASSERT leaves the test early, so later tests in the
  // same process see the environment they started with.
  ~EnvironmentVariable() {
    if (saved_) qputenv(name_, *saved_);
    else qunsetenv(name_);
  }
  // Null removes the variable, while "" sets it to an empty value. The display cases below use
  // both.
  void set(const char* value) const {
    if (value) qputenv(name_, value);
    else qunsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<QByteArray> saved_;
};

TEST(DisplayProbeTest, XDisplaysAreReadInTheirFormsAndAskedWhereTheyPoint) {
  platform::TcpLoopbackListener server;
  // An X display number is the TCP port less 6000, so port 41000 would be display 35000. A port
  // below 6000 would give a negative number and make the cases meaningless.
  ASSERT_GE(server.port(), 6000);
  const std::string number = std::to_string(server.port() - 6000);
  const std::string quiet = "unix:" + std::to_string(quiet_x_display());
  // Accepted are a host or an empty host after "tcp/", then a display number, then an optional
  // screen such as ".0". Refused although the listener is up are a dot with no screen number, a
  // screen that is not a number, a missing display number, a double colon and an unknown protocol.
  // The quiet display is well formed but gets no answer.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1:" + number, true},      {"127.0.0.1:" + number + ".0", true}, {"tcp/127.0.0.1:" + number, true},
      {"localhost:" + number, true},      {"tcp/:" + number, true},             {"127.0.0.1:" + number + ".", false},
      {"127.0.0.1:" + number + ".x", false}, {"", false},                       {"nohost", false},
      {":", false},                       {":x", false},                        {"host::0", false},
      {"other/127.0.0.1:" + number, false}, {quiet, false},
  };
  for (const auto& [display, answers] : cases) EXPECT_EQ(platform::x_display_answers(display), answers) << display;
  server.close();
  // The same text that was accepted above is refused once the listener is gone, so the result
  // depends on a server answering and not on the form alone.
  EXPECT_FALSE(platform::x_display_answers("127.0.0.1:" + number));
}

TEST(VisionViewDisplayTest, WithoutADisplayOnlyTheLineIsPrintedAndTheModuleIsNotJoined) {
  // These guards are made before any variable is changed, so the values they restore at the end
  // are the ones from before the test.
  EnvironmentVariable platform("QT_QPA_PLATFORM"), display("DISPLAY"), wayland("WAYLAND_DISPLAY");
  EnvironmentVariable runtime("XDG_RUNTIME_DIR");
  // Display servers that answer: an X display over TCP on the loopback (a port the
  // system picks, as its display number plus 6000) and a Wayland socket in a
  // runtime folder of the test's own.
  platform::TcpLoopbackListener x_server;
  ASSERT_GE(x_server.port(), 6000);
  const std::string x_answers = "127.0.0.1:" + std::to_string(x_server.port() - 6000);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A Wayland display is named relative to this folder, so "wayland-test" in the cases leads to
  // the socket opened next, and a real session of the machine running the test is not found.
  runtime.set(folder.path().toUtf8().constData());
  const platform::LocalListeningSocket wayland_server(folder.filePath("wayland-test").toStdString());
  // A display that is named but does not answer.
  const std::string quiet = ":" + std::to_string(quiet_x_display());
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    bool available;
  };
  // With no platform named, one answering display of either kind is enough. With a platform named,
  // only its own kind counts. Offscreen needs no display, also when options follow it after a
  // colon. The pointers come from strings that live until the end of the test.
  const std::vector<Case> cases = {
      {nullptr, nullptr, nullptr, false},
      {"xcb", nullptr, nullptr, false},
      {"wayland", nullptr, "", false},
      {"xcb", x_answers.c_str(), nullptr, true},
      {nullptr, x_answers.c_str(), nullptr, true},
      {"xcb", quiet.c_str(), nullptr, false},
      {nullptr, quiet.c_str(), "wayland-none", false},
      {nullptr, nullptr, "wayland-test", true},
      {"wayland", quiet.c_str(), "wayland-test", true},
      {"xcb", nullptr, "wayland-test", false},  // the platform named is the one asked
      {"wayland", x_answers.c_str(), nullptr, false},
      {"offscreen", nullptr, nullptr, true},
      {"offscreen:size=800x600", quiet.c_str(), nullptr, true},
  };
  for (const auto& c : cases) {
    platform.set(c.platform);
    display.set(c.display);
    wayland.set(c.wayland);
    EXPECT_EQ(display_available(), c.available)
        << (c.platform ? c.platform : "(none)") << " " << (c.display ? c.display : "-") << " "
        << (c.wayland ? c.wayland : "-");
  }

  // A display that is named but does not answer: the line, before Qt is asked.
  platform.set(nullptr);
  display.set(quiet.c_str());
  wayland.set(nullptr);
  std::ostringstream out, err;
  int connects = 0;
  RunSetup setup{.connect = [&]() -> VisionModuleLink {
    ++connects;
    throw ConnectionError("no_device", "not expected");
  }};
  // The command line is valid and asks for a join, so the status 1 and the count of 0 come from
  // the display check, which must run before the module is put on another network.
  EXPECT_EQ(run({"--join", "Studio", "secret-pass"}, setup, out, err), 1);
  EXPECT_EQ(connects, 0);
  const auto lines = lines_of(out.str());
  ASSERT_EQ(lines.size(), 1u) << out.str();
  EXPECT_EQ(lines[0].rfind("no display    the window needs a desktop session", 0), 0u) << lines[0];
  EXPECT_EQ(err.str(), "");
}

// ---------------------------------------------------------------- joining and finding

// A set-up radio that answers every status request with one reply.
class AnsweringRadio final : public ModuleRadio {
 public:
  // The link owns the radio and destroys it, so the number of closes lives in a shared counter
  // that the test can still read afterwards.
  AnsweringRadio(BleBytes reply, std::shared_ptr<int> closes) : reply_(std::move(reply)), closes_(std::move(closes)) {}
  // Ignores both the request and the number passed with it and replies at once.
  std::optional<BleBytes> exchange(const BleBytes&, double) override { return reply_; }
  void send(const BleBytes&) override {}
  void close() override { ++*closes_; }

 private:
  BleBytes reply_;
  std::shared_ptr<int> closes_;
};

class VisionViewFindTest : public ::testing::Test {
 protected:
  // Builds a connect function whose module reports the given status. The status is captured by
  // value because the function runs long after this call returns. It also uses the fixture through
  // this, so it must not outlive the test.
  std::function<VisionModuleLink()> module_saying(testing::StatusBytes status) {
    return [this, status] {
      ++connects_;
      // The link gets its time and its pauses from clock_, so waiting during a join is not done in
      // real time.
      return VisionModuleLink(std::make_unique<AnsweringRadio>(testing::status_reply(status), closes_),
                              {.clock = [c = clock_] { return c.now(); }, .sleep = [c = clock_](double s) { c.sleep(s); }});
    };
  }
  testing::VirtualClock clock_;
  std::shared_ptr<int> closes_ = std::make_shared<int>(0);
  int connects_ = 0;
  std::ostringstream out_;
};

TEST_F(VisionViewFindTest, JoinedThenTheGivenAddressIsUsed) {
  const RunSetup setup{.connect = module_saying({}), .beacon_port = free_udp_port()};
  const auto ip = find_ip({.ip = "10.1.2.3", .join = std::pair{"Studio", "secret-pass"}}, setup, out_);
  EXPECT_EQ(ip, "10.1.2.3");
  EXPECT_EQ(lines_of(out_.str()), (std::vector<std::string>{
                                      "joining       'Studio' through the module's Bluetooth ...",
                                      "  on Wi-Fi    Studio  \u00b7  address 192.168.4.7  \u00b7  HDMI 720p",
                                  }));
  EXPECT_EQ(connects_, 1);
  EXPECT_EQ(*closes_, 1);  // the link is closed once joined

  // Joined alone: the address the module was given.
  std::ostringstream again;
  EXPECT_EQ(find_ip({.join = std::pair{"Studio", "secret-pass"}}, setup, again), "192.168.4.7");
  // Given alone: no looking, the address unchanged.
  std::ostringstream given;
  // The text is passed through without being checked as an address, and nothing is printed.
  EXPECT_EQ(find_ip({.ip = "not checked"}, setup, given), "not checked");
  EXPECT_EQ(given.str(), "");
}

TEST_F(VisionViewFindTest, NamesWithQuotesAreShownAsLiterals) {
  const RunSetup setup{.connect = module_saying({.ssid = "it's"})};
  // The quoting switches to double quotes because the name itself holds a single one. The line is
  // printed before the link refuses, so it is there to read although the call throws.
  EXPECT_THROW(find_ip({.join = std::pair{"it's", "secret-pass"}}, setup, out_), CommandError);  // refused by the link
  EXPECT_EQ(lines_of(out_.str()).at(0), "joining       \"it's\" through the module's Bluetooth ...");
  // The exception leaves find_ip, but the link has been closed on the way out.
  EXPECT_EQ(*closes_, 1);
}

TEST_F(VisionViewFindTest, PublicErrorsWhileJoiningEndTheProgramWithOne) {
  struct Case {
    std::function<VisionModuleLink()> connect;
    std::string password;
    std::string error_line;
  };
  // In the first case a link exists and the module reports that the network refused it. In the
  // second, connect itself throws, so there is never a link to close.
  const std::vector<Case> cases = {
      {module_saying({.network = 3}), "secret-pass",
       "error         wifi_wrong_password: join_wifi: the network 'Studio' refused the password"},
      {[]() -> VisionModuleLink { throw ConnectionError("no_device", "no Vision Module found"); }, "secret-pass",
       "error         no_device: no Vision Module found"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    const RunSetup setup{.connect = c.connect};
    // Unlike find_ip, which lets the exception through, main turns it into a line on the normal
    // output and the status 1.
    EXPECT_EQ(main({.join = std::pair{"Studio", c.password}}, setup, out, err), 1);
    const auto lines = lines_of(out.str());
    ASSERT_EQ(lines.size(), 2u) << out.str();
    EXPECT_EQ(lines[0], "joining       'Studio' through the module's Bluetooth ...");
    EXPECT_EQ(lines[1], c.error_line);
  }
  // One close for two cases, since the second never got a link.
  EXPECT_EQ(*closes_, 1);  // the refused join's link was closed too
}

TEST_F(VisionViewFindTest, NothingHeardEndsWithOneAndNoWindow) {
  std::ostringstream err;
  // No connect function is set because nothing asks for a join. The port is a free one, so no
  // beacon is expected to arrive and the search runs its full 0.3 s.
  const RunSetup setup{.beacon_port = free_udp_port(), .find_seconds = 0.3};
  EXPECT_EQ(main({}, setup, out_, err), 1);
  EXPECT_EQ(lines_of(out_.str()),
            (std::vector<std::string>{"looking       for a Vision Module on this network (0.3 s) ...",
                                      "  none found. Is the module on Wi-Fi (use --join), and this computer on the "
                                      "same network? Give its address with --ip if it is known."}));
}

// ---------------------------------------------------------------- the window

void press(QWidget& window, Qt::Key key, const QString& text = {}) {
  // sendEvent handles the event before it returns, so the window has already acted on the key when
  // the caller goes on. It does not take ownership, which is why the event can live on the stack.
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(&window, &event);
}

QLabel& label_of(QWidget& window) {
  // Searched by type through all the window's descendants, so the tests depend on no object name.
  auto* label = window.findChild<QLabel*>();
  EXPECT_NE(label, nullptr);
  return *label;
}

// Keeps sending the recorded stream as one picture message, 25 times a second.
class Broadcast {
 public:
  // The module is held by reference and used from the thread, so it must be declared before the
  // Broadcast and thereby destroyed after it.
  explicit Broadcast(testing::FakeModule& module) : thread_([this, &module] {
    const Data message = testing::picture_message(0, {}, testing::solid_h264());
    while (!stop_) {
      module.publish(message);
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  }) {}
  // The flag has to be set before the join, or the loop would never end. The wait is about one 40
  // ms pause at most.
  ~Broadcast() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before the thread on purpose of order: members are initialised as declared, so the
  // flag is ready when the thread first reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class VisionViewWindowTest : public ::testing::Test {
 protected:
  // Points the viewer at the fake module's own ports and sends its snapshots to the test's
  // temporary folder. Single tests then replace the fields they care about.
  RunSetup setup_for(const testing::FakeModule& module) {
    return {.video_port = module.video_port,
            .status_port = module.status_port,
            .command_port = module.command_port,
            .picture_timeout = 1.0,
            .folder = folder_.path().toStdString(),
            .stop_wait = 10.0};
  }
  QStringList snapshots() const { return QDir(folder_.path()).entryList({"*.png"}, QDir::Files); }

  QTemporaryDir folder_;
  std::ostringstream out_, err_;
};

#if DADERUVID_HAVE_ZMQ && DADERUVID_HAVE_FFMPEG

TEST_F(VisionViewWindowTest, TheFirstPictureIsShownScaledAndSavedAtFullSize) {
  ASSERT_TRUE(folder_.isValid());
  testing::FakeModule module(1, 4000000);
  Broadcast broadcast(module);
  RunSetup setup = setup_for(module);
  // A fixed time makes the snapshot's file name predictable and puts both key presses into the
  // same second.
  setup.wall_clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };

  setup.clock = [] { return 7.0; };  // no rate window ever ends: the title stays as built
  QString title;
  QSize shown;
  // Measured on the real clock, since the window's own clock stands still in this test. It closes
  // the window if no picture ever comes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  setup.after_tick = [&](QWidget& window) {
    QLabel& label = label_of(window);
    // The pixmap stays null until a picture has been decoded and shown, so ticks before that only
    // check the deadline.
    if (!label.pixmap().isNull()) {
      title = window.windowTitle();
      shown = label.pixmap().size();
      EXPECT_EQ(label.text(), "");
      press(window, Qt::Key_S, "s");
      press(window, Qt::Key_S, "S");  // the same second: the same file, replaced
      press(window, Qt::Key_Escape);
    } else if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no picture was shown";
      press(window, Qt::Key_Escape);
    }
  };

  EXPECT_EQ(main({.ip = "127.0.0.1", .width = 32}, setup, out_, err_), 0);
  EXPECT_EQ(title, "Vision Module 127.0.0.1");
  // The stream's pictures are 64 by 48; at width 32 the height follows the proportions, 48 * 32 /
  // 64 = 24.
  EXPECT_EQ(shown, QSize(32, 24));

  const std::string name =
      "vision-" + QDateTime::fromSecsSinceEpoch(1700000000).toString("yyyyMMdd-HHmmss").toStdString() + ".png";
  // "vision-" YYYYMMDD "-" HHMMSS ".png"
  const std::string digits = name.substr(7, 8) + name.substr(16, 6);
  // The expected name is made with the same local-time conversion, so it holds in any time zone,
  // and its layout is checked on its own: 7 + 8 + 1 + 6 + 4 = 26 characters.
  EXPECT_EQ(name.size(), 26u);
  EXPECT_EQ(name.substr(15, 1) + name.substr(22), "-.png") << name;
  EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) << name;
  // Two key presses leave one file, because both made the same name. The output still reports two
  // saves.
  ASSERT_EQ(snapshots(), QStringList{QString::fromStdString(name)});
  const QString path = QDir::toNativeSeparators(QDir(folder_.path()).absoluteFilePath(QString::fromStdString(name)));
  const auto lines = lines_of(out_.str());
  ASSERT_GE(lines.size(), 3u) << out_.str();
  EXPECT_EQ(lines[0], "picture       of the Vision Module at 127.0.0.1. S saves a PNG, Esc stops.");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  saved       " + path.toStdString()), 2) << out_.str();
  EXPECT_EQ(err_.str(), "");

  // The snapshot is the received picture itself, not the scaled one on show.
  QImage saved(path, "PNG");
  EXPECT_EQ(saved.size(), QSize(64, 48));
}

TEST_F(VisionViewWindowTest, AStreamFailureIsPrintedByTheWindowWhichThenCloses) {
  // With obey off the module receives commands but stays at its 4.0 Mbit/s, so the request for
  // 10.0 can never be confirmed.
  testing::FakeModule stuck(1, 4000000, /*obey=*/false);
  RunSetup setup = setup_for(stuck);
  // The quality's 3 s run down on a clock that each status report of the
  // module moves on by a quarter second; the stream's pause before its first
  // command ends once the window has ticked, so the window is up while the
  // module fails to confirm.
  const testing::VirtualClock stream_clock(100.0);
  setup.stream_time = stream_clock.paced_timebase(0.25);
  std::mutex tick_mutex;
  std::condition_variable ticked;
  int ticks = 0;  // guarded by tick_mutex
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Runs on the thread that sleeps on the stream's clock and holds it until the window has ticked
  // once. The deadline keeps it from waiting for ever if no window comes up.
  stream_clock.on_sleep([&](double) {
    std::unique_lock lock(tick_mutex);
    ticked.wait_until(lock, deadline, [&] { return ticks > 0; });
  });
  setup.after_tick = [&](QWidget& window) {
    {
      // The count changes under the mutex so that the waiting thread cannot miss the change
      // between checking it and going to sleep.
      const std::lock_guard lock(tick_mutex);
      ++ticks;
    }
    ticked.notify_all();
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the window stayed open";
      press(window, Qt::Key_Escape);
    }
  };
  // A failure of the stream after the window has opened still ends with 0; only failures before
  // the window give 1.
  EXPECT_EQ(main({.ip = "127.0.0.1", .quality = "high"}, setup, out_, err_), 0);
  // The hook refers to the mutex and the condition variable, which are declared after the clock
  // and so destroyed before it. It is removed while they still exist.
  stream_clock.on_sleep({});
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(lines_of(out_.str()),
            (std::vector<std::string>{
                "picture       of the Vision Module at 127.0.0.1, quality high. S saves a PNG, Esc stops.",
                "error         no_reply: set_quality('high'): the Vision Module at 127.0.0.1 still runs at 4.0 Mbit/s "
                "after 3 s; it was asked for 10.0 Mbit/s",
            }));
  // The clock started at 100.0 and the time-out is 3 s.
  EXPECT_GE(stream_clock.now(), 103.0);  // the whole time-out, on the stream's clock
  // The request did reach the module, so the error comes from its unchanged rate and not from a
  // command that was never sent.
  ASSERT_FALSE(stuck.commands().empty());
}

#endif

#if DADERUVID_HAVE_ZMQ

TEST_F(VisionViewWindowTest, ASilentModuleKeepsTheWindowWaitingWithRatesOnTheWindowsClock) {
  testing::FakeModule quiet(1, 4000000);
  RunSetup setup = setup_for(quiet);
  setup.picture_timeout = 0.2;
  testing::VirtualClock clock(50.0);
  // The lambda holds a copy of the clock, and the advance on the original below must be seen
  // through it, so the test relies on copies sharing one time.
  setup.clock = [clock] { return clock.now(); };
  std::vector<std::string> titles;
  std::string text;
  int ticks = 0;
  SharedText printed;
  std::ostream out(&printed);
  // The receiving thread's pass ends on a real socket's time-out (0.2 s of real
  // time); the window closes once it has said so, whenever that is.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  setup.after_tick = [&](QWidget& window) {
    ++ticks;
    titles.push_back(window.windowTitle().toStdString());
    if (ticks == 3) press(window, Qt::Key_S, "s");
    // Advanced after the title is recorded, so tick n sees 50 + 0.25 * (n - 1): the fifth sees
    // 51.0 and the twenty-first 55.0.
    clock.advance(0.25);
    const bool heard_silence = printed.has_line("  no picture for 0.2 s; still listening");
    // At least 30 ticks are wanted so that the statistics line of tick 21 is certain to be
    // printed, and the silence has to be reported as well. The deadline covers only the second
    // condition.
    if (ticks >= 30 && (heard_silence || std::chrono::steady_clock::now() > deadline)) {
      if (!heard_silence) ADD_FAILURE() << "the receiving thread never reported the silence";
      text = label_of(window).text().toStdString();
      window.close();  // the window manager's close request
    }
  };
  EXPECT_EQ(main({.ip = "127.0.0.1"}, setup, out, err_), 0);

  EXPECT_EQ(text, "waiting for the picture ...");
  EXPECT_TRUE(snapshots().isEmpty());  // S before any picture saves nothing
  // Guards the indexing of the first five titles below.
  ASSERT_GE(titles.size(), 6u);
  // Ticks see 50.0, 50.25, ...: the first rate window ends at the fifth.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(titles[i], "Vision Module 127.0.0.1") << i;
  EXPECT_EQ(titles[4], "Vision Module 127.0.0.1  \u00b7  0 pictures/s");

  const auto lines = lines_of(printed.text());
  // Statistics at 55.0 (the first window ending 5 s after the start), then at
  // 60.0, 65.0 ...: ticks 21, 41, 61 ...
  const auto statistics = std::count(lines.begin(), lines.end(), "  showing     0 pictures/s  \u00b7  0 received");
  // One line at tick 21 and one more for every 20 ticks after it: 30 ticks give 1 + 9 / 20 = 1,
  // and 41 give 2. The division drops the remainder.
  EXPECT_EQ(statistics, 1 + (ticks - 21) / 20) << printed.text();
  EXPECT_TRUE(has_line(lines, "  no picture for 0.2 s; still listening")) << printed.text();
  EXPECT_EQ(lines.front(), "picture       of the Vision Module at 127.0.0.1. S saves a PNG, Esc stops.");
  for (const auto& l : lines) EXPECT_EQ(l.rfind("error", 0), std::string::npos) << l;
}

TEST_F(VisionViewWindowTest, TheFirstModuleHeardIsShown) {
  testing::FakeModule module(1, 4000000);
  RunSetup setup = setup_for(module);
  setup.beacon_port = free_udp_port();
  setup.find_seconds = 0.6;
  std::atomic<bool> stop{false};
  std::thread beacons([&] {
    const Data beacon = {'D', 'a', 'z', 'O', 'z', 'e', 127, 0, 0, 1};
    const Data other = {'D', 'a', 'z', 'O', 'z', 'e', 127, 0, 0, 2};
    // Repeated until told to stop, because the moment at which the viewer begins to listen is not
    // known here.
    while (!stop) {
      platform::udp_send("127.0.0.1", setup.beacon_port, beacon);
      platform::udp_send("127.0.0.1", setup.beacon_port, other);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::string title;
  setup.after_tick = [&](QWidget& window) {
    title = window.windowTitle().toStdString();
    press(window, Qt::Key_Escape);
  };
  // The status is kept and checked only after the thread is joined, so that no check can leave the
  // test while the thread is still running.
  const int status = main({}, setup, out_, err_);
  stop = true;
  beacons.join();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(title, "Vision Module 127.0.0.1");
  const auto lines = lines_of(out_.str());
  ASSERT_GE(lines.size(), 3u) << out_.str();
  EXPECT_EQ(lines[0], "looking       for a Vision Module on this network (0.6 s) ...");
  EXPECT_EQ(lines[1], "  found       127.0.0.1, 127.0.0.2");
  EXPECT_EQ(lines[2], "picture       of the Vision Module at 127.0.0.1. S saves a PNG, Esc stops.");
}

#endif

}  // namespace
}  // namespace daderuvid::examples::vision_view
