// The I/O fault library the file tests fail reads and writes with
// (tests/support/io_faults.h): a rule holds for the file it names, wherever
// the call is made (a stream's reads inside libstdc++, another thread), from
// the offset it gives, and for no other file; cleared, the file reads again.
#include "tests/support/io_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr std::size_t SIZE = 100000;

std::string bytes_of_size(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

// What one ::read of `count` bytes at `at` gives: the count read, or minus the error.
long read_at(const fs::path& file, long at, std::size_t count) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1000;
  std::string buffer(count, '\0');
  ::lseek(fd, at, SEEK_SET);
  const ssize_t got = ::read(fd, buffer.data(), count);
  const long result = got < 0 ? -errno : static_cast<long>(got);
  ::close(fd);
  return result;
}

TEST(IoFaults, ReadsOfTheFileNamedFailFromTheOffsetGiven) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  TempDir tmp;
  const fs::path card = tmp.write("IMG_0002.JPG", bytes_of_size(SIZE));
  const fs::path short_one = tmp.write("short/IMG_0002.JPG", bytes_of_size(40000));
  const fs::path other = tmp.write("IMG_0003.JPG", bytes_of_size(SIZE));
  testsupport::IoFaults faults;
  faults.fail_reads("IMG_0002.JPG", EIO, 50000);

  // A stream reads up to the offset, then fails with the system's error.
  std::ifstream in(card, std::ios::binary);
  std::string got(40000, '\0');
  in.read(got.data(), static_cast<std::streamsize>(got.size()));
  EXPECT_EQ(in.gcount(), 40000);
  in.exceptions(std::ios::badbit);
  try {
    in.read(got.data(), static_cast<std::streamsize>(got.size()));
    ADD_FAILURE() << "the read went on";
  } catch (const std::ios_base::failure& e) {
    EXPECT_EQ(e.code().value(), EIO) << e.what();
  }

  // Each read by the bytes it would give, clipped to the file's size.
  const struct {
    const char* name;
    fs::path file;
    long at;
    std::size_t count;
    long result;
  } cases[] = {
      {"up to the offset", card, 0, 50000, 50000},
      {"one byte past it", card, 0, 50001, -EIO},
      {"from past it", card, 60000, 10, -EIO},
      {"a file of the name shorter than the offset", short_one, 0, SIZE, 40000},
      {"a file of another name", other, 0, SIZE, static_cast<long>(SIZE)},
  };
  for (const auto& c : cases) EXPECT_EQ(read_at(c.file, c.at, c.count), c.result) << c.name;

  // The rule holds on every thread, for a whole read through a stream's iterator.
  std::thread worker([&] {
    std::ifstream whole(card, std::ios::binary);
    EXPECT_THROW(std::string(std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()),
                 std::ios_base::failure);
  });
  worker.join();

  // From offset 0, every read fails, an empty file's too.
  const fs::path empty = tmp.write("empty.JPG", "");
  faults.fail_reads("empty.JPG", EACCES, 0);
  EXPECT_EQ(read_at(empty, 0, 10), -EACCES);

  faults.clear();
  EXPECT_EQ(read_at(card, 0, SIZE), static_cast<long>(SIZE));
  EXPECT_EQ(tmp.read(card), bytes_of_size(SIZE));
}

TEST(IoFaults, WritesToTheFileNamedFailUntilTheRulesGo) {
  if (!testsupport::in_child_with_io_faults()) {
    testsupport::expect_pass_with_io_faults();
    return;
  }
  TempDir tmp;
  const fs::path part = tmp / "pot_r01_s002.JPG.part";
  const fs::path other = tmp / "pot_r01_s002.xmp.tmp";
  const auto write_to = [](const fs::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return -1000L;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    const long result = n < 0 ? -errno : static_cast<long>(n);
    ::close(fd);
    return result;
  };
  {
    testsupport::IoFaults faults;
    faults.fail_writes(part.filename().string(), ENOSPC);
    EXPECT_EQ(write_to(part, "photo"), -ENOSPC);
    EXPECT_EQ(write_to(other, "sidecar"), 7);
    // A stream's buffer goes out through write when flushed.
    std::ofstream out(part, std::ios::binary | std::ios::app);
    out << "photo" << std::flush;
    EXPECT_TRUE(out.bad());
    out.close();
    EXPECT_EQ(fs::file_size(part), 0u) << "nothing is written";
  }
  // The rules went with the object that set them.
  EXPECT_EQ(write_to(part, "photo"), 5);
  EXPECT_EQ(tmp.read(part), "photo");
  EXPECT_EQ(tmp.read(other), "sidecar");
}

// Outside such a child no rule can be set, and the case fails rather than
// passing with no fault made.
TEST(IoFaults, WithoutTheLibraryTheFaultsCannotBeMade) {
  EXPECT_THROW(testsupport::IoFaults(), std::logic_error);
}

}  // namespace
}  // namespace pivotta
