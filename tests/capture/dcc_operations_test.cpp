// The camera operations of the client against the stand-in server:
// properties, session, capture and the wait for its file, images, live view.

#include <gtest/gtest.h>

#include "capture/dcc_client.h"
#include "tests/capture/capture_fixtures.h"
#include "tests/support/app/stand_in_dcc_server.h"

namespace {

using namespace capture;
using namespace capture_test;
using pivotta::testing::dcc_reply;
using pivotta::testing::DccCapture;
using pivotta::testing::DccReply;
using pivotta::testing::StandInDccServer;

// Gives each test its own server, clock and client. The order of the members matters: the client
// is built last because it takes the server's port and the clock. As the client pauses on the
// virtual clock, waits of many seconds cost no real time, and the test can read back each pause.
class DccOperations : public ::testing::Test {
 protected:
  StandInDccServer server;
  std::shared_ptr<VirtualCaptureClock> clock = std::make_shared<VirtualCaptureClock>();
  DccClient dcc{{.host = StandInDccServer::HOST, .port = server.port(), .timeout = 8.0, .clock = clock}};
};

TEST_F(DccOperations, SettersSendTheirValuesAndSetManySendsNothingForNoPairs) {
  dcc.set_many({});
  EXPECT_TRUE(server.requests().empty());
  dcc.set_property("iso", 400);
  EXPECT_EQ(server.property("iso"), "400");
  // A floating-point value keeps its fraction, so 30.0 is sent as "30.0", whereas the integer 400
  // above goes out as "400".
  dcc.set_property("exposurecompensation", 30.0);
  EXPECT_EQ(server.property("exposurecompensation"), "30.0");
  dcc.set_many({{"transfer", "Save_to_PC_only"}, {"Iso", 800}});
  EXPECT_EQ(server.property("transfer"), "Save_to_PC_only");
  EXPECT_EQ(server.property("Iso"), "800");
  dcc.set_iso("1600");
  dcc.set_aperture("5.6");
  dcc.set_white_balance("Daylight");
  dcc.set_focus_mode("MF");
  EXPECT_EQ(server.property("iso"), "1600");
  EXPECT_EQ(server.property("aperture"), "5.6");
  EXPECT_EQ(server.property("whitebalance"), "Daylight");
  EXPECT_EQ(server.property("focusmode"), "MF");
}

TEST_F(DccOperations, PropertyValuesAreTheTrimmedLinesOfTheReply) {
  struct Case {
    std::string body;
    std::vector<std::string> values;
  };
  // Values are trimmed and empty lines dropped, and a lone "ok" in any case gives no values.
  // Unlike the camera list, this list is not split at the Unicode line separator, so the first
  // value of the last case keeps it.
  const Case cases[] = {
      {"ok", {}},
      {" oK \r\n", {}},
      {"\r\n\r\n \n", {}},
      {"", {}},
      {"  1/500 \r\n\r\n 1/250\n1/125\r", {"1/500", "1/250", "1/125"}},
      {"a\xE2\x80\xA8"
       "b\r\nc",
       {"a\xE2\x80\xA8"
        "b",
        "c"}},  // only CR and LF break values
  };
  for (const Case& c : cases) {
    server.script("list shutterspeed", {dcc_reply(200, c.body)});
    EXPECT_EQ(dcc.list_property_values("shutterspeed"), c.values) << c.body;
  }
}

TEST_F(DccOperations, GetPropertyPassesAnyReplyOnAsTheValue) {
  // Even with a success status the reply may be an error text. It is only trimmed, so callers
  // cannot tell it from a value by the call's outcome.
  server.script("get iso", {dcc_reply(200, "  Unknown property \r\n")});
  EXPECT_EQ(dcc.get_property("iso"), "Unknown property");
}

TEST_F(DccOperations, LastCapturedIsNoneWhileBusyOrEmpty) {
  // After trimming, the whole reply has to be "-", "ok" or empty to count as no name. "--" only
  // begins like the busy mark and is returned as a name.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"-", std::nullopt},
      {"", std::nullopt},
      {"OK", std::nullopt},
      {"ok", std::nullopt},
      {" - ", std::nullopt},
      {"?", "?"},
      {"DSC_0001.NEF", "DSC_0001.NEF"},
      {"--", "--"},
  };
  for (const auto& [body, name] : cases) {
    server.script("get lastcaptured", {dcc_reply(200, body)});
    EXPECT_EQ(dcc.get_last_captured(), name) << body;
  }
}

TEST_F(DccOperations, WaitForCaptureReturnsTheFirstNameOtherThanThePreviousOne) {
  server.set_last_captured("OLD.NEF");
  EXPECT_EQ(dcc.wait_for_capture(), "OLD.NEF");  // without previous, any name at the first poll
  EXPECT_EQ(server.count("get lastcaptured"), 1u);
  EXPECT_TRUE(clock->sleeps().empty());

  // The first reply is the previous name and the second says busy, so neither ends the wait; the
  // third does. Three polls need two pauses of 0.5 s, as there is none before the first poll or
  // after the last.
  server.script("get lastcaptured",
                {dcc_reply(200, "OLD.NEF"), dcc_reply(200, "-"), dcc_reply(200, "NEW.NEF")});
  EXPECT_EQ(dcc.wait_for_capture({.previous = "OLD.NEF", .poll = 0.5}), "NEW.NEF");
  EXPECT_EQ(clock->sleeps(), (std::vector<double>{0.5, 0.5}));
}

TEST_F(DccOperations, WaitForCaptureTimesOutWithWhatItLastSaw) {
  struct Case {
    std::optional<std::string> previous;
    double timeout;
    const char* text;
    std::size_t requests;
  };
  // With the default pause of 0.25 s, 30 s hold 120 polls. The time is checked before each poll,
  // so a limit of zero or less sends no request at all. The name last seen starts as the previous
  // one, which is why the third case can report it without asking; its backslashes are doubled in
  // the message.
  const Case cases[] = {
      {"OLD.NEF", 30.0,
       "Timed out after 30s waiting for a captured file (last seen: 'OLD.NEF'). Check the camera and the dCC "
       "window.",
       120},
      {std::nullopt, 0.0,
       "Timed out after 0s waiting for a captured file (last seen: None). Check the camera and the dCC "
       "window.",
       0},
      {"C:\\run\\it's.NEF", -1.0,
       "Timed out after -1s waiting for a captured file (last seen: 'C:\\\\run\\\\it's.NEF'). Check the "
       "camera and "
       "the dCC window.",
       0},
  };
  for (const Case& c : cases) {
    // The cases share the fixture's server, so the count has to start again at zero for each.
    server.clear_requests();
    server.script("get lastcaptured", {dcc_reply(200, c.previous.value_or("-"))});
    try {
      dcc.wait_for_capture({.previous = c.previous, .timeout = c.timeout});
      ADD_FAILURE() << "no time-out for " << c.timeout;
    } catch (const DccError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    EXPECT_EQ(server.count("get lastcaptured"), c.requests) << c.timeout;
  }
}

TEST_F(DccOperations, CaptureAndWaitReadsTheNameBeforeFiring) {
  server.set_last_captured("DSC_0001.NEF");
  // The old name has to be read before the shot: read afterwards, it could already be the new one,
  // and the wait would then reject the very file it is waiting for. Two busy reads and a third
  // with the name make three polls after the shot, with two pauses between them.
  server.on_capture({.reported = "DSC_0002.NEF", .busy_reads = 2});
  EXPECT_EQ(dcc.capture_and_wait({.autofocus = false}), "DSC_0002.NEF");
  std::vector<std::string> routes;
  for (const auto& r : server.requests()) routes.push_back(r.route);
  EXPECT_EQ(routes, (std::vector<std::string>{"get lastcaptured", "capturenoaf", "get lastcaptured",
                                              "get lastcaptured", "get lastcaptured"}));
  EXPECT_EQ(clock->sleeps(), (std::vector<double>{0.25, 0.25}));
}

TEST_F(DccOperations, SnapshotLeavesAFieldEmptyOnlyWhenItsRequestFailed) {
  server.set_selected("3001234");
  // These stand in the order of EXPOSURE_PROPERTIES, as the loop pairs the two by index; a
  // property added there needs a value here.
  const char* values[] = {"1/250", "100", "8", "0", "Auto", "AF-S", "M", "RAW"};
  for (std::size_t i = 0; i < EXPOSURE_PROPERTIES.size(); ++i) {
    server.set_property(std::string(EXPOSURE_PROPERTIES[i]), values[i]);
  }
  // The error status leaves iso empty in the state. The reply scripted next for mode comes with
  // status 200, so its text is kept as the value.
  server.script("get iso", {dcc_reply(500, "camera busy")});
  server.script("get mode", {dcc_reply(200, "Unknown property")});
  const CameraState state = dcc.snapshot();
  EXPECT_EQ(state, (CameraState{.serial = "3001234",
                                .shutterspeed = "1/250",
                                .iso = "",
                                .aperture = "8",
                                .exposurecompensation = "0",
                                .whitebalance = "Auto",
                                .focusmode = "AF-S",
                                .mode = "Unknown property",
                                .compressionsetting = "RAW"}));
  // One request for the camera and one for each of the eight properties: the failed iso neither
  // stops the ones after it nor is sent twice.
  EXPECT_EQ(server.requests().size(), 9u);

  // The serial number is not optional as the properties are, so a failure there leaves snapshot()
  // as an exception.
  server.script("get camera", {dcc_reply(500, "down")});
  EXPECT_THROW(dcc.snapshot(), DccError);
}

TEST_F(DccOperations, SessionJsonIsParsedOrRefusedWithTheParserCause) {
  server.set_session_json(R"({"folder": "D:\\runs", "files": [1, 2], "name": "caf\u00e9"})");
  const auto session = dcc.session_json();
  EXPECT_EQ(session.at("folder"), "D:\\runs");
  EXPECT_EQ(session.begin().key(), "folder");  // order kept

  server.set_session_json("{not json");
  try {
    dcc.session_json();
    FAIL() << "no DccError";
  } catch (const DccError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("session.json was not valid JSON: ")) << e.what();
    // The test has to stop here if there is no cause, since rethrowing a null exception pointer is
    // undefined.
    ASSERT_TRUE(e.cause());
    EXPECT_THROW(std::rethrow_exception(e.cause()), nlohmann::json::parse_error);
  }

  server.script("session.json", {dcc_reply(500, "{not json")});
  try {
    dcc.session_json();
    FAIL() << "no DccError";
  } catch (const DccError& e) {
    EXPECT_STREQ(e.what(), "HTTP 500 from digiCamControl: {not json");  // the fetch fails before any parsing
  }
}

TEST_F(DccOperations, DownloadImageWritesTheFileThroughATemporaryName) {
  TempFolder tmp;
  server.set_session_folder(tmp / "session");
  write_file(tmp / "session" / "DSC_0001.NEF", "new photo bytes");

  const fs::path fresh = tmp / "out" / "deeper" / "a.nef";
  EXPECT_EQ(dcc.download_image("DSC_0001.NEF", fresh), fresh);  // its folders are made
  EXPECT_EQ(read_file(fresh), "new photo bytes");

  const fs::path existing = tmp / "existing.nef";
  // The old content is longer than the new, so writing over it without cutting it off would leave
  // its tail behind and fail the comparison.
  write_file(existing, "an older and much longer photo");
  dcc.download_image("DSC_0001.NEF", existing);
  EXPECT_EQ(read_file(existing), "new photo bytes");
  EXPECT_FALSE(fs::exists(tmp / "existing.nef.tmp"));

  // A failed fetch writes nothing and makes no folder.
  EXPECT_THROW(dcc.download_image("MISSING.NEF", tmp / "never" / "b.nef"), DccError);
  EXPECT_FALSE(fs::exists(tmp / "never"));
}

TEST_F(DccOperations, LiveViewWindowCommandsDropTheirReplyAndFocusIsJudged) {
  // The reply is dropped whatever it says, so an unknown command passes without an error. The
  // focus command below goes through the same check as the setters, and its error starts with the
  // command's name.
  server.script("CMD LiveViewWnd_Show", {dcc_reply(200, "Unknown command")});
  EXPECT_NO_THROW(dcc.liveview_show());
  server.script("do LiveView_Focus", {dcc_reply(200, "focus failed")});
  try {
    dcc.liveview_focus();
    FAIL() << "no DccError";
  } catch (const DccError& e) {
    EXPECT_STREQ(e.what(), "LiveView_Focus failed: focus failed");
  }
  // Bulb commands are judged too, and a no-camera text gives them the narrower exception.
  server.script("do StartBulb", {dcc_reply(200, "No camera connected")});
  EXPECT_THROW(dcc.bulb_start(), DccNoCamera);
  server.set_liveview("frame");
  EXPECT_EQ(dcc.get_liveview_jpeg(), "frame");
}

}  // namespace
