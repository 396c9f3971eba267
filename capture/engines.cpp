// The two camera engines: the camera server's (fire, learn the reported file,
// find it on disk, wait until it is written) and the watch folder's.

#include <system_error>

#include "capture/capture_engines.h"
#include "capture/text_rules.h"
#include "daderuvid/pyfmt.h"

namespace capture {

namespace fs = std::filesystem;

namespace {

// Pauses between the polls of the camera server's report and between the size
// checks of the reported file.
constexpr double REPORT_POLL = 0.2;
constexpr double SIZE_POLL = 0.4;
// How much older than the shutter command a file may look and still be the new
// photo (file times and the wall clock are read apart).
constexpr double FRESH_SLACK = 1.0;

// `want` with its extension replaced by `ext` (added when it has none; removed
// when `ext` is empty), by the same dot rules as extension_of.
fs::path with_extension(const fs::path& want, const std::string& ext) {
  const std::string name = want.filename().string();
  const std::string base = name.substr(0, name.size() - extension_of(want).size());
  return want.parent_path() / (base + ext);
}

bool file_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

// The first entry below `base` (itself first, then each sub-folder in walk
// order) whose name matches `pattern`, or none.
std::optional<fs::path> find_below(const fs::path& base, const std::string& pattern) {
  std::error_code ec;
  fs::directory_iterator it(base, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> folders;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::directory_entry& entry = *it;
    if (text::fnmatch(text::path_text(entry.path().filename()), pattern)) return entry.path();
    std::error_code dir_test, link_test;
    if (entry.is_directory(dir_test) && !dir_test && !entry.is_symlink(link_test) && !link_test) {
      folders.push_back(entry.path());
    }
  }
  for (const fs::path& sub : folders) {
    if (auto found = find_below(sub, pattern)) return found;
  }
  return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------- the interface

fs::path CameraEngine::shoot(const ShootRequest&) {
  throw std::logic_error("the \"" + kind() + "\" camera engine collects photos; it does not shoot");
}

std::vector<fs::path> CameraEngine::collect(const CollectRequest&) {
  throw std::logic_error("the \"" + kind() + "\" camera engine shoots photos; it does not collect");
}

// ---------------------------------------------------------------- the camera server's engine

DccEngine::DccEngine() : DccEngine(Options{}) {}

DccEngine::DccEngine(Options options)
    : client_(
          {.host = options.host, .port = options.port, .timeout = options.timeout, .clock = options.clock}),
      clock_(clock_or_real(options.clock)),
      probe_(default_file_probe()) {}

EngineStatus DccEngine::status() {
  try {
    // A client that cannot send a request says why, not that the server is away.
    if (std::optional<std::string> why = DccClient::module_failure()) return {false, std::move(*why), {}};
    if (!client_.is_available()) {
      return {false,
              "digiCamControl is not reachable. Start it and enable Settings -> Webserver (port 5513).",
              {}};
    }
    std::vector<std::string> cams = client_.list_cameras();
    if (cams.empty()) return {false, "digiCamControl is running, but no camera is connected.", {}};
    std::string selected;
    try {
      selected = client_.selected_camera();
    } catch (const DccError&) {
      selected.clear();
    }
    const std::string shown = selected.empty() ? cams.front() : selected;
    return {true, "Camera ready: " + shown, std::move(cams)};
  } catch (const std::exception& e) {
    return {false, std::string("digiCamControl: ") + e.what(), {}};
  }
}

void DccEngine::prepare(const fs::path& folder) {
  fs::create_directories(folder);
  folder_ = folder;
  client_.set_session_folder(folder);
  client_.set_transfer(TRANSFER_PC_ONLY);
}

fs::path DccEngine::shoot(const ShootRequest& request) {
  const std::optional<std::string> prev = client_.get_last_captured();
  std::optional<std::string> want;
  if (request.target) want = text::path_text(*request.target);
  const double t_fire = clock_->wall();
  client_.capture({.autofocus = request.autofocus, .filename = want});
  const double deadline = clock_->now() + request.timeout;

  // Phase 1: until the camera server reports the photo. A name other than the
  // one before firing, a capture in progress seen since, or the old name's file
  // rewritten after the shutter command, all mean it has.
  std::optional<std::string> name;
  bool busy_seen = false;
  bool reported = false;
  while (clock_->now() < deadline) {
    if (request.cancelled && request.cancelled()) throw CaptureCancelled("stopped");
    name = client_.get_last_captured();
    if (!name) {
      busy_seen = true;
    } else if (name != prev || busy_seen || fresh(*name, want, t_fire)) {
      reported = true;
      break;
    }
    clock_->sleep(REPORT_POLL);
  }
  if (!reported) {
    throw CaptureTimeout("no photo from digiCamControl in " + daderuvid::pyfmt::fixed(request.timeout, 0) +
                         " s");
  }

  // Phase 2: until the file's size holds over two checks. STOP is not looked at
  // here: the photo is on its way.
  const fs::path path = resolve(*name, want);
  std::intmax_t last = -1;
  while (clock_->now() < deadline) {
    const std::optional<std::uintmax_t> size = probe_->size(path);
    const std::intmax_t now_size = size ? static_cast<std::intmax_t>(*size) : -1;
    if (now_size > 0 && now_size == last) return path;
    last = now_size;
    clock_->sleep(SIZE_POLL);
  }
  if (file_exists(path)) return path;
  if (text::strip(*name) == "?") throw CaptureTimeout("digiCamControl did not get the photo from the camera");
  throw CaptureTimeout("digiCamControl reported " + *name + " but it did not appear on disk");
}

bool DccEngine::fresh(const std::string& name, const std::optional<std::string>& want, double t_fire) const {
  const fs::path path = resolve(name, want);
  std::error_code ec;
  if (!fs::exists(path, ec) || ec) return false;
  const double mtime = probe_->mtime(path);
  return mtime != 0.0 && mtime >= t_fire - FRESH_SLACK;
}

fs::path DccEngine::resolve(const std::string& name, const std::optional<std::string>& want) const {
  const fs::path reported(name);
  if (reported.is_absolute()) return reported;
  if (want && !want->empty()) {
    const fs::path wanted(*want);
    if (file_exists(wanted)) return wanted;
    const fs::path renamed = with_extension(wanted, extension_of(reported));
    if (file_exists(renamed)) return renamed;
  }
  std::error_code ec;
  const fs::path base = folder_ ? *folder_ : fs::current_path(ec);
  const fs::path direct = base / reported;
  if (file_exists(direct)) return direct;
  // "?" is what the camera server reports when the camera delivered no photo:
  // as a pattern it would match any one-character file name.
  if (text::strip(name) == "?") return direct;
  if (auto found = find_below(base, text::path_text(reported.filename()))) return *found;
  return direct;
}

// ---------------------------------------------------------------- the watch folder's engine

WatchEngine::WatchEngine(fs::path folder) : WatchEngine(std::move(folder), Options{}) {}

WatchEngine::WatchEngine(fs::path folder, Options options)
    : folder_(folder),
      watcher_(std::move(folder), {.recursive = options.recursive,
                                   .probe = std::move(options.probe),
                                   .clock = std::move(options.clock)}) {}

EngineStatus WatchEngine::status() {
  std::error_code ec;
  if (!fs::is_directory(folder_, ec)) {
    return {false, "The watch folder does not exist: " + text::path_text(folder_), {}};
  }
  return {true, "Watching " + text::path_text(folder_), {}};
}

void WatchEngine::prepare(const fs::path&) {
  watcher_.rebase();
}

std::vector<fs::path> WatchEngine::collect(const CollectRequest& request) {
  return wait_for_photos(watcher_, request.count, request.timeout, request.cancelled);
}

}  // namespace capture
