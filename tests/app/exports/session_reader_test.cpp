// The session reader on folders written from literal texts: what makes a
// capture session, the photo and backlit lists, ring, stop and shot numbers,
// the search for each photo's file, the summary line; and the number and stem
// rules every export shares.

#include "app/exports/session_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/app/exports/export_test_support.h"
#include "tests/support/app/log_cuts.h"

namespace pivotta {
namespace {

using exports_test::session_folder;
using testing::TempDir;

const std::string HEADER =
    "photo,ring,stop,shot,turn_target_deg,turn_deg,turn_error_deg,tilt_deg,slide_cm,mode,move_s,time,pass,how\r\n";

// A log row with the given photo, ring, stop and pass, the rest plausible.
std::string row(const std::string& photo, const std::string& ring = "1", const std::string& stop = "1",
                const std::string& pass = "photo", const std::string& shot = "1") {
  // The cells are joined without quoting, so a comma inside an argument would add a column. Of the
  // fixed readings, the first ",0.004," in the text is turn_deg and ",2.000," is tilt_deg; the
  // damaged-row test finds the cells it spoils by these texts, so changing the values here breaks
  // its searches.
  return photo + "," + ring + "," + stop + "," + shot + ",0.000,0.004,0.004,2.000,10.000,precise,2.35," +
         "2024-11-12T14:30:05," + pass + ",move\r\n";
}

// Turns the outcome of a call into text, so that one string comparison covers both a wrong message
// and no exception at all: a call that returns normally gives "(no error)", which matches no
// expected refusal. The exception's type is lost, so tests that care about it catch it themselves.
std::string message_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Two refusals are kept apart: a folder that lacks the record or a readable log file is not a
// session, while one that has both but yields no ordinary photo is a session without photos.
TEST(SessionReader, RefusesFoldersThatAreNotCaptures) {
  TempDir tmp;
  const std::string ok_log = HEADER + row("a.jpg");
  // A panorama session: its record beside another log.
  const auto pano = session_folder(tmp, "pano", "{}", std::nullopt);
  tmp.write("pano/pano_log.csv", "photo,row\r\n");
  const auto no_record = session_folder(tmp, "no_record", std::nullopt, ok_log);
  const auto log_folder = session_folder(tmp, "log_folder", "{}", std::nullopt);
  // The log's name exists here but belongs to a folder, so a check for mere existence would let it
  // through.
  std::filesystem::create_directory(log_folder / "capture_log.csv");
  for (const auto& folder : {pano, no_record, log_folder, tmp / "absent"}) {
    EXPECT_EQ(message_of([&] { Session s(folder); }), NOT_A_SESSION) << folder;
  }
  // A capture without a camera, or one whose only photos are backlit ones.
  const auto motion = session_folder(tmp, "motion", "{}", HEADER + row("") + row("  ") + row("", "2"));
  const auto only_backlit = session_folder(tmp, "only_backlit", "{}", HEADER + row("a_backlit.jpg", "1", "1", "mask"));
  // A log of zero bytes, without even a header, still counts as a log: the expected refusal is the
  // one about photos.
  const auto empty_log = session_folder(tmp, "empty_log", "{}", "");
  for (const auto& folder : {motion, only_backlit, empty_log}) {
    EXPECT_EQ(message_of([&] { Session s(folder); }), NO_PHOTOS) << folder;
    // The session is built a second time because message_of() drops the exception's type. Another
    // type would escape this catch and fail the test.
    try {
      Session s(folder);
    } catch (const ExportError& e) {
      EXPECT_EQ(e.kind_name(), "ExportError");
    }
  }
}

// Each case pairs one record text with the same one-photo log, so the constructor gets past its
// photo check and only the record decides the result. The case's name is also its folder's name,
// which is what the session is called when the plan gives no usable text.
TEST(SessionReader, RecordFields) {
  TempDir tmp;
  const std::string log = HEADER + row("a.jpg");
  // The direction is reduced to its sign: -0.5 gives -1, where cutting it to an integer first
  // would give 0 and so the default 1. Zero, a missing value and a plan that is no object give 1.
  // Starting positions may be numbers or numeric text ("4.5" gives 4.5), and what does not read is
  // absent. A tilt reference with level 10 and lowest 60 is kept, while 10 and 12 is dropped.
  const struct {
    const char* name;
    std::string record;
    std::string want_name;
    double direction;
    std::optional<double> tilt0;
    std::optional<double> slide0;
    bool tilt_ref;
  } cases[] = {
      {"plain", R"({"plan": {"session": "Vase one", "direction": 1}, "tilt_start_deg": 2.5, "slide_start_cm": null})",
       "Vase one", 1.0, 2.5, std::nullopt, false},
      {"minus one", R"({"plan": {"direction": -1}})", "minus one", -1.0, std::nullopt, std::nullopt, false},
      {"minus half", R"({"plan": {"direction": -0.5}})", "minus half", -1.0, {}, {}, false},
      {"zero", R"({"plan": {"direction": 0, "session": ""}})", "zero", 1.0, {}, {}, false},
      {"absent", R"({"plan": {}})", "absent", 1.0, {}, {}, false},
      {"text", R"({"plan": {"direction": " -2 "}, "slide_start_cm": "4.5"})", "text", -1.0, {}, 4.5, false},
      {"odd kinds", R"({"plan": {"direction": true, "session": 7, "tilt_ref": [1]}, "tilt_start_deg": "x"})",
       "odd kinds", 1.0, {}, {}, false},
      {"not an object", R"({"plan": "turntable"})", "not an object", 1.0, {}, {}, false},
      {"unparsable", R"({"plan": )", "unparsable", 1.0, {}, {}, false},
      {"a list", R"([1, 2])", "a list", 1.0, {}, {}, false},
      {"reference", R"({"plan": {"tilt_ref": {"level": 10.0, "lowest": 60.0}}})", "reference", 1.0, {}, {}, true},
      {"reference unsafe", R"({"plan": {"tilt_ref": {"level": 10.0, "lowest": 12.0}}})", "reference unsafe", 1.0,
       {}, {}, false},
  };
  for (const auto& c : cases) {
    // The folder stays in place after the case, and the checks below the loop open "unparsable"
    // and "zero" again.
    const Session s(session_folder(tmp, c.name, c.record, log));
    EXPECT_EQ(s.name, c.want_name) << c.name;
    EXPECT_EQ(s.direction, c.direction) << c.name;
    EXPECT_EQ(s.tilt0, c.tilt0) << c.name;
    EXPECT_EQ(s.slide0, c.slide0) << c.name;
    EXPECT_EQ(s.tilt_ref.has_value(), c.tilt_ref) << c.name;
    EXPECT_EQ(s.folder, tmp / c.name);
  }
  // A record that does not parse is no reason to refuse the folder: both objects come out empty,
  // not null, so lookups in them find nothing.
  const Session unparsable(tmp / "unparsable");
  EXPECT_EQ(unparsable.meta, Json::object());
  EXPECT_EQ(unparsable.plan, Json::object());
  // A direction text that is not a number cannot be read.
  const auto bad = session_folder(tmp, "bad_direction", R"({"plan": {"direction": "left"}})", log);
  // Unlike a starting tilt of "x", which reads as absent, a direction text that is no number stops
  // the reading. The wording is that of Python's float(). FAIL() leaves the test at once, so what
  // follows runs only if the exception came.
  try {
    Session s(bad);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_STREQ(e.what(), "could not convert string to float: 'left'");
  }
  // The folder's name, also given with a trailing separator.
  const Session trailing(std::filesystem::path((tmp / "zero").string() + "/"));
  EXPECT_EQ(trailing.name, "zero");
}

// One log mixes the odd but acceptable values, and the photos must come out in log order, not
// sorted by ring. The numbers table refers to places in that list, so adding or moving a photo row
// shifts its indexes.
TEST(SessionReader, RowsNumbersAndPasses) {
  TempDir tmp;
  // The rows with a blank name and the empty line give neither a photo nor a refusal. The pass is
  // compared exactly: "mask" makes a backlit photo, while "Mask" and an empty pass leave an
  // ordinary one. Spaces around a name stay in the stored cell.
  const std::string log = HEADER + row("r2a.jpg", "2", "1") + row("   ") + row("r1a.jpg", "1", "2") +
                          row("zero.jpg", "0", "", "", " ") + row("frac.jpg", "2.7", "0.4") +
                          row("neg.jpg", "-1", "nan") + row("big.jpg", "1e30", "inf", "photo", "-inf") +
                          row("r3_backlit.jpg", "3", "1", "mask") + row("Mask.jpg", "1", "3", "Mask") + "\r\n" +
                          row(" blank.jpg ", "1", "4");
  const Session s(session_folder(tmp, "rows", "{}", log));
  std::vector<std::string> names;
  for (const PhotoRecord& p : s.photos) names.push_back(p.text("photo"));
  EXPECT_EQ(names, (std::vector<std::string>{"r2a.jpg", "r1a.jpg", "zero.jpg", "frac.jpg", "neg.jpg", "big.jpg",
                                             "Mask.jpg", " blank.jpg "}));
  // nan, inf and 1e30 do read as numbers, so their rows are kept and fall back to 1, unlike a text
  // such as "abc", which costs the whole row.
  EXPECT_TRUE(s.refused.empty());
  ASSERT_EQ(s.backlit.size(), 1u);
  EXPECT_EQ(s.backlit[0].text("photo"), "r3_backlit.jpg");
  // Empty, blank, zero, nan, infinite and too large values become 1; the others are cut toward
  // zero. The zero test comes before the cut: ring 2.7 gives 2 and stop 0.4 gives 0, yet ring 0
  // gives 1. A negative ring stays as it is.
  const struct {
    std::size_t at;
    std::int64_t ring, stop, shot;
  } numbers[] = {{0, 2, 1, 1}, {2, 1, 1, 1}, {3, 2, 0, 1}, {4, -1, 1, 1}, {5, 1, 1, 1}};
  for (const auto& n : numbers) {
    EXPECT_EQ(s.photos[n.at].ring_i, n.ring) << n.at;
    EXPECT_EQ(s.photos[n.at].stop_i, n.stop) << n.at;
    EXPECT_EQ(s.photos[n.at].shot_i, n.shot) << n.at;
  }
  // Ring 3 has only a backlit photo: it is not a ring of the session.
  EXPECT_EQ(s.rings, (std::vector<std::int64_t>{-1, 1, 2}));
  // Readings as numbers.
  EXPECT_EQ(s.photos[0].turn, 0.004);
  // The row's texts "2.000" and "10.000" are compared as numbers here, while the cells keep their
  // text.
  EXPECT_EQ(s.photos[0].tilt, 2.0);
  EXPECT_EQ(s.photos[0].slide, 10.0);
  EXPECT_EQ(s.photos[2].cell("pass"), "");
}

// A row that does not read is no photo: another width than the header, or a
// ring, stop, shot or reading that is there but no number (a pose from it
// would be made up). Each is named with its line, and counted in the summary.
TEST(SessionReader, ARowThatDoesNotReadIsLeftOutAndNamed) {
  // Five damaged rows stand between two good ones. That b.jpg is still read shows that a bad row
  // costs only itself.
  TempDir tmp;
  std::string cut_turn = row("turn.jpg");
  // Seven characters is the length of ",0.004,", commas included, so the cell is swapped and the
  // row keeps its fourteen columns. It must fail on its value, not on its width.
  cut_turn.replace(cut_turn.find(",0.004,"), 7, ",0.0.4,");
  std::string no_tilt = row("tilt.jpg");
  no_tilt.replace(no_tilt.find(",2.000,"), 7, ",2deg,");
  const std::string log = HEADER + row("a.jpg") + "short.jpg,1\r\n" + row("wide.jpg").insert(3, "x,") + cut_turn +
                          row("shot.jpg", "1", "1", "photo", "abc") + no_tilt + row("b.jpg", "1", "2");
  const Session s(session_folder(tmp, "damaged", "{}", log));
  std::vector<std::string> names;
  for (const PhotoRecord& p : s.photos) names.push_back(p.text("photo"));
  EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.jpg"}));
  const std::string file = (tmp / "damaged" / "capture_log.csv").string();
  EXPECT_EQ(s.refused, (std::vector<std::string>{
                           file + " line 3: 2 field(s) where the header has 14; the row is left out.",
                           file + " line 4: 15 field(s) where the header has 14; the row is left out.",
                           file + " line 5: its turn_deg '0.0.4' is not a number; the row is left out.",
                           file + " line 6: its shot 'abc' is not a number; the row is left out.",
                           file + " line 7: its tilt_deg '2deg' is not a number; the row is left out.",
                       }));
  // No image was written, so both remaining photos are also not found. The rows left out are
  // counted separately and do not add to that number.
  EXPECT_EQ(s.summary(), "damaged: 2 photo(s) in 1 ring(s).  2 photo file(s) not found.  5 row(s) of "
                         "capture_log.csv left out, each named in the log.");
}

// However a power cut left the last row, it is no photo and is named.
TEST(SessionReader, ATornLastRowIsLeftOutHoweverItWasCut) {
  TempDir tmp;
  std::string last = row("pot_r01_s006.jpg", "1", "6");
  // Thirteen characters cover the target and the reading together, commas included, so both change
  // to values near 300.
  last.replace(last.find(",0.000,0.004,"), 13, ",300.000,300.004,");
  int n = 0;
  for (const testing::LogCut& cut : testing::row_cuts(last, 4)) {
    SCOPED_TRACE(cut.name);
    // A fresh folder for each cut keeps the log of one cut apart from that of another.
    const std::string name = "torn" + std::to_string(++n);
    const Session s(session_folder(tmp, name, "{}", HEADER + row("pot_r01_s005.jpg", "1", "5") + cut.text));
    ASSERT_EQ(s.photos.size(), 1u);
    EXPECT_EQ(s.photos[0].text("photo"), "pot_r01_s005.jpg");
    EXPECT_EQ(s.refused, (std::vector<std::string>{(tmp / name / "capture_log.csv").string() +
                                                   " line 3 is cut short: left out."}));
    // Only the end is compared, because the summary begins with the folder's name, which changes
    // with each cut.
    EXPECT_TRUE(s.summary().ends_with("  1 row(s) of capture_log.csv left out, each named in the log."));
  }
}

// One log in the forms other programs save it in, read as every session log
// is: LF or CR LF line ends, a byte-order mark (a spreadsheet's "CSV UTF-8"),
// a blank last line; lines ended by a lone CR are refused by file and line
// and never read as rows, while a row cut after its CR stays torn.
TEST(SessionReader, ALogSavedByAnotherProgramIsReadAsEverySessionLog) {
  // The variants are derived from one CR LF text by removing characters, so they differ in line
  // ends alone and must give the same photos wherever they are readable.
  TempDir tmp;
  const std::string crlf = HEADER + row("a.jpg", "1", "1") + row("b.jpg", "1", "2");
  std::string lf = crlf;
  std::erase(lf, '\r');
  std::string lone_cr = crlf;
  std::erase(lone_cr, '\n');
  std::string cr_tail = row("b.jpg", "1", "2") + row("c.jpg", "1", "3");
  std::erase(cr_tail, '\n');
  // Both calls give rows of equal length, as stop "1" and "2" are one character each, so the cut
  // takes off just the final line feed and leaves the CR. The message must be that of a torn row,
  // not that of lone-CR lines.
  const std::string cut_after_cr = HEADER + row("a.jpg", "1", "1") + row("b.jpg", "1", "2").substr(0, row("b.jpg").size() - 1);
  const std::string lone = "from this line on, its lines end in a carriage return alone; the row is left out.";
  const struct {
    const char* name;
    std::string log;
    std::vector<std::string> photos;  // empty: refused
    std::string refused;              // the line naming the log, or the refusal
  } cases[] = {
      {"CR LF", crlf, {"a.jpg", "b.jpg"}, ""},
      {"LF", lf, {"a.jpg", "b.jpg"}, ""},
      {"a byte-order mark", "\xEF\xBB\xBF" + crlf, {"a.jpg", "b.jpg"}, ""},
      {"a blank last line", crlf + "\r\n", {"a.jpg", "b.jpg"}, ""},
      {"a row cut after its CR", cut_after_cr, {"a.jpg"}, "line 3 is cut short: left out."},
      {"a tail of lone-CR lines", HEADER + row("a.jpg", "1", "1") + cr_tail, {"a.jpg"}, "line 3: " + lone},
      {"lone-CR lines only", lone_cr, {}, "line 1: " + lone},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "saved" + std::to_string(++n);
    const fs::path folder = session_folder(tmp, name, "{}", c.log);
    const std::string file = (folder / "capture_log.csv").string();
    if (c.photos.empty()) {
      // With the header itself ended by a lone CR no row can be read, so the constructor throws.
      // Its message carries the reason after the usual text, since no session exists whose refused
      // list could hold it.
      EXPECT_EQ(message_of([&] { Session s(folder); }),
                std::string(NO_PHOTOS) + " " + file + " " + c.refused);
      continue;
    }
    // The session is built inside message_of(), so an unexpected exception becomes a recorded
    // failure for this case and the loop goes on. The optional stays empty then and must not be
    // read.
    std::optional<Session> s;
    const std::string failure = message_of([&] { s.emplace(folder); });
    if (!s) {
      ADD_FAILURE() << failure;
      continue;
    }
    std::vector<std::string> names;
    for (const PhotoRecord& p : s->photos) names.push_back(p.text("photo"));
    EXPECT_EQ(names, c.photos);
    EXPECT_EQ(s->refused, c.refused.empty() ? std::vector<std::string>{} : std::vector<std::string>{file + " " + c.refused});
  }
}

// The same file names are placed in several folders to show the order of the search, and a file is
// placed outside the session to show that a name with a path in it is not followed.
TEST(SessionReader, FindsEachPhotoOnce) {
  TempDir tmp;
  const auto watch = tmp / "watch";
  std::filesystem::create_directories(watch);
  // both.jpg lies in the watch folder and in the session's own, and the session's copy must win.
  // watch_only.jpg can be found just in the watch folder.
  tmp.write("watch/both.jpg", "w");
  tmp.write("watch/watch_only.jpg", "w");
  tmp.write("s/both.jpg", "s");
  tmp.write("s/trim.jpg", "s");
  tmp.write("s/backlit/twin.jpg", "b");
  tmp.write("s/masks_here/twin2.jpg", "b");
  // This file really exists where "../passwd" leads from the session folder, so joining the name
  // would find it. A missing file would prove nothing.
  tmp.write("passwd", "outside");
  const std::string record = R"({"plan": {"watch_folder": ")" + watch.string() + R"("}, "photo_folder": ")" +
                             (tmp / "s").string() + R"(", "mask_folder": null})";
  const std::string log = HEADER + row("both.jpg") + row("watch_only.jpg") + row(" trim.jpg ") + row("gone.jpg") +
                          row("../passwd") + row(".") + row((tmp / "passwd").string()) + row("a\\b.jpg") +
                          row("twin.jpg", "1", "1", "mask") + row("gone_backlit.jpg", "1", "2", "mask") +
                          row("../passwd", "1", "3", "mask");
  const Session s(session_folder(tmp, "s", record, log));
  ASSERT_EQ(s.photos.size(), 4u);
  EXPECT_EQ(s.photos[0].path, tmp / "s" / "both.jpg");
  EXPECT_EQ(s.photos[1].path, watch / "watch_only.jpg");
  // The name is trimmed for the search, while the cell keeps its spaces.
  EXPECT_EQ(s.photos[2].path, tmp / "s" / "trim.jpg");
  EXPECT_EQ(s.photos[2].text("photo"), " trim.jpg ");
  EXPECT_EQ(s.photos[3].path, std::nullopt);  // gone.jpg: not found
  ASSERT_EQ(s.backlit.size(), 2u);
  // With a null mask_folder the backlit photo is found in the session's "backlit" folder.
  EXPECT_EQ(s.backlit[0].path, tmp / "s" / "backlit" / "twin.jpg");
  EXPECT_EQ(s.backlit[1].path, std::nullopt);
  // gone.jpg is the one counted. gone_backlit.jpg has no file either, but missing() leaves backlit
  // photos out.
  EXPECT_EQ(s.missing(), 1);
  // Names that are not one plain file name are no photos, never joined nor
  // counted as not found: each is named with its file and line.
  const std::string log_path = (tmp / "s" / "capture_log.csv").string();
  const auto refused = [&](int line, const std::string& name) {
    return log_path + " line " + std::to_string(line) + ": the photo name '" + name +
           "' is not a plain file name; the row is left out.";
  };
  EXPECT_EQ(s.refused, (std::vector<std::string>{refused(6, "../passwd"), refused(7, "."),
                                                 refused(8, (tmp / "passwd").string()), refused(9, "a\\\\b.jpg"),
                                                 refused(12, "../passwd")}));
  EXPECT_TRUE(s.summary().ends_with("  1 photo file(s) not found.  5 row(s) of capture_log.csv left out, each named "
                                    "in the log."))
      << s.summary();

  // A mask folder named by the record.
  const Session named(session_folder(tmp, "s2", R"({"mask_folder": "../s/masks_here"})",
                                     HEADER + row("x.jpg") + row("twin2.jpg", "1", "1", "mask")));
  EXPECT_EQ(named.backlit[0].path, tmp / "s2" / "../s/masks_here" / "twin2.jpg");
}

// A photo logged twice (a stop taken again after a failed write, before
// resumes trimmed its rows) is one photo: its last row, at that row's place.
TEST(SessionReader, APhotoLoggedTwiceKeepsItsLastRow) {
  // Names are compared after trimming, so " a.jpg" is a second row for a.jpg. The first row is
  // dropped and the later one stays in its place, which puts b.jpg first.
  TempDir tmp;
  tmp.write("s/a.jpg", "x");
  tmp.write("s/b.jpg", "x");
  tmp.write("s/backlit/m.jpg", "x");
  const std::string log = HEADER + row("a.jpg", "1", "1") + row("b.jpg", "1", "2") + row(" a.jpg", "1", "1", "photo", "2") +
                          row("m.jpg", "1", "1", "mask") + row("m.jpg", "1", "1", "mask", "3");
  const Session s(session_folder(tmp, "s", "{}", log));
  ASSERT_EQ(s.photos.size(), 2u);
  EXPECT_EQ(s.photos[0].text("photo"), "b.jpg");
  EXPECT_EQ(s.photos[1].text("shot"), "2");
  EXPECT_EQ(s.photos[1].shot_i, 2);
  // The same rule holds among the backlit photos: of shots 1 and 3, the later row remains.
  ASSERT_EQ(s.backlit.size(), 1u);
  EXPECT_EQ(s.backlit[0].text("shot"), "3");
  // Counts are taken after the repeats are gone: five rows give two photos and one backlit. A
  // repeat is not a refusal, so no row is reported as left out.
  EXPECT_EQ(s.summary(), "s: 2 photo(s) in 1 ring(s), 1 backlit.");
}

// The sentences about files depend on what is on disk and on the names' endings, so these cases
// leave the photos unwritten except for found/a.jpg.
TEST(SessionReader, SummaryLines) {
  TempDir tmp;
  std::string big = HEADER;
  for (int ring = 1; ring <= 3; ++ring) {
    for (int stop = 1; stop <= 24; ++stop) {
      big += row("p" + std::to_string(ring) + "_" + std::to_string(stop) + ".jpg", std::to_string(ring),
                 std::to_string(stop));
      // Backlit twins for ring 1 alone: 3 x 24 gives 72 photos and 24 backlit, and the files not
      // found stay at 72, not 96.
      if (ring == 1) big += row("b" + std::to_string(stop) + ".jpg", "1", std::to_string(stop), "mask");
    }
  }
  const Session backlit(session_folder(tmp, "big", R"({"plan": {"session": "Pot"}})", big));
  EXPECT_EQ(backlit.summary(),
            "Pot: 72 photo(s) in 3 ring(s), 24 backlit.  72 photo file(s) not found.");
  tmp.write("found/a.jpg", "x");
  // In "cards" the two .card names are counted together, one of them backlit, and their sentence
  // stands in place of the one for the three missing .jpg files. The ending is matched by case:
  // a.CARD is just a photo whose file is not found.
  const struct {
    const char* name;
    std::string log;
    std::string want;
  } cases[] = {
      {"found", HEADER + row("a.jpg"), "found: 1 photo(s) in 1 ring(s)."},
      {"cards", HEADER + row("a.card") + row("b.card", "1", "1", "mask") + row("c.jpg") + row("d.jpg") + row("e.jpg"),
       "cards: 4 photo(s) in 1 ring(s), 1 backlit.  2 photo(s) are still on the camera's card: File > Import Card "
       "Photos puts them here."},
      {"missing", HEADER + row("a.jpg") + row("b.jpg") + row("c.jpg") + row("d.jpg") + row("e.jpg"),
       "missing: 5 photo(s) in 1 ring(s).  5 photo file(s) not found."},
      {"card case", HEADER + row("a.CARD"), "card case: 1 photo(s) in 1 ring(s).  1 photo file(s) not found."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Session(session_folder(tmp, c.name, "{}", c.log)).summary(), c.want) << c.name;
  }
}

TEST(SessionReader, LogFileFaults) {
  TempDir tmp;
  // Not UTF-8: a decoding failure the tab shows.
  const auto folder = session_folder(tmp, "latin", "{}", HEADER + row("caf\xE9.jpg"));
  try {
    Session s(folder);
    FAIL();
  } catch (const ValueError& e) {
    EXPECT_EQ(std::string(e.what()), "'utf-8' codec can't decode byte 0xe9 in position " +
                                         std::to_string(HEADER.size() + 3) + ": invalid continuation byte");
  }
  // Quoted cells with commas, quotes and line breaks; LF and CR line ends; a
  // column named twice keeps its first place and its last cell.
  const auto quoted = session_folder(tmp, "quoted", "{}",
                                     "photo,ring,pass,ring\n\"a,\"\"b\"\"\nc.jpg\",1,photo,4\r\"d.jpg\",7,,2\r\n");
  // The lone CR between the two rows ends the first one here, because a line ended by CR LF still
  // follows it, unlike the tails of lone-CR lines above.
  const Session s(quoted);
  ASSERT_EQ(s.photos.size(), 2u);
  EXPECT_EQ(s.photos[0].text("photo"), "a,\"b\"\nc.jpg");
  // Four columns give three cells, since the two "ring" columns share one. The later value wins: 4
  // over 1 in the first row, 2 over 7 in the second.
  EXPECT_EQ(s.photos[0].cells.size(), 3u);
  EXPECT_EQ(s.photos[0].ring_i, 4);
  EXPECT_EQ(s.photos[1].ring_i, 2);
}

TEST(SessionReader, NumbersAndStems) {
  const double inf = std::numeric_limits<double>::infinity();
  // Surrounding spaces, a sign and a bare leading or trailing point are accepted. Overflow gives
  // infinity and underflow a signed zero, not an absent value. Hexadecimal and "nan(1)", which C's
  // strtod takes, and "1_0", which Python's float takes, are refused.
  const struct {
    std::optional<std::string> text;
    std::optional<double> want;
  } nums[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},  {"abc", std::nullopt},  {"2.5", 2.5},
      {" -3 ", -3.0},               {"+4.", 4.0},        {".5", 0.5},            {"1e3", 1000.0},
      {"1E-2", 0.01},               {"inf", inf},        {"-Infinity", -inf},    {"1e999", inf},
      {"-1e-999", -0.0},            {".", std::nullopt}, {"1e", std::nullopt},   {"0x10", std::nullopt},
      {"1 2", std::nullopt},        {"--1", std::nullopt}, {"nan(1)", std::nullopt}, {"1_0", std::nullopt},
  };
  for (const auto& c : nums) {
    EXPECT_EQ(num(c.text), c.want) << c.text.value_or("(none)");
  }
  // These two cannot be settled by the table: NaN is unequal even to itself, and -0.0 compares
  // equal to 0.0, so the sign needs its own check.
  EXPECT_TRUE(std::isnan(*num(std::optional<std::string>("NaN"))));
  EXPECT_TRUE(std::signbit(*num(std::optional<std::string>("-1e-999"))));
  // JSON values follow the same rule for text, but a boolean is no number: true must not turn into
  // 1.
  EXPECT_EQ(num(Json(3)), 3.0);
  EXPECT_EQ(num(Json("7.25")), 7.25);
  EXPECT_EQ(num(Json(true)), std::nullopt);
  EXPECT_EQ(num(Json(nullptr)), std::nullopt);
  EXPECT_EQ(num(Json::array()), std::nullopt);

  // Only the last ending is removed, so "a.b.jpg" keeps "a.b". A leading dot starts a name and not
  // an ending, and any folder in front is dropped.
  const struct {
    const char* name;
    const char* stem;
  } stems[] = {{"IMG_0012.CR2", "IMG_0012"}, {"a.b.jpg", "a.b"},  {".hidden", ".hidden"},
               {"noext", "noext"},           {"dir/x.tif", "x"},  {"pot_r01_s001.card", "pot_r01_s001"}};
  for (const auto& c : stems) EXPECT_EQ(stem(c.name), c.stem) << c.name;
}

}  // namespace
}  // namespace pivotta
