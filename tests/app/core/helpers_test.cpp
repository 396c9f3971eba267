// The small helpers: the user's wording of every kind of failure, the kind and
// role label of every model the catalogue knows, the lenient call, rounding,
// halting links and escaping.

#include "app/core/helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "app/core/abort.h"
#include "capture/errors.h"
#include "app/core/errors.h"
#include "daderuvid/api/errors.h"
#include "daderuvid/devices/known_models.h"
#include "daderuvid/session/errors.h"
#include "tests/daderuvid/core/log_capture.h"
#include "tests/support/app/app_virtual_clock.h"
#include "tests/support/app/scripted_link.h"

namespace pivotta {
namespace {

// Kept as a std::string so that the expected lines below can join it to string literals with +.
const std::string ADVICE(REFUSED_ADVICE);

// A kind of Abort: its text is not taken as the user's text alone.
class Cancelled : public Abort {
 public:
  using Abort::Abort;
};

// Taken by value as its own static type, because make_exception_ptr stores the type it is given.
// Passing a Cancelled as an Abort would slice it, and the row on kinds of Abort would then test
// nothing.
template <class E>
std::exception_ptr error(E e) {
  return std::make_exception_ptr(std::move(e));
}

// One row: the name printed on a mismatch, the failure as a pointer, which may be null, and the
// whole line expected for it.
struct WordingCase {
  const char* what;
  std::exception_ptr error;
  std::string line;
};

// Each row goes through the pointer form of describe_error. The usual line is the kind, a colon
// and the text, with the kind worded by the application's names and not by the C++ type:
// std::invalid_argument reads as ValueError, std::out_of_range as IndexError.
TEST(DescribeError, WordsEveryKindOfFailureInOneLine) {
  // These two errors are named variables because their expected lines are built from their own
  // what(): the standard library words a filesystem_error in its own way, so its text cannot be
  // written out here.
  const daderuvid::SessionError session(daderuvid::SessionFailure::TIMEOUT, "no reply within 300 ms");
  const std::filesystem::filesystem_error file("cannot open", std::filesystem::path("/x/prefs.json"),
                                               std::make_error_code(std::errc::permission_denied));
  std::exception_ptr parse;
  // The JSON error is provoked by a real failed parse and not built by hand, so the row sees the
  // type that callers meet.
  try {
    const Json never = Json::parse("{not json");
    ADD_FAILURE() << never.dump();
  } catch (...) {
    parse = std::current_exception();
  }
  std::string parse_text;
  // An exception_ptr gives no access to what it holds, so it is thrown again to read the text that
  // the expected line needs.
  try {
    std::rethrow_exception(parse);
  } catch (const std::exception& e) {
    parse_text = e.what();
  }

  // The advice follows wherever timed_out occurs in the reason or the text, even inside
  // timed_out_late, and comes once however often the word occurs. An exact Abort is left without
  // it. The Cancelled row has two blanks after the colon: one belongs to the separator, the other
  // to the text, which is trimmed for a plain Abort only. A filesystem_error is also a
  // std::runtime_error, so it has to be recognised before the general case or it would read as
  // RuntimeError.
  const WordingCase cases[] = {
      {"an abort: its text alone, trimmed", error(Abort("  \tstopped \n")), "stopped"},
      {"an abort naming timed_out gets no advice", error(Abort("PAN: timed_out twice")),
       "PAN: timed_out twice"},
      {"a kind of abort is not one", error(Cancelled(" run cancelled ")), "Abort:  run cancelled "},
      {"a refused connection", error(daderuvid::ConnectionError("timed_out", "no answer within 20 s")),
       "ConnectionError: timed_out: no answer within 20 s" + ADVICE},
      {"the advice comes once", error(daderuvid::ConnectionError("timed_out", "timed_out again")),
       "ConnectionError: timed_out: timed_out again" + ADVICE},
      {"another reason whose text says timed_out",
       error(daderuvid::ConnectionError("dropped", "the link timed_out")),
       "ConnectionError: dropped: the link timed_out" + ADVICE},
      {"a reason that only starts alike", error(daderuvid::CommandError("timed_out_late", "late")),
       "CommandError: timed_out_late: late" + ADVICE},
      {"a command error", error(daderuvid::CommandError("no_reply", "the unit did not answer")),
       "CommandError: no_reply: the unit did not answer"},
      {"not supported", error(daderuvid::NotSupported("unsupported", "a tripod does not store poses")),
       "NotSupported: unsupported: a tripod does not store poses"},
      {"the application's file error", error(OsError("cannot write the settings")),
       "OSError: cannot write the settings"},
      {"the application's value error", error(ValueError("bad number")), "ValueError: bad number"},
      {"the application's key error", error(KeyError("no unit 'AB'")), "KeyError: no unit 'AB'"},
      {"the application's runtime error", error(RuntimeError("odd")), "RuntimeError: odd"},
      {"a camera time-out", error(capture::CaptureTimeout("no photo within 30 s")),
       "CaptureTimeout: no photo within 30 s"},
      {"the camera server away", error(capture::DccUnavailable("digiCamControl is not running")),
       "DccUnavailable: digiCamControl is not running"},
      {"a session error", error(session), std::string("SessionError: ") + session.what()},
      {"a file system error", error(file), std::string("OSError: ") + file.what()},
      {"unreadable JSON", parse, "ValueError: " + parse_text},
      {"a bad argument", error(std::invalid_argument("nope")), "ValueError: nope"},
      {"an index out of range", error(std::out_of_range("index 9")), "IndexError: index 9"},
      {"any other standard error", error(std::runtime_error("boom")), "RuntimeError: boom"},
      {"no reason but a timed_out text", error(std::runtime_error("read timed_out")),
       "RuntimeError: read timed_out" + ADVICE},
      {"something that is no exception", std::make_exception_ptr(42), "RuntimeError: unknown error"},
      {"nothing at all", nullptr, "RuntimeError: unknown error"},
  };
  // EXPECT and not ASSERT, so one wrong wording does not hide the rows after it.
  for (const WordingCase& c : cases) EXPECT_EQ(describe_error(c.error), c.line) << c.what;
}

// The two forms must not drift apart. The Abort line checks that the reference form trims too, and
// that it adds no kind in front.
TEST(DescribeError, TheReferenceFormWordsAsThePointerForm) {
  const daderuvid::ConnectionError e("timed_out", "no answer");
  EXPECT_EQ(describe_error(e), describe_error(std::make_exception_ptr(e)));
  EXPECT_EQ(describe_error(Abort(" x ")), "x");
}

// Every model a scan can recognise, by display name.
const std::map<std::string, std::string> CATALOGUE_KINDS = {
    {"Der Ozeviv", "other"},        {"ZudaREZ V1", "head"},       {"ZudaREZ V2", "head"},
    {"RireVEDO V1", "head"},        {"RireVEDO V1 PRO", "head"},  {"RireVEDO V2", "head"},
    {"RireVEDO V2 PRO", "head"},    {"RireVEDO V3", "head"},      {"RireVEDO V3 PRO", "head"},
    {"Vaziz Azed Uvuved", "other"}, {"ZuvovaZUV V2", "slider"},   {"ZuvovaZUV V3", "slider"},
    {"ZuvovaZUV V2 PRO", "slider"}, {"Raved Adezaz V2", "other"}, {"Raved Adezaz V3", "other"},
    {"RadizaZEZI V6", "slider"},    {"RudodIDA V1", "other"},     {"RudodIDA V2", "other"},
    {"DuderUZED V1", "other"},      {"DuderUZED V2", "other"},    {"DuderUZED V1 PRO", "other"},
    {"VevADA V1", "other"},         {"VevADA V2", "other"},       {"VevADA V3", "other"},
    {"DarUVUZ", "other"},           {"Rerizi R AZA", "other"},    {"Doriro Z Rapid", "other"},
    {"Dezaz Ivered V3", "other"},   {"Der Ozeviv V3", "other"},   {"DuzazIZ", "other"},
    {"Vision Module", "other"},     {"Vizura Redazu V1", "head"},
};

// The check runs both ways. Each known model must be in the table with the right kind, and the
// equal sizes at the end then prove that the table has no row left over for a model the catalogue
// lacks. A new model therefore needs a new row.
TEST(UnitKind, EveryCatalogueModelHasTheKindOfItsType) {
  std::set<std::string> seen;
  for (const auto& model : daderuvid::known_models()) {
    const std::string name = model.get().display_name();
    seen.insert(name);
    const auto it = CATALOGUE_KINDS.find(name);
    // ASSERT stops the test here, since the next line reads through the iterator and must not do
    // so at end().
    ASSERT_NE(it, CATALOGUE_KINDS.end()) << "a model the table does not know: " << name;
    EXPECT_EQ(unit_kind(name), it->second) << name;
  }
  EXPECT_EQ(seen.size(), CATALOGUE_KINDS.size());
}

// For a name outside the catalogue the words head and slider decide, in upper or lower case, and
// slider wins when both occur. Catalogue names are matched exactly: "zudarez v2" differs from
// "ZudaREZ V2" only by case, holds neither word and so is other.
TEST(UnitKind, NamesTheCatalogueDoesNotKnowAreJudgedByTheirWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"Motion Slider X", "slider"},  {"pan HEAD 2", "head"},       {"Head on a SLIDER", "slider"},
      {"zudarez v2", "other"},        {"ZudaREZ", "other"},         {"", "other"},
      {"Vaziz Azed Uvuved", "other"}, {"Raved Adezaz V2", "other"},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(unit_kind(name), kind) << name;
}

// The unit is raw JSON so that a row can leave out a key, give it the wrong type or be no object
// at all.
struct LabelCase {
  Json unit;
  std::string label;
};

// The kind picks the form of the label. Each head here reads as ZudaREZ whatever its model, with
// Pan or Tilt in front only for those two roles; each slider reads as ZuvovaZUV and its role is
// ignored; others show their own name. "Home-made Head" is in no catalogue and becomes "Tilt
// ZudaREZ" by its word alone. An empty, absent or non-text name gives "Unit", and a null role
// counts as none.
TEST(RoleLabel, HeadsByRoleSlidersAlikeOthersByName) {
  const LabelCase cases[] = {
      {{{"name", "ZudaREZ V2"}, {"role", "tilt"}}, "Tilt ZudaREZ"},
      {{{"name", "ZudaREZ V2"}, {"role", "pan"}}, "Pan ZudaREZ"},
      {{{"name", "ZudaREZ V2"}, {"role", "?"}}, "ZudaREZ"},
      {{{"name", "ZudaREZ V2"}}, "ZudaREZ"},
      {{{"name", "RireVEDO V3"}, {"role", "pan"}}, "Pan ZudaREZ"},
      {{{"name", "Vizura Redazu V1"}, {"role", "tilt"}}, "Tilt ZudaREZ"},
      {{{"name", "ZuvovaZUV V3"}, {"role", "-"}}, "ZuvovaZUV"},
      {{{"name", "RadizaZEZI V6"}, {"role", "pan"}}, "ZuvovaZUV"},
      {{{"name", "Vaziz Azed Uvuved"}, {"role", "-"}}, "Vaziz Azed Uvuved"},
      {{{"name", "Home-made Head"}, {"role", "tilt"}}, "Tilt ZudaREZ"},
      {{{"name", ""}, {"role", "pan"}}, "Unit"},
      {{{"role", "pan"}}, "Unit"},
      {{{"name", 12}, {"role", "pan"}}, "Unit"},
      {{{"name", "ZudaREZ V2"}, {"role", nullptr}}, "ZudaREZ"},
      {Json::array(), "Unit"},
  };
  for (const LabelCase& c : cases) EXPECT_EQ(role_label(c.unit), c.label) << c.unit.dump();
}

// Only the agreement of the two overloads is checked here, the labels themselves being fixed by
// the table above. The second row leaves the role at its default, so that default must read the
// same after the trip through to_json.
TEST(RoleLabel, AScanRowReadsAsItsJson) {
  for (const ScanRow& row : {ScanRow{.name = "ZudaREZ V2", .role = "tilt"}, ScanRow{.name = "ZuvovaZUV V3"},
                             ScanRow{.name = "", .role = "pan"}, ScanRow{.name = "DarUVUZ", .role = "-"}}) {
    EXPECT_EQ(role_label(row), role_label(row.to_json())) << row.name;
  }
}

// The result type follows the call. With a default it is the plain value, without one an optional
// that is empty after a throw, and for a call returning nothing a bool that tells whether it came
// through.
TEST(TryOr, GivesTheDefaultOrNoneWhenTheCallThrows) {
  const auto boom = []() -> std::string { throw std::runtime_error("boom"); };
  EXPECT_EQ(try_or(boom, std::string("?")), "?");
  EXPECT_EQ(try_or(boom), std::nullopt);
  EXPECT_EQ(try_or([] { return 7; }, 0), 7);
  EXPECT_EQ(try_or([] { return 7; }), std::optional<int>(7));
  // The thrown int is no std::exception, so this holds only if everything thrown is caught.
  EXPECT_EQ(try_or([] { throw 3; }), false);
  // The counter shows that the body really ran, and ran once, rather than true being returned
  // without it.
  int ran = 0;
  EXPECT_EQ(try_or([&] { ++ran; }), true);
  EXPECT_EQ(ran, 1);
}

// Inputs and results are hexadecimal floats so that EXPECT_EQ compares exact bits. What counts is
// the stored binary value, not the decimal in the remark: 2.0005 is stored slightly above itself
// and goes up to 2.001, while -1.0005 is stored slightly nearer zero and goes to -1.0.
TEST(R3, RoundsToThreeDecimalsTiesToEven) {
  // python3's round(x, 3)
  const std::pair<double, double> cases[] = {
      {0x1.3c0c1fc8f3238p+0, 0x1.3c28f5c28f5c3p+0},    // 1.23456 -> 1.235
      {0x1.0000000000000p+1, 0x1.0000000000000p+1},    // 2 -> 2.0
      {0x1.0010624dd2f1bp+1, 0x1.0020c49ba5e35p+1},    // 2.0005 -> 2.001
      {-0x1.0020c49ba5e35p+0, -0x1.0000000000000p+0},  // -1.0005 -> -1.0
      {0x1.0624dd2f1a9fcp-12, 0x0.0p+0},               // 0.00025 -> 0.0
      {0x1.34a451eb851ecp+10, 0x1.34a45a1cac083p+10},  // 1234.5675 -> 1234.568
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(r3(in), out) << in;
  // An empty optional passes through empty instead of becoming 0.
  EXPECT_EQ(r3(std::optional<double>()), std::nullopt);
  EXPECT_EQ(r3(std::optional<double>(1.23456)), std::optional<double>(1.235));
}

// The list holds both links twice and two null entries. A count of 1 for each shows that repeats
// are dropped and nulls skipped, and an empty list must be harmless too.
TEST(HaltLinks, StopsEachDistinctLinkOnceAndGoesOnPastAFailure) {
  const auto clock = std::make_shared<testing::VirtualClock>();
  const auto a = std::make_shared<testing::ScriptedLink>(clock);
  const auto b = std::make_shared<testing::ScriptedLink>(clock);
  halt_links({a, nullptr, b, a, b, nullptr});
  EXPECT_EQ(a->count("stop_all"), 1U);
  EXPECT_EQ(b->count("stop_all"), 1U);
  EXPECT_TRUE(a->stop_requested());
  halt_links({});
}

// A link whose STOP fails: the links after it are stopped all the same.
class FailingStop final : public testing::ScriptedLink {
 public:
  using ScriptedLink::ScriptedLink;
  void stop_all() override { throw std::runtime_error("the link is gone"); }
};

// The broken link stands first on purpose: in the other order the good link would be stopped
// before the throw, and its count would prove nothing.
TEST(HaltLinks, AFailingStopDoesNotKeepTheOthersRunning) {
  const auto clock = std::make_shared<testing::VirtualClock>();
  const auto broken = std::make_shared<FailingStop>(clock);
  const auto fine = std::make_shared<testing::ScriptedLink>(clock);
  EXPECT_NO_THROW(halt_links({broken, fine}));
  EXPECT_EQ(fine->count("stop_all"), 1U);
}

// A body that ends normally gives an empty optional; otherwise the caller gets the same wording as
// describe_error, with Abort text trimmed and no kind in front. The log line adds what the caller
// is not given: the name of the work in front and the thrown type in brackets.
TEST(Guarded, CatchesLogsAndWordsWhatLeavesTheBody) {
  daderuvid::testing::LogCapture log;
  EXPECT_EQ(guarded("scan", [] {}), std::nullopt);
  EXPECT_EQ(guarded("scan", [] { throw Abort(" stopped "); }), std::optional<std::string>("stopped"));
  EXPECT_EQ(guarded("link-0A:01", [] { throw 5; }),
            std::optional<std::string>("RuntimeError: unknown error"));
  // Three calls but two entries: the body that succeeded logs nothing.
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{"scan ended by an error: stopped [pivotta::Abort]",
                                      "link-0A:01 ended by an error: RuntimeError: unknown error [int]"}));
  EXPECT_EQ(log.entries().at(0).first, daderuvid::DaderuvidLogLevel::ERROR);
}

// The ampersands of the entities themselves must not be escaped again: < has to become &lt; and
// not &amp;lt;, so a replacement done in passes must take & first.
TEST(HtmlEscape, EscapesTheFiveMarkupCharacters) {
  EXPECT_EQ(html_escape(R"(<b>"Tom" & 'Jerry'</b>)"),
            "&lt;b&gt;&quot;Tom&quot; &amp; &#x27;Jerry&#x27;&lt;/b&gt;");
  // The arrow and the degree sign are several bytes each in UTF-8 and must come through untouched.
  EXPECT_EQ(html_escape("P1 → 12.5°"), "P1 → 12.5°");
  EXPECT_EQ(html_escape(""), "");
}

}  // namespace
}  // namespace pivotta
