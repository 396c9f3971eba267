// RunFolder: the session folder a run writes into, known by what it is (the
// device it lives on and its number there) and not by its name alone. A run
// notes it once it has made or opened the folder and checks it before every
// photo it fires or collects and before every sidecar, row and record it
// writes. A folder the user renamed, moved or removed meanwhile (its path now
// names nothing, or another folder: a copy, or one a camera's server made
// again) ends the run with an Abort that says so, and nothing is written under
// the old name: no record or log made anew there, no row into a log file that was
// removed while the run kept it open, no photo saved there by the camera's
// server. The folder is kept open while any copy of its RunFolder lives (the
// run's, its tab's, an export's), so that its number goes to no other folder
// meanwhile: a folder removed and made again under its name at once would
// otherwise get the same number on most disks.
//
// WatchFolder: the watch folder a run takes its photos from, as the run found
// it once the first photo came (before that the watch engine's waiting
// stands: a folder made later, or made again, is taken as it is). From then
// on the run asks, where it asks of its session, whether the folder is still
// the one and the photos it logged from it are still there, so that it never
// ends saying they are in the watch folder when they are not. A resumed run
// notes, before it moves, the photos of the rows it keeps from before its
// stop, and asks the same of them. A photo gone from a folder that is still
// the run's is named in the line that ends the run.
//
// Values the run's own thread keeps; each check asks the file system a few
// times and reads no time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/abort.h"
#include "platform/folder_id.h"

namespace pivotta {

// "<folder> was moved, renamed or removed while the run wrote into it --
// stopped; what was written before went with it": a tab's end line puts it
// after "<run> ended: " and closes the sentence.
std::string folder_lost_text(const std::filesystem::path& folder);

class RunFolder {
 public:
  // Notes the folder `path` names now and keeps it open; OsError when it
  // names none or it cannot be opened.
  explicit RunFolder(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  // The folder's identity as it was noted.
  const platform::FolderId& id() const { return open_->id(); }
  // Whether the path still names the folder noted.
  bool here() const;
  // An Abort with folder_lost_text when it does not.
  void check() const;
  // The Abort check() raises, for a run that ends with it another way.
  Abort lost() const;

 private:
  std::filesystem::path path_;
  std::shared_ptr<const platform::OpenFolder> open_;  // shared by the copies
};

// "the watch folder <folder> was moved, renamed or replaced, or photos the run
// logged from it are no longer in it -- stopped": after "<run> ended: ", as
// folder_lost_text.
std::string watch_lost_text(const std::filesystem::path& folder);
// "a, b, c, d, e, f and 3 more": the names given six at most, for a line that
// names the photos gone.
std::string some_names(const std::vector<std::string>& names);
// "the watch folder <folder> no longer holds photos the run logged from it:
// <names> -- stopped", the names of the photos (their file names) given six at
// most, then "and <N> more": the line of a folder that is still the run's.
std::string watch_photos_lost_text(const std::filesystem::path& folder,
                                   const std::vector<std::string>& names);
// "the watch folder <folder> no longer holds photos logged before the stop:
// <names> -- not carried on; put them back into it and resume, or START
// again", the names as watch_photos_lost_text gives them: the line of a
// resumed run that finds photos of the rows it keeps gone.
std::string watch_kept_lost_text(const std::filesystem::path& folder, const std::vector<std::string>& names);

class WatchFolder {
 public:
  // The watch folder `path`. `id_lasts` says whether the folder's identity
  // can be trusted; none: the file system's kind says (platform::
  // folder_id_lasts), asked when the first photo is noted.
  explicit WatchFolder(std::filesystem::path path, std::optional<bool> id_lasts = std::nullopt);

  const std::filesystem::path& path() const { return path_; }
  // A photo the run took from the folder and logs where it is: the first one
  // notes the folder as it is then (its identity, the folder kept open; none
  // when it cannot be opened, which leaves the photos to judge by).
  void took(const std::filesystem::path& photo);
  // A resumed run's photos of the rows it keeps from before its stop, by their
  // file names in the folder, noted as took() notes its own (the first noted notes the folder) and checked with
  // them from then on; called before the run moves. An Abort with
  // watch_kept_lost_text naming those that are not in the folder now.
  void kept(const std::vector<std::string>& names);

  // Whether the folder is still the run's: always before the first photo;
  // after it, its path names the folder noted (where its identity can be
  // trusted) and the first and the latest photo logged are there (where it
  // cannot, each a file of the size it had). A check for every row and photo,
  // of a few file-system questions however long the run.
  bool here() const;
  // The same with every photo logged looked at: the check before the run's
  // end line.
  bool all_here() const;
  // An Abort when here(), or all_here(), is false.
  void check() const;
  void check_all() const;
  // The Abort they raise: with watch_lost_text when the folder is no longer
  // the run's (its path names another folder or none), else with
  // watch_photos_lost_text naming every logged photo not there.
  Abort lost() const;
  // Whether the folder itself is no longer the one noted (its path names
  // another folder or none; where its numbers cannot be trusted, none): what
  // lost() says with watch_lost_text. False before the first photo.
  bool moved() const;
  // The file names of the logged photos that are not there (each looked at as
  // all_here() looks at it), in the order they were noted.
  std::vector<std::string> missing() const;

 private:
  struct Photo {
    std::filesystem::path path;
    std::optional<std::uintmax_t> size;
  };
  bool photo_here(const Photo& photo) const;
  bool folder_here() const;
  void note(const std::filesystem::path& photo);

  std::filesystem::path path_;
  std::optional<bool> id_lasts_;
  std::optional<RunFolder> folder_;  // noted with the first photo
  bool by_id_ = false;               // whether folder_'s identity decides
  std::vector<Photo> photos_;
};

// The watch folder of a run whose camera engine is of `kind`, with `folder`
// the plan's watch folder: none but for the watch folder's engine ("watch")
// and a folder named.
std::optional<WatchFolder> run_watch_folder(std::string_view kind, const std::string& folder);

}  // namespace pivotta
