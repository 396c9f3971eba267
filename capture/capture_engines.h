#pragma once
// The camera side of every run: the photo file kinds, the engine hints, the
// folder watcher that recognises photos newly arrived in a folder and
// completely written, the wait for a number of such photos, the two camera
// engines (the camera server's, which fires the camera and finds the photo it
// reports; the watch folder's, which collects photos other software saves),
// and the reading of the preview JPEGs embedded in raw photo files.
//
//   WatchEngine engine("/photos/in");
//   engine.prepare({});                                   // what is there now never counts
//   auto photos = engine.collect({.count = 2, .timeout = 120.0, .cancelled = stop});
//
// Threads: an engine, and so a watcher, is used by one thread at a time (a
// run's worker, or a short-lived check thread); shoot and collect block it.
// preview_jpegs is a pure function, safe on any thread.
//
// Time: every deadline, interval and pause goes through the engine's Clock
// (now() and sleep()); the camera server's engine also compares the Clock's
// wall() with file modification times. The engines poll at fixed periods; a
// STOP reaches them only through their `cancelled` test, at their polls.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "capture/clock.h"
#include "capture/dcc_client.h"
#include "capture/errors.h"

namespace capture {

// ---------------------------------------------------------------- photo kinds

namespace detail {
template <std::size_t A, std::size_t B, std::size_t C>
constexpr std::array<std::string_view, A + B + C> concat(const std::array<std::string_view, A>& a,
                                                         const std::array<std::string_view, B>& b,
                                                         const std::array<std::string_view, C>& c) {
  std::array<std::string_view, A + B + C> out{};
  std::size_t i = 0;
  for (auto x : a) out[i++] = x;
  for (auto x : b) out[i++] = x;
  for (auto x : c) out[i++] = x;
  return out;
}
}  // namespace detail

// File-name extensions, lower case with their dot, for membership tests.
inline constexpr std::array<std::string_view, 26> RAW_EXTS = {
    ".nef", ".nrw", ".cr2", ".cr3", ".crw", ".arw", ".srf", ".sr2", ".raf", ".rw2", ".rwl", ".orf", ".ori",
    ".pef", ".dng", ".3fr", ".fff", ".iiq", ".x3f", ".srw", ".erf", ".kdc", ".dcr", ".mrw", ".mos", ".gpr"};
inline constexpr std::array<std::string_view, 2> JPEG_EXTS = {".jpg", ".jpeg"};
inline constexpr std::array<std::string_view, 6> OTHER_EXTS = {".tif",  ".tiff", ".png",
                                                               ".heic", ".heif", ".hif"};
// RAW_EXTS, then JPEG_EXTS, then OTHER_EXTS.
inline constexpr std::array<std::string_view, 34> IMAGE_EXTS =
    detail::concat(RAW_EXTS, JPEG_EXTS, OTHER_EXTS);

// The extension of a file name: from its last dot on, as written; empty when the
// name has no dot, its only dot is its first character (".hidden") or its last
// dot is its last character ("photo.").
inline std::string extension_of(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot);
}

// The extension in lower case (ASCII letters).
inline std::string lower_extension_of(const std::filesystem::path& path) {
  std::string ext = extension_of(path);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

template <std::size_t N>
constexpr bool is_one_of(const std::array<std::string_view, N>& exts, std::string_view ext) {
  for (std::string_view e : exts) {
    if (e == ext) return true;
  }
  return false;
}

// ---------------------------------------------------------------- engine hints

struct BrandHint {
  std::string_view kind;
  std::string_view hint;
};

// Which cameras suit each engine kind, as the camera choice shows it. The
// shutter-cable engine's hint ("card") is the application's to add.
inline constexpr std::array<BrandHint, 2> BRAND_HINT = {{
    {"dcc", "Nikon and Canon over USB (and other bodies digiCamControl supports)"},
    {"watch",
     "Any camera brand -- photos arrive from the maker's tethering software (Sony Imaging Edge, Fujifilm X "
     "Acquire, Lumix Tether, OM Capture, Capture One...)"},
}};

// The hint of `kind`, or none for a kind this table does not know.
std::optional<std::string_view> brand_hint(std::string_view kind);

// ---------------------------------------------------------------- file access

// What the watcher asks of the file system; the default is std::filesystem. A
// test scripts its own to play files that cannot be read. Safe on any thread.
class FileProbe {
 public:
  virtual ~FileProbe() = default;
  // The regular files of `folder` (and, with `recursive`, of its sub-folders at
  // any depth, links to folders not followed), in listing order. Empty when
  // `folder` is not an existing folder; an entry whose test fails is left out;
  // a failure to enumerate `folder` itself throws std::filesystem::filesystem_error.
  virtual std::vector<std::filesystem::path> list(const std::filesystem::path& folder, bool recursive) const;
  // The size in bytes, or none when it cannot be read.
  virtual std::optional<std::uintmax_t> size(const std::filesystem::path& file) const;
  // The modification time in seconds since the Unix epoch, 0.0 when it cannot be read.
  virtual double mtime(const std::filesystem::path& file) const;
  // Opens the file, reads one byte and closes it; false when opening or reading
  // fails (an empty file reads fine).
  virtual bool read_byte(const std::filesystem::path& file) const;
};

using FileProbeRef = std::shared_ptr<const FileProbe>;

// One std::filesystem probe for every caller.
FileProbeRef default_file_probe();

// ---------------------------------------------------------------- watcher

// Recognises the photos that arrive in a folder and are completely written: a
// file counts once its size is not 0 and has held from the poll that first saw
// it until a poll at least `settle` seconds later, and it can then be read. Files
// of one shot (same path without extension, any case: a RAW and its JPEG) count
// as one photo. Files present at the last rebase() never count.
class FolderWatcher {
 public:
  // The shot keys of the last this many reported photos are remembered.
  static constexpr std::size_t SHOTS_KEPT = 200;

  struct Options {
    std::vector<std::string> exts = {IMAGE_EXTS.begin(), IMAGE_EXTS.end()};  // compared lower-cased
    bool recursive = false;
    double settle = 0.6;           // seconds
    FileProbeRef probe = nullptr;  // default: std::filesystem
    ClockRef clock = nullptr;      // default: the real clock
  };

  // Builds the watcher and rebases it, so that nothing in the folder now counts.
  explicit FolderWatcher(std::filesystem::path folder);
  FolderWatcher(std::filesystem::path folder, Options options);

  // The folder's present content becomes the starting point; the reported
  // shots are kept.
  void rebase();
  // The photos that arrived and settled since the last poll, oldest first by
  // modification time. Waits for nothing but the file system.
  std::vector<std::filesystem::path> poll();

  // The shot key of a file: its path text without extension, lower case.
  static std::string stem(const std::filesystem::path& path);

  const std::filesystem::path& folder() const { return folder_; }
  const std::vector<std::string>& exts() const { return exts_; }
  bool recursive() const { return recursive_; }
  double settle() const { return settle_; }
  const Clock& clock() const { return *clock_; }

 private:
  struct Pending {
    std::uintmax_t size = 0;
    double since = 0.0;  // monotonic time of the poll that first saw this size
  };

  std::vector<std::filesystem::path> list() const;

  std::filesystem::path folder_;
  std::vector<std::string> exts_;
  bool recursive_;
  double settle_;
  FileProbeRef probe_;
  ClockRef clock_;
  std::set<std::string> seen_;
  std::map<std::string, Pending> pending_;
  std::deque<std::string> shots_;  // oldest first
};

// A run's STOP test: true once the wait is to end. Empty: never.
using Cancelled = std::function<bool()>;

// Polls `watcher` every `poll` seconds until `count` photos have arrived and
// returns the first `count`, oldest first. CaptureCancelled ("stopped") when
// `cancelled` is true before a poll; CaptureTimeout when `timeout` (seconds; 0
// waits without limit) has passed after a poll that left too few.
std::vector<std::filesystem::path> wait_for_photos(FolderWatcher& watcher, int count, double timeout,
                                                   const Cancelled& cancelled = {}, double poll = 0.25);

// ---------------------------------------------------------------- engines

// What an engine's status() tells the user: whether it is ready, one line of
// text, and the connected cameras where the engine knows them.
struct EngineStatus {
  bool ok = false;
  std::string message;
  std::vector<std::string> cameras;
  friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

struct ShootRequest {
  std::optional<std::filesystem::path> target = std::nullopt;  // the wanted file, with or without extension
  bool autofocus = false;
  double timeout = 60.0;  // seconds, the whole wait after the shutter command
  Cancelled cancelled = {};
};

struct CollectRequest {
  int count = 1;
  double timeout = 0.0;  // seconds; 0 waits without limit
  Cancelled cancelled = {};
};

// What a run calls on its camera. An engine either shoots (fires and returns the
// photo) or collects (waits for photos other software saves); the call an engine
// lacks throws std::logic_error.
class CameraEngine {
 public:
  virtual ~CameraEngine() = default;
  // "dcc", "watch" or "card".
  virtual std::string kind() const = 0;
  // Never throws for a problem of the camera, its software or the network.
  virtual EngineStatus status() = 0;
  // Called once when a run starts or resumes, with its session folder.
  virtual void prepare(const std::filesystem::path& folder) = 0;
  virtual std::filesystem::path shoot(const ShootRequest& request);
  virtual std::vector<std::filesystem::path> collect(const CollectRequest& request);
};

// Fires the camera through the camera server and returns the photo it reports,
// once the file is on disk and its size holds.
class DccEngine final : public CameraEngine {
 public:
  struct Options {
    std::string host = "localhost";
    int port = 5513;
    double timeout = 6.0;      // seconds, every single request
    ClockRef clock = nullptr;  // default: the real clock
  };

  DccEngine();
  explicit DccEngine(Options options);

  std::string kind() const override { return "dcc"; }
  EngineStatus status() override;
  // Creates the folder and has the camera server save there, to the PC only.
  void prepare(const std::filesystem::path& folder) override;
  std::filesystem::path shoot(const ShootRequest& request) override;

  // The client, for callers that set camera properties themselves (exposure brackets).
  DccClient& client() { return client_; }
  // The session folder, none until prepare().
  const std::optional<std::filesystem::path>& folder() const { return folder_; }

 private:
  // Whether the reported file was written no earlier than 1 s before `t_fire`.
  bool fresh(const std::string& name, const std::optional<std::string>& want, double t_fire) const;
  // The file a reported name stands for.
  std::filesystem::path resolve(const std::string& name, const std::optional<std::string>& want) const;

  DccClient client_;
  ClockRef clock_;
  FileProbeRef probe_;
  std::optional<std::filesystem::path> folder_;
};

// Collects the photos other software saves into a watch folder.
class WatchEngine final : public CameraEngine {
 public:
  struct Options {
    bool recursive = false;
    FileProbeRef probe = nullptr;  // default: std::filesystem
    ClockRef clock = nullptr;      // default: the real clock
  };

  explicit WatchEngine(std::filesystem::path folder);
  WatchEngine(std::filesystem::path folder, Options options);

  std::string kind() const override { return "watch"; }
  EngineStatus status() override;
  // Forgets every photo in the watch folder now; the argument is not used.
  void prepare(const std::filesystem::path& folder) override;
  std::vector<std::filesystem::path> collect(const CollectRequest& request) override;

  const std::filesystem::path& folder() const { return folder_; }
  FolderWatcher& watcher() { return watcher_; }

 private:
  std::filesystem::path folder_;
  FolderWatcher watcher_;
};

// ---------------------------------------------------------------- previews

struct PreviewOptions {
  std::uintmax_t max_bytes = 209715200;  // 200 MiB: larger non-JPEG files are not read
  std::size_t limit = 3;
};

// The complete JPEG streams in a photo file, longest first, at most `limit`: a
// JPEG file (by its extension) gives its whole content; any other file is
// scanned for baseline, extended or progressive streams. Empty for a missing,
// unreadable or empty file, or one larger than `max_bytes`; never throws for a
// file-system failure.
std::vector<std::string> preview_jpegs(const std::filesystem::path& path, const PreviewOptions& options = {});

// The scan of preview_jpegs over bytes in memory.
std::vector<std::string> preview_jpegs_in(std::string_view data, std::size_t limit = 3);

namespace detail {
// The index just past the end-of-image marker of the stream whose start-of-image
// marker is at `start`, or -1 when that stream is not a complete JPEG.
std::ptrdiff_t jpeg_end(std::string_view data, std::size_t start);
// The frame-header marker (0xC0..0xCF but 0xC4, 0xC8, 0xCC) of the stream `data`,
// which starts with its start-of-image marker; none when there is none before
// the first scan or the end.
std::optional<int> sof_marker(std::string_view data);
}  // namespace detail

}  // namespace capture
