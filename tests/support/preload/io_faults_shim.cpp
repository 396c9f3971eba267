// The I/O fault library: preloaded into a child of a test program
// (tests/support/io_faults.h), it stands in front of the C library's read and
// write, so that the reads libstdc++ makes for a stream go through it as much
// as the program's own. While a rule the test set names the file a call is
// on, the call fails with the rule's error and touches nothing; every other
// call goes on to the next library's function (the sanitizer's, then the C
// library's). With no rule set a call costs a look at one atomic flag.
//
// Plain C library only, no libstdc++ (it is loaded before the program's own
// libraries, the sanitizer's runtime among them), and built without the
// sanitizers. Any thread: the rules sit behind a mutex, read by the threads
// that call; a thread inside the library's own calls (readlink, fstat) is not
// looked at again.
#include "tests/support/preload/io_faults_shim.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum class Op { read, write };

struct Rule {
  Op op;
  int error;
  unsigned long long from;
  char name[NAME_MAX + 1];
};

constexpr int MAX_RULES = 16;

pthread_mutex_t rules_lock = PTHREAD_MUTEX_INITIALIZER;
Rule rules[MAX_RULES];
int rule_count = 0;          // guarded by rules_lock
bool any_rule = false;       // atomic: the one look a call makes while no rule is set
__thread bool inside __attribute__((tls_model("initial-exec"))) = false;  // this thread is in the library's own work

using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
ReadFn next_read = nullptr;    // atomic; found at the first call
WriteFn next_write = nullptr;  // atomic

template <class Fn>
Fn next_function(Fn* slot, const char* name) {
  Fn fn = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (fn == nullptr) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    __atomic_store_n(slot, fn, __ATOMIC_RELEASE);
  }
  return fn;
}

// The last part of the path the descriptor was opened by; false when the
// system does not say (no /proc).
bool file_name_of(int fd, char* name, size_t size) {
  char link[40] = "/proc/self/fd/";
  char digits[16];
  int n = 0;
  unsigned value = static_cast<unsigned>(fd);
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  size_t at = strlen(link);
  while (n > 0) link[at++] = digits[--n];
  link[at] = '\0';
  char path[PATH_MAX];
  const ssize_t got = readlink(link, path, sizeof path - 1);
  if (got <= 0) return false;
  path[got] = '\0';
  const char* slash = strrchr(path, '/');
  const char* last = slash != nullptr ? slash + 1 : path;
  if (strlen(last) >= size) return false;
  strcpy(name, last);
  return true;
}

// Whether a read of `count` bytes at the descriptor's offset holds a byte at
// or past `from`.
bool reaches(int fd, size_t count, unsigned long long from) {
  if (from == 0) return true;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  struct stat st;
  if (at < 0 || fstat(fd, &st) != 0) return true;
  unsigned long long end = static_cast<unsigned long long>(at) + count;
  if (S_ISREG(st.st_mode) && end > static_cast<unsigned long long>(st.st_size)) {
    end = static_cast<unsigned long long>(st.st_size);
  }
  return end > static_cast<unsigned long long>(at) && end > from;
}

// The error the call fails with, 0 when no rule holds for it.
int fault_of(Op op, int fd, size_t count) {
  if (!__atomic_load_n(&any_rule, __ATOMIC_ACQUIRE) || inside) return 0;
  inside = true;
  const int saved = errno;
  int error = 0;
  char name[NAME_MAX + 1];
  if (file_name_of(fd, name, sizeof name)) {
    pthread_mutex_lock(&rules_lock);
    for (int i = 0; i < rule_count && error == 0; ++i) {
      const Rule& rule = rules[i];
      if (rule.op != op || strcmp(rule.name, name) != 0) continue;
      if (op == Op::write || reaches(fd, count, rule.from)) error = rule.error;
    }
    pthread_mutex_unlock(&rules_lock);
  }
  errno = saved;
  inside = false;
  return error;
}

int add_rule(Op op, const char* name, int error, unsigned long long from) {
  if (name == nullptr || *name == '\0' || strlen(name) > NAME_MAX || strchr(name, '/') != nullptr) return -1;
  pthread_mutex_lock(&rules_lock);
  int result = -1;
  if (rule_count < MAX_RULES) {
    Rule& rule = rules[rule_count++];
    rule.op = op;
    rule.error = error;
    rule.from = from;
    strcpy(rule.name, name);
    __atomic_store_n(&any_rule, true, __ATOMIC_RELEASE);
    result = 0;
  }
  pthread_mutex_unlock(&rules_lock);
  return result;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t count) {
  if (const int error = fault_of(Op::read, fd, count)) {
    errno = error;
    return -1;
  }
  return next_function(&next_read, "read")(fd, buffer, count);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buffer, size_t count) {
  if (const int error = fault_of(Op::write, fd, count)) {
    errno = error;
    return -1;
  }
  return next_function(&next_write, "write")(fd, buffer, count);
}

__attribute__((visibility("default"))) int test_io_faults_fail_reads(const char* name, int error,
                                                                     unsigned long long from) {
  return add_rule(Op::read, name, error, from);
}

__attribute__((visibility("default"))) int test_io_faults_fail_writes(const char* name, int error) {
  return add_rule(Op::write, name, error, 0);
}

__attribute__((visibility("default"))) void test_io_faults_clear() {
  pthread_mutex_lock(&rules_lock);
  rule_count = 0;
  __atomic_store_n(&any_rule, false, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&rules_lock);
}

}  // extern "C"

// The types the tests take the functions by are the ones defined here.
namespace {
[[maybe_unused]] constexpr testsupport::io_faults_shim::FailReads FAIL_READS_TYPE = &test_io_faults_fail_reads;
[[maybe_unused]] constexpr testsupport::io_faults_shim::FailWrites FAIL_WRITES_TYPE = &test_io_faults_fail_writes;
[[maybe_unused]] constexpr testsupport::io_faults_shim::Clear CLEAR_TYPE = &test_io_faults_clear;
}  // namespace
