// The camera server's engine against the stand-in server (real temporary
// folders, a virtual clock whose every pause lets the stand-in's photo grow),
// and the watch folder's engine.

#include <gtest/gtest.h>

#include <functional>

#include "capture/capture_engines.h"
#include "platform/tcp_loopback.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/support/app/stand_in_dcc_server.h"

namespace {

using namespace capture;
using namespace capture_test;
using pivotta::testing::dcc_reply;
using pivotta::testing::DccCapture;
using pivotta::testing::DccReply;
using pivotta::testing::StandInDccServer;

// One shot's world: a session folder, the stand-in server, a virtual clock whose
// every pause lets the stand-in's photo grow, and a prepared engine.
struct World {
  // Declaration order matters here: the engine's options read `server.port()` and share `clock`,
  // so both have to be built before it. Destruction runs the other way, with the engine going
  // first and the temporary folder last.
  TempFolder tmp;
  const fs::path session = tmp / "session";
  StandInDccServer server;
  std::shared_ptr<VirtualCaptureClock> clock = std::make_shared<VirtualCaptureClock>();
  DccEngine engine{{.host = StandInDccServer::HOST, .port = server.port(), .clock = clock}};

  World() {
    // prepare() sends requests of its own to the server. Clearing them afterwards lets the tests
    // count requests and index into them from the start of the shot.
    engine.prepare(session);
    server.clear_requests();
    // The hook holds `this`, so a World has to stay where it was built; the tests keep it as a
    // local variable.
    clock->on_sleep([this](double) { server.grow(); });
  }
  // A photo from before the shot: on disk, written an hour ago.
  fs::path old_photo(const std::string& name) {
    // The file has to be written before it is aged, because writing sets a fresh time. The hour's
    // gap makes a file rewritten after the shutter clearly newer.
    write_file(session / name, "an old photo");
    age(session / name, 3600.0);
    return session / name;
  }
};

// Each case scripts the server, fires one shot and checks three things: how it ended, the photo or
// the time-out text, and how often the server was asked for its last photo. That last count shows
// when the engine stopped polling and turned to the file on disk.
TEST(DccEngine, ShootEndsEachWayAsTheCameraServerReports) {
  enum class Ends { PHOTO, TIMEOUT };
  struct Case {
    const char* what;
    std::function<void(World&)> setup;
    // The table is built before any session folder exists, so a target here is only a marker that
    // the loop swaps for a real path.
    ShootRequest request;  // a target given here stands for <session>/s_r01_s001
    Ends ends;
    std::string expected;  // the photo relative to the session folder, or the time-out text
    // A count of 1 means the engine never polled after firing; 2 means the first poll already gave
    // a name it accepted.
    std::size_t reads;     // "lastcaptured" reads, the one before firing included
  };
  const Case cases[] = {
      {"the same name, the file rewritten after the shutter",
       [](World& w) {
         w.old_photo("DSC_0001.NEF");
         w.server.set_last_captured("DSC_0001.NEF");
         // The name is the same before and after the shot, so only the rewritten file can tell the
         // engine that this is a new photo.
         w.server.on_capture({.reported = "DSC_0001.NEF", .file = "DSC_0001.NEF", .bytes = "rewritten"});
       },
       {}, Ends::PHOTO, "DSC_0001.NEF", 2},
      {"'-' once, then the old name",
       [](World& w) {
         w.old_photo("DSC_0001.NEF");
         w.server.set_last_captured("DSC_0001.NEF");
         // No file is written here. Having seen '-' after firing, the engine takes the old name as
         // a new report: one read before firing, one '-', one name, so 3 reads.
         w.server.on_capture({.reported = "DSC_0001.NEF", .busy_reads = 1});
       },
       {}, Ends::PHOTO, "DSC_0001.NEF", 3},
      {"the old name for the runs' 90 s",
       [](World& w) {
         w.old_photo("DSC_0001.NEF");
         w.server.set_last_captured("DSC_0001.NEF");
         // Neither the name nor the file changes, so the engine polls until the time-out. 451
         // reads are one before firing and 450 polls, which over 90 s is one every 0.2 s.
         w.server.on_capture({.reported = "DSC_0001.NEF"});
       },
       {.timeout = 90.0}, Ends::TIMEOUT, "no photo from digiCamControl in 90 s", 451},
      {"a time-out of 0",
       [](World& w) { w.server.on_capture({.reported = "DSC_0002.NEF", .file = "DSC_0002.NEF"}); },
       {.timeout = 0.0}, Ends::TIMEOUT, "no photo from digiCamControl in 0 s", 1},
      {"an absolute report",
       [](World& w) {
         const std::string path = (w.tmp / "elsewhere" / "X_0001.NEF").string();
         // The file lies outside the session folder, so an absolute report has to be used as it
         // stands and not joined to that folder.
         w.server.on_capture({.reported = path, .file = path});
       },
       {}, Ends::PHOTO, "../elsewhere/X_0001.NEF", 2},
      {"a relative report, the wanted file with its extension there",
       [](World& w) {
         // The reported name exists too, so this case shows that the wanted file is preferred over
         // the reported one.
         write_file(w.session / "DSC_0001.NEF", "other");
         w.server.on_capture({.reported = "DSC_0001.NEF", .file = "s_r01_s001.NEF"});
       },
       {.target = fs::path("want")}, Ends::PHOTO, "s_r01_s001.NEF", 2},
      {"a relative report, no wanted file: the reported one",
       [](World& w) { w.server.on_capture({.reported = "DSC_0001.NEF", .file = "DSC_0001.NEF"}); },
       {.target = fs::path("want")}, Ends::PHOTO, "DSC_0001.NEF", 2},
      {"a relative report found below the session folder",
       [](World& w) { w.server.on_capture({.reported = "DSC_0001.NEF", .file = "card/DCIM/DSC_0001.NEF"}); },
       {.target = fs::path("want")}, Ends::PHOTO, "card/DCIM/DSC_0001.NEF", 2},
      {"still growing at the deadline",
       [](World& w) {
         // One chunk per pause cannot finish 1000 chunks in 5 s. The file is on disk, though, so
         // the deadline ends the wait for a steady size and the photo is returned, not a time-out.
         w.server.on_capture(
             {.reported = "DSC_0003.NEF", .file = "DSC_0003.NEF", .bytes = std::string(4000, 'x'),
              .chunks = 1000});
       },
       {.timeout = 5.0}, Ends::PHOTO, "DSC_0003.NEF", 2},
      {"never on disk",
       [](World& w) { w.server.on_capture({.reported = "DSC_0009.NEF"}); },
       {.timeout = 5.0}, Ends::TIMEOUT,
       "digiCamControl reported DSC_0009.NEF but it did not appear on disk", 2},
      {"'?': the camera delivered nothing, and no one-character file stands in",
       [](World& w) {
         // Read as a file pattern, '?' would match any one-character name. These two files, one in
         // the session folder and one below it, would then be returned as the photo.
         write_file(w.session / "a", "one-character name");
         write_file(w.session / "sub" / "b", "one-character name");
         w.server.on_capture({.reported = "?"});
       },
       {.timeout = 5.0}, Ends::TIMEOUT, "digiCamControl did not get the photo from the camera", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh World for each case keeps scripted replies, request counts and photos from leaking
    // into the next one.
    World w;
    c.setup(w);
    ShootRequest request = c.request;
    if (request.target) request.target = w.session / "s_r01_s001";
    try {
      const fs::path photo = w.engine.shoot(request);
      ASSERT_EQ(c.ends, Ends::PHOTO) << photo;
      // Both sides are normalised because an expected path may climb out of the session folder:
      // `<session>/../elsewhere/X_0001.NEF` becomes `<tmp>/elsewhere/X_0001.NEF`.
      EXPECT_EQ(photo.lexically_normal(), (w.session / c.expected).lexically_normal());
    } catch (const CaptureTimeout& e) {
      ASSERT_EQ(c.ends, Ends::TIMEOUT) << e.what();
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
    EXPECT_EQ(w.server.count("get lastcaptured"), c.reads);
    // However long the polling lasts, and even with a time-out of 0, the shutter is released
    // exactly once.
    EXPECT_EQ(w.server.count("capturenoaf"), 1u);
  }
}

TEST(DccEngine, StopIsSeenAtTheNextReportPollButNotWhileTheFileIsWatched) {
  {
    World w;
    w.server.set_last_captured("DSC_0001.NEF");
    // With 100 busy reads no name comes through, so only the stop can end this shot.
    w.server.on_capture({.reported = "DSC_0002.NEF", .busy_reads = 100});
    int asked = 0;
    try {
      // The answer is true at the third question alone, so the engine has to act on the first true
      // it gets.
      w.engine.shoot({.cancelled = [&] { return ++asked == 3; }});
      FAIL() << "no CaptureCancelled";
    } catch (const CaptureCancelled& e) {
      EXPECT_STREQ(e.what(), "stopped");
    }
    EXPECT_EQ(w.server.count("get lastcaptured"), 3u);  // before firing, then two polls
  }
  {
    World w;
    w.server.on_capture({.reported = "DSC_0002.NEF", .file = "DSC_0002.NEF", .bytes = "123456", .chunks = 3});
    bool stop = false;
    // This hook takes the place of World's, so it has to grow the photo itself. The name is
    // reported at the first poll, before any pause, so `stop` turns true only once the engine is
    // watching the file.
    w.clock->on_sleep([&](double) {
      w.server.grow();
      stop = true;  // pressed while the file is still being written
    });
    EXPECT_EQ(w.engine.shoot({.cancelled = [&] { return stop; }}), w.session / "DSC_0002.NEF");
    // All three chunks are there, so the stop did not cut the wait for the file short.
    EXPECT_EQ(read_file(w.session / "DSC_0002.NEF"), "123456");
  }
}

TEST(DccEngine, FiresWithTheWantedFileAndTheChosenFocus) {
  World w;
  w.server.on_capture({.reported = "DSC_0001.NEF", .file = "s_r01_s001.NEF"});
  const fs::path target = w.session / "s_r01_s001";
  EXPECT_EQ(w.engine.shoot({.target = target, .autofocus = true}), w.session / "s_r01_s001.NEF");
  // Request 0 is the "lastcaptured" read before firing, so the shutter request is at index 1. With
  // autofocus its route is "capture" instead of "capturenoaf".
  const auto requests = w.server.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[1].route, "capture");
  // The target is sent without an extension; the file that comes back has one, and shoot() returns
  // that full name.
  EXPECT_EQ(requests[1].params.at("param1"), target.string());
  // Two size checks 0.4 s apart.
  EXPECT_EQ(w.clock->sleeps(), std::vector<double>{0.4});
}

TEST(DccEngine, ClientErrorsPassThroughUnchanged) {
  World w;
  // The HTTP status is 200, so the failure shows only in the reply's text.
  w.server.script("capturenoaf", {dcc_reply(200, "Camera busy")});
  try {
    w.engine.shoot({});
    FAIL() << "no DccError";
  } catch (const DccError& e) {
    EXPECT_STREQ(e.what(), "capturenoaf failed: Camera busy");
  }
  World v;
  // The three replies answer the read before firing and two polls. The failed poll ends the shot
  // at once: there is no fourth read.
  v.server.script("get lastcaptured",
                  {dcc_reply(200, "DSC_0001.NEF"), dcc_reply(200, "-"), dcc_reply(500, "gone")});
  EXPECT_THROW(v.engine.shoot({}), DccError);
  EXPECT_EQ(v.server.count("get lastcaptured"), 3u);
}

TEST(DccEngine, WithoutPrepareRelativeNamesAreFoundInTheWorkingFolder) {
  TempFolder tmp;
  StandInDccServer server;
  server.set_session_folder(tmp.path());
  server.on_capture({.reported = "rel_0001.NEF", .file = "rel_0001.NEF"});
  auto clock = std::make_shared<VirtualCaptureClock>();
  DccEngine engine({.host = StandInDccServer::HOST, .port = server.port(), .clock = clock});
  EXPECT_EQ(engine.folder(), std::nullopt);
  const fs::path before = fs::current_path();
  // The working folder belongs to the whole process, so it is put back on both ways out, before
  // any check and before the temporary folder goes away.
  fs::current_path(tmp.path());
  fs::path photo;
  try {
    photo = engine.shoot({});
  } catch (...) {
    fs::current_path(before);
    throw;
  }
  fs::current_path(before);
  // The returned path includes the folder, so it stays valid after the working folder has changed
  // back.
  EXPECT_EQ(photo, tmp / "rel_0001.NEF");
}

TEST(DccEngine, PrepareMakesTheFolderAndSavesThereToThePcOnly) {
  TempFolder tmp;
  StandInDccServer server;
  DccEngine engine({.host = StandInDccServer::HOST, .port = server.port()});
  // Neither "runs" nor "run 1" exists yet, so prepare() has to create the parent as well.
  const fs::path folder = tmp / "runs" / "run 1";
  engine.prepare(folder);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(engine.folder(), folder);
  EXPECT_EQ(server.session_folder(), folder);
  std::vector<std::string> routes;
  // `at("param2")` throws for a request without a value, so a request of any other kind would fail
  // the test as well.
  for (const auto& r : server.requests()) routes.push_back(r.route + "=" + r.params.at("param2"));
  EXPECT_EQ(routes, (std::vector<std::string>{"set session.folder=" + folder.string(), "set transfer=1"}));

  // The reply is again a 200, and its text alone has to become DccNoCamera.
  server.script("set session.folder", {dcc_reply(200, "No camera connected")});
  EXPECT_THROW(engine.prepare(folder), DccNoCamera);
  // A plain file where a parent folder is needed makes creating the folder fail, and that error
  // reaches the caller as it is.
  write_file(tmp / "a file", "in the way");
  EXPECT_THROW(engine.prepare(tmp / "a file" / "run"), fs::filesystem_error);
}

TEST(DccEngine, StatusTellsWhatIsMissingAndNeverThrows) {
  struct Case {
    const char* what;
    std::function<void(StandInDccServer&)> setup;
    EngineStatus status;
  };
  const Case cases[] = {
      {"no camera", [](StandInDccServer&) {},
       {false, "digiCamControl is running, but no camera is connected.", {}}},
      {"two cameras, none selected",
       [](StandInDccServer& s) { s.set_cameras({"Nikon D850", "Canon R5"}); },
       {true, "Camera ready: Nikon D850", {"Nikon D850", "Canon R5"}}},
      {"one selected",
       [](StandInDccServer& s) {
         s.set_cameras({"Nikon D850", "Canon R5"});
         s.set_selected("Canon R5");
       },
       {true, "Camera ready: Canon R5", {"Nikon D850", "Canon R5"}}},
      {"the selection cannot be read",
       [](StandInDccServer& s) {
         s.set_cameras({"Nikon D850"});
         // Failing to read the selection is not fatal: the first listed camera is named and the
         // status stays ready.
         s.script("get camera", {dcc_reply(500, "busy")});
       },
       {true, "Camera ready: Nikon D850", {"Nikon D850"}}},
      {"the server fails between two requests",
       [](StandInDccServer& s) {
         // The first list succeeds and the next one fails, so the error arises midway through
         // status(). It ends up in the text, with no cameras listed.
         s.script("list cameras", {dcc_reply(200, "Nikon D850"), dcc_reply(500, "boom")});
       },
       {false, "digiCamControl: HTTP 500 from digiCamControl: boom", {}}},
  };
  for (const Case& c : cases) {
    StandInDccServer server;
    c.setup(server);
    DccEngine engine({.host = StandInDccServer::HOST, .port = server.port()});
    EXPECT_EQ(engine.status(), c.status) << c.what;
  }
  // Binding a port and closing it again yields a number on which nothing should be listening, so
  // the connection fails.
  platform::TcpLoopbackListener taken;
  const int port = taken.port();
  taken.close();
  DccEngine nowhere({.host = "127.0.0.1", .port = port, .timeout = 2.0});
  // The text names port 5513 although this engine was pointed at another one.
  const EngineStatus unreachable{
      false, "digiCamControl is not reachable. Start it and enable Settings -> Webserver (port 5513).", {}};
  EXPECT_EQ(nowhere.status(), unreachable);
}

TEST(DccEngine, TheClientIsTheEnginesOwn) {
  StandInDccServer server;
  DccEngine engine({.host = StandInDccServer::HOST, .port = server.port(), .timeout = 3.0});
  EXPECT_EQ(engine.client().base(), server.base());
  EXPECT_EQ(engine.client().timeout(), 3.0);
  // A setting made through client() arrives at the same server the engine talks to.
  engine.client().set_shutter("1/60");
  EXPECT_EQ(server.property("shutterspeed"), "1/60");
  const DccEngine defaults;
  EXPECT_EQ(const_cast<DccEngine&>(defaults).client().base(), "http://localhost:5513/");
  EXPECT_EQ(const_cast<DccEngine&>(defaults).client().timeout(), 6.0);
}

// ---------------------------------------------------------------- the watch folder's engine

TEST(WatchEngine, StatusTellsWhetherTheFolderIsThere) {
  TempFolder tmp;
  write_file(tmp / "a file", "x");
  EXPECT_EQ(WatchEngine(tmp / "missing").status(),
            (EngineStatus{false, "The watch folder does not exist: " + (tmp / "missing").string(), {}}));
  // A path that exists but is a file gets the same answer as a missing one.
  EXPECT_EQ(WatchEngine(tmp / "a file").status(),
            (EngineStatus{false, "The watch folder does not exist: " + (tmp / "a file").string(), {}}));
  EXPECT_EQ(WatchEngine(tmp.path()).status(), (EngineStatus{true, "Watching " + tmp.path().string(), {}}));
}

TEST(WatchEngine, CollectsTheNewPhotosOldestFirstAndNeverThoseFromBeforePrepare) {
  TempFolder tmp;
  auto clock = std::make_shared<VirtualCaptureClock>();
  WatchEngine engine(tmp.path(), {.clock = clock});
  // This file appears after the engine was built, so it is prepare() that has to take it into the
  // starting point.
  write_file(tmp / "before.jpg", "saved before the run started");
  engine.prepare(tmp / "ignored");  // the argument is not used
  EXPECT_FALSE(fs::exists(tmp / "ignored"));
  write_file(tmp / "DSC_0002.ARW", "second");
  write_file(tmp / "DSC_0001.ARW", "first");
  // The ages run against the order of writing: DSC_0001 was written last but is 10 s older, so it
  // has to come first.
  age(tmp / "DSC_0002.ARW", 10.0);
  age(tmp / "DSC_0001.ARW", 20.0);
  EXPECT_EQ(names(engine.collect({.count = 2, .timeout = 120.0})),
            (std::vector<std::string>{"DSC_0001.ARW", "DSC_0002.ARW"}));
  // Polls fall at 0, 0.25, 0.5 and 0.75 s, and the last is the first one past the 0.6 s the files
  // need to settle.
  EXPECT_EQ(clock->sleeps(), (std::vector<double>{0.25, 0.25, 0.25}));

  try {
    // Photos already collected do not count again, so this second call finds none.
    engine.collect({.count = 1, .timeout = 2.0});
    FAIL() << "no CaptureTimeout";
  } catch (const CaptureTimeout& e) {
    EXPECT_STREQ(e.what(), "0 of 1 photo(s) arrived in 2 s");
  }
  EXPECT_THROW(engine.collect({.cancelled = [] { return true; }}), CaptureCancelled);
}

TEST(WatchEngine, WatchesSubFoldersOnlyWhenAsked) {
  TempFolder tmp;
  auto clock = std::make_shared<VirtualCaptureClock>();
  WatchEngine flat(tmp.path(), {.clock = clock});
  WatchEngine deep(tmp.path(), {.recursive = true, .clock = clock});
  write_file(tmp / "card" / "IMG_0001.CR3", "raw");
  EXPECT_EQ(names(deep.collect({.count = 1, .timeout = 5.0})), std::vector<std::string>{"IMG_0001.CR3"});
  // The same file is out of reach for the flat engine, which runs into its time-out on the virtual
  // clock without any real waiting.
  EXPECT_THROW(flat.collect({.count = 1, .timeout = 5.0}), CaptureTimeout);
}

}  // namespace
