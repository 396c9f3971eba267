#pragma once
// What the camera engines' tests share: a temporary folder per test, a virtual
// capture clock (a counter whose sleeps only advance it; its wall time starts at
// the real time of day, so files written now look fresh against it), a scripted
// file probe (files with sizes, times and read failures the test sets, listed in
// the order they were added), small file helpers and the photo fixtures' folder.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/source_paths.h"
#include "capture/capture_engines.h"
#include "capture/clock.h"
#include "tests/support/virtual_clock.h"

namespace capture_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with its content.
class TempFolder {
 public:
  TempFolder() {
    std::random_device seed;
    std::mt19937_64 rng(seed());
    for (;;) {
      path_ = fs::temp_directory_path() / ("pivotta-capture-" + std::to_string(rng()));
      if (fs::create_directory(path_)) break;
    }
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(std::string_view name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets a file's modification time `seconds` before now.
inline void age(const fs::path& path, double seconds) {
  fs::last_write_time(
      path, fs::file_time_type::clock::now() - std::chrono::duration_cast<fs::file_time_type::duration>(
                                                   std::chrono::duration<double>(seconds)));
}

inline fs::path photo_fixture(std::string_view name) {
  return fs::path(::pivotta::testing::test_fixtures_dir()) / "photos" / name;
}

// The virtual clock as the engines take it. sleep() advances the counter and
// calls the hook; wall() is the real time of day at construction plus the
// counter's advance.
class VirtualCaptureClock final : public capture::Clock {
 public:
  VirtualCaptureClock() : wall_start_(capture::real_clock()->wall()), start_(clock_.now()) {}
  double now() const override { return clock_.now(); }
  double wall() const override { return wall_start_ + (clock_.now() - start_); }
  void sleep(double seconds) const override { clock_.sleep(seconds); }

  void advance(double seconds) const { clock_.advance(seconds); }
  std::vector<double> sleeps() const { return clock_.sleeps(); }
  // Called after each pause with the new monotonic time.
  void on_sleep(std::function<void(double)> hook) const { clock_.on_sleep(std::move(hook)); }
  double elapsed() const { return clock_.now() - start_; }

 private:
  daderuvid::testing::VirtualClock clock_;
  double wall_start_;
  double start_;
};

// Files the test describes, in the order added. A path's folder is the folder
// it was added under; listing a folder with sub-folders walks them too when
// recursive.
class ScriptedProbe final : public capture::FileProbe {
 public:
  struct File {
    std::uintmax_t size = 1;
    double mtime = 1.0e9;
    bool size_fails = false;
    bool read_fails = false;
  };

  void put(const fs::path& path, File file) {
    std::lock_guard lock(mutex_);
    for (auto& [p, f] : files_) {
      if (p == path) {
        f = file;
        return;
      }
    }
    files_.emplace_back(path, file);
  }
  void set_size(const fs::path& path, std::uintmax_t size) {
    edit(path, [&](File& f) { f.size = size; });
  }
  void set_read_fails(const fs::path& path, bool fails) {
    edit(path, [&](File& f) { f.read_fails = fails; });
  }
  void set_size_fails(const fs::path& path, bool fails) {
    edit(path, [&](File& f) { f.size_fails = fails; });
  }
  void remove(const fs::path& path) {
    std::lock_guard lock(mutex_);
    std::erase_if(files_, [&](const auto& e) { return e.first == path; });
  }
  // The next listings throw, as an unreadable folder does.
  void fail_listing(bool fails) { list_fails_ = fails; }
  int listings() const { return listings_; }

  std::vector<fs::path> list(const fs::path& folder, bool recursive) const override {
    ++listings_;
    if (list_fails_) {
      throw fs::filesystem_error("cannot list", folder, std::make_error_code(std::errc::permission_denied));
    }
    std::lock_guard lock(mutex_);
    std::vector<fs::path> out;
    for (const auto& [path, file] : files_) {
      const bool direct = path.parent_path() == folder;
      const auto rel = path.lexically_relative(folder);
      const bool below = !rel.empty() && *rel.begin() != "..";
      if (direct || (recursive && below)) out.push_back(path);
    }
    return out;
  }
  std::optional<std::uintmax_t> size(const fs::path& path) const override {
    const auto f = find(path);
    if (!f || f->size_fails) return std::nullopt;
    return f->size;
  }
  double mtime(const fs::path& path) const override {
    const auto f = find(path);
    return f ? f->mtime : 0.0;
  }
  bool read_byte(const fs::path& path) const override {
    const auto f = find(path);
    return f && !f->read_fails;
  }

 private:
  std::optional<File> find(const fs::path& path) const {
    std::lock_guard lock(mutex_);
    for (const auto& [p, f] : files_) {
      if (p == path) return f;
    }
    return std::nullopt;
  }
  template <class Edit>
  void edit(const fs::path& path, Edit change) {
    std::lock_guard lock(mutex_);
    for (auto& [p, f] : files_) {
      if (p == path) change(f);
    }
  }

  mutable std::mutex mutex_;
  std::vector<std::pair<fs::path, File>> files_;
  std::atomic<bool> list_fails_ = false;
  mutable std::atomic<int> listings_ = 0;
};

// The file names of paths, in order.
inline std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const fs::path& p : paths) out.push_back(p.filename().string());
  return out;
}

}  // namespace capture_test
