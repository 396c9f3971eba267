// The module loader's search and its refusals, on the tests' own module
// (tests/support/module/loader_module.h) placed beside copies of the test
// program: the program's folder is searched first and LD_LIBRARY_PATH after it,
// so a refused file there and the good module further along are both found as
// a user's install would have them. Files cut short, a module for another
// machine, a link to nothing and a module without its table are refused with
// their sentences and the search goes on; relative
// folders are left out and named; a loader inside a shared library opened by a
// relative path searches that library's folder and run path. A folder the
// user cannot search goes through the loader's seam for looking at a file:
// the build machines run the tests as root, whom no folder refuses.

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
#endif

namespace platform {
namespace {

#if defined(__GLIBC__)

namespace fs = std::filesystem;
namespace lm = testsupport::loader_module;

using ::testing::EndsWith;
using ::testing::StartsWith;

// Set in the children: the folder on LD_LIBRARY_PATH that holds the good
// copies; the relative run path given to the program's copy.
constexpr const char* SECOND_MARK = "PIVOTTA_TEST_LOADER_SECOND_FOLDER";
constexpr const char* RELATIVE_MARK = "PIVOTTA_TEST_LOADER_RELATIVE_RUN_PATH";

ModuleTable<lm::Api> load(const std::string& file_name) {
  return load_module_table<lm::Api>(file_name, lm::ENTRY, lm::VERSION);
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
  const detail::AskTable ask = [](void* entry_of) -> const void* {
    return reinterpret_cast<const lm::Api* (*)()>(entry_of)();
  };
  const auto find = [&](std::vector<std::string> folders) {
    return detail::find_module({.folders = std::move(folders), .left_out = {}}, file, lm::ENTRY, lm::VERSION, ask,
                               looks_refused_in_one_folder);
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

#endif

}  // namespace
}  // namespace platform
