// Safe names, torn CSV rows and new session folders.
#include "app/core/session_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/errors.h"
#include "tests/support/app/temp_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(SafeName, ReplacesEachCharacterThatIsNotALetterDigitDashOrUnderscore) {
  const struct {
    const char* text;
    const char* fallback;
    const char* expected;
  } cases[] = {
      {"Vase 2", "turntable", "Vase_2"},
      {"ring 2.5", "turntable", "ring_2_5"},
      {"a:b?c*", "pano", "a_b_c_"},
      {"\xC3\x89t\xC3\xA9", "pano", "_t_"},              // one _ per character, not per byte
      {"\xF0\x9F\x93\xB7 shot", "pano", "__shot"},         // a character beyond the basic plane
      {"   ", "pano", "___"},
      {"", "pano", "pano"},
      {"", "n/a: raw", "n/a: raw"},                        // the fallback is not made safe
      {"My-Set_A", "stack", "My-Set_A"},
      {"con\\dir/..", "move", "con_dir___"},
      {"tab\there\nnewline", "move", "tab_here_newline"},
      {"\xFF\xFE", "move", "__"},                          // bytes that are no character each count as one
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(safe_name(c.text, c.fallback), c.expected);
  }
}

TEST(TrimCutRow, DropsOnlyALastLineWithoutLineFeed) {
  const struct {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"torn last row", "a,b\r\n1,2\r\n3,", "a,b\r\n1,2\r\n"},
      {"cut after its carriage return", "a,b\r\n1,2\r", "a,b\r\n"},
      {"ends with a line feed", "a,b\r\n1,2\r\n", "a,b\r\n1,2\r\n"},
      {"one unfinished line", "a,b", ""},
      {"empty", "", ""},
      {"only a line feed", "\n", "\n"},
      {"long torn row", std::string(200000, 'x') + "\n" + std::string(150000, 'y'), std::string(200000, 'x') + "\n"},
      {"long single line", std::string(300000, 'z'), ""},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = tmp.write("log.csv", c.before);
    trim_cut_row(file);
    EXPECT_EQ(tmp.read(file), c.after);
  }
}

// One rule for every log's last line: torn unless a line feed ends it. The
// rows are the whole lines' records as wide as the header; a row of another
// width, or one whose quotation mark is never closed, does not read.
TEST(SessionLog, TheLastLineIsTornUnlessALineFeedEndsIt) {
  const std::string header = "photo,frame,mm\r\n";
  const std::string one = "a_001.jpg,1,50.000\r\n";
  const std::string two = "a_002.jpg,2,51.000\r\n";
  const struct {
    std::string name;
    std::string text;
    std::vector<CsvRow> rows;
    std::optional<std::size_t> torn;
    std::size_t keep;
  } cases[] = {
      {"whole", header + one + two, {{"a_001.jpg", "1", "50.000"}, {"a_002.jpg", "2", "51.000"}}, {}, 56},
      {"cut inside a field", header + one + "a_002.jpg,2,51", {{"a_001.jpg", "1", "50.000"}}, 3, 36},
      {"cut after a separator", header + one + "a_002.jpg,2,", {{"a_001.jpg", "1", "50.000"}}, 3, 36},
      // every field there: only the missing line feed tells it from a whole row
      {"cut after the \\r", header + one + "a_002.jpg,2,51.000\r", {{"a_001.jpg", "1", "50.000"}}, 3, 36},
      {"line end gone", header + one + "a_002.jpg,2,51.000", {{"a_001.jpg", "1", "50.000"}}, 3, 36},
      {"lines ended by LF alone", "photo,frame,mm\na,1,2\nb,2", {{"a", "1", "2"}}, 3, 21},
      {"the header cut", "photo,fra", {}, 1, 0},
      {"blank lines are no rows", header + "\r\n" + one + "\r\n", {{"a_001.jpg", "1", "50.000"}}, {}, 40},
      {"a lone CR inside ends a line", "photo,frame,mm\ra,1,2\r\nb,2,3", {{"a", "1", "2"}}, 3, 22},
      {"empty", "", {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SessionLog log = session_log(c.text);
    std::vector<CsvRow> rows;
    for (const CsvRecord& r : log.rows) rows.push_back(r.fields);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(log.torn, c.torn);
    EXPECT_EQ(log.keep, c.keep);
    EXPECT_EQ(log.keep, whole_lines(c.text));
    EXPECT_TRUE(log.damaged.empty());
  }
}

TEST(SessionLog, ARowThatDoesNotReadIsDamagedWithItsLine) {
  const SessionLog log = session_log(
      "photo,frame,mm\r\n"
      "a,1,2\r\n"
      "b,2\r\n"
      "c,3,4,5\r\n"
      "d,4,6\r\n"
      "\"e,5,7\r\n"
      "f,6,8\r\n");
  ASSERT_EQ(log.rows.size(), 2u);
  EXPECT_EQ(log.rows[1].fields[0], "d");
  EXPECT_EQ(log.rows[1].line, 5u);
  // the quotation mark swallows the lines after it: one damaged row, no cut
  EXPECT_EQ(log.damaged, (std::vector<DamagedRow>{{3, "2 field(s) where the header has 3"},
                                                  {4, "4 field(s) where the header has 3"},
                                                  {6, "a quotation mark is never closed"}}));
  EXPECT_EQ(log.torn, std::nullopt);

  const fs::path file = "/s/pano_log.csv";
  EXPECT_EQ(left_out_lines(file, {{6, "b"}, {3, "a"}}, 9),
            (std::vector<std::string>{"/s/pano_log.csv line 3: a; the row is left out.",
                                      "/s/pano_log.csv line 6: b; the row is left out.",
                                      "/s/pano_log.csv line 9 is cut short: left out."}));
  EXPECT_EQ(refused_name_line(file, 4, "../x"),
            "/s/pano_log.csv line 4: the photo name '../x' is not a plain file name; the row is left out.");
  EXPECT_EQ(field_fault("frame", "3x", "a whole number"), "its frame '3x' is not a whole number");
  EXPECT_EQ(damaged_log_reason("stack_log.csv", log.damaged),
            "the log stack_log.csv is damaged at line 3 (2 field(s) where the header has 3) and at 2 more line(s)");
  EXPECT_EQ(damaged_log_reason("stack_log.csv", {}), "");
}

// A tail after the last line feed that holds a carriage return before its
// last byte, outside quotes, is lines another program ended with a lone CR:
// damage at the tail's first line, never torn, never cut, never read as rows.
// A tail ending in its only CR, and a CR inside quotes, stay a torn last line.
TEST(SessionLog, LinesEndedByALoneCarriageReturnAreDamageNeverATornRow) {
  const std::string header = "photo,frame,mm\r\n";
  const std::string one = "a_001.jpg,1,50.000\r\n";
  const std::string lone = std::string(LONE_CR_LINES);
  const struct {
    const char* name;
    std::string text;
    std::size_t rows;
    std::optional<std::size_t> torn;
    std::vector<DamagedRow> damaged;
  } cases[] = {
      {"a CR-only file", "photo,frame,mm\ra_001.jpg,1,50.000\ra_002.jpg,2,51.000\r", 0, {}, {{1, lone}}},
      {"CR-only without a last CR", "photo,frame,mm\ra_001.jpg,1,50.000", 0, {}, {{1, lone}}},
      {"CR lines after LF lines", header + one + "a_002.jpg,2,51.000\ra_003.jpg,3,52.000\r", 1, {}, {{3, lone}}},
      {"a tail ending in its one CR", header + one + "a_002.jpg,2,51.000\r", 1, 3, {}},
      {"the header alone, ended by a CR", "photo,frame,mm\r", 0, 1, {}},
      {"a CR inside quotes in a torn row", header + one + "\"a\rb\",2,5", 1, 3, {}},
      {"a blank last line", header + one + "\r\n", 1, {}, {}},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SessionLog log = session_log(c.text);
    EXPECT_EQ(log.rows.size(), c.rows);
    EXPECT_EQ(log.torn, c.torn);
    EXPECT_EQ(log.damaged, c.damaged);
    EXPECT_EQ(tail_is_damage(c.text), !c.damaged.empty());
    const fs::path file = tmp.write("log.csv", c.text);
    trim_cut_row(file);
    EXPECT_EQ(tmp.read(file).size(), c.damaged.empty() ? whole_lines(c.text) : c.text.size());
  }
  EXPECT_EQ(damaged_log_reason("stack_log.csv", session_log("photo,frame\ra,1\r").damaged),
            "the log stack_log.csv is damaged at line 1 (from this line on, its lines end in a carriage return alone)");
}

// Every reader reads a log through read_log_text: a byte-order mark dropped
// (its bytes told, for a reader that cuts the file), and anything but a
// regular file refused with the file's name, a pipe without being opened.
TEST(ReadLogText, DropsAByteOrderMarkAndReadsOnlyARegularFile) {
  TempDir tmp;
  const LogText marked = read_log_text(tmp.write("a.csv", "\xEF\xBB\xBFphoto,frame\r\n"));
  EXPECT_EQ(marked.state, LogText::State::ok);
  EXPECT_EQ(marked.text, "photo,frame\r\n");
  EXPECT_EQ(marked.dropped, 3u);
  EXPECT_EQ(session_log(marked.text).header, (CsvRow{"photo", "frame"}));
  EXPECT_EQ(read_log_text(tmp / "none.csv").state, LogText::State::missing);

  fs::create_directory(tmp / "folder.csv");
  const LogText folder = read_log_text(tmp / "folder.csv");
  EXPECT_EQ(folder.state, LogText::State::unreadable);
  EXPECT_EQ(folder.problem, "'" + (tmp / "folder.csv").string() + "': it is not a regular file");
  EXPECT_THROW(read_log_or_throw(tmp / "folder.csv"), OsError);
#if !defined(_WIN32)
  const fs::path pipe = tmp / "pipe.csv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const LogText fifo = read_log_text(pipe);
  EXPECT_EQ(fifo.state, LogText::State::unreadable);
  EXPECT_EQ(fifo.problem, "'" + pipe.string() + "': it is not a regular file");
#endif
  const LogText latin = read_log_text(tmp.write("latin.csv", "photo\r\nd\xE9j\xE0.jpg\r\n"));
  EXPECT_EQ(latin.state, LogText::State::unreadable);
  EXPECT_FALSE(latin.utf8);
  EXPECT_THROW(read_log_or_throw(tmp / "latin.csv"), ValueError);
}

// A last line torn inside a character (a photo name with an "é" cut by a
// power cut) is the torn line like any other: the log reads, its whole rows
// are rows, and only that line is "cut short". Any other byte that is not
// UTF-8 still makes the log "not UTF-8 text", and a tail of lines ended by a
// lone CR stays damage though it ends inside a character. Before, the whole
// log was refused as not UTF-8 for the cut character alone.
TEST(ReadLogText, ALastLineTornInsideACharacterIsTheTornLineAndNothingElseIs) {
  const std::string head = "photo,frame\r\na.jpg,1\r\n";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> fault;  // log_utf8_fault
    std::size_t rows = 1;
    std::optional<std::size_t> torn = std::nullopt;
    std::size_t damaged = 0;
  };
  const std::vector<Case> cases = {
      {"an ASCII tail", head + "caf", std::nullopt, 1, 3},
      {"inside a two-byte character", head + "caf\xC3", std::nullopt, 1, 3},
      {"inside a three-byte character, after two bytes", head + "5 \xE2\x82", std::nullopt, 1, 3},
      {"inside a three-byte character, after one byte", head + "5 \xE2", std::nullopt, 1, 3},
      {"inside a four-byte character", head + "\xF0\x9F\x93", std::nullopt, 1, 3},
      {"a whole character last", head + "caf\xC3\xA9", std::nullopt, 1, 3},
      {"no line feed at all", "photo,fr\xC3", std::nullopt, 0, 1},
      {"an invalid byte in a whole line before the tail", "photo,frame\r\nd\xE9j\xE0,1\r\ncaf\xC3", 14},
      {"an invalid byte in the tail before its last character", head + "\xFF" "caf\xC3", head.size()},
      {"a cut character inside the tail", head + "caf\xC3,2", head.size() + 3},
      {"a cut character before the last line feed", head + "caf\xC3\r\n", head.size() + 3},
      {"a lone continuation byte last", head + "caf\xA9", head.size() + 3},
      {"a lead byte that begins no character", head + "caf\xF8", head.size() + 3},
      {"bytes no character begins with (an overlong form)", head + "\xE0\x80", head.size()},
      {"bytes no character begins with (a surrogate)", head + "\xED\xA0", head.size()},
      {"lone CR lines cut inside a character", "photo,frame\ra.jpg,1\rb\xC3", std::nullopt, 0, std::nullopt, 1},
  };
  TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(log_utf8_fault(c.text), c.fault);
    const LogText log = read_log_text(tmp.write("log.csv", c.text));
    if (c.fault) {
      EXPECT_EQ(log.state, LogText::State::unreadable);
      EXPECT_FALSE(log.utf8);
      EXPECT_EQ(log.problem, (tmp / "log.csv").string() + " is not UTF-8 text");
      EXPECT_EQ(log.reason, "it is not UTF-8 text");
      EXPECT_THROW(read_log_or_throw(tmp / "log.csv"), ValueError);
      continue;
    }
    ASSERT_EQ(log.state, LogText::State::ok);
    EXPECT_EQ(log.text, c.text) << "read as it is; the torn line is every reader's to leave out";
    const SessionLog rows = session_log(log.text);
    EXPECT_EQ(rows.rows.size(), c.rows);
    EXPECT_EQ(rows.torn, c.torn);
    EXPECT_EQ(rows.damaged.size(), c.damaged);
  }
}

TEST(TrimCutRow, AMissingFileOrAFolderIsLeftAloneSilently) {
  TempDir tmp;
  EXPECT_NO_THROW(trim_cut_row(tmp / "missing.csv"));
  EXPECT_FALSE(fs::exists(tmp / "missing.csv"));
  fs::create_directory(tmp / "folder.csv");
  EXPECT_NO_THROW(trim_cut_row(tmp / "folder.csv"));
  EXPECT_TRUE(fs::is_directory(tmp / "folder.csv"));
}

TEST(CreateNewFolder, NeverHandsOutAFolderThatExists) {
  TempDir tmp;
  const fs::path parent = tmp / "out/sessions";
  const fs::path a = create_new_folder(parent, "Vase_20241024_153005");
  const fs::path b = create_new_folder(parent, "Vase_20241024_153005");
  tmp.write("out/sessions/Vase_20241024_153005_3", "a file takes the name too");
  const fs::path c = create_new_folder(parent, "Vase_20241024_153005");
  EXPECT_EQ(a.filename(), "Vase_20241024_153005");
  EXPECT_EQ(b.filename(), "Vase_20241024_153005_2");
  EXPECT_EQ(c.filename(), "Vase_20241024_153005_4");
  for (const fs::path& p : {a, b, c}) EXPECT_TRUE(fs::is_directory(p)) << p;
}

TEST(CreateNewFolder, FailsWithOsErrorWhenTheParentCannotBeMade) {
  TempDir tmp;
  tmp.write("blocker", "a file where the parent folder should be");
  EXPECT_THROW(create_new_folder(tmp / "blocker/sub", "s"), OsError);
}

TEST(UnusedName, CountsOnPastTakenNames) {
  TempDir tmp;
  EXPECT_EQ(unused_name(tmp / "x.kept"), tmp / "x.kept");
  tmp.write("x.kept", "");
  tmp.write("x.kept_2", "");
  EXPECT_EQ(unused_name(tmp / "x.kept"), tmp / "x.kept_3");
}

}  // namespace
}  // namespace pivotta
