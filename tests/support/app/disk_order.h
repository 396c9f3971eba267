#pragma once
// The order in which a run makes its files last through a power cut, as the
// writers' seams see it: every flush of a file, flush of a folder and rename
// (set_disk_observer), and at every write of a log (set_write_observer) the
// photos its rows name at that moment. A photo is whole on the disk for a row
// once its bytes were flushed (under its own name, or under the name it was
// renamed from) and its folder was flushed after it got its name; so must be
// each twin that lies beside it then (a file of its name but for the last
// extension, with an image extension: a raw beside its JPEG). Also a camera
// that writes its photos as a camera's server or another program does:
// straight into the file, never flushed, a raw twin beside each when asked.
//
// The recorder is made on the test's thread before the run starts and read
// after it ended; the run's thread reports into it under a mutex. No time is
// read.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/write_seam.h"
#include "capture/capture_engines.h"

namespace pivotta::testing {

class DiskOrder {
 public:
  DiskOrder();
  ~DiskOrder();
  DiskOrder(const DiskOrder&) = delete;
  DiskOrder& operator=(const DiskOrder&) = delete;

  // One line for each time a log's rows named a photo that was not yet whole
  // on the disk: "<log> names <photo> before it is synced", or "<log> names
  // <photo> before its twin <twin's name> is synced". Empty when every photo
  // and its twins were first.
  std::vector<std::string> unsynced() const;
  // The photos the logs named, each once, in the order first named.
  std::vector<std::string> named() const;
  // How many writes of a ".csv" log were looked at.
  std::size_t log_writes() const;

 private:
  struct Held {
    std::filesystem::path path;
    bool bytes = false;  // flushed under this name or the one it was renamed from
    bool entry = false;  // its folder flushed since it got this name
  };
  void step(const DiskStep& step);
  void written(const std::filesystem::path& path);
  bool whole(const std::filesystem::path& file) const;

  mutable std::mutex mutex_;
  std::vector<Held> held_;
  std::vector<std::string> unsynced_;
  std::vector<std::string> named_;
  std::size_t log_writes_ = 0;
};

// A "dcc" camera that writes "<target>.jpg" (the bytes of `source`), or a
// "watch" one that writes "IMG_<n>.JPG" into its folder, as another program
// does: with plain writes that are never flushed. With a `twin` extension
// (".NEF") it writes a raw file of that extension beside each photo first.
class UnsyncedCamera final : public capture::CameraEngine {
 public:
  UnsyncedCamera(std::filesystem::path source, std::string kind = "dcc", std::filesystem::path watch = {},
                 std::string twin = {});
  std::string kind() const override { return kind_; }
  capture::EngineStatus status() override { return {true, "ready", {}}; }
  void prepare(const std::filesystem::path&) override {}
  std::filesystem::path shoot(const capture::ShootRequest& request) override;
  std::vector<std::filesystem::path> collect(const capture::CollectRequest& request) override;

 private:
  void write(const std::filesystem::path& photo) const;

  std::string bytes_;
  std::string kind_;
  std::filesystem::path watch_;
  std::string twin_;
  int shots_ = 0;
};

}  // namespace pivotta::testing
