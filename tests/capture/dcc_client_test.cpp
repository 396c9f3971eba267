// The camera-server client's requests, replies and errors, against the
// stand-in server (and a raw responder for replies that break HTTP).

#include <gtest/gtest.h>

#include <functional>

#include "capture/dcc_client.h"
#include "platform/tcp_loopback.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/support/app/stand_in_dcc_server.h"

namespace {

using namespace capture;
using namespace capture_test;
using pivotta::testing::dcc_reply;
using pivotta::testing::DccReply;
using pivotta::testing::RawLoopbackResponder;
using pivotta::testing::StandInDccServer;

// The default of 8.0 s is the client's own default; tests about slow replies pass a shorter one.
// The port is read here, so the server must already be listening and must outlive the requests
// made through the client.
DccClient client_of(const StandInDccServer& server, double timeout = 8.0) {
  return DccClient({.host = StandInDccServer::HOST, .port = server.port(), .timeout = timeout});
}

// A port where nothing listens: one the system handed out and took back.
int closed_port() {
  // The listener goes out of scope on return, after its port number was read, which leaves a valid
  // port that refuses connections.
  platform::TcpLoopbackListener listener;
  return listener.port();
}

// Builds the whole message so that tests can compare it exactly. The port stands in it twice, in
// the address and in the closing question, and only the words in brackets vary with the kind of
// failure.
std::string unavailable_text(int port, const std::string& words) {
  return "Cannot reach digiCamControl at http://127.0.0.1:" + std::to_string(port) + "/ (" + words +
         "). Is dCC running with the webserver enabled (Settings -> Webserver) on port " +
         std::to_string(port) + "?";
}

TEST(DccClient, DefaultsAddressTheLocalMachineAndBuildingSendsNothing) {
  const DccClient dcc;
  EXPECT_EQ(dcc.host(), "localhost");
  EXPECT_EQ(dcc.port(), 5513);
  EXPECT_EQ(dcc.timeout(), 8.0);
  EXPECT_EQ(dcc.base(), "http://localhost:5513/");
  // A live server is needed to show that construction is silent: its request list stays empty
  // after a client for it was built.
  StandInDccServer server;
  const DccClient built = client_of(server);
  EXPECT_EQ(built.base(), server.base());
  EXPECT_TRUE(server.requests().empty());
}

TEST(DccClient, SendsExactlyTheseTargetsWithItsUserAgent) {
  struct Case {
    const char* what;
    std::function<void(const DccClient&)> call;
    const char* target;
  };
  // In the query a space becomes "+", "/" becomes %2F and "|" becomes %7C, and text outside ASCII
  // is encoded byte by byte, so C3 A9 gives %C3%A9. A camera name is the exception, as its space
  // becomes an underscore. An empty camera or file name counts as none given.
  const Case cases[] = {
      {"is_available", [](const DccClient& c) { c.is_available(); }, "/?slc=list&param1=cameras&param2="},
      {"list_cameras", [](const DccClient& c) { c.list_cameras(); }, "/?slc=list&param1=cameras&param2="},
      {"selected_camera", [](const DccClient& c) { c.selected_camera(); }, "/?slc=get&param1=camera&param2="},
      {"camera with a space", [](const DccClient& c) { c.set_property("iso", 400, "Nikon D850"); },
       "/?slc=set&param1=iso&param2=400&camera=Nikon_D850"},
      {"empty camera", [](const DccClient& c) { c.set_property("iso", "400", ""); },
       "/?slc=set&param1=iso&param2=400"},
      {"encoding", [](const DccClient& c) { c.set_property("a b/c|d", "\xC3\xA9+"); },
       "/?slc=set&param1=a+b%2Fc%7Cd&param2=%C3%A9%2B"},
      {"get_property", [](const DccClient& c) { c.get_property("shutterspeed"); },
       "/?slc=get&param1=shutterspeed&param2="},
      {"list_property_values", [](const DccClient& c) { c.list_property_values("iso"); },
       "/?slc=list&param1=iso&param2="},
      {"set_many",
       [](const DccClient& c) {
         // Name and value are joined by a space and the pairs by "|", all inside param1, before
         // the encoding: "Iso 400|shutterspeed 1/500" goes out as Iso+400%7Cshutterspeed+1%2F500.
         // param2 stays empty.
         c.set_many({{"transfer", "Save_to_PC_only"}, {"Iso", 400}, {"shutterspeed", "1/500"}});
       },
       "/?slc=set&param1=transfer+Save_to_PC_only%7CIso+400%7Cshutterspeed+1%2F500&param2="},
      {"set_shutter", [](const DccClient& c) { c.set_shutter("1/500"); },
       "/?slc=set&param1=shutterspeed&param2=1%2F500"},
      {"set_compression", [](const DccClient& c) { c.set_compression("RAW"); },
       "/?slc=set&param1=compressionsetting&param2=RAW"},
      {"set_exposure_compensation", [](const DccClient& c) { c.set_exposure_compensation("-0.3"); },
       "/?slc=set&param1=exposurecompensation&param2=-0.3"},
      {"set_session_folder", [](const DccClient& c) { c.set_session_folder("/data/run 1"); },
       "/?slc=set&param1=session.folder&param2=%2Fdata%2Frun+1"},
      {"set_filename_template", [](const DccClient& c) { c.set_filename_template("[Counter 4 digit]"); },
       "/?slc=set&param1=session.filenametemplate&param2=%5BCounter+4+digit%5D"},
      {"set_transfer without a range check", [](const DccClient& c) { c.set_transfer(7); },
       "/?slc=set&param1=transfer&param2=7"},
      {"next_series", [](const DccClient& c) { c.next_series(); }, "/?slc=do&param1=NextSeries&param2="},
      {"capture", [](const DccClient& c) { c.capture(); }, "/?slc=capture&param1=&param2="},
      {"capture without autofocus", [](const DccClient& c) { c.capture({.autofocus = false}); },
       "/?slc=capturenoaf&param1=&param2="},
      {"capture with an empty name", [](const DccClient& c) { c.capture({.filename = ""}); },
       "/?slc=capture&param1=&param2="},
      {"capture with a name", [](const DccClient& c) { c.capture({.filename = "C:\\run\\s_r01 s001"}); },
       "/?slc=capture&param1=C%3A%5Crun%5Cs_r01+s001&param2="},
      {"get_last_captured", [](const DccClient& c) { c.get_last_captured(); },
       "/?slc=get&param1=lastcaptured&param2="},
      {"session_json", [](const DccClient& c) { c.session_json(); }, "/session.json"},
      {"get_preview_jpeg", [](const DccClient& c) { c.get_preview_jpeg(); }, "/preview.jpg"},
      {"get_liveview_jpeg", [](const DccClient& c) { c.get_liveview_jpeg(); }, "/liveview.jpg"},
      {"liveview_show", [](const DccClient& c) { c.liveview_show(); }, "/?CMD=LiveViewWnd_Show"},
      {"liveview_hide", [](const DccClient& c) { c.liveview_hide(); }, "/?CMD=LiveViewWnd_Hide"},
      {"liveview_focus", [](const DccClient& c) { c.liveview_focus(); },
       "/?slc=do&param1=LiveView_Focus&param2="},
      {"bulb_set_capture_time", [](const DccClient& c) { c.bulb_set_capture_time(30); },
       "/?slc=do&param1=Bulb_CaptureTime_30.0&param2="},
      {"bulb_set_wait_time", [](const DccClient& c) { c.bulb_set_wait_time(2.5); },
       "/?slc=do&param1=Bulb_WaitTime_2.5&param2="},
      {"bulb_set_num_photos", [](const DccClient& c) { c.bulb_set_num_photos(5); },
       "/?slc=do&param1=Bulb_NumOfPhotos_5&param2="},
      {"bulb_start", [](const DccClient& c) { c.bulb_start(); }, "/?slc=do&param1=StartBulb&param2="},
      {"bulb_end", [](const DccClient& c) { c.bulb_end(); }, "/?slc=do&param1=EndBulb&param2="},
  };
  // A new server for each case keeps the requests apart, so a count of one proves that the call
  // sent its request once and nothing besides.
  for (const Case& c : cases) {
    StandInDccServer server;
    // session_json() parses what it gets, and an exception from the call would end the test before
    // the remaining cases, so the reply has to be valid JSON.
    server.set_session_json("{}");
    c.call(client_of(server));
    const auto requests = server.requests();
    // Stops the test on a wrong count, because the lines below read the first request without
    // looking again.
    ASSERT_EQ(requests.size(), 1u) << c.what;
    EXPECT_EQ(requests[0].target, c.target) << c.what;
    const auto agent = requests[0].headers.find("User-Agent");
    ASSERT_NE(agent, requests[0].headers.end()) << c.what;
    EXPECT_EQ(agent->second, "tessik/dcc_client") << c.what;
  }
}

TEST(DccClient, ImageNamesArePercentEncodedWithTheirSlashesKept) {
  TempFolder tmp;
  StandInDccServer server;
  server.set_session_folder(tmp.path());
  write_file(tmp / "sub" / "DSC 0001+.NEF", "raw");
  const DccClient dcc = client_of(server);
  // In a path a space becomes %20, not the "+" of the query, and a real "+" becomes %2B. The slash
  // has to stay as it is for the name to reach the file in the sub-folder. The call returns the
  // destination it was given.
  EXPECT_EQ(dcc.download_image("sub/DSC 0001+.NEF", tmp / "copy.nef"), tmp / "copy.nef");
  EXPECT_EQ(server.targets(), std::vector<std::string>{"/image/sub/DSC%200001%2B.NEF"});
}

TEST(DccClient, JudgesRepliesByOkAndTheNoCameraTexts) {
  enum Outcome { OK, NO_CAMERA, ERROR };
  struct Case {
    std::string_view reply;
    Outcome outcome;
    const char* message;
  };
  // A reply is trimmed and then has to equal "ok" in any case, so "OK." is already an error. The
  // no-camera texts are found anywhere in the reply and in any case: "there is no device here"
  // matches, while "device not found" does not. The two errors also differ in wording, as only the
  // general one says "failed".
  const Case cases[] = {
      {"OK", OK, ""},
      {"ok", OK, ""},
      {"Ok", OK, ""},
      {"  OK\r\n", OK, ""},
      {"OK.", ERROR, "set iso=400 failed: OK."},
      {"", ERROR, "set iso=400 failed: (empty response)"},
      {"Error: No Camera attached", NO_CAMERA, "set iso=400: Error: No Camera attached"},
      {"CAMERA NOT CONNECTED", NO_CAMERA, "set iso=400: CAMERA NOT CONNECTED"},
      {"there is no device here", NO_CAMERA, "set iso=400: there is no device here"},
      {"device not found", ERROR, "set iso=400 failed: device not found"},
      {"Invalid value", ERROR, "set iso=400 failed: Invalid value"},
  };
  for (const Case& c : cases) {
    try {
      // Returns normally only for an accepted reply, so the next line is reached by the OK cases
      // alone. Each handler checks the expected outcome as well as the text, so the right words in
      // the wrong exception type still fail.
      detail::ok_or_raise(c.reply, "set iso=400");
      EXPECT_EQ(c.outcome, OK) << c.reply;
    } catch (const DccNoCamera& e) {
      EXPECT_EQ(c.outcome, NO_CAMERA) << c.reply;
      EXPECT_STREQ(e.what(), c.message);
    } catch (const DccError& e) {
      EXPECT_EQ(c.outcome, ERROR) << c.reply;
      EXPECT_STREQ(e.what(), c.message);
    }
  }

  // Through the server: a refused setter names what it set.
  StandInDccServer server;
  // The line break at the end of the reply must not show up in the message checked below.
  server.script("set shutterspeed", {dcc_reply(200, "Invalid value\r\n")});
  try {
    client_of(server).set_shutter("1/3");
    FAIL() << "no DccError";
  } catch (const DccError& e) {
    EXPECT_STREQ(e.what(), "set shutterspeed=1/3 failed: Invalid value");
  }
}

TEST(DccClient, RepliesAreDecodedWithReplacementAndTrimmed) {
  StandInDccServer server;
  // The byte FF is not valid UTF-8 and turns into U+FFFD, which is EF BF BD in the result. E2 80
  // A8 is the Unicode line separator; it counts as white space and is trimmed from the end
  // together with the blank before it.
  server.script("get iso", {dcc_reply(200, " \t400\xFF \xE2\x80\xA8")});
  EXPECT_EQ(client_of(server).get_property("iso"), "400\xEF\xBF\xBD");
  // The length is passed because the bytes hold a zero, at which a plain literal would end. The
  // trailing blank would be lost if images were trimmed as texts are.
  server.set_preview(std::string("\xFF\xD8\0\xFF ", 5));
  EXPECT_EQ(client_of(server).get_preview_jpeg(), std::string("\xFF\xD8\0\xFF ", 5));  // raw, untouched
}

TEST(DccClient, ErrorStatusesAreDccErrorsWithTheirBodyOrReason) {
  StandInDccServer server;
  // The body is trimmed before it goes into the message: "   boom \r\n" is reported as "boom". The
  // empty body of the next reply leaves only the status's reason phrase to report.
  server.script("get iso", {dcc_reply(500, "   boom \r\n")});
  server.script("get mode", {dcc_reply(404, "")});
  const DccClient dcc = client_of(server);
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { dcc.get_property("iso"); }, "HTTP 500 from digiCamControl: boom"},
      {[&] { dcc.get_property("mode"); }, "HTTP 404 from digiCamControl: Not Found"},
  };
  for (const auto& [call, text] : cases) {
    try {
      call();
      ADD_FAILURE() << "no DccError: " << text;
    } catch (const DccUnavailable&) {
      // The server did answer, so the message asking whether it is running would mislead here.
      ADD_FAILURE() << "an error status is no unreachable server: " << text;
    } catch (const DccError& e) {
      EXPECT_STREQ(e.what(), text);
      // The error keeps the exception it was made from, for callers that want the underlying
      // failure.
      EXPECT_TRUE(e.cause());
    }
  }
  // is_available() turns an error status into false and does not let the exception out.
  server.script("list cameras", {dcc_reply(503, "busy")});
  EXPECT_FALSE(dcc.is_available());
}

TEST(DccClient, WithoutAReplyEveryRequestIsUnavailableNamingAddressAndPort) {
  const int port = closed_port();
  const DccClient dcc({.host = "127.0.0.1", .port = port, .timeout = 2.0});
  EXPECT_FALSE(dcc.is_available());
  // snapshot() belongs in this list because it tolerates failed property requests; with no server
  // at all it still has to throw and not return a state of empty fields.
  const std::function<void()> calls[] = {
      [&] { dcc.list_cameras(); },  [&] { dcc.selected_camera(); }, [&] { dcc.get_property("iso"); },
      [&] { dcc.capture(); },       [&] { dcc.session_json(); },    [&] { dcc.get_last_captured(); },
      [&] { dcc.liveview_show(); }, [&] { dcc.snapshot(); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no DccUnavailable";
    } catch (const DccUnavailable& e) {
      // The text is compared in full, so each of these calls must report the same reason, address
      // and port whatever it asked for.
      EXPECT_EQ(std::string(e.what()), unavailable_text(port, "the connection could not be made"));
      EXPECT_TRUE(e.cause());
    }
  }
}

TEST(DccClient, AReplyLaterThanTheTimeOutIsUnavailable) {
  StandInDccServer server;
  DccReply late = dcc_reply(200, "400");
  late.delay = 60.0;  // cut short when the server goes
  server.script("get iso", {late});
  // With a wait of 0.2 s against a reply held back for 60 s, the client's time-out is what ends
  // the request.
  const DccClient dcc = client_of(server, 0.2);
  try {
    dcc.get_property("iso");
    FAIL() << "no DccUnavailable";
  } catch (const DccUnavailable& e) {
    // Only the address and the port are checked here, not the reason given in brackets.
    EXPECT_NE(std::string(e.what()).find(server.base()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("on port " + std::to_string(server.port()) + "?"),
              std::string::npos);
  }
}

TEST(DccClient, RepliesThatBreakHttpAreUnavailable) {
  const char* replies[] = {
      "garbage\r\n\r\n",                                          // no status line at all
      "HTTP/1.1 2OO OK\r\nContent-Length: 2\r\n\r\nOK",           // a status that is not a number
      "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nshort body",  // shorter than it says
  };
  // In the last reply the header promises 50 bytes and 10 follow. The client has to refuse such a
  // reply and not hand on the part that came.
  for (const char* canned : replies) {
    RawLoopbackResponder responder(canned);
    const DccClient dcc({.host = "127.0.0.1", .port = responder.port(), .timeout = 5.0});
    try {
      dcc.get_property("iso");
      ADD_FAILURE() << "no DccUnavailable for " << canned;
    } catch (const DccUnavailable& e) {
      const std::string words =
          "no complete reply: the connection closed, the wait for data timed out or the reply "
          "was not HTTP";
      EXPECT_EQ(std::string(e.what()), unavailable_text(responder.port(), words));
    }
    EXPECT_FALSE(dcc.is_available());
    // One request came from get_property() and one from is_available(), so a broken reply does not
    // make the client send the request again.
    EXPECT_EQ(responder.received().size(), 2u);
  }
}

TEST(DccClient, ABodyTrickledInPiecesEachWithinTheTimeOutArrivesWhole) {
  StandInDccServer server;
  DccReply trickle;
  trickle.pieces = {"1/8000\r\n", "1/4000\r\n", "1/2000\r\n", "1/1000\r\n",
                    "1/500\r\n",  "1/250\r\n",  "1/125"};
  trickle.piece_gap = 0.2;  // 1.4 s in all, each piece well within the 1.0 s time-out
  server.script("list shutterspeed", {trickle});
  // The whole reply takes longer than the time-out of 1.0 s, so this passes only while the
  // time-out limits each wait for data and not the transfer as a whole. The values must also come
  // out undivided although they arrive in separate pieces.
  EXPECT_EQ(client_of(server, 1.0).list_property_values("shutterspeed"),
            (std::vector<std::string>{"1/8000", "1/4000", "1/2000", "1/1000", "1/500", "1/250", "1/125"}));
}

TEST(DccClient, ListsCamerasAndTellsTheSelectedOne) {
  struct Case {
    std::string body;
    std::vector<std::string> cameras;
  };
  // A lone "ok" in any case means an empty list, not a camera of that name. Names are trimmed and
  // blank lines dropped, so "A \r\n\r\nB" gives A and B. The last body is written as separate
  // literals because B and C are hex digits, which the escape before them would otherwise take in.
  const Case cameras[] = {
      {"", {}},
      {"ok", {}},
      {" OK ", {}},
      {"A \r\n\r\nB", {"A", "B"}},
      {"Nikon D850\nCanon R5\r", {"Nikon D850", "Canon R5"}},
      {"A\xE2\x80\xA8"
       "B\x0B"
       "C",
       {"A", "B", "C"}},  // every Unicode line break splits
  };
  for (const Case& c : cameras) {
    StandInDccServer server;
    server.script("list cameras", {dcc_reply(200, c.body)});
    EXPECT_EQ(client_of(server).list_cameras(), c.cameras) << c.body;
  }
  // "OK" in any case and an empty reply both mean that no camera is selected. Any other text is
  // passed on trimmed, even "No camera", which a setter would raise as DccNoCamera.
  const std::pair<std::string, std::string> selected[] = {
      {"OK", ""}, {"ok", ""}, {"", ""}, {"  1234567 \r\n", "1234567"}, {"No camera", "No camera"}};
  for (const auto& [body, serial] : selected) {
    StandInDccServer server;
    server.script("get camera", {dcc_reply(200, body)});
    EXPECT_EQ(client_of(server).selected_camera(), serial) << body;
  }
  StandInDccServer server;
  // The body is not judged here: the text says there is no camera, yet the server answered, and
  // that is all is_available() tells.
  server.script("list cameras", {dcc_reply(200, "No camera connected")});
  EXPECT_TRUE(client_of(server).is_available());  // any success status will do
}

}  // namespace
