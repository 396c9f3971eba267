#pragma once
// A test of what a feature does when its module cannot be loaded: the test
// program runs some of its own cases again in children, one for each way a
// module can fail (ModuleFault): each child is a copy of the test program in a
// scratch folder, its run path naming that folder in place of the build's
// modules folder, and the folder holds every module of the build but the given
// ones, which are missing, of another build (a module whose version is not the
// build's) or damaged (a file that is no library). So every place the loader
// looks holds no good copy, as an install that lost one, or got another build's,
// would. Nothing else of the program changes: the libraries it links are found
// where they always are. Linux with glibc; elsewhere
// without_libraries_supported() is false.
//
//   TEST(Masks, WithoutTheirModule) {
//     if (!testsupport::in_child_without_libraries()) {
//       testsupport::expect_pass_without_libraries({testsupport::module_file("pivotta_masks")});
//       return;
//     }
//     ...the checks, in the child...
//   }
//
// One thread; waits for each child at most two minutes of real time, a guard
// against a hung child.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

bool without_libraries_supported();

// Whether this process is such a child.
bool in_child_without_libraries();

enum class ModuleFault { MISSING, OTHER_BUILD, DAMAGED };

// In such a child: how its modules fail, and the folder that stands for the
// modules' folder (and holds the program).
ModuleFault child_module_fault();
std::string child_module_folder();

// In such a child: the part of the loader's reason that names what was found
// of `module` (its file name): "<module> is in none of <folder>" when missing,
// "<folder>/<module> is of another build" or "<folder>/<module>: " (the system's
// words follow) when damaged.
std::string expected_module_reason(const std::string& module);
// "through its module <module>, which could not be loaded: " and that reason.
std::string expected_module_text(const std::string& module);

// The file name of the program's own module of the CMake target `target`
// ("pivotta_masks" -> "libpivotta_masks.so").
std::string module_file(std::string_view target);

// Runs `cases` ("Suite.Case" each; none: the running case) in three such
// children, one for each ModuleFault, with the modules `files` failing so, and
// expects each child to end with status 0 having passed each of them, none
// skipped; what the child printed is shown when not.
void expect_pass_without_libraries(const std::vector<std::string>& files,
                                   std::vector<std::string> cases = {});

// Runs `cases` in one such child with `file` of another build in the scratch
// folder (the program's folder and its run path), and LD_LIBRARY_PATH naming a
// second folder, which the loader tries between the two, holding `file` as
// `second` makes it: none, the build's own; else missing, of another build or
// damaged.
void expect_pass_with_a_second_copy(const std::string& file, std::optional<ModuleFault> second,
                                    std::vector<std::string> cases = {});
// In such a child: that second folder.
std::string child_second_folder();

// The pieces of such a child, for tests of the loader's own search:
// The folder of the test programs (and of the tests' own modules), and the
// build's modules folder, which the test programs' run path names.
std::filesystem::path test_programs_folder();
std::filesystem::path modules_folder();
// A new empty folder beside the modules folder whose full path is as long as
// its; empty when none could be made. The caller removes it.
std::filesystem::path copy_folder();
// LD_LIBRARY_PATH with `folder` first, then this process's own.
std::string with_library_folder(const std::string& folder);

// A copy of the test program to run: put in `folder` (from copy_folder()), its
// run path naming `run_path` in place of the modules folder (a text as long as
// that folder's path; empty: `folder` itself), started in `working_folder`
// (empty: this process's), with `env` added to this process's environment.
struct ProgramCopy {
  std::filesystem::path folder;
  std::string run_path;
  std::filesystem::path working_folder;
  std::vector<std::pair<std::string, std::string>> env;
};
// Runs `cases` ("Suite.Case" each; none: the running case) in that copy, which
// it then removes, and expects it to end with status 0 having passed each of
// them, none skipped (run_cases_in_child, cases_in_child.h); what the child
// printed is shown when not.
void run_program_copy(const ProgramCopy& copy, std::vector<std::string> cases = {});

}  // namespace testsupport
