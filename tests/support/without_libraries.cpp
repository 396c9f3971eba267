#include "tests/support/without_libraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/process_id.h"
#include "platform/process_info.h"
#include "tests/support/cases_in_child.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// Set in the child: "<fault>:<the folder standing for the modules' folder>".
constexpr const char* CHILD_MARK = "PIVOTTA_TEST_UNLOADABLE_LIBRARIES";

constexpr ModuleFault FAULTS[] = {ModuleFault::MISSING, ModuleFault::OTHER_BUILD, ModuleFault::DAMAGED};
constexpr const char* FAULT_NAMES[] = {"missing", "other_build", "damaged"};

// In one read: a test program is hundreds of megabytes, which a character at a
// time takes minutes to read in a sanitizer build.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// A new empty folder beside `like` whose full path is as long as `like`'s.
fs::path folder_as_long_as(const fs::path& like) {
  const std::string name = like.filename().string();
  static std::atomic<int> made{0};
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string mine = std::to_string(platform::process_id()) + "-" + std::to_string(++made);
    mine = "u" + mine;
    if (mine.size() > name.size()) mine = mine.substr(mine.size() - name.size());
    mine.insert(0, name.size() - mine.size(), 'u');
    const fs::path folder = like.parent_path() / mine;
    std::error_code ec;
    if (fs::create_directory(folder, ec)) return folder;
  }
  return {};
}

}  // namespace

bool without_libraries_supported() {
#if defined(__GLIBC__)
  return true;
#else
  return false;
#endif
}

bool in_child_without_libraries() {
  return std::getenv(CHILD_MARK) != nullptr;
}

ModuleFault child_module_fault() {
  const std::string mark = std::getenv(CHILD_MARK) != nullptr ? std::getenv(CHILD_MARK) : "";
  for (std::size_t i = 0; i < std::size(FAULTS); ++i) {
    if (mark.starts_with(std::string(FAULT_NAMES[i]) + ":")) return FAULTS[i];
  }
  return ModuleFault::MISSING;
}

std::string child_module_folder() {
  const std::string mark = std::getenv(CHILD_MARK) != nullptr ? std::getenv(CHILD_MARK) : "";
  const std::size_t colon = mark.find(':');
  return colon == std::string::npos ? std::string() : mark.substr(colon + 1);
}

std::string expected_module_text(const std::string& module) {
  return "through its module " + module + ", which could not be loaded: " + expected_module_reason(module);
}

std::string expected_module_reason(const std::string& module) {
  const std::string path = (fs::path(child_module_folder()) / module).string();
  switch (child_module_fault()) {
    case ModuleFault::MISSING:
      return module + " is in none of " + child_module_folder();
    case ModuleFault::OTHER_BUILD:
      return path + " is of another build (its version is 0.0.0-another-build, this build's is ";
    case ModuleFault::DAMAGED:
      return path + ": ";
  }
  return {};
}

std::string module_file(std::string_view target) {
#ifdef _WIN32
  return std::string(target) + ".dll";
#else
  return "lib" + std::string(target) + ".so";
#endif
}

fs::path test_programs_folder() {
  const auto program = platform::executable_path();
  return program ? program->parent_path() : fs::path();
}

fs::path modules_folder() {
  // The test programs are made in <build>/tests, the modules in <build>/modules,
  // which the programs' run path names.
  return test_programs_folder().parent_path() / "modules";
}

fs::path copy_folder() {
  return folder_as_long_as(modules_folder());
}

std::string with_library_folder(const std::string& folder) {
  const char* before = std::getenv("LD_LIBRARY_PATH");
  return before == nullptr || *before == '\0' ? folder : folder + ":" + before;
}

void run_program_copy(const ProgramCopy& copy, std::vector<std::string> cases) {
  const auto program = platform::executable_path();
  ASSERT_TRUE(program) << "the test program's own file is not known";
  const fs::path modules = modules_folder();
  const std::string replacement = copy.run_path.empty() ? copy.folder.string() : copy.run_path;
  ASSERT_EQ(replacement.size(), modules.string().size()) << replacement << " stands for " << modules;
  std::string image = read_file(*program);
  const std::size_t at = image.find(modules.string());
  ASSERT_NE(at, std::string::npos) << *program << " names no " << modules << " in its run path";
  // The program's copy, its run path naming the replacement.
  for (std::size_t from = at; from != std::string::npos; from = image.find(modules.string(), from)) {
    image.replace(from, replacement.size(), replacement);
  }
  const fs::path child_program = copy.folder / program->filename();
  std::ofstream(child_program, std::ios::binary) << image;
  fs::permissions(child_program, fs::perms::owner_all);

  run_cases_in_child(child_program, copy.env, std::move(cases), copy.working_folder);
  std::error_code ec;
  fs::remove(child_program, ec);
}

namespace {

constexpr const char* SECOND_MARK = "PIVOTTA_TEST_SECOND_MODULE_FOLDER";

// Puts `name` into `folder` as `fault` makes it: a module of another build or a
// file that is no library; none: a link to the build's own.
void place_module(const fs::path& folder, const std::string& name, std::optional<ModuleFault> fault,
                  const fs::path& modules, const fs::path& other_build) {
  if (!fault) {
    fs::create_symlink(modules / name, folder / name);
  } else if (*fault == ModuleFault::OTHER_BUILD) {
    fs::copy_file(other_build, folder / name);
  } else if (*fault == ModuleFault::DAMAGED) {
    std::ofstream(folder / name) << "not a library\n";
  }
}

// One child as the header says: `files` made by `fault` in the scratch folder;
// with `second`, LD_LIBRARY_PATH names one more folder with `files` made so.
void run_child(const std::vector<std::string>& files, ModuleFault fault,
               std::optional<std::optional<ModuleFault>> second, std::vector<std::string> cases) {
  const fs::path modules = modules_folder();
  const fs::path other_build = test_programs_folder() / module_file("test_other_build_module");
  ASSERT_TRUE(fs::is_regular_file(other_build)) << other_build;
  const std::size_t f = static_cast<std::size_t>(std::find(std::begin(FAULTS), std::end(FAULTS), fault) - FAULTS);
  SCOPED_TRACE(std::string("the modules ") + FAULT_NAMES[f]);

  ProgramCopy copy;
  copy.folder = copy_folder();
  ASSERT_FALSE(copy.folder.empty()) << "no scratch folder beside " << modules;
  for (const fs::directory_entry& entry : fs::directory_iterator(modules)) {
    const std::string name = entry.path().filename().string();
    if (std::find(files.begin(), files.end(), name) == files.end()) {
      fs::create_symlink(entry.path(), copy.folder / name);
    }
  }
  for (const std::string& name : files) place_module(copy.folder, name, fault, modules, other_build);
  copy.env.emplace_back(CHILD_MARK, std::string(FAULT_NAMES[f]) + ":" + copy.folder.string());
  fs::path second_folder;
  if (second) {
    second_folder = copy_folder();
    ASSERT_FALSE(second_folder.empty());
    for (const std::string& name : files) place_module(second_folder, name, *second, modules, other_build);
    copy.env.emplace_back("LD_LIBRARY_PATH", with_library_folder(second_folder.string()));
    copy.env.emplace_back(SECOND_MARK, second_folder.string());
  }
  run_program_copy(copy, std::move(cases));
  std::error_code ec;
  fs::remove_all(copy.folder, ec);
  if (!second_folder.empty()) fs::remove_all(second_folder, ec);
}

}  // namespace

void expect_pass_without_libraries(const std::vector<std::string>& files, std::vector<std::string> cases) {
  for (const ModuleFault fault : FAULTS) run_child(files, fault, std::nullopt, cases);
}

void expect_pass_with_a_second_copy(const std::string& file, std::optional<ModuleFault> second,
                                    std::vector<std::string> cases) {
  run_child({file}, ModuleFault::OTHER_BUILD, second, std::move(cases));
}

std::string child_second_folder() {
  const char* folder = std::getenv(SECOND_MARK);
  return folder != nullptr ? folder : "";
}

}  // namespace testsupport
