#pragma once
// Reads and writes of a named file that fail with the system's own errors: a
// disk that fills while a copy's bytes are written, a card that gives an
// input/output error half way through a photo. The test runs itself again in
// a child of the test program into which the I/O fault library
// (preload/io_faults_shim.cpp) is preloaded, and there sets rules on files by
// their names; a call that a rule holds for fails wherever it is made: in the
// code under test, inside libstdc++ for a stream, on another thread.
//
//   TEST(CardImportTest, AFullDiskNamesThePhoto) {
//     if (!testsupport::in_child_with_io_faults()) {
//       testsupport::expect_pass_with_io_faults();
//       return;
//     }
//     testsupport::IoFaults faults;
//     faults.fail_writes("pot_r01_s002.JPG.part", ENOSPC);
//     ...the import and its checks, in the child...
//   }
//
// The library stands in front of read and write only: a stream's writes
// larger than its buffer go out through writev, which no rule holds for.
//
// Linux with glibc; elsewhere io_faults_supported() is false and
// expect_pass_with_io_faults() skips the case. A rule holds for every thread
// of the child until it is cleared; the test's thread sets and clears them.
// The parent waits for the child at most two minutes of real time, a guard
// against a hung child.

#include <string>
#include <vector>

namespace testsupport {

bool io_faults_supported();

// Whether this process is a child that expect_pass_with_io_faults started.
bool in_child_with_io_faults();

// Runs `cases` ("Suite.Case" each; none: the running case) in a child with
// the I/O fault library preloaded, and expects it to end with status 0 having
// passed each of them, none skipped; what the child printed is shown when not.
void expect_pass_with_io_faults(std::vector<std::string> cases = {});

// The rules of this process, all cleared when the object goes. Made in a
// process without the library (not such a child) it throws: the case fails
// there and then, rather than passing with no fault made.
class IoFaults {
 public:
  IoFaults();
  ~IoFaults();
  IoFaults(const IoFaults&) = delete;
  IoFaults& operator=(const IoFaults&) = delete;

  // Each read of a file named `name` (its path's last part) whose bytes,
  // clipped to the file's size, reach the offset `from` fails with `error`;
  // `from` 0: every read, from its first byte.
  void fail_reads(const std::string& name, int error, unsigned long long from = 0);
  // Each write to a file named `name` fails with `error` (nothing is written).
  void fail_writes(const std::string& name, int error);
  // Every rule gone: the files are read and written as usual again.
  void clear();
};

}  // namespace testsupport
