// The folder watcher on a scripted file probe and a virtual clock, the default
// probe on real temporary folders, and the wait for photos.

#include <gtest/gtest.h>

#include "capture/capture_engines.h"
#include "tests/capture/capture_fixtures.h"

namespace {

using namespace capture;
using namespace capture_test;

// Pads to three digits, so 7 gives "s007.nef" and name order equals number order. `i` has to lie
// in 0 to 999: with four digits, `3 - digits.size()` wraps around to a huge count and the string
// constructor throws.
std::string fmt_name(int i) {
  std::string digits = std::to_string(i);
  return "s" + std::string(3 - digits.size(), '0') + digits + ".nef";
}

// Watchers made here share one clock and one probe, so a test moves time and files for all of them
// together. "/watch" is only a name to the scripted probe; nothing is read from disk.
class WatcherTest : public ::testing::Test {
 protected:
  std::shared_ptr<VirtualCaptureClock> clock = std::make_shared<VirtualCaptureClock>();
  std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>();
  const fs::path dir = "/watch";

  // Building a watcher lists the folder and takes what is there as its starting point, so files
  // that should count have to be put in after this call.
  FolderWatcher make(double settle = 0.6, bool recursive = false) {
    return FolderWatcher(dir, {.recursive = recursive, .settle = settle, .probe = probe, .clock = clock});
  }
  std::vector<std::string> poll(FolderWatcher& w) { return names(w.poll()); }
  using Names = std::vector<std::string>;
};

TEST_F(WatcherTest, APhotoCopiedInOneGoCountsAtTheFirstPollSettleSecondsLater) {
  FolderWatcher w = make(0.5);
  probe->put(dir / "a.nef", {.size = 100});
  EXPECT_EQ(poll(w), Names{});  // first seen: never reported by this poll
  clock->advance(0.25);
  EXPECT_EQ(poll(w), Names{});
  // 0.25 + 0.25 is exact in binary, so this poll really falls on the limit and shows that reaching
  // `settle` is enough.
  clock->advance(0.25);  // exactly `settle` after the first sight
  EXPECT_EQ(poll(w), Names{"a.nef"});
  clock->advance(5.0);
  EXPECT_EQ(poll(w), Names{});  // reported once

  // This watcher starts with a.nef already present, so only b.nef is new to it.
  FolderWatcher d = make();  // the default settle, 0.6 s
  probe->put(dir / "b.nef", {.size = 100});
  EXPECT_EQ(poll(d), Names{});
  clock->advance(0.59);
  EXPECT_EQ(poll(d), Names{});
  clock->advance(0.02);
  EXPECT_EQ(poll(d), Names{"b.nef"});
}

TEST_F(WatcherTest, EveryChangeOfSizeAndEveryEmptyPollStartsTheTimingAgain) {
  FolderWatcher w = make();
  probe->put(dir / "grow.cr3", {.size = 10});
  probe->put(dir / "empty.cr3", {.size = 0});
  EXPECT_EQ(poll(w), Names{});
  clock->advance(0.5);
  // The change at 0.5 s restarts the timing, so the file is due at 1.1 s, not 0.6 s. The poll at
  // 1.0 s is too early and the one at 2.0 s reports it.
  probe->set_size(dir / "grow.cr3", 20);
  EXPECT_EQ(poll(w), Names{});
  clock->advance(0.5);  // 1.0 s since the first sight, 0.5 s at this size
  EXPECT_EQ(poll(w), Names{});
  for (int i = 0; i < 5; ++i) {
    clock->advance(1.0);
    const Names got = poll(w);
    EXPECT_EQ(got, i == 0 ? Names{"grow.cr3"} : Names{}) << i;  // the empty file never
  }
  // The file has been listed for 6 s by now, but time spent at size 0 does not count towards
  // settling.
  probe->set_size(dir / "empty.cr3", 7);
  EXPECT_EQ(poll(w), Names{});  // its timing starts with the content
  clock->advance(0.6);
  EXPECT_EQ(poll(w), Names{"empty.cr3"});
}

TEST_F(WatcherTest, ASettledFileThatCannotBeReadCountsAtTheFirstPollItOpensWithoutAnotherWait) {
  FolderWatcher w = make();
  // The size can be read but the content cannot, as with a file another program still holds open.
  probe->put(dir / "held.arw", {.size = 50, .read_fails = true});
  EXPECT_EQ(poll(w), Names{});
  clock->advance(0.6);
  EXPECT_EQ(poll(w), Names{});
  clock->advance(0.1);
  EXPECT_EQ(poll(w), Names{});
  // The size has been steady since the start, so the file remains settled while it is locked. Once
  // it opens, 0.01 s is enough and no new 0.6 s begins.
  probe->set_read_fails(dir / "held.arw", false);
  clock->advance(0.01);
  EXPECT_EQ(poll(w), Names{"held.arw"});
}

TEST_F(WatcherTest, ASizeThatCannotBeReadLeavesTheFileAsItWas) {
  FolderWatcher w = make();
  // The file is listed, but without a size there is nothing to time, so the 5 s that follow do not
  // help it settle.
  probe->put(dir / "a.dng", {.size = 50, .size_fails = true});
  EXPECT_EQ(poll(w), Names{});
  clock->advance(5.0);
  EXPECT_EQ(poll(w), Names{});
  probe->set_size_fails(dir / "a.dng", false);
  EXPECT_EQ(poll(w), Names{});  // first sight of its size
  clock->advance(0.6);
  EXPECT_EQ(poll(w), Names{"a.dng"});
}

TEST_F(WatcherTest, TheFilesOfOneShotCountOnce) {
  FolderWatcher w = make();
  // Settling in the same poll: the first in listing order wins, the other is dropped for good.
  probe->put(dir / "DSC_0001.NEF", {.size = 9});
  // The two names differ in letter case and extension only, so they share one key and are one
  // shot.
  probe->put(dir / "dsc_0001.jpg", {.size = 3});
  poll(w);
  clock->advance(0.6);
  EXPECT_EQ(poll(w), Names{"DSC_0001.NEF"});
  clock->advance(10.0);
  EXPECT_EQ(poll(w), Names{});

  // The JPEG reported first: the RAW is dropped when it turns up, after a rebase too.
  probe->put(dir / "DSC_0002.JPG", {.size = 3});
  poll(w);
  clock->advance(0.6);
  EXPECT_EQ(poll(w), Names{"DSC_0002.JPG"});
  // rebase() resets which files are known but keeps the keys of reported shots. The RAW is put in
  // after it and so is a new file; only the remembered key holds it back.
  w.rebase();
  probe->put(dir / "DSC_0002.NEF", {.size = 9});
  for (int i = 0; i < 3; ++i) {
    clock->advance(1.0);
    EXPECT_EQ(poll(w), Names{});
  }

  // Files of the same name in different sub-folders are different shots.
  FolderWatcher deep = make(0.6, true);
  probe->put(dir / "a" / "IMG.CR2", {.size = 9});
  probe->put(dir / "b" / "IMG.CR2", {.size = 9});
  poll(deep);
  clock->advance(0.6);
  // Whole paths are compared, because the bare names would be the same for both photos.
  const std::vector<fs::path> got = deep.poll();
  EXPECT_EQ(got, (std::vector<fs::path>{dir / "a" / "IMG.CR2", dir / "b" / "IMG.CR2"}));
}

TEST_F(WatcherTest, OnlyFilesWithAWatchedExtensionCountInAnyLetterCase) {
  FolderWatcher w = make();
  // ".nef" is a hidden name without an extension, "d.NEF.part" has the extension ".part", and "f."
  // ends in a bare dot, so none of the three is a photo.
  for (const char* name : {"A.NEF", "noext", ".nef", "b.xmp", "c.tmp", "d.NEF.part", "e.Jpeg", "f."}) {
    probe->put(dir / name, {.size = 5});
  }
  poll(w);
  clock->advance(0.6);
  EXPECT_EQ(poll(w), (Names{"A.NEF", "e.Jpeg"}));

  // The caller's extensions are folded to lower case as well, so ".JPG" matches g.jpg.
  FolderWatcher jpeg_only(dir, {.exts = {".JPG"}, .probe = probe, .clock = clock});
  EXPECT_EQ(jpeg_only.exts(), std::vector<std::string>{".jpg"});
  probe->put(dir / "g.jpg", {.size = 5});
  probe->put(dir / "h.nef", {.size = 5});
  jpeg_only.poll();
  clock->advance(0.6);
  EXPECT_EQ(names(jpeg_only.poll()), Names{"g.jpg"});
}

TEST_F(WatcherTest, FilesPresentAtBuildOrRebaseNeverCountEvenWhileStillWritten) {
  probe->put(dir / "old.nef", {.size = 10});
  FolderWatcher w = make();
  // A known file stays known by its path; a new size does not make it a new photo.
  probe->set_size(dir / "old.nef", 20);
  probe->put(dir / "new.nef", {.size = 10});
  w.poll();
  clock->advance(1.0);
  EXPECT_EQ(poll(w), Names{"new.nef"});
  probe->put(dir / "late.nef", {.size = 10});
  // This poll has started timing late.nef. rebase() has to drop that pending entry, or the file
  // would be reported 1 s later.
  w.poll();    // pending...
  w.rebase();  // ...and now part of the starting point
  clock->advance(1.0);
  EXPECT_EQ(poll(w), Names{});
}

TEST_F(WatcherTest, PhotosSettlingTogetherComeOldestFirstAndInListingOrderAtEqualTimes) {
  FolderWatcher w = make();
  // The files are put in out of time order, so the result can only come from sorting by time. The
  // unreadable time of d.nef sorts it before all others.
  probe->put(dir / "c.nef", {.size = 1, .mtime = 30.0});
  probe->put(dir / "a.nef", {.size = 1, .mtime = 10.0});
  probe->put(dir / "b.nef", {.size = 1, .mtime = 10.0});
  probe->put(dir / "d.nef", {.size = 1, .mtime = 0.0});  // a time that cannot be read counts as 0.0
  w.poll();
  clock->advance(0.6);
  EXPECT_EQ(poll(w), (Names{"d.nef", "a.nef", "b.nef", "c.nef"}));
}

TEST_F(WatcherTest, RemembersTheLast200ReportedShots) {
  FolderWatcher w = make();
  // One shot more than the memory holds, so exactly one key is pushed out. With equal times the
  // shots are reported in listing order, which makes s000 the oldest key.
  for (int i = 0; i < 201; ++i) probe->put(dir / fmt_name(i), {.size = 1});
  w.poll();
  clock->advance(0.6);
  EXPECT_EQ(w.poll().size(), 201u);
  // s000's key was pushed out; s001's is still remembered.
  probe->put(dir / "s000.jpg", {.size = 1});
  probe->put(dir / "s001.jpg", {.size = 1});
  w.poll();
  clock->advance(0.6);
  EXPECT_EQ(poll(w), Names{"s000.jpg"});
}

TEST_F(WatcherTest, AFolderThatCannotBeListedFailsTheBuildAndThePoll) {
  probe->fail_listing(true);
  EXPECT_THROW(make(), fs::filesystem_error);
  probe->fail_listing(false);
  FolderWatcher w = make();
  // The watcher exists by now, so the failure comes from poll() itself, and wait_for_photos passes
  // it on without trying again.
  probe->fail_listing(true);
  EXPECT_THROW(w.poll(), fs::filesystem_error);
  EXPECT_THROW(wait_for_photos(w, 1, 10.0), fs::filesystem_error);
}

// Only the last extension goes, so "a.b.JPG" keeps "a.b", and a name that merely starts with a dot
// has none to lose. The folder is part of the key and is lowered too.
TEST_F(WatcherTest, ShotKeyIsThePathWithoutExtensionInLowerCase) {
  EXPECT_EQ(FolderWatcher::stem("/W/Sub/DSC_0001.NEF"), "/w/sub/dsc_0001");
  EXPECT_EQ(FolderWatcher::stem("/w/.hidden"), "/w/.hidden");
  EXPECT_EQ(FolderWatcher::stem("/w/a.b.JPG"), "/w/a.b");
}

// ---------------------------------------------------------------- the default probe

TEST(DefaultFileProbe, ListsRegularFilesAndWalksSubFoldersOnlyWhenAsked) {
  TempFolder tmp;
  write_file(tmp / "a.jpg", "x");
  write_file(tmp / "sub" / "b.jpg", "x");
  write_file(tmp / "sub" / "deeper" / "c.jpg", "x");
  fs::create_directory(tmp / "folder.jpg");                 // a folder is no file, whatever its name
  // If this link were followed, b.jpg and c.jpg would turn up twice in the deep listing.
  fs::create_directory_symlink(tmp / "sub", tmp / "link");  // links to folders are not followed
  fs::create_symlink(tmp / "a.jpg", tmp / "alias.jpg");     // a link to a file is a file
  const FileProbeRef probe = default_file_probe();

  std::vector<std::string> flat = names(probe->list(tmp.path(), false));
  // A directory is read in no fixed order, so the names are sorted before they are compared.
  std::sort(flat.begin(), flat.end());
  EXPECT_EQ(flat, (std::vector<std::string>{"a.jpg", "alias.jpg"}));
  std::vector<std::string> deep = names(probe->list(tmp.path(), true));
  std::sort(deep.begin(), deep.end());
  EXPECT_EQ(deep, (std::vector<std::string>{"a.jpg", "alias.jpg", "b.jpg", "c.jpg"}));

  // A missing folder yields an empty list, not an error, so a watcher can be built before its
  // folder exists.
  EXPECT_TRUE(probe->list(tmp / "missing", true).empty());
  EXPECT_TRUE(probe->list(tmp / "a.jpg", true).empty());  // a file is no folder
}

TEST(DefaultFileProbe, ReadsSizesTimesAndOneByte) {
  TempFolder tmp;
  write_file(tmp / "a.nef", "12345");
  write_file(tmp / "empty.nef", "");
  const FileProbeRef probe = default_file_probe();
  EXPECT_EQ(probe->size(tmp / "a.nef"), 5u);
  EXPECT_EQ(probe->size(tmp / "missing.nef"), std::nullopt);
  // The file time has to be on the same scale as the clock's wall time; the 60 s leave room for a
  // slow run.
  EXPECT_NEAR(probe->mtime(tmp / "a.nef"), real_clock()->wall(), 60.0);
  EXPECT_EQ(probe->mtime(tmp / "missing.nef"), 0.0);
  EXPECT_TRUE(probe->read_byte(tmp / "a.nef"));
  // An empty file passes: the answer tells whether the file can be opened and read, not whether a
  // byte was there.
  EXPECT_TRUE(probe->read_byte(tmp / "empty.nef"));
  EXPECT_FALSE(probe->read_byte(tmp / "missing.nef"));
}

TEST(FolderWatcherOnDisk, AFolderMissingAtRebaseCountsEverythingThatArrivesWithIt) {
  TempFolder tmp;
  auto clock = std::make_shared<VirtualCaptureClock>();
  // The folder does not exist yet, so the starting point is empty and later files all count as
  // new.
  FolderWatcher w(tmp / "later", {.clock = clock});
  EXPECT_TRUE(w.poll().empty());
  write_file(tmp / "later" / "a.jpg", "jpeg");
  write_file(tmp / "later" / "b.nef", "raw");
  EXPECT_TRUE(w.poll().empty());
  clock->advance(0.6);
  std::vector<std::string> got = names(w.poll());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"a.jpg", "b.nef"}));
}

// ---------------------------------------------------------------- waiting

TEST_F(WatcherTest, WaitingForNoPhotosReturnsAtOnce) {
  FolderWatcher w = make();
  // Building the watcher has already listed the folder, so only the difference from this number
  // belongs to the wait.
  const int before = probe->listings();
  bool asked = false;
  // The callback would stop the wait if it were asked, so a count of 0 has to return before both
  // the stop question and the first poll.
  EXPECT_TRUE(wait_for_photos(w, 0, 10.0, [&] { return asked = true; }).empty());
  EXPECT_FALSE(asked);
  EXPECT_EQ(probe->listings(), before);
}

TEST_F(WatcherTest, AStopBeforeTheFirstPollEndsTheWait) {
  FolderWatcher w = make();
  const int before = probe->listings();
  try {
    wait_for_photos(w, 1, 10.0, [] { return true; });
    FAIL() << "no CaptureCancelled";
  } catch (const CaptureCancelled& e) {
    EXPECT_STREQ(e.what(), "stopped");
  }
  EXPECT_EQ(probe->listings(), before);

  int asked = 0;
  // A time-out of 0 means no limit here, unlike in DccEngine::shoot, where it ends the shot at
  // once. Only the stop can end this wait.
  EXPECT_THROW(wait_for_photos(w, 1, 0.0, [&] { return ++asked == 3; }), CaptureCancelled);
  EXPECT_EQ(probe->listings(), before + 2);  // two polls, then the stop before the third
}

// The limit has to be passed, not just reached. With polls every 0.25 s, 5 s are reached after 20
// pauses and passed after 21; 0.4 s is passed at 0.5 s, after 2.
TEST_F(WatcherTest, ATimeOutSaysHowManyArrivedAfterThePollPastIt) {
  struct Case {
    double timeout;
    const char* text;
    std::size_t sleeps;
  };
  const Case cases[] = {
      {5.0, "0 of 2 photo(s) arrived in 5 s", 21},
      {2.5, "0 of 2 photo(s) arrived in 2 s", 11},  // no decimals, ties to even
      {0.4, "0 of 2 photo(s) arrived in 0 s", 2},
      {120.0, "0 of 2 photo(s) arrived in 120 s", 481},
  };
  for (const Case& c : cases) {
    // Each case gets its own clock, so its pauses are counted from zero.
    auto case_clock = std::make_shared<VirtualCaptureClock>();
    FolderWatcher w(dir, {.probe = probe, .clock = case_clock});
    try {
      wait_for_photos(w, 2, c.timeout);
      ADD_FAILURE() << "no CaptureTimeout for " << c.timeout;
    } catch (const CaptureTimeout& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
    EXPECT_EQ(case_clock->sleeps().size(), c.sleeps) << c.timeout;
  }

  // One of two: the count is in the text.
  FolderWatcher w = make();
  probe->put(dir / "one.nef", {.size = 1});
  try {
    // The wait throws even though one photo arrived; that photo shows up only as a number in the
    // text.
    wait_for_photos(w, 2, 3.0);
    FAIL() << "no CaptureTimeout";
  } catch (const CaptureTimeout& e) {
    EXPECT_STREQ(e.what(), "1 of 2 photo(s) arrived in 3 s");
  }
}

TEST_F(WatcherTest, WithoutATimeOutTheWaitGoesOnAndAPhotoFoundPastTheTimeOutStillCounts) {
  FolderWatcher w = make();
  clock->on_sleep([&](double) {
    // The hook puts the file in again at every later pause, but at the same size, so its timing is
    // not restarted.
    if (clock->elapsed() >= 100.0) probe->put(dir / "late.nef", {.size = 1});
  });
  EXPECT_EQ(names(wait_for_photos(w, 1, 0.0)), std::vector<std::string>{"late.nef"});
  clock->on_sleep({});

  // Seen first at 0.5 s, settled at the poll at 1.25 s, past the 1.0 s time-out.
  auto c2 = std::make_shared<VirtualCaptureClock>();
  auto p2 = std::make_shared<ScriptedProbe>();
  FolderWatcher w2(dir, {.probe = p2, .clock = c2});
  c2->on_sleep([&](double) {
    if (c2->elapsed() >= 0.5) p2->put(dir / "edge.nef", {.size = 1});
  });
  // The file is due at 0.5 + 0.6 = 1.1 s. At 1.0 s the limit is only reached, so one more pause
  // follows, and the poll at 1.25 s comes before the time-out is checked.
  EXPECT_EQ(names(wait_for_photos(w2, 1, 1.0)), std::vector<std::string>{"edge.nef"});
  EXPECT_DOUBLE_EQ(c2->elapsed(), 1.25);
}

TEST_F(WatcherTest, PhotosBeyondTheCountAreSeenAndNeverReturned) {
  FolderWatcher w = make();
  probe->put(dir / "newer.nef", {.size = 1, .mtime = 20.0});
  probe->put(dir / "older.nef", {.size = 1, .mtime = 10.0});
  // Both photos settle in the same poll and the older one fills the count. The newer one has been
  // reported by that poll as well, so the next wait does not find it.
  EXPECT_EQ(names(wait_for_photos(w, 1, 10.0)), std::vector<std::string>{"older.nef"});
  EXPECT_THROW(wait_for_photos(w, 1, 2.0), CaptureTimeout);

  // Photos of separate polls are gathered in order.
  probe->put(dir / "first.nef", {.size = 1, .mtime = 50.0});
  clock->on_sleep([&](double) {
    // second.nef has the older time but arrives in a later poll. Sorting by time works within one
    // poll only, so it still comes after first.nef.
    if (clock->elapsed() > 30.0) probe->put(dir / "second.nef", {.size = 1, .mtime = 40.0});
  });
  EXPECT_EQ(names(wait_for_photos(w, 2, 0.0)), (std::vector<std::string>{"first.nef", "second.nef"}));
}

}  // namespace
