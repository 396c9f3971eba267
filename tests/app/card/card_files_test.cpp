// What the card import keeps beside a session's photos: the note of the shots
// a cut import left lacking a file, read as only the import writes it, and the
// proof that a card file is the photo a file in place began to be.

#include "app/card/card_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/paths.h"
#include "tests/support/app/temp_dir.h"
#include "tests/support/app/time_zone.h"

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

}  // namespace
}  // namespace pivotta
