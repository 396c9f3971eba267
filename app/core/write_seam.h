#pragma once
// The one point that every write of a run's files passes once its bytes are
// where they belong: a file written whole and renamed into place, a photo copied
// or moved into place, a log row on the disk. The program itself sets no
// observer. A test that must end a writer exactly between two writes (a kill
// test: SIGKILL at the Nth write) sets one; it is called on the writing thread
// right after the write, before the writer goes on, so the Nth write is always
// the same one.
//
// Any thread; the observer is set before the writers start and cleared after
// they end. No time is read.

#include <filesystem>
#include <functional>

namespace pivotta {

using WriteObserver = std::function<void(const std::filesystem::path& written)>;

// Sets the process's observer; an empty one clears it.
void set_write_observer(WriteObserver observer);

// Tells the observer, when one is set, that `path` was written.
void passed_write(const std::filesystem::path& path);

}  // namespace pivotta
