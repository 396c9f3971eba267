/*
 * Checks how failures inside the library become the public errors that callers catch. translate
 * turns a held session or transport failure into a held public error, and its connecting flag
 * changes the outcome for some session failures. surfaced runs a body and applies the same
 * translation to what it throws, letting other exceptions through. after_focus_setup calls a gate
 * before the body, and with surfaced around it the gate's own failures are translated too. Most
 * tests are tables whose rows go through catch_public, which unpacks the held error into plain
 * fields.
 */
#include "daderuvid/api/errors.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "daderuvid/api/move.h"
#include "daderuvid/events.h"
#include "daderuvid/failures.h"

namespace daderuvid {
namespace {

// The kind and fields of the public error held by a pointer; fails the test
// when it holds anything else.
struct Caught {
  // The members are copies, so they can be checked after the handler that saw the error has ended.
  std::string kind;
  std::string reason;
  std::string message;
  std::string text;
  std::exception_ptr cause;
};

// An exception_ptr can be inspected only by rethrowing it. The pointer must not be null, since
// rethrowing a null one is undefined. After a recorded failure the empty result lets the caller's
// own checks run on.
Caught catch_public(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    return {e.kind_name(), e.reason, e.message, e.what(), e.cause};
  } catch (...) {
    ADD_FAILURE() << "not a public error";
  }
  return {};
}

// By default the failure has neither a command nor a cause; the command is what translate appends
// to the message in parentheses.
std::exception_ptr session_error(SessionFailure failure, std::string message,
                                 std::optional<std::string> command = std::nullopt, std::exception_ptr cause = nullptr) {
  return std::make_exception_ptr(SessionError(failure, std::move(message), std::move(command), std::move(cause)));
}

std::exception_ptr transport_error(TransportFailure failure, std::string message) {
  return std::make_exception_ptr(TransportError(failure, std::move(message)));
}

// ---------------------------------------------------------------- the kinds

TEST(PublicErrors, TextDebugFormAndFieldsOfEachKind) {
  const auto cause = std::make_exception_ptr(std::runtime_error("link"));
  const ConnectionError connection("timed_out", "the unit's link timed out", cause);
  const CommandError command("no_reply", "no reply to 'status'");
  const NotSupported unsupported("unsupported", "no focus");
  const Error base("closed", "it's \"closed\"");

  EXPECT_STREQ(connection.what(), "timed_out: the unit's link timed out");
  EXPECT_EQ(connection.debug_text(), "ConnectionError('timed_out', \"the unit's link timed out\")");
  // Two exception_ptr values are equal only when they hold the same exception object, so this
  // shows the cause was kept and not rebuilt.
  EXPECT_EQ(connection.cause, cause);
  EXPECT_EQ(command.debug_text(), "CommandError('no_reply', \"no reply to 'status'\")");
  EXPECT_EQ(command.cause, nullptr);
  EXPECT_EQ(unsupported.debug_text(), "NotSupported('unsupported', 'no focus')");
  // The quoting follows Python's repr: single quotes by default, double quotes when the text holds
  // only single ones, and single quotes with a backslash when it holds both, as here.
  EXPECT_EQ(base.debug_text(), "Error('closed', 'it\\'s \"closed\"')");
  // Callers catch the base to handle every kind.
  EXPECT_THROW(throw_error(ErrorKind::NOT_SUPPORTED, "unsupported", "x"), Error);
  // These two expect the derived type, so throw_error has to pick the class from the kind and not
  // throw a plain Error.
  EXPECT_THROW(throw_error(ErrorKind::COMMAND, "bad_argument", "x"), CommandError);
  EXPECT_THROW(throw_error(ErrorKind::CONNECTION, "dropped", "x"), ConnectionError);
}

// ---------------------------------------------------------------- translation tables

struct TransportRow {
  TransportFailure failure;
  const char* reason;
};

// What the header promises a program: a failure of the library is an Error, or,
// reading a subscription, a TimeoutError or a StateError; each is caught once as
// a std::exception (a type with two std::exception bases would slip through).
TEST(PublicErrors, EachFailureIsCaughtAsAStandardExceptionAndOnlyTheErrorsAsError) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    bool is_error;
    std::string text;
  };
  // The stream is shared by the last two cases, which capture it by reference, so it is declared
  // before the table and outlives it.
  auto stream = EventStream<int>::create("s");
  const std::vector<Case> cases{
      {"a refused move style", [] { (void)MoveStyle{.speed = 0.0}.request(1); }, true,
       "bad_argument: speed must be above 0 and at most 1, got 0.0 (MoveStyle)"},
      {"a refused capacity", [&] { (void)stream->subscribe(0); }, true,
       "bad_argument: subscribe: max_pending must be a whole number of 1 or more, or None for no limit, got 0"},
      {"no event in time", [&] { (void)stream->subscribe()->next_event(0.0); }, false, "no event within 0.0 s"},
  };
  for (const Case& c : cases) {
    bool as_error = false;
    // The starting text matches no row, so a call that throws nothing fails the comparison below.
    std::string text = "nothing raised";
    try {
      // The inner block only notes whether the exception is an Error. Its bare throw passes on the
      // same object, so the outer handlers still judge the original type.
      try {
        c.fail();
      } catch (const Error&) {
        as_error = true;
        throw;
      }
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
      text = "not a std::exception";
    }
    EXPECT_EQ(as_error, c.is_error) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(Translate, EveryTransportFailureIsAConnectionErrorWithAndWithoutConnecting) {
  const std::vector<TransportRow> rows = {
      {TransportFailure::ADAPTER_UNAVAILABLE, "no_radio"},    {TransportFailure::PERMISSION_DENIED, "no_permission"},
      {TransportFailure::CONNECTION_FAILED, "not_found"},     {TransportFailure::TIMEOUT, "timed_out"},
      {TransportFailure::NOT_CONNECTED, "dropped"},           {TransportFailure::CHARACTERISTIC_NOT_FOUND, "wrong_device"},
  };
  // A failure added to TRANSPORT_FAILURES without a row here stops the test at this point.
  ASSERT_EQ(rows.size(), TRANSPORT_FAILURES.size());
  for (const TransportRow& row : rows) {
    for (const bool connecting : {false, true}) {
      SCOPED_TRACE(std::string(failure_name(row.failure)) + (connecting ? " connecting" : ""));
      const auto failure = transport_error(row.failure, "the link said no");
      const Caught caught = catch_public(translate(failure, {.connecting = connecting}));
      EXPECT_EQ(caught.kind, "ConnectionError");
      EXPECT_EQ(caught.reason, row.reason);
      EXPECT_EQ(caught.message, "the link said no");  // never a suffix
      EXPECT_EQ(caught.cause, failure);
      // route_of gives the same kind and reason without building an error, so it must agree with
      // what translate produced.
      EXPECT_EQ(route_of(row.failure), (FailureRoute{ErrorKind::CONNECTION, row.reason}));
    }
  }
}

struct SessionRow {
  // The second pair of columns is what the same failure becomes while a connection is still being
  // made.
  SessionFailure failure;
  const char* kind;
  const char* reason;
  const char* connecting_kind;
  const char* connecting_reason;
};

// Only two rows change with connecting. TIMEOUT is a CommandError with "no_reply" on an open
// session but a ConnectionError with "timed_out" while connecting, and NOT_CONNECTED goes from
// "not_connected" to "dropped" in the same way.
TEST(Translate, EverySessionFailureWithAndWithoutConnecting) {
  const std::vector<SessionRow> rows = {
      {SessionFailure::PAIRING_FAILED, "ConnectionError", "layout_refused", "ConnectionError", "layout_refused"},
      {SessionFailure::NOT_CONNECTED, "CommandError", "not_connected", "ConnectionError", "dropped"},
      {SessionFailure::DISPOSED, "CommandError", "closed", "CommandError", "closed"},
      {SessionFailure::TIMEOUT, "CommandError", "no_reply", "ConnectionError", "timed_out"},
      {SessionFailure::UNEXPECTED_RESPONSE, "CommandError", "bad_reply", "CommandError", "bad_reply"},
      {SessionFailure::MALFORMED_PACKET, "CommandError", "bad_reply", "CommandError", "bad_reply"},
      {SessionFailure::INVALID_ARGUMENT, "CommandError", "bad_argument", "CommandError", "bad_argument"},
      {SessionFailure::FROM_CALLBACK, "CommandError", "from_callback", "CommandError", "from_callback"},
      {SessionFailure::UNSUPPORTED, "NotSupported", "unsupported", "NotSupported", "unsupported"},
  };
  // This counts the rows of this table, so a new SessionFailure needs both a row and a new number
  // here.
  ASSERT_EQ(rows.size(), 9u);
  for (const SessionRow& row : rows) {
    for (const bool connecting : {false, true}) {
      SCOPED_TRACE(std::string(session_failure_name(row.failure)) + (connecting ? " connecting" : ""));
      const auto failure = session_error(row.failure, "the unit did not answer", "headModule.statusGet");
      const Caught caught = catch_public(translate(failure, {.connecting = connecting}));
      EXPECT_EQ(caught.kind, connecting ? row.connecting_kind : row.kind);
      EXPECT_EQ(caught.reason, connecting ? row.connecting_reason : row.reason);
      EXPECT_EQ(caught.message, "the unit did not answer (headModule.statusGet)");
      // what() is the reason, a colon and a space, then the message with its command suffix
      // already in it.
      EXPECT_EQ(caught.text,
                std::string(connecting ? row.connecting_reason : row.reason) +
                    ": the unit did not answer (headModule.statusGet)");
      EXPECT_EQ(caught.cause, failure);
    }
  }
}

// A missing command and an empty one both leave the message alone. The test is for emptiness, not
// for visible text, so a single space still gives "( )".
TEST(Translate, CommandSuffixOnlyForANamedNonEmptyCommand) {
  struct Case {
    std::optional<std::string> command;
    const char* message;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "slot must be from 0 to 15, got 16"},
      {"", "slot must be from 0 to 15, got 16"},
      {"poses.clear(3)", "slot must be from 0 to 15, got 16 (poses.clear(3))"},
      {" ", "slot must be from 0 to 15, got 16 ( )"},
  };
  for (const Case& c : cases) {
    const auto failure = session_error(SessionFailure::INVALID_ARGUMENT, "slot must be from 0 to 15, got 16", c.command);
    EXPECT_EQ(catch_public(translate(failure)).message, c.message);
  }
}

// The three failures are nested: radio is the cause of link, and link is the cause of session.
// translate has to attach session itself; attaching link would lose the command and the session's
// own message.
TEST(Translate, TheCauseIsTheFailureItselfNotTheCauseItCarries) {
  const auto radio = std::make_exception_ptr(std::runtime_error("adapter gone"));
  const auto link = std::make_exception_ptr(TransportError(TransportFailure::NOT_CONNECTED, "link lost", radio));
  const auto session = session_error(SessionFailure::NOT_CONNECTED, "not connected", "dolly.statusGet", link);

  const Caught caught = catch_public(translate(session));
  // Stops here on a mismatch, because the rethrow below needs a cause that is not null.
  ASSERT_EQ(caught.cause, session);
  // The chain stays walkable below: session -> transport -> radio.
  try {
    std::rethrow_exception(caught.cause);
  } catch (const SessionError& e) {
    EXPECT_EQ(e.cause(), link);
    try {
      std::rethrow_exception(e.cause());
    } catch (const TransportError& t) {
      EXPECT_EQ(t.cause, radio);
    }
  }
}

// Equal pointers mean the same object, so an error that is already public is neither copied nor
// wrapped again, and connecting makes no difference to it. Translating twice is therefore
// harmless.
TEST(Translate, APublicErrorIsReturnedAsTheVerySameObject) {
  for (const auto kind : {ErrorKind::CONNECTION, ErrorKind::COMMAND, ErrorKind::NOT_SUPPORTED}) {
    const auto failure = make_error(kind, "needs_focus_setup", "set up the focus first");
    EXPECT_EQ(translate(failure), failure);
    EXPECT_EQ(translate(failure, {.connecting = true}), failure);
  }
  // A plain Error is none of the three kinds in the loop, yet it has to pass through as well.
  const auto base = std::make_exception_ptr(Error("closed", "x"));
  EXPECT_EQ(translate(base), base);
}

// translate throws ArgumentError for these instead of returning. The message gives the type and
// text of a standard exception, "unknown exception" for a thrown int and "None" for a null
// pointer. The library's own TimeoutError is refused too, as it is not an Error.
TEST(Translate, AnythingElseIsAMisuse) {
  struct Case {
    std::exception_ptr failure;
    const char* message;
  };
  const std::vector<Case> cases = {
      {std::make_exception_ptr(std::runtime_error("boom")), "not a device or link failure: std::runtime_error('boom')"},
      {std::make_exception_ptr(TimeoutError("late")), "not a device or link failure: daderuvid::TimeoutError('late')"},
      {std::make_exception_ptr(42), "not a device or link failure: unknown exception"},
      {nullptr, "not a device or link failure: None"},
  };
  for (const Case& c : cases) {
    try {
      translate(c.failure);
      ADD_FAILURE() << "no refusal";
    } catch (const ArgumentError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// ---------------------------------------------------------------- surfaced

TEST(Surfaced, ReturnsTheResultUnchanged) {
  // Counts the runs, since a body that sends a command must not be run a second time.
  int calls = 0;
  const int result = surfaced([&] {
    ++calls;
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(calls, 1);
  std::string text = "kept";
  // The lambda names its return type because it would otherwise return a copy. Equal addresses
  // then show that surfaced hands back the reference itself.
  std::string& same = surfaced([&]() -> std::string& { return text; });
  EXPECT_EQ(&same, &text);
  surfaced([] {});  // void bodies too
}

// Without connecting, a session TIMEOUT takes the "no_reply" route and arrives as a CommandError,
// with the command added to its text.
TEST(Surfaced, TranslatesSessionAndTransportFailuresWithTheFailureAsCause) {
  try {
    surfaced([] { throw SessionError(SessionFailure::TIMEOUT, "no status reply", "headModule.statusGet"); });
    ADD_FAILURE();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "no_reply: no status reply (headModule.statusGet)");
    // Checked first because rethrowing a null cause is undefined.
    ASSERT_TRUE(e.cause);
    EXPECT_THROW(std::rethrow_exception(e.cause), SessionError);
  }
  try {
    surfaced([] { throw TransportError(TransportFailure::TIMEOUT, "write timed out"); });
    ADD_FAILURE();
  } catch (const ConnectionError& e) {
    // surfaced never sets connecting, but a transport time-out is a connection failure anyway.
    EXPECT_EQ(e.reason, "timed_out");
    EXPECT_EQ(e.message, "write timed out");
  }
}

// Here surfaced differs from translate: a std::runtime_error, which translate refuses with
// ArgumentError, leaves surfaced as it came. A public error keeps its null cause, which shows it
// was not wrapped.
TEST(Surfaced, EveryOtherExceptionPassesUnchanged) {
  const CommandError original("needs_focus_setup", "set up first");
  try {
    // Throwing a named object throws a copy of it, so the test compares the fields and not the
    // object's identity.
    surfaced([&] { throw original; });
  } catch (const CommandError& e) {
    EXPECT_EQ(e.reason, "needs_focus_setup");
    EXPECT_EQ(e.message, "set up first");
    EXPECT_EQ(e.cause, nullptr);
  }
  EXPECT_THROW(surfaced([] { throw std::runtime_error("other"); }), std::runtime_error);
  EXPECT_THROW(surfaced([] { throw RangeError("index"); }), RangeError);
}

// ---------------------------------------------------------------- the focus gate

TEST(FocusGateFrame, TheGateRunsFirstWithTheCommandName) {
  std::vector<std::string> seen;
  // The gate gets only a view of the command name, so the text is copied before it is stored.
  const FocusGate gate = [&](std::string_view command) { seen.push_back("gate " + std::string(command)); };
  const int result = after_focus_setup(gate, "poses.store", [&] {
    seen.push_back("body");
    return 3;
  });
  EXPECT_EQ(result, 3);
  // One shared list records both calls, so it proves the order as well as the name passed to the
  // gate.
  EXPECT_EQ(seen, (std::vector<std::string>{"gate poses.store", "body"}));
}

// A gate refuses by throwing. The first row throws a public error, which passes unchanged; the
// second throws a session failure, which has to come out as a CommandError with the reason
// "closed".
TEST(FocusGateFrame, ARefusingGateStopsTheBodyAndItsErrorReachesTheCaller) {
  struct Case {
    FocusGate gate;
    const char* kind;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {[](std::string_view) { throw CommandError("needs_focus_setup", "a focus motor is fitted"); }, "CommandError",
       "needs_focus_setup"},
      {[](std::string_view) {
         throw SessionError(SessionFailure::DISPOSED, "the RireVEDO V3 session is closed");
       },
       "CommandError", "closed"},
  };
  for (const Case& c : cases) {
    // Set only inside the body, so it still being false at the end shows that the refusal came
    // before any of the body ran.
    bool ran = false;
    try {
      // surfaced outside, the gate inside: the gate's session failure is translated too.
      surfaced([&] { return after_focus_setup(c.gate, "poses.store", [&] { ran = true; }); });
      ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
      // Turning one side into a std::string makes this a comparison of text and not of pointers.
      EXPECT_EQ(e.kind_name(), std::string(c.kind));
      EXPECT_EQ(e.reason, c.reason);
    }
    EXPECT_FALSE(ran);
  }
}

}  // namespace
}  // namespace daderuvid
