// What the card import keeps beside a session's photos: the note of the shots
// a cut import left lacking a file and the record of what a card not proved
// the session's copied, each read as only the import writes it, and the
// proof that a card file is the photo a file in place began to be.

#include "app/card/card_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/core/errors.h"
#include "app/core/paths.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/time_zone.h"
#include "tests/support/io_faults.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using namespace pivotta::testing;

// A note names only logged shots that still lack a file, with plain file
// names. One that does not read as an import writes it (cut short, of another
// form, an entry of another form or with a name that is no plain file name)
// is set aside with its bytes, as "<note>.unreadable-<stamp>", and what of it
// reads is the note from then on: a hand-edited or torn note can neither hold
// an import back for good nor send a look outside the shot's folder, and the
// shots it may have named are not forgotten. Before, such a note named no
// shot and the next write replaced or removed it.
TEST(CardNote, ANoteNamesOnlyLoggedShotsThatStillLackAFile) {
  struct Case {
    const char* name;
    std::string note;
    Json waiting;
    bool set_aside;
  };
  const Json lacks_jpeg =
      Json::array({Json{{"shot", "pot_s002"}, {"lacks", Json::array({"pot_s002.JPG"})}}});
  const std::vector<Case> cases = {
      {"one shot lacking its JPEG",
       R"({"unfinished": [{"shot": "pot_s002", "files": ["pot_s002.NEF", "pot_s002.JPG"]}]})", lacks_jpeg, false},
      {"a shot whose files are all there", R"({"unfinished": [{"shot": "pot_s001", "files": ["pot_s001.NEF"]}]})",
       Json::array(), false},
      {"a shot the log does not hold", R"({"unfinished": [{"shot": "pot_s009", "files": ["pot_s009.JPG"]}]})",
       Json::array(), false},
      {"a file that is no plain file name",
       R"({"unfinished": [{"shot": "pot_s002", "files": ["../pot_s002.JPG"]}]})", Json::array(), true},
      {"a shot that is no plain file name", R"({"unfinished": [{"shot": "../pot_s002", "files": ["x.JPG"]}]})",
       Json::array(), true},
      {"a note cut short", R"({"unfinished": [{"shot": "pot_s002", "files": ["pot_s0)", Json::array(), true},
      {"an object without the list", R"({"shots": []})", Json::array(), true},
      {"an entry of another form beside a good one",
       R"({"unfinished": [{"shot": 3}, {"shot": "pot_s002", "files": ["pot_s002.NEF", "pot_s002.JPG"]}]})",
       lacks_jpeg, true},
  };
  const std::vector<CardShot> shots = {{"pot_s001", 10.0}, {"pot_s002", 13.0}};
  ScopedTimeZone zone(CET_ZONE);
  const std::string kept = std::string(CARD_UNFINISHED) + ".unreadable-20231114_231320";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    tmp.write("pot_s001.NEF", "raw");
    tmp.write("pot_s002.NEF", "raw");
    tmp.write(std::string(CARD_UNFINISHED), c.note);
    const CardNote note(tmp.path(), shots, 1700000000.0);
    EXPECT_EQ(note.waiting(shots), c.waiting);
    EXPECT_EQ(note.empty(), c.waiting.empty());
    EXPECT_EQ(note.unread(), c.set_aside ? std::vector<std::string>{kept} : std::vector<std::string>{});
    if (!c.set_aside) {
      EXPECT_TRUE(note.on_disk());
      continue;
    }
    EXPECT_EQ(tmp.read(kept), c.note);
    // what of it reads is the note now
    EXPECT_EQ(note.on_disk(), !c.waiting.empty());
    EXPECT_EQ(CardNote(tmp.path(), shots, 1700000000.0).waiting(shots), c.waiting);
  }
}

// A note set aside stays until the user removes it: a later import names it
// again and keeps it, a second one set aside takes a name of its own, and
// clearing the note leaves both.
TEST(CardNote, ANoteSetAsideStaysUntilTheUserRemovesIt) {
  ScopedTimeZone zone(CET_ZONE);
  TempDir tmp;
  const std::vector<CardShot> shots = {{"pot_s001", 10.0}};
  const std::string first = std::string(CARD_UNFINISHED) + ".unreadable-20231114_231320";
  tmp.write(std::string(CARD_UNFINISHED), "{\"unfinished\": [");
  CardNote(tmp.path(), shots, 1700000000.0);
  tmp.write(std::string(CARD_UNFINISHED), "cut");
  CardNote note(tmp.path(), shots, 1700000000.0);
  EXPECT_EQ(note.unread(), (std::vector<std::string>{first, first + "_2"}));
  note.add({"pot_s001", {"pot_s001.NEF", "pot_s001.JPG"}});
  tmp.write("pot_s001.NEF", "raw");
  tmp.write("pot_s001.JPG", "jpeg");
  note.settle("pot_s001");
  EXPECT_FALSE(fs::exists(tmp / std::string(CARD_UNFINISHED)));
  EXPECT_EQ(tmp.read(first), "{\"unfinished\": [");
  EXPECT_EQ(tmp.read(first + "_2"), "cut");
  EXPECT_EQ(CardNote(tmp.path(), shots, 1700000000.0).unread(), (std::vector<std::string>{first, first + "_2"}));
  fs::remove(tmp / first);
  fs::remove(tmp / (first + "_2"));
  EXPECT_TRUE(CardNote(tmp.path(), shots, 1700000000.0).unread().empty());
}

// The record of doubtful copies names only files in place of logged shots,
// by plain file names; an entry whose file is gone (the user deleted it)
// goes at once, and the record with it once it names nothing. One that does
// not read as an import writes it is set aside with its bytes, and what of
// it reads is the record from then on: a hand-edited or torn record can
// neither send a look outside the shot's folder nor lose the files it named
// without a word.
TEST(CardDoubts, TheRecordNamesOnlyFilesInPlaceOfLoggedShots) {
  struct Case {
    const char* name;
    std::string record;
    std::vector<std::string> names;  // the entries' files, as read
    bool set_aside;
    bool on_disk;  // the record is still there, as written
  };
  const std::string raw = R"({"shot": "pot_s002", "file": "pot_s002.NEF", "card": "100CAM/IMG_0002.NEF"})";
  const std::vector<Case> cases = {
      {"a copy in place", R"({"doubtful": [)" + raw + "]}", {"pot_s002.NEF"}, false, true},
      {"a copy the user deleted",
       R"({"doubtful": [{"shot": "pot_s001", "file": "pot_s001.JPG", "card": "IMG_0001.JPG"}]})", {}, false, false},
      {"a copy of a shot the log does not hold",
       R"({"doubtful": [{"shot": "pot_s009", "file": "pot_s002.NEF", "card": "IMG_0009.NEF"}]})", {}, false, false},
      {"a file that is no plain file name",
       R"({"doubtful": [{"shot": "pot_s002", "file": "../pot_s002.NEF", "card": "IMG_0002.NEF"}]})", {}, true,
       false},
      {"an entry without its card file", R"({"doubtful": [{"shot": "pot_s002", "file": "pot_s002.NEF"}]})", {}, true,
       false},
      {"a record cut short", R"({"doubtful": [{"shot": "pot_s002", "fi)", {}, true, false},
      {"an entry of another form beside a good one", R"({"doubtful": [{"shot": 2}, )" + raw + "]}", {"pot_s002.NEF"},
       true, true},
  };
  const std::vector<CardShot> shots = {{"pot_s001", 10.0}, {"pot_s002", 13.0}};
  ScopedTimeZone zone(CET_ZONE);
  const std::string kept = std::string(CARD_DOUBTFUL) + ".unreadable-20231114_231320";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    tmp.write("pot_s002.NEF", "raw");
    tmp.write(std::string(CARD_DOUBTFUL), c.record);
    const CardDoubts doubts(tmp.path(), shots, 1700000000.0);
    std::vector<std::string> names;
    for (const DoubtfulCopy& copy : doubts.copies()) names.push_back(copy.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(doubts.names(tmp / "pot_s002.NEF"), !c.names.empty());
    EXPECT_EQ(doubts.unread(), c.set_aside ? std::vector<std::string>{kept} : std::vector<std::string>{});
    if (c.set_aside) {
      EXPECT_EQ(tmp.read(kept), c.record);
    }
    EXPECT_EQ(fs::exists(tmp / std::string(CARD_DOUBTFUL)), c.on_disk);
    if (c.on_disk && !c.set_aside) {
      EXPECT_EQ(tmp.read(std::string(CARD_DOUBTFUL)), c.record);
    }
  }
}

// Recorded before the copies, in the form the import reads back, each file
// once; a file found in place in another letter case than recorded is the
// recorded one (a disk that ignores case lists it so); dropped when settled,
// and the record removed once it names nothing.
TEST(CardDoubts, CopiesAreRecordedBeforeTheyAreMadeAndDroppedWhenSettled) {
  TempDir tmp;
  const std::vector<CardShot> shots = {{"pot_s001", 10.0}, {"pot_s002", 13.0}};
  CardDoubts doubts(tmp.path(), shots, 0.0);
  const DoubtfulCopy raw{"pot_s002", "pot_s002.NEF", "100CAM/IMG_0002.NEF"};
  const DoubtfulCopy jpeg{"pot_s002", "pot_s002.JPG", "100CAM/IMG_0002.JPG"};
  doubts.add({raw, jpeg, raw});
  EXPECT_EQ(tmp.read(std::string(CARD_DOUBTFUL)),
            "{\n  \"doubtful\": [\n    {\n      \"shot\": \"pot_s002\",\n      \"file\": \"pot_s002.NEF\",\n"
            "      \"card\": \"100CAM/IMG_0002.NEF\"\n    },\n    {\n      \"shot\": \"pot_s002\",\n"
            "      \"file\": \"pot_s002.JPG\",\n      \"card\": \"100CAM/IMG_0002.JPG\"\n    }\n  ]\n}");
  EXPECT_TRUE(doubts.names(tmp / "pot_s002.NEF"));
  EXPECT_TRUE(doubts.names(tmp / "pot_s002.nef"));
  EXPECT_FALSE(doubts.names(tmp / "pot_s001.NEF"));

  // The raw copied, the JPEG not (the import was cut between them): read
  // again, only the raw is on record.
  tmp.write("pot_s002.NEF", "raw");
  CardDoubts again(tmp.path(), shots, 0.0);
  EXPECT_EQ(again.copies(), std::vector<DoubtfulCopy>{raw});
  again.drop({raw});
  EXPECT_TRUE(again.empty());
  EXPECT_FALSE(fs::exists(tmp / std::string(CARD_DOUBTFUL)));
}

// Noted before a shot's first copy, dropped once its last file is in place
// (in the letter case written, or its extension in lower case), and the note
// removed once it names no shot.
TEST(CardNote, AShotIsNotedUntilItsLastFileIsInPlace) {
  TempDir tmp;
  const std::vector<CardShot> shots = {{"pot_s001", 10.0}};
  CardNote note(tmp.path(), shots, 0.0);
  EXPECT_FALSE(note.on_disk());
  note.add({"pot_s001", {"pot_s001.NEF", "pot_s001.JPG"}});
  EXPECT_TRUE(fs::exists(tmp / std::string(CARD_UNFINISHED)));
  tmp.write("pot_s001.NEF", "raw");
  note.settle("pot_s001");
  EXPECT_EQ(CardNote(tmp.path(), shots, 0.0).waiting(shots),
            Json::array({Json{{"shot", "pot_s001"}, {"lacks", Json::array({"pot_s001.JPG"})}}}));
  tmp.write("pot_s001.jpg", "jpeg");
  note.settle("pot_s001");
  EXPECT_TRUE(note.empty());
  EXPECT_FALSE(fs::exists(tmp / std::string(CARD_UNFINISHED)));
}

TEST(CardNote, TheWaitingLineNamesSixShotsAndCountsTheRest) {
  Json waiting = Json::array();
  for (int i = 1; i <= 7; ++i) {
    const std::string stem = "s" + std::to_string(i);
    waiting.push_back(Json{{"shot", stem}, {"lacks", Json::array({stem + ".NEF", stem + ".JPG"})}});
  }
  EXPECT_EQ(card_waiting_text(waiting),
            "Still waiting for files an import cut short left out: s1 lacks s1.NEF and s1.JPG; s2 lacks s2.NEF and "
            "s2.JPG; s3 lacks s3.NEF and s3.JPG; s4 lacks s4.NEF and s4.JPG; s5 lacks s5.NEF and s5.JPG; s6 lacks "
            "s6.NEF and s6.JPG; and 1 more shot(s). Only the card those photos came from can complete them: import "
            "from it again before formatting it.");
  EXPECT_EQ(card_waiting_text(Json::array()), "");
}

// A JPEG of a 600-byte header (tables, frame, scan header) and then image
// data: a file in place proves to be it only as the beginning of it that
// reaches CARD_PROOF_JPEG bytes into the image data; another file kind only
// from CARD_PROOF_OTHER bytes on.
TEST(CardFiles, AFileInPlaceIsThatPhotoOnlyAsItsBeginningWellPastItsHeaders) {
  std::string jpeg("\xFF\xD8", 2);
  jpeg += std::string("\xFF\xDB\x02\x54", 4) + std::string(0x254 - 2, '\x01');  // a table segment
  jpeg += std::string("\xFF\xDA\x00\x0C", 4) + std::string(10, '\x02');          // the scan header
  const std::size_t data = jpeg.size();
  for (std::size_t i = 0; i < 20000; ++i) jpeg.push_back(static_cast<char>(i * 31 % 251));
  std::string raw;
  for (std::size_t i = 0; i < CARD_PROOF_OTHER + 1000; ++i) raw.push_back(static_cast<char>(i * 17 % 253));
  std::string other = jpeg;
  other[data + 100] ^= 0x40;
  struct Case {
    const char* name;
    std::string placed;
    std::string card;
    bool proves;
  };
  const std::vector<Case> cases = {
      {"empty", "", jpeg, false},
      {"the headers alone", jpeg.substr(0, data), jpeg, false},
      {"just short of the proof", jpeg.substr(0, data + CARD_PROOF_JPEG - 1), jpeg, false},
      {"at the proof", jpeg.substr(0, data + CARD_PROOF_JPEG), jpeg, true},
      {"the whole file", jpeg, jpeg, true},
      {"another photo with the same headers", other.substr(0, data + 8000), jpeg, false},
      {"longer than the card's file", jpeg + "x", jpeg, false},
      {"a raw file just short of the proof", raw.substr(0, CARD_PROOF_OTHER - 1), raw, false},
      {"a raw file at the proof", raw.substr(0, CARD_PROOF_OTHER), raw, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path placed = tmp.write("placed", c.placed);
    const fs::path card = tmp.write("card", c.card);
    EXPECT_EQ(begins_card_file(placed, card), c.proves);
  }
}

// The card is proved the session's by one pair of the same bytes, and the
// proof reads little: pairs of two sizes are unequal without a byte read; of
// one kind of file at most three pairs of one size are read, the kind of
// smaller files first and the smaller pairs first; the first proof ends it.
// A file that cannot be read while a pair is compared is an OsError naming it
// with the system's reason, never "not the same photo". Each row's files
// that must not be read fail every read: a read of them shows as that error.
TEST(CardFiles, TheCardIsProvedByAFewPairsOfOneSizeAndTheFirstOfTheSameBytes) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  // A file's bytes: `seed` tells one photo from another of one size.
  const auto bytes = [](int seed, std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
      out[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13) % 251);
    return out;
  };
  // One pair: the file in place and the card's, by seed and size, and
  // whether its files may be read.
  struct Pair {
    std::string ext;
    int placed;
    int card;
    std::size_t size;
    std::size_t card_size;
    bool read;
  };
  struct Case {
    const char* name;
    std::vector<Pair> pairs;
    bool proved;
    std::string unreadable;  // a card file that gives an input/output error
  };
  const std::vector<Case> cases = {
      {"one pair of the same bytes", {{".JPG", 1, 1, 900, 900, true}}, true, ""},
      {"pairs of two sizes only",
       {{".JPG", 1, 1, 900, 901, false}, {".NEF", 2, 2, 5000, 4000, false}},
       false,
       ""},
      {"one size, other bytes", {{".NEF", 1, 2, 5000, 5000, true}}, false, ""},
      {"the fourth pair of a kind the only one of the same bytes",
       {{".NEF", 1, 9, 5000, 5000, true},
        {".NEF", 2, 9, 5001, 5001, true},
        {".NEF", 3, 9, 5002, 5002, true},
        {".NEF", 4, 4, 5003, 5003, false}},
       false,
       ""},
      {"the smaller kind first, its smaller pair first",
       {{".NEF", 1, 1, 5000, 5000, false}, {".JPG", 2, 2, 901, 901, false}, {".JPG", 3, 3, 900, 900, true}},
       true,
       ""},
      {"a raw of the same bytes after three JPEGs that differ",
       {{".JPG", 1, 9, 900, 900, true},
        {".JPG", 2, 9, 901, 901, true},
        {".JPG", 3, 9, 902, 902, true},
        {".JPG", 4, 4, 903, 903, false},
        {".NEF", 5, 5, 5000, 5000, true}},
       true,
       ""},
      {"a card file that cannot be read", {{".NEF", 1, 1, 5000, 5000, true}}, false, "card_0.NEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    testsupport::IoFaults faults;
    std::vector<CardPair> pairs;
    for (std::size_t i = 0; i < c.pairs.size(); ++i) {
      const Pair& p = c.pairs[i];
      const std::string n = std::to_string(i);
      pairs.push_back({tmp.write("placed_" + n + p.ext, bytes(p.placed, p.size)),
                       tmp.write("card_" + n + p.ext, bytes(p.card, p.card_size)), p.size, p.card_size});
      if (!p.read) {
        faults.fail_reads("placed_" + n + p.ext, EACCES);
        faults.fail_reads("card_" + n + p.ext, EACCES);
      }
    }
    if (c.unreadable.empty()) {
      EXPECT_EQ(card_proved_by(pairs), c.proved);
      continue;
    }
    faults.fail_reads(c.unreadable, EIO, 4096);
    try {
      card_proved_by(pairs);
      ADD_FAILURE() << "no error";
    } catch (const OsError& e) {
      EXPECT_EQ(std::string(e.what()),
                "[Errno 5] Input/output error: '" + path_to_utf8(tmp / c.unreadable) + "'");
    }
  }
}

}  // namespace
}  // namespace pivotta
