#pragma once
// The functions the I/O fault library (io_faults_shim.cpp) gives the tests, by
// name and type: a test finds them in its own process (dlsym) only when the
// library was preloaded into it. Use them through tests/support/io_faults.h.
// Plain C types: the library links nothing but the C library.

namespace testsupport::io_faults_shim {

// Every read of a file named `name` (the last part of its path) whose bytes,
// clipped to the file's size, reach the offset `from` fails with `error`;
// `from` 0: every read. 0 when the rule is set, -1 when it cannot be (an empty
// or overlong name, every place for a rule taken).
using FailReads = int (*)(const char* name, int error, unsigned long long from);
inline constexpr const char* FAIL_READS = "test_io_faults_fail_reads";

// Every write to a file named `name` fails with `error`. 0 or -1 as above.
using FailWrites = int (*)(const char* name, int error);
inline constexpr const char* FAIL_WRITES = "test_io_faults_fail_writes";

// Every rule gone: reads and writes go through again.
using Clear = void (*)();
inline constexpr const char* CLEAR = "test_io_faults_clear";

}  // namespace testsupport::io_faults_shim
