// The release check through the window against a plain-HTTP stand-in of the
// code host on 127.0.0.1 (and a port nobody listens on): the request's headers,
// the log line and the box of each case, asked from the menu and automatic at
// start, an automatic check that waits for the window's first paint, a check
// that never blocks the window and shows nothing once closing began, and the
// check without its network module.
#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/identity.h"
#include "app/core/json_file.h"
#include "app/core/release_check.h"
#include "app/core/time_text.h"
#include "daderuvid/concurrency.h"
#include "platform/tcp_loopback.h"
#include "tests/app/ui/grab_util.h"
#include "tests/app/ui/modal_util.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/by_text.h"
#include "tests/support/without_libraries.h"

namespace pivotta {
namespace {

using testing::action;

using testing::ShellTest;
using Probe = MainWindowProbe;

constexpr const char* PATH = "/repos/pivotta/pivotta/releases/latest";

// The code host's latest-release resource, answering what the test sets, and
// holding its answer until released when asked to.
class StandInHost {
 public:
  StandInHost() {
    server_.Get(PATH, [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.get_header_value("Accept"), req.get_header_value("User-Agent")});
      }
      arrived_.set();
      if (hold_) release_.wait(std::nullopt);
      std::lock_guard lock(mutex_);
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    server_.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect(PATH, 302); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      listen_done_ = true;
    });
    while (!server_.is_running() && !listen_done_) std::this_thread::yield();
  }
  ~StandInHost() {
    release_.set();
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path = PATH) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  void hold() { hold_ = true; }
  void let_go() { release_.set(); }
  bool arrived() const { return arrived_.is_set(); }
  // The Accept and User-Agent headers of each request, in order.
  std::vector<std::pair<std::string, std::string>> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;  // guards what follows
  int status_ = 200;
  std::string body_ = "{}";
  std::vector<std::pair<std::string, std::string>> seen_;
  std::atomic<bool> hold_{false};
  std::atomic<bool> listen_done_{false};
  daderuvid::Signal arrived_, release_;
};

// A port nothing listens on: one the system just gave out and took back.
int closed_port() {
  platform::TcpLoopbackListener listener;
  const int port = listener.port();
  listener.close();
  return port;
}

// Shows the window and paints it once, with the turn of the event loop after.
void show_painted(MainWindow& w) {
  w.show();
  (void)w.grab();
  QCoreApplication::processEvents();
}

// The release check's box, when one shows.
QMessageBox* result_box() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box != nullptr && box->isVisible() && box->windowTitle() == "Check for Updates") return box;
  }
  return nullptr;
}

const std::string NEWER_BODY =
    "{\"tag_name\": \"v1.3.0\", \"html_url\": \"https://github.com/pivotta/pivotta/releases/tag/v1.3.0\"}";

class ReleaseCheckWindow : public ShellTest {
 protected:
  // Runs one check, asked from the menu or automatic at start, and waits for its result.
  std::unique_ptr<MainWindow> checked(bool asked) {
    auto w = make(false);
    w->show();
    QSignalSpy results(&Probe::hub(*w), &BridgeSignals::update_result);
    if (asked) {
      action(*w, "Check for &Updates...")->trigger();
    } else {
      scheduler->advance(3.0);
    }
    // The answer comes over a real socket from the stand-in host: real by nature.
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.count() == 1; }, 20000));
    return w;
  }
};

// One answer of the host, asked from the menu or automatic at start: its log
// line and its box.
struct Answer {
  const char* name;
  int status;
  std::string body;
  bool asked;
  bool line;             // the teal line of a newer release
  const char* box_part;  // in the box's text; none: no box
};

class ReleaseCheckAnswer : public ReleaseCheckWindow, public ::testing::WithParamInterface<Answer> {};

// Each answer a window of its own: a case each.
TEST_P(ReleaseCheckAnswer, GivesItsLogLineAndBox) {
  const std::string newer_line =
      "A new version is available: v1.3.0 (you have v1.2.0). Help > Check for Updates to get it.";
  const Answer& c = GetParam();
  StandInHost host;
  release_api = host.url();
  host.answer(c.status, c.body);
  const auto w = checked(c.asked);
  std::vector<std::string> want = {lines(*w)[0], lines(*w)[1]};
  // The virtual clock moves on with an automatic check.
  const std::string stamp = "[" + local_time_text(clock->wall(), "%H:%M:%S") + "]  ";
  if (c.asked) want.push_back(stamp + "Checking for updates...");
  if (c.line) want.push_back(stamp + newer_line);
  EXPECT_EQ(lines(*w), want);
  if (c.line) {
    EXPECT_EQ(colour_of_line(*w, static_cast<int>(want.size()) - 1), "#0c9ca9");
  }
  // The request carried the two headers.
  const auto seen = host.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "application/vnd.github+json");
  EXPECT_EQ(seen[0].second, "Pivotta/1.2.0");
  QMessageBox* box = result_box();
  if (c.box_part == nullptr) {
    EXPECT_EQ(box, nullptr);
    return;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isModal());
  EXPECT_EQ(box->textFormat(), Qt::RichText);
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_NE(box->text().toStdString().find(c.box_part), std::string::npos) << box->text().toStdString();
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_GE(box->buttons().front()->height(), 30);
  if (c.line && c.asked) testing::grab(box, "update_box_newer");
  box->close();
}

INSTANTIATE_TEST_SUITE_P(
    Each, ReleaseCheckAnswer,
    ::testing::Values(
        Answer{"NewerAsked", 200, NEWER_BODY, true, true, "<b>Pivotta v1.3.0</b> is available"},
        Answer{"NewerAutomatic", 200, NEWER_BODY, false, true, "<b>Pivotta v1.3.0</b> is available"},
        Answer{"TheSameAsked", 200, "{\"tag_name\": \"1.2.0\"}", true, false,
               "You have the latest version (v1.2.0)."},
        Answer{"TheSameAutomatic", 200, "{\"tag_name\": \"v1.2\"}", false, false, nullptr},
        Answer{"NoReleaseAsked", 404, "{\"message\": \"Not Found\"}", true, false,
               "No release has been published yet."},
        Answer{"NoReleaseAutomatic", 404, "{}", false, false, nullptr},
        Answer{"BusyAsked", 429, "", true, false, "GitHub is busy right now -- please try again later."},
        Answer{"ServerErrorAsked", 500, "", true, false, "The update check could not finish: GitHub answered 500."},
        Answer{"ServerErrorAutomatic", 500, "", false, false, nullptr},
        Answer{"NotAReleaseAsked", 200, "[]", true, false, "no connection (unreadable answer)."}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

TEST_F(ReleaseCheckWindow, ARedirectIsFollowedAndTheCheckMovesTheLastTimeOn) {
  StandInHost host;
  host.answer(200, NEWER_BODY);
  release_api = host.url("/moved");
  const auto w = checked(true);
  ASSERT_NE(result_box(), nullptr);
  EXPECT_NE(result_box()->text().toStdString().find("releases/tag/v1.3.0'>Download it from GitHub</a>"),
            std::string::npos);
  EXPECT_EQ(w->prefs().real("update_last"), testing::AT_0930);
}

TEST_F(ReleaseCheckWindow, NobodyListeningIsAFailureInWordsOnlyWhenAsked) {
  release_api = "http://127.0.0.1:" + std::to_string(closed_port()) + PATH;
  {
    const auto w = checked(true);
    ASSERT_NE(result_box(), nullptr);
    EXPECT_NE(result_box()->text().toStdString().find(
                  "The update check could not finish: no connection (connection refused)."),
              std::string::npos)
        << result_box()->text().toStdString();
    testing::grab(result_box(), "update_box_failed");
  }
  const auto w = checked(false);
  EXPECT_EQ(result_box(), nullptr);
  EXPECT_EQ(lines(*w).size(), 2u);
}

TEST_F(ReleaseCheckWindow, NoAutomaticCheckWhenSimulatingSwitchedOffOrCheckedToday) {
  StandInHost host;
  release_api = host.url();
  // Each window painted first: a check that fell due would start at once.
  const auto simulated = make(true);
  show_painted(*simulated);
  scheduler->advance(3.0);
  EXPECT_EQ(Probe::checker(*simulated).pending(), 0);

  // The check is decided 3 s after the window is made: a day less a second since the last.
  const double last = clock->wall() + 3.0 - 86399.0;
  tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"update_last\": " + std::to_string(last) + "}");
  const auto today = make(false);
  show_painted(*today);
  scheduler->advance(3.0);
  EXPECT_EQ(Probe::checker(*today).pending(), 0);

  tmp.write("appdata/Kelvane/pivotta_prefs.json", "{\"update_check\": false}");
  const auto off = make(false);
  show_painted(*off);
  scheduler->advance(3.0);
  EXPECT_EQ(Probe::checker(*off).pending(), 0);
  EXPECT_TRUE(host.seen().empty());
}

// The first check loads the network library: one that falls due before the
// window has painted starts on the turn after its first paint.
TEST_F(ReleaseCheckWindow, TheAutomaticCheckDueBeforeTheFirstPaintStartsAfterIt) {
  StandInHost host;
  host.answer(200, NEWER_BODY);
  release_api = host.url();
  const auto w = make(false);
  QSignalSpy results(&Probe::hub(*w), &BridgeSignals::update_result);
  scheduler->advance(3.0);
  QCoreApplication::processEvents();
  EXPECT_EQ(Probe::checker(*w).pending(), 0);
  show_painted(*w);
  EXPECT_EQ(Probe::checker(*w).pending() + results.count(), 1);
  // The answer comes over a real socket from the stand-in host: real by nature.
  ASSERT_TRUE(QTest::qWaitFor([&] { return results.count() == 1; }, 20000));
  EXPECT_EQ(host.seen().size(), 1u);
  EXPECT_EQ(lines(*w).back(),
            "[09:30:08]  A new version is available: v1.3.0 (you have v1.2.0). Help > Check for Updates to get it.");
}

// The network module when it cannot be loaded (missing, of another build,
// damaged): a check ends as one without a connection does, naming Qt Network,
// the log naming the module and what the loader found, on a later turn as an answer would, and
// no request leaves; automatic, it shows nothing; closing drops one not yet
// reported. The case runs in a child of the test program in which the module's
// file is unloadable.
TEST_F(ReleaseCheckWindow, WithoutItsNetworkModuleACheckEndsAsOneWithoutAConnection) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  if (!testsupport::in_child_without_libraries()) {
    testsupport::expect_pass_without_libraries({testsupport::module_file("pivotta_release_net")});
    return;
  }
  StandInHost host;
  host.answer(200, NEWER_BODY);
  release_api = host.url();
  {
    const auto w = checked(true);
    ASSERT_NE(result_box(), nullptr);
    EXPECT_NE(result_box()->text().toStdString().find(
                  "The update check could not finish: no connection (Qt Network could not be loaded)."),
              std::string::npos)
        << result_box()->text().toStdString();
    result_box()->close();
  }
  {
    const auto w = checked(false);
    EXPECT_EQ(result_box(), nullptr);
    // The log has the module's file and what the loader found of it.
    const auto all = lines(*w);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_THAT(all[2], ::testing::HasSubstr("]  The release check needs Qt Network, " +
                                             testsupport::expected_module_text(
                                                 testsupport::module_file("pivotta_release_net"))));
  }
  const auto w = make(false);
  w->show();
  QSignalSpy results(&Probe::hub(*w), &BridgeSignals::update_result);
  action(*w, "Check for &Updates...")->trigger();
  EXPECT_EQ(results.count(), 0);
  EXPECT_EQ(Probe::checker(*w).pending(), 1);
  w->close();
  EXPECT_EQ(Probe::checker(*w).pending(), 0);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(results.count(), 0);
  EXPECT_EQ(result_box(), nullptr);
  EXPECT_TRUE(host.seen().empty());
}

TEST_F(ReleaseCheckWindow, TheWindowKeepsWorkingWhileTheHostHoldsItsAnswerAndClosingShowsNothing) {
  StandInHost host;
  host.hold();
  host.answer(200, NEWER_BODY);
  release_api = host.url();
  const auto w = make(false);
  w->show();
  // A control of a page, clicked while the answer is held.
  int clicks = 0;
  auto* button = new QPushButton("TEST");
  auto* page = new QWidget;  // a page of the test's own, beside the tabs
  Probe::tabs(*w)->addTab(page, QStringLiteral("TEST"));
  (new QVBoxLayout(page))->addWidget(button);
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

  action(*w, "Check for &Updates...")->trigger();
  // The request reaches the stand-in host over a real socket: real by nature.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host.arrived(); }, 20000));
  std::thread worker([&] { Probe::bridge(*w).log("Pan ZudaREZ: linked.", ""); });
  worker.join();
  // The worker's line is posted by now: one turn of the event loop shows it.
  QCoreApplication::processEvents();
  EXPECT_EQ(lines(*w).back(), "[09:30:05]  Pan ZudaREZ: linked.");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Probe::checker(*w).pending(), 1);

  w->close();
  EXPECT_EQ(Probe::checker(*w).pending(), 0);
  host.let_go();
  QSignalSpy results(&Probe::hub(*w), &BridgeSignals::update_result);
  // The answer has nowhere to go: after the events that could carry it, no box.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(results.count(), 0);
  EXPECT_EQ(result_box(), nullptr);
}

}  // namespace
}  // namespace pivotta
