#pragma once
// The one point that every write of a run's files passes once its bytes are
// where they belong: a file written whole and renamed into place, a photo copied
// or moved into place, a log row on the disk. The program itself sets no
// observer. A test that must end a writer exactly between two writes (a kill
// test: SIGKILL at the Nth write) sets one; it is called on the writing thread
// right after the write, before the writer goes on, so the Nth write is always
// the same one.
//
// Beside it, the steps that make those writes last through a power cut, in the
// order they are made: a file's bytes flushed to the disk (a photo, a ".tmp",
// a log row), a folder's entries flushed, a rename. A test that checks the
// order of photo, sidecar and row sets a disk observer; the steps pass it only
// when they worked.
//
// Any thread; the observers are set before the writers start and cleared after
// they end. No time is read.

#include <filesystem>
#include <functional>

namespace pivotta {

using WriteObserver = std::function<void(const std::filesystem::path& written)>;

// Sets the process's observer; an empty one clears it.
void set_write_observer(WriteObserver observer);

// Tells the observer, when one is set, that `path` was written.
void passed_write(const std::filesystem::path& path);

// One step that makes a write last.
struct DiskStep {
  enum class Kind {
    file_synced,    // `path`'s bytes are on the disk
    folder_synced,  // the entries of the folder `path` are on the disk
    renamed,        // `from` now stands under the name `path`
  };
  Kind kind = Kind::file_synced;
  std::filesystem::path path;
  std::filesystem::path from;
};

using DiskObserver = std::function<void(const DiskStep& step)>;

// Sets the process's disk observer; an empty one clears it.
void set_disk_observer(DiskObserver observer);

// Tells the disk observer, when one is set, of a step made.
void passed_disk_step(const DiskStep& step);

}  // namespace pivotta
