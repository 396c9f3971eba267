// The module loader's search and its refusals, on the tests' own module
// (tests/support/module/loader_module.h) placed beside copies of the test
// program: the program's folder is searched first and LD_LIBRARY_PATH after it,
// so a refused file there and the good module further along are both found as
// a user's install would have them. Files cut short, a module for another
// machine, a link to nothing and a module without its table are refused with
// their sentences and the search goes on; relative
// folders are left out and named; a loader inside a shared library opened by a
// relative path searches that library's folder and run path; the program's run
// path is searched as written and in its normal form, a folder not there
// named so. A folder the user cannot search goes through the loader's seam for
// looking at a file: the build machines run the tests as root, whom no folder
// refuses. What is put in the module's place between the loader's steps (a
// file renamed over it, a FIFO) is put there through the seams between them
// (ModuleFile's check and load, the look), and loaded in a child process, so
// that a crash fails the case instead of ending the test program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/process_info.h"
#include "platform/shared_library.h"
#include "tests/support/module/loader_module.h"
#include "tests/support/without_libraries.h"

#if defined(__GLIBC__)
#include <dlfcn.h>
#include <link.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>
#endif

namespace platform {
namespace {

#if defined(__GLIBC__)

namespace fs = std::filesystem;
namespace lm = testsupport::loader_module;

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Set in the children: the folder on LD_LIBRARY_PATH that holds the good
// copies; the relative run path given to the program's copy.
constexpr const char* SECOND_MARK = "PIVOTTA_TEST_LOADER_SECOND_FOLDER";
constexpr const char* RELATIVE_MARK = "PIVOTTA_TEST_LOADER_RELATIVE_RUN_PATH";
// Set in the children of the run-path cases: the number of the row, the folder
// that holds the module the child must find (empty: none), and what the failure
// for a module that is nowhere must name.
constexpr const char* RUN_PATH_MARK = "PIVOTTA_TEST_LOADER_RUN_PATH_ROW";
constexpr const char* HOLDER_MARK = "PIVOTTA_TEST_LOADER_RUN_PATH_HOLDER";
constexpr const char* NAMED_MARK = "PIVOTTA_TEST_LOADER_RUN_PATH_NAMED";

ModuleTable<lm::Api> load(const std::string& file_name) {
  return load_module_table<lm::Api>(file_name, lm::ENTRY, lm::VERSION);
}

// The test module `file_name` searched for in `folders` alone, looked at by `looks`.
detail::FoundModule find_in(std::vector<std::string> folders, const std::string& file_name,
                            detail::LooksAt looks = detail::entry_at) {
  const detail::AskTable ask = [](void* entry_of) -> const void* {
    return reinterpret_cast<const lm::Api* (*)()>(entry_of)();
  };
  return detail::find_module({.folders = std::move(folders), .left_out = {}}, file_name, lm::ENTRY, lm::VERSION, ask,
                             looks);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

fs::path built(const std::string& target) {
  return testsupport::test_programs_folder() / testsupport::module_file(target);
}

bool is_mapped(const fs::path& path) {
  const std::vector<std::string> mapped = mapped_shared_libraries();
  return std::find(mapped.begin(), mapped.end(), path.string()) != mapped.end();
}

// Where the parts of a shared object's file end that the system's loader maps:
// its program headers, its first loadable segment and its last.
struct Layout {
  std::size_t headers_end = 0;
  std::size_t first_segment_end = 0;
  std::size_t loadable_end = 0;
};

Layout layout_of(const std::string& image) {
  Layout layout;
  ElfW(Ehdr) header{};
  if (image.size() < sizeof header) return layout;
  std::memcpy(&header, image.data(), sizeof header);
  layout.headers_end = header.e_phoff + std::size_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (image.size() < layout.headers_end) return layout;
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    std::memcpy(&segment, image.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_LOAD) continue;
    const std::size_t end = segment.p_offset + segment.p_filesz;
    if (layout.first_segment_end == 0) layout.first_segment_end = end;
    layout.loadable_end = std::max(layout.loadable_end, end);
  }
  return layout;
}

// The machine a shared object's file is for, read from its header.
std::uint16_t machine_of(const fs::path& path) {
  ElfW(Ehdr) header{};
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
  return header.e_machine;
}

// The words the loader names the machines by that the tests build on; each
// stands for the other as another machine.
std::string machine_words(std::uint16_t machine) {
  switch (machine) {
    case EM_X86_64:
      return "x86-64";
    case EM_AARCH64:
      return "AArch64";
    default:
      return {};
  }
}

// A number no machine has.
constexpr std::uint16_t UNKNOWN_MACHINE = 48879;

// How a row's file is made from the built module.
enum class Made {
  CUT_INSIDE_ITS_FIRST_SEGMENT,
  CUT_ONE_BYTE_SHORT,
  CUT_AT_ITS_LAST_SEGMENTS_END,
  WITHOUT_TABLE,
  FOR_MACHINE,      // the whole module, its header naming the row's machine
  LINK_TO_NOTHING,  // a symbolic link to a file that is not there
};

struct FileRow {
  std::string name;  // its files: lib<name>.so, with a good copy further along, and lib<name>_alone.so
  Made made;
  std::string refusal;  // what the loader says after the file's path; empty: the file loads
  std::uint16_t machine = 0;
};

// The rows, for a program of the machine `native`. The machines' rows only
// where the tests know the words for this one.
std::vector<FileRow> file_rows(std::uint16_t native) {
  std::vector<FileRow> rows = {
      // The later segments wholly past the end: the system's loader would touch them.
      {"cut_inside_first_segment", Made::CUT_INSIDE_ITS_FIRST_SEGMENT, "is cut short"},
      {"cut_one_byte_short", Made::CUT_ONE_BYTE_SHORT, "is cut short"},
      // At the limit: only the section headers, which the loader never reads, are lost.
      {"cut_at_last_segments_end", Made::CUT_AT_ITS_LAST_SEGMENTS_END, ""},
      {"without_table", Made::WITHOUT_TABLE, "gives no table"},
      // The system's loader refuses it as if no file were there.
      {"link_to_nothing", Made::LINK_TO_NOTHING, "is a link to nothing"},
  };
  if (const std::string here = machine_words(native); !here.empty()) {
    const std::uint16_t other = native == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    // The system's loader says of both "No such file or directory".
    rows.push_back({"other_machine", Made::FOR_MACHINE,
                    "is for another machine (" + machine_words(other) + "; this one is " + here + ")", other});
    rows.push_back({"unknown_machine", Made::FOR_MACHINE,
                    "is for another machine (machine 48879; this one is " + here + ")", UNKNOWN_MACHINE});
  }
  return rows;
}

std::string made(const FileRow& row, const std::string& whole, const std::string& without_table) {
  const Layout layout = layout_of(whole);
  switch (row.made) {
    case Made::CUT_INSIDE_ITS_FIRST_SEGMENT:
      return whole.substr(0, (layout.headers_end + layout.first_segment_end) / 2);
    case Made::CUT_ONE_BYTE_SHORT:
      return whole.substr(0, layout.loadable_end - 1);
    case Made::CUT_AT_ITS_LAST_SEGMENTS_END:
      return whole.substr(0, layout.loadable_end);
    case Made::WITHOUT_TABLE:
      return without_table;
    case Made::FOR_MACHINE: {
      std::string other = whole;
      std::memcpy(other.data() + offsetof(ElfW(Ehdr), e_machine), &row.machine, sizeof row.machine);
      return other;
    }
    case Made::LINK_TO_NOTHING:
      return {};
  }
  return {};
}

// Puts the row's file at `path`.
void place(const FileRow& row, const fs::path& path, const std::string& bytes) {
  if (row.made == Made::LINK_TO_NOTHING) {
    fs::create_symlink("not_there.so", path);
  } else {
    write_file(path, bytes);
  }
}

// In the child: each row's file alone is refused with its sentence (and not
// left mapped), and with a good copy further along, that copy is loaded.
void expect_file_rows(const fs::path& first, const fs::path& second, std::uint16_t native) {
  for (const FileRow& row : file_rows(native)) {
    SCOPED_TRACE(row.name);
    const std::string alone = "lib" + row.name + "_alone.so";
    const ModuleTable<lm::Api> refused = load(alone);
    if (!row.refusal.empty()) {
      EXPECT_EQ(refused.table, nullptr) << refused.path;
      EXPECT_EQ(refused.failure, (first / alone).string() + " " + row.refusal);
      EXPECT_FALSE(is_mapped(first / alone)) << "a refused file stays open";
    } else {
      ASSERT_NE(refused.table, nullptr) << refused.failure;
      EXPECT_EQ(refused.path, (first / alone).string());
      EXPECT_EQ(refused.table->answer(), lm::ANSWER);
    }
    const std::string name = "lib" + row.name + ".so";
    const ModuleTable<lm::Api> further = load(name);
    ASSERT_NE(further.table, nullptr) << further.failure;
    EXPECT_EQ(further.path, ((!row.refusal.empty() ? second : first) / name).string());
    EXPECT_EQ(further.table->answer(), lm::ANSWER);
  }
}

TEST(ModuleLoader, AFileCutShortForAnotherMachineLinkedToNothingOrWithoutItsTableIsRefusedAndTheSearchGoesOn) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  const auto program = executable_path();
  ASSERT_TRUE(program);
  const std::uint16_t native = machine_of(*program);
  if (const char* second = std::getenv(SECOND_MARK)) {
    expect_file_rows(program->parent_path(), second, native);
    return;
  }
  const std::string whole = read_file(built("test_loader_module"));
  const std::string without_table = read_file(built("test_loader_module_without_table"));
  const Layout layout = layout_of(whole);
  ASSERT_LT(layout.headers_end, layout.first_segment_end) << "the built module is no shared object of this machine";
  ASSERT_LT(layout.loadable_end, whole.size()) << "the built module has nothing after its segments";
  testsupport::ProgramCopy copy;
  copy.folder = testsupport::copy_folder();
  const fs::path second = testsupport::copy_folder();
  ASSERT_FALSE(copy.folder.empty() || second.empty());
  for (const FileRow& row : file_rows(native)) {
    const std::string bytes = made(row, whole, without_table);
    place(row, copy.folder / ("lib" + row.name + "_alone.so"), bytes);
    place(row, copy.folder / ("lib" + row.name + ".so"), bytes);
    write_file(second / ("lib" + row.name + ".so"), whole);
  }
  copy.env = {{SECOND_MARK, second.string()}, {"LD_LIBRARY_PATH", testsupport::with_library_folder(second.string())}};
  testsupport::run_program_copy(copy);
  std::error_code ec;
  fs::remove_all(copy.folder, ec);
  fs::remove_all(second, ec);
}

// An empty element of LD_LIBRARY_PATH (the current folder) and a relative run
// path are not searched, though the current folder and the one the run path
// names from it hold a good module: the failure names them as left out.
TEST(ModuleLoader, RelativeFoldersAreLeftOutOfTheSearchAndNamed) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  const auto program = executable_path();
  ASSERT_TRUE(program);
  const std::string file = "libloader_relative.so";
  if (const char* relative = std::getenv(RELATIVE_MARK)) {
    const ModuleTable<lm::Api> found = load(file);
    EXPECT_EQ(found.table, nullptr) << found.path;
    EXPECT_THAT(found.failure, StartsWith(file + " is in none of " + program->parent_path().string() + ", "));
    EXPECT_THAT(found.failure, EndsWith("; left out as relative: ., " + std::string(relative)));
    return;
  }
  testsupport::ProgramCopy copy;
  copy.folder = testsupport::copy_folder();
  copy.working_folder = testsupport::copy_folder();
  ASSERT_FALSE(copy.folder.empty() || copy.working_folder.empty());
  // As long as the modules folder's path, which it stands for in the copy's run path.
  const std::size_t length = testsupport::modules_folder().string().size();
  copy.run_path = length % 2 == 1 ? "rel" : "rels";
  while (copy.run_path.size() < length) copy.run_path.insert(0, "./");
  const std::string whole = read_file(built("test_loader_module"));
  write_file(copy.working_folder / file, whole);
  fs::create_directories(copy.working_folder / copy.run_path);
  write_file(copy.working_folder / copy.run_path / file, whole);
  const char* before = std::getenv("LD_LIBRARY_PATH");
  copy.env = {{RELATIVE_MARK, copy.run_path},
              {"LD_LIBRARY_PATH", ":" + std::string(before != nullptr ? before : "")}};
  testsupport::run_program_copy(copy);
  std::error_code ec;
  fs::remove_all(copy.folder, ec);
  fs::remove_all(copy.working_folder, ec);
}

// A plugin that holds the loader, opened by a path relative to the current
// folder, finds the module beside itself and in its run path ($ORIGIN/deps).
TEST(ModuleLoader, ALoaderInASharedLibraryOpenedByARelativePathSearchesItsFolderAndRunPath) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  const fs::path folder = testsupport::copy_folder();
  ASSERT_FALSE(folder.empty());
  const fs::path plug = folder / "plug";
  fs::create_directories(plug / "deps");
  const fs::path plugin_file = plug / testsupport::module_file("test_loader_plugin");
  fs::copy_file(built("test_loader_plugin"), plugin_file);
  fs::copy_file(built("test_loader_module"), plug / "libloader_beside.so");
  fs::copy_file(built("test_loader_module"), plug / "deps" / "libloader_in_run_path.so");
  const fs::path relative = fs::relative(plugin_file, fs::current_path());
  ASSERT_TRUE(relative.is_relative()) << relative;
  void* plugin = dlopen(relative.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << dlerror();
  const auto find = reinterpret_cast<const char* (*)(const char*)>(dlsym(plugin, "test_loader_plugin_find"));
  ASSERT_NE(find, nullptr);
  // The system keeps the folder of a library opened so as the current folder
  // and the path given, "..", if any, unresolved.
  EXPECT_EQ(fs::path(find("libloader_beside.so")).lexically_normal(), plug / "libloader_beside.so");
  EXPECT_EQ(fs::path(find("libloader_in_run_path.so")).lexically_normal(), plug / "deps" / "libloader_in_run_path.so");
  dlclose(plugin);
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// The folder this test stands for as one the system refuses to search.
fs::path refusing_folder;

detail::Entry looks_refused_in_one_folder(const fs::path& path, std::error_code& error) {
  if (path.parent_path() == refusing_folder) {
    error = std::make_error_code(std::errc::permission_denied);
    return detail::Entry::NONE;
  }
  return detail::entry_at(path, error);
}

TEST(ModuleLoader, AFolderThatCannotBeSearchedIsNamedWithTheSystemsReasonAndTheSearchGoesOn) {
  refusing_folder = testsupport::copy_folder();
  const fs::path good = testsupport::copy_folder();
  ASSERT_FALSE(refusing_folder.empty() || good.empty());
  const std::string file = "libloader_searched.so";
  fs::copy_file(built("test_loader_module"), refusing_folder / file);
  fs::copy_file(built("test_loader_module"), good / file);
  const auto find = [&](std::vector<std::string> folders) {
    return find_in(std::move(folders), file, looks_refused_in_one_folder);
  };
  const detail::FoundModule further = find({refusing_folder.string(), good.string()});
  EXPECT_NE(further.table, nullptr) << further.failure;
  EXPECT_EQ(further.path, (good / file).string());
  const detail::FoundModule alone = find({refusing_folder.string()});
  EXPECT_EQ(alone.table, nullptr) << alone.path;
  EXPECT_EQ(alone.failure, refusing_folder.string() + " cannot be searched: Permission denied");
  std::error_code ec;
  fs::remove_all(refusing_folder, ec);
  fs::remove_all(good, ec);
}

// What `body` says when run in a child process of the test (a fork), or how the
// child ended without saying it: killed by a signal (the bus error of a file
// mapped past its end), or still running after two minutes (blocked on a
// FIFO), when it is killed.
std::string in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    ::close(fds[0]);
    std::string said;
    try {
      said = body();
    } catch (const std::exception& e) {
      said = std::string("threw: ") + e.what();
    }
    for (std::size_t done = 0; done < said.size();) {
      const ssize_t wrote = ::write(fds[1], said.data() + done, said.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    ::_exit(0);  // no destructors, no test teardown in the child
  }
  ::close(fds[1]);
  std::string said;
  bool ended = true;
  for (;;) {
    pollfd ready{fds[0], POLLIN, 0};
    const int n = ::poll(&ready, 1, 120000);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = false;
      ::kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ended) return "the child was still running after two minutes: " + said;
  if (WIFSIGNALED(status)) return "the child was killed by " + std::string(::strsignal(WTERMSIG(status))) + ": " + said;
  // A sanitizer ends the child with status 1 for the signal, having said which.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "the child ended with status " + std::to_string(WEXITSTATUS(status)) + ": " + said;
  }
  return said;
}

// What the module `module` answers, asked as the loader asks it, or why not.
std::string answer_of(void* module) {
  const auto version_of =
      reinterpret_cast<const char* (*)()>(dlsym(module, (std::string(lm::ENTRY) + "_version").c_str()));
  if (version_of == nullptr || std::string(version_of()) != lm::VERSION) return "not the test module";
  const auto entry = reinterpret_cast<const lm::Api* (*)()>(dlsym(module, lm::ENTRY));
  const lm::Api* table = entry != nullptr ? entry() : nullptr;
  return table != nullptr ? "answers " + std::to_string(table->answer()) : "no table";
}

// Puts `bytes` at `path` as an install does: a new file renamed over the old.
void renamed_over(const fs::path& path, const std::string& bytes) {
  fs::path written = path;
  written += ".new";
  write_file(written, bytes);
  fs::rename(written, path);
}

// The file the loader checked is the one the system's loader maps, whatever is
// renamed over its name in between: a whole module checked loads whole though
// a cut-short copy now has its name (mapped, that copy kills the process with a
// bus error), and a cut-short one checked is refused by its path though a
// whole copy now has its name.
TEST(ModuleLoader, TheFileCheckedIsTheFileLoadedWhateverIsRenamedOverItsName) {
  const std::string whole = read_file(built("test_loader_module"));
  const Layout layout = layout_of(whole);
  ASSERT_LT(layout.headers_end, layout.first_segment_end) << "the built module is no shared object of this machine";
  const std::string cut = whole.substr(0, (layout.headers_end + layout.first_segment_end) / 2);
  const fs::path folder = testsupport::copy_folder();
  ASSERT_FALSE(folder.empty());
  const fs::path path = folder / "libloader_renamed.so";
  struct Row {
    std::string name;
    const std::string& checked;
    const std::string& renamed;
    std::string said;
  };
  const Row rows[] = {
      {"a cut-short copy renamed over the whole file checked", whole, cut, "answers 42"},
      {"a whole copy renamed over the cut-short file checked", cut, whole, path.string() + " is cut short"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    write_file(path, row.checked);
    EXPECT_EQ(in_child([&] {
                detail::ModuleFile file(path);
                renamed_over(path, row.renamed);
                std::string why;
                void* module = file.load(why);
                return module != nullptr ? answer_of(module) : why;
              }),
              row.said);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// The module file this test's look replaces with a FIFO once it has looked at it.
fs::path made_a_fifo_after_the_look;

detail::Entry looks_then_puts_a_fifo(const fs::path& path, std::error_code& error) {
  const detail::Entry entry = detail::entry_at(path, error);
  if (path == made_a_fifo_after_the_look) {
    fs::path fifo = path;
    fifo += ".fifo";
    if (::mkfifo(fifo.c_str(), 0600) == 0) fs::rename(fifo, path);
  }
  return entry;
}

// A FIFO put in the module's place after the loader saw a file there is refused
// at once by its path (opened, it would wait for a writer for good), and the
// search goes on.
TEST(ModuleLoader, AFifoPutInTheModulesPlaceAfterItWasLookedAtIsRefusedAtOnce) {
  const fs::path swapped = testsupport::copy_folder();
  const fs::path good = testsupport::copy_folder();
  ASSERT_FALSE(swapped.empty() || good.empty());
  const std::string file = "libloader_fifo.so";
  made_a_fifo_after_the_look = swapped / file;
  const std::string whole = read_file(built("test_loader_module"));
  write_file(good / file, whole);
  const auto search = [&](std::vector<std::string> folders) {
    renamed_over(made_a_fifo_after_the_look, whole);
    const detail::FoundModule found = find_in(std::move(folders), file, looks_then_puts_a_fifo);
    return found.table != nullptr ? "found " + found.path : found.failure;
  };
  EXPECT_EQ(in_child([&] { return search({swapped.string()}) + " | " + search({swapped.string(), good.string()}); }),
            made_a_fifo_after_the_look.string() + " is not a regular file | found " + (good / file).string());
  std::error_code ec;
  fs::remove_all(swapped, ec);
  fs::remove_all(good, ec);
}

// A module found stays apart from the next file the loader opens: the system's
// loader knows it by the name of its open file, which a file opened later must
// not get (it would be given the first module in its place).
TEST(ModuleLoader, AModuleFoundIsNotGivenForTheNextFileLoaded) {
  const fs::path folder = testsupport::copy_folder();
  ASSERT_FALSE(folder.empty());
  fs::copy_file(built("test_loader_module"), folder / "libloader_first.so");
  fs::copy_file(built("test_loader_module_without_table"), folder / "libloader_second.so");
  EXPECT_EQ(in_child([&] {
              std::string said;
              for (const char* file : {"libloader_first.so", "libloader_second.so"}) {
                const detail::FoundModule found = find_in({folder.string()}, file);
                said += (said.empty() ? "" : " | ") + (found.table != nullptr ? "found " + found.path : found.failure);
              }
              return said;
            }),
            "found " + (folder / "libloader_first.so").string() + " | " + (folder / "libloader_second.so").string() +
                " gives no table");
  std::error_code ec;
  fs::remove_all(folder, ec);
}

// Without /proc nothing names the open file: the module is refused with the
// system's reason, not loaded by its path. The child hides /proc in a mount
// namespace of its own, where the system lets it make one.
TEST(ModuleLoader, WithoutProcAModuleIsRefusedWithTheSystemsReason) {
  const fs::path folder = testsupport::copy_folder();
  ASSERT_FALSE(folder.empty());
  const fs::path path = folder / "libloader_without_proc.so";
  fs::copy_file(built("test_loader_module"), path);
  const std::string said = in_child([&]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("skip: no mount namespace: ") + std::strerror(errno);
    }
    // Private first, so that the mount below stays in this namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      return std::string("skip: /proc cannot be hidden: ") + std::strerror(errno);
    }
    detail::ModuleFile file(path);
    std::string why;
    void* module = file.load(why);
    return module != nullptr ? answer_of(module) : why;
  });
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (said.starts_with("skip: ")) GTEST_SKIP() << said;
  EXPECT_EQ(said, path.string() + " cannot be loaded from the file checked: /proc/self/fd: No such file or directory");
}

// The program's run path is read from the program itself: each folder is
// searched as written and then in its normal form, and the failure names each,
// "(not there)" where it is not. The system's loader names a folder under one
// that is gone ("<prefix>/lib/pkgconfig/../../lib" once lib/pkgconfig is
// moved away) as written, where it finds nothing, and drops a run path none of
// whose folders is there from the places it tells.
struct RunPathRow {
  std::string name;
  std::string run_path;     // as the program's copy writes it, as long as the modules folder's path
  fs::path holder;          // the folder that holds the module the child looks for, if any
  std::string named;        // what the child's failure for a module that is nowhere names
};

std::vector<RunPathRow> run_path_rows() {
  std::vector<RunPathRow> rows;
  const fs::path modules = testsupport::modules_folder();
  // A folder beside the modules folder whose name is shorter by "g/../", and a
  // folder "g" that is not there above it.
  const std::size_t short_length = modules.filename().string().size() - 5;
  const fs::path beside = modules.parent_path();
  std::string parted;
  if (!fs::exists(beside / "g")) {
    for (int n = 0; n < 36 * 36 && parted.empty(); ++n) {
      std::string name(short_length, '0');
      const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
      for (std::size_t i = 0, k = static_cast<std::size_t>(n); i < name.size(); ++i, k /= 36) name[i] = digits[k % 36];
      std::error_code ec;
      if (fs::create_directory(beside / name, ec)) parted = name;
    }
  }
  if (!parted.empty()) {
    const std::string written = (beside / "g" / ".." / parted).string();
    rows.push_back({"through a folder that is not there", written, beside / parted,
                    written + " (not there), " + (beside / parted).string() + ", "});
  }
  const fs::path gone = testsupport::copy_folder();
  std::error_code ec;
  fs::remove(gone, ec);
  rows.push_back({"its only folder not there", gone.string(), {}, gone.string() + " (not there), "});
  return rows;
}

TEST(ModuleLoader, TheRunPathIsSearchedAsWrittenThenInItsNormalFormAndAFolderNotThereIsNamed) {
  if (!testsupport::without_libraries_supported()) GTEST_SKIP() << "needs glibc";
  if (const char* mark = std::getenv(RUN_PATH_MARK)) {
    const auto given = [](const char* name) {
      const char* value = std::getenv(name);
      return std::string(value != nullptr ? value : "");
    };
    if (const std::string holder = given(HOLDER_MARK); !holder.empty()) {
      const ModuleTable<lm::Api> found = load("libloader_run_path.so");
      ASSERT_NE(found.table, nullptr) << found.failure;
      EXPECT_EQ(found.path, (fs::path(holder) / "libloader_run_path.so").string());
    }
    const ModuleTable<lm::Api> nowhere = load("libloader_nowhere.so");
    EXPECT_EQ(nowhere.table, nullptr);
    EXPECT_THAT(nowhere.failure, HasSubstr(given(NAMED_MARK))) << "row " << mark;
    return;
  }
  std::vector<RunPathRow> rows = run_path_rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RunPathRow& row = rows[i];
    SCOPED_TRACE(row.name);
    if (!row.holder.empty()) fs::copy_file(built("test_loader_module"), row.holder / "libloader_run_path.so");
    testsupport::ProgramCopy copy;
    copy.folder = testsupport::copy_folder();
    ASSERT_FALSE(copy.folder.empty());
    copy.run_path = row.run_path;
    copy.env = {{RUN_PATH_MARK, std::to_string(i)},
                {HOLDER_MARK, row.holder.string()},
                {NAMED_MARK, row.named}};
    testsupport::run_program_copy(copy);
    std::error_code ec;
    fs::remove_all(copy.folder, ec);
    if (!row.holder.empty()) fs::remove_all(row.holder, ec);
  }
}

#endif

}  // namespace
}  // namespace platform
