/*
 * Makes a uniquely named folder for a test, hands out paths and file contents inside it, and
 * deletes the whole tree in the destructor. Both constructors go through fresh_folder, so the
 * object owns a folder that did not exist before. Failing to make the folder or to write a file
 * throws, while clean-up swallows its errors because a destructor must not throw.
 */
#include "tests/support/app/temp_dir.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

namespace pivotta::testing {

namespace fs = std::filesystem;

namespace {

// A name no other test of this or a parallel process picks: a random part plus a counter.
fs::path fresh_folder(const fs::path& base) {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The counter parts names within this process, the random part between processes: seed 42 and
    // count 7 give "pivotta-test-0000002a-7".
    const fs::path candidate =
        base / fmt::format("pivotta-test-{:08x}-{}", seed(), counter.fetch_add(1));
    std::error_code ec;
    // create_directory is true only when it made the folder itself. A name already taken, or a
    // missing base, counts as a failed attempt.
    if (fs::create_directory(candidate, ec)) return candidate;
  }
  throw std::runtime_error("cannot make a temporary folder under " + base.string());
}

}  // namespace

TempDir::TempDir() : path_(fresh_folder(fs::temp_directory_path())) {}

TempDir::TempDir(const fs::path& base) : path_(fresh_folder(base)) {}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files or folders behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // A folder gets its rights before increment descends into it, so one left locked can still be
    // listed.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

fs::path TempDir::operator/(std::string_view name) const { return path_ / path_from_utf8(name); }

fs::path TempDir::write(std::string_view name, std::string_view bytes) const {
  const fs::path file = *this / name;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::string TempDir::read(const fs::path& name) const {
  const fs::path file = name.is_absolute() ? name : path_ / name;
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Paths TempDir::paths() const {
  return Paths::from_environment(
      fixed_env({{"HOME", path_to_utf8(path_ / "home")},
                 {"USERPROFILE", path_to_utf8(path_ / "home")},
                 {"APPDATA", path_to_utf8(path_ / "appdata")},
                 {"XDG_CONFIG_HOME", path_to_utf8(path_ / "appdata")}}),
      path_ / "docs");
}

Paths::Env fixed_env(std::map<std::string, std::string, std::less<>> variables) {
  // The lambda owns the map. A name missing from it gives nullopt even when the real environment
  // has it.
  return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace pivotta::testing
