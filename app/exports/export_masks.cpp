// The masks step of the export job. Photos are taken in stem order; runs of
// photos that share a source (the shots of one stop sharing its backlit twin)
// go whole to one of a few worker threads (one per processor the process may
// use, at most eight), each holding one encoded mask, so a shared source is
// decoded, masked and encoded once, as in a plain loop. A worker keeps its photo's and
// mask's buffers from one photo to the next, and the image library runs inside
// each worker without threads of its own: the workers are the parallelism.
//
// A worker hands each encoded mask to a writer thread (one per worker) and goes
// on with the next photo while the file is written, flushed to the disk and
// renamed into place: waiting for the disk never holds up the image work. A
// mask counts as made only once its rename is done.
//
// A photo whose bytes cannot be had, or that is no whole picture (empty, of no
// known format, damaged, cut short, more pixels than a camera makes), is
// skipped with a line that names its file and says why; the step goes on. A
// source the export already named as no photo is skipped without a second
// line. The export thread reports progress, report lines and the masks made in
// stem order and ends the step at the first failure in that order (a mask that
// cannot be encoded or written); after a cancel or a failure no new photo
// starts and no new file is written, and the workers and writers are joined
// before the step returns.

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/atomic_file.h"
#include "app/core/paths.h"
#include "app/exports/export_job.h"
#include "app/exports/masks.h"
#include "platform/cpu_count.h"
#include "platform/thread_name.h"

namespace pivotta {

namespace {

constexpr std::size_t MAX_MASK_WORKERS = 8;
constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

struct Entry {
  std::string stem;
  fs::path source;
};

enum class Outcome { pending, made, skipped, failed, not_started };

struct Slot {
  Outcome outcome = Outcome::pending;
  fs::path file{};
  std::exception_ptr error{};
  std::string why{};  // a skipped photo's fault; empty when its bytes could not be had
};

struct MaskSettings {
  std::string source{};
  std::int64_t offset = 0;
  std::int64_t grow = 0;
  fs::path folder{};
};

// What the export thread and the workers share.
class MaskWork {
 public:
  MaskWork(std::vector<Entry> entries, MaskSettings settings, const std::atomic<bool>& cancel)
      : entries_(std::move(entries)), settings_(std::move(settings)), cancel_(cancel), slots_(entries_.size()) {
    for (std::size_t i = 0; i < entries_.size();) {
      std::size_t end = i + 1;
      while (end < entries_.size() && entries_[end].source == entries_[i].source) ++end;
      runs_.emplace_back(i, end);
      i = end;
    }
  }

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t runs() const { return runs_.size(); }

  // A worker's life: whole runs, one after another, until none is left.
  void work() {
    platform::set_current_thread_name("export masks");
    MaskMaker maker;
    std::string bytes;
    std::string png;  // the cached mask's file, the same for every photo sharing its source
    std::optional<std::string> refused;  // or why the cached source gives none
    bool cached = false;
    fs::path cached_source;
    for (;;) {
      const std::size_t r = next_run_.fetch_add(1);
      if (r >= runs_.size()) return;
      for (std::size_t i = runs_[r].first; i < runs_[r].second; ++i) {
        if (!may_start(i)) {
          finish(i, {.outcome = Outcome::not_started});
          continue;
        }
        const Entry& e = entries_[i];
        try {
          if (!cached || cached_source != e.source) {
            if (!image_bytes_into(e.source, bytes)) {
              finish(i, {.outcome = Outcome::skipped});
              continue;
            }
            cached = false;  // a make that fails leaves no mask to reuse
            refused.reset();
            try {
              png = mask_png(maker.make(bytes, settings_.source, settings_.offset, settings_.grow).mask);
            } catch (const PhotoUnreadable& no_photo) {
              refused = no_photo.reason();
            }
            cached = true;
            cached_source = e.source;
          }
          if (refused) {
            finish(i, {.outcome = Outcome::skipped, .why = *refused});
            continue;
          }
          queue_write(i, png);
        } catch (...) {
          failed_at(i);
          finish(i, {.outcome = Outcome::failed, .error = std::current_exception()});
        }
      }
    }
  }

  // A writer's life: the masks handed over, each written whole and renamed into
  // place, until the step is abandoned.
  void write() {
    platform::set_current_thread_name("export masks io");
    for (;;) {
      Write w;
      {
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [&] { return abandoned_.load() || !writes_.empty(); });
        if (abandoned_.load()) return;
        w = std::move(writes_.front());
        writes_.pop_front();
      }
      // Nothing after the first failure is needed; nothing after a cancel is
      // started, but a mask made for a photo that was let through is kept.
      if (w.index > first_failure_.load()) {
        finish(w.index, {.outcome = Outcome::not_started});
        continue;
      }
      fs::path file;
      try {
        file = settings_.folder / path_from_utf8(entries_[w.index].stem + ".png");
        write_file_atomic(file, w.png);
        finish(w.index, {.outcome = Outcome::made, .file = file});
      } catch (...) {
        // A file cut short by the failure is not left beside the masks.
        std::error_code ignored;
        if (!file.empty()) fs::remove(tmp_path(file), ignored);
        failed_at(w.index);
        finish(w.index, {.outcome = Outcome::failed, .error = std::current_exception()});
      }
    }
  }

  // Blocks until photo i is settled.
  Slot wait(std::size_t i) {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [&] { return slots_[i].outcome != Outcome::pending; });
    return slots_[i];
  }

  // No photo and no write starts any more.
  void abandon() {
    {
      std::lock_guard lock(mutex_);
      abandoned_.store(true);
    }
    queued_.notify_all();
  }

  // The export thread has passed its cancel check for photo i.
  void admit(std::size_t i) { admitted_.store(i + 1); }

 private:
  // Photos before the first failure still run, so the step ends on the first
  // failure in stem order; after a cancel only those the export thread has let
  // through, as a plain loop would.
  bool may_start(std::size_t i) const {
    if (abandoned_.load() || i >= first_failure_.load()) return false;
    return !cancel_.load() || i < admitted_.load();
  }

  void failed_at(std::size_t i) {
    std::size_t seen = first_failure_.load();
    while (i < seen && !first_failure_.compare_exchange_weak(seen, i)) {
    }
  }

  struct Write {
    std::size_t index = 0;
    std::string png{};
  };

  void queue_write(std::size_t i, std::string png) {
    {
      std::lock_guard lock(mutex_);
      writes_.push_back({.index = i, .png = std::move(png)});
    }
    queued_.notify_one();
  }

  void finish(std::size_t i, Slot slot) {
    {
      std::lock_guard lock(mutex_);
      slots_[i] = std::move(slot);
    }
    settled_.notify_all();
  }

  const std::vector<Entry> entries_;
  const MaskSettings settings_;
  const std::atomic<bool>& cancel_;
  std::vector<std::pair<std::size_t, std::size_t>> runs_;
  std::atomic<std::size_t> next_run_{0};
  std::atomic<std::size_t> first_failure_{NONE};
  std::atomic<std::size_t> admitted_{0};  // photos below it passed the cancel check
  std::atomic<bool> abandoned_{false};
  std::mutex mutex_;  // guards slots_ and writes_
  std::condition_variable settled_;
  std::condition_variable queued_;
  std::vector<Slot> slots_;
  std::deque<Write> writes_;
};

// The workers and their writers, joined when the step leaves by any road;
// nothing new starts then.
class MaskWorkers {
 public:
  MaskWorkers(MaskWork& work, std::size_t count) : work_(work) {
    for (std::size_t i = 0; i < count; ++i) {
      threads_.emplace_back([&work] { work.work(); });
      threads_.emplace_back([&work] { work.write(); });
    }
  }
  ~MaskWorkers() {
    work_.abandon();
    for (std::thread& t : threads_) t.join();
  }
  MaskWorkers(const MaskWorkers&) = delete;
  MaskWorkers& operator=(const MaskWorkers&) = delete;

 private:
  MaskWork& work_;
  std::vector<std::thread> threads_;
};

}  // namespace

void ExportJob::do_masks() {
  const std::map<std::string, fs::path> sources = mask_sources(sess());
  const fs::path folder = folder_below({MASKS_FOLDER});

  std::vector<Entry> entries;
  for (const auto& [stem, source] : sources) entries.push_back({stem, source});
  MaskWork work(std::move(entries),
                {.source = options().mask_source, .offset = options().mask_offset, .grow = options().mask_grow,
                 .folder = folder},
                cancel_);
  std::size_t count = mask_workers_;
  if (count == 0) count = std::clamp<std::size_t>(platform::usable_cpu_count(), 1, MAX_MASK_WORKERS);
  const auto total = static_cast<std::int64_t>(work.entries().size());
  std::int64_t made = 0;
  {
    masks_on_calling_threads_only();
    MaskWorkers workers(work, std::min(count, work.runs()));
    for (std::size_t n = 0; n < work.entries().size(); ++n) {
      const Entry& e = work.entries()[n];
      check();
      work.admit(n);
      progress(static_cast<std::int64_t>(n), total, "mask " + e.stem);
      const Slot slot = work.wait(n);
      switch (slot.outcome) {
        case Outcome::made:
          masks_[e.stem] = slot.file;
          ++made;
          break;
        case Outcome::skipped:
          if (!named_as_no_photo(e.source)) {
            const std::string name = path_to_utf8(e.source.filename());
            say(slot.why.empty() ? "Mask skipped -- could not read " + name + "."
                                 : "Mask skipped -- " + name + " " + slot.why + ".");
          }
          break;
        case Outcome::failed:
          std::rethrow_exception(slot.error);
        case Outcome::not_started:
        case Outcome::pending:
          // Only a cancel leaves a photo before the first failure unstarted.
          check();
          throw ExportError(std::string(EXPORT_STOPPED));
      }
    }
  }
  say("Masks: " + std::to_string(made) + " made from " +
      (sess().backlit.empty() ? "the photos themselves" : "the backlit photos") + ", in " + path_to_utf8(folder) +
      ".");
}

}  // namespace pivotta
