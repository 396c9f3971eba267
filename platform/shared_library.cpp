#include "platform/shared_library.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#if defined(__GLIBC__)
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#endif
#endif

namespace platform {

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
void* open_library(const std::string& name, std::string& error) {
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : name + ": cannot be loaded";
  }
  return library;
}
#endif

#if defined(__GLIBC__)
// Reads `size` bytes at `offset`: true when all of them were there.
bool read_at(int fd, void* into, std::size_t size, std::uint64_t offset, int& error) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// The ELF header of the object that holds this code, which the linker
// provides; null where it does not.
extern "C" const ElfW(Ehdr) __ehdr_start __attribute__((weak));

// A machine in the words a user knows it by, as an ELF header numbers it.
std::string machine_name(unsigned machine) {
  switch (machine) {
    case EM_386:
      return "32-bit x86";
    case EM_X86_64:
      return "x86-64";
    case EM_ARM:
      return "32-bit ARM";
    case EM_AARCH64:
      return "AArch64";
    case EM_RISCV:
      return "RISC-V";
    case EM_PPC:
      return "PowerPC";
    case EM_PPC64:
      return "PowerPC 64";
    case EM_S390:
      return "IBM Z";
    case EM_MIPS:
      return "MIPS";
    case EM_SPARCV9:
      return "SPARC";
    case 258:  // EM_LOONGARCH, which older headers lack
      return "LoongArch";
    default:
      return "machine " + std::to_string(machine);
  }
}

// Why the file open as `fd`, a regular file of `size` bytes at `path`, must not
// be given to the system's loader, or empty. An object for another machine is
// named so: the system's loader passes over it as if no file were there ("No
// such file or directory"). A file that says it is an object of this machine's
// word size and byte order but ends before the end of its last loadable segment
// (a half-copied install, a full disk) is cut short: the system's loader would
// map the segments past the file's end, and the first touch of them would kill
// the process. A file of another word size or byte order, or no library at all,
// is left to the system's loader, which refuses it in its own words.
std::string refusal_of(int fd, const fs::path& path, std::uint64_t size) {
  int error = 0;
  const auto unreadable = [&] { return path.string() + " cannot be read: " + std::system_category().message(error); };
  const std::string cut = path.string() + " is cut short";
  unsigned char magic[SELFMAG] = {};
  if (!read_at(fd, magic, sizeof magic, 0, error) || std::memcmp(magic, ELFMAG, SELFMAG) != 0) {
    return error != 0 ? unreadable() : "";
  }
  // The machine is at the same place in the headers of both word sizes, in the
  // file's byte order.
  unsigned char start[EI_NIDENT + 4] = {};
  if (!read_at(fd, start, sizeof start, 0, error)) return error != 0 ? unreadable() : cut;
  const unsigned char* machine_bytes = start + EI_NIDENT + 2;
  const unsigned char data = start[EI_DATA];
  if (&__ehdr_start != nullptr && (data == ELFDATA2LSB || data == ELFDATA2MSB)) {
    const unsigned machine = data == ELFDATA2LSB ? machine_bytes[0] | machine_bytes[1] << 8
                                                 : machine_bytes[0] << 8 | machine_bytes[1];
    if (machine != __ehdr_start.e_machine) {
      return path.string() + " is for another machine (" + machine_name(machine) + "; this one is " +
             machine_name(__ehdr_start.e_machine) + ")";
    }
  }
  ElfW(Ehdr) header{};
  if (!read_at(fd, &header, sizeof header, 0, error)) return error != 0 ? unreadable() : cut;
  constexpr unsigned char NATIVE_CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  constexpr unsigned char NATIVE_DATA = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  if (header.e_ident[EI_CLASS] != NATIVE_CLASS || header.e_ident[EI_DATA] != NATIVE_DATA ||
      header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == PN_XNUM) {
    return "";
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  const std::uint64_t table_size = segments.size() * sizeof(ElfW(Phdr));
  if (header.e_phoff > size || table_size > size - header.e_phoff) return cut;
  if (!read_at(fd, segments.data(), table_size, header.e_phoff, error)) return error != 0 ? unreadable() : cut;
  for (const ElfW(Phdr)& segment : segments) {
    if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
      return cut;
    }
  }
  return "";
}
#endif

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : std::string(between)) + part;
  return out;
}

#if defined(__GLIBC__)
// The name the system's loader is given for the file open as `fd`.
std::string name_of_open_file(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The system's words `said` of the open file it knew as `name`, naming `path` in
// its place; after "<path>: " where they do not start with it (they name a
// library the module needs).
std::string naming_path(std::string said, const std::string& name, const std::string& path) {
  for (std::size_t at = said.find(name); at != std::string::npos; at = said.find(name, at)) {
    const std::size_t end = at + name.size();
    if (end < said.size() && said[end] >= '0' && said[end] <= '9') {
      at = end;
      continue;
    }
    said.replace(at, name.size(), path);
    at += path.size();
  }
  return said.starts_with(path) ? said : path + ": " + said;
}
#endif

}  // namespace

void* load_shared_library(const std::string& file_name, std::string& error) {
#ifdef _WIN32
  HMODULE library = LoadLibraryA(file_name.c_str());
  if (library == nullptr) error = file_name + ": error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
#else
  return open_library(file_name, error);
#endif
}

namespace detail {

ModuleFile::ModuleFile(fs::path path) : path_(std::move(path)) {
#if defined(__GLIBC__)
  // Never blocking: a FIFO or a device put in the file's place is refused at
  // once, not waited on; never made the process's terminal.
  fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0) {
    refusal_ = path_.string() + " cannot be read: " + std::system_category().message(errno);
  } else if (!S_ISREG(status.st_mode)) {
    refusal_ = path_.string() + " is not a regular file";
  } else {
    refusal_ = refusal_of(fd_, path_, static_cast<std::uint64_t>(status.st_size));
  }
#endif
}

ModuleFile::~ModuleFile() {
#if defined(__GLIBC__)
  if (fd_ >= 0 && !keep_open_) ::close(fd_);
#endif
}

void* ModuleFile::load(std::string& error) {
  if (!refusal_.empty()) {
    error = refusal_;
    return nullptr;
  }
#ifdef _WIN32
  // Its own libraries are looked for beside it first.
  HMODULE library = LoadLibraryExW(path_.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) error = path_.string() + ": error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
#elif defined(__GLIBC__)
  const std::string name = name_of_open_file(fd_);
  // Where /proc is not there, nothing else names the open file: loaded by its
  // path, the file might not be the one checked.
  struct stat named {};
  if (::stat(name.c_str(), &named) != 0) {
    error = path_.string() + " cannot be loaded from the file checked: /proc/self/fd: " +
            std::system_category().message(errno);
    return nullptr;
  }
  std::string why;
  void* library = open_library(name, why);
  if (library == nullptr) {
    error = naming_path(why, name, path_.string());
  } else {
    keep_open_ = true;
  }
  return library;
#else
  std::string why;
  void* library = open_library(path_.string(), why);
  // The loader's words usually start with the path already.
  if (library == nullptr) error = why.starts_with(path_.string()) ? why : path_.string() + ": " + why;
  return library;
#endif
}

void ModuleFile::close(void* module) {
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(module));
#else
  dlclose(module);
#endif
#if defined(__GLIBC__)
  // The system keeps a module loaded past its close when something else holds
  // it or it asks to stay.
  const std::string name = name_of_open_file(fd_);
  if (void* still = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(still);
  } else {
    dlerror();
    keep_open_ = false;
  }
#endif
}

FoundModule find_module(const ModuleSearch& search, const std::string& file_name, const char* entry,
                        std::string_view version, AskTable ask, LooksAt looks) {
  FoundModule found;
  std::vector<std::string> refused;
  const std::string version_name = std::string(entry) + "_version";
  for (const std::string& folder : search.folders) {
    const fs::path candidate = fs::path(folder) / file_name;
    std::error_code ec;
    const Entry there = looks(candidate, ec);
    // Not there is no refusal; a folder the system does not let us look into is.
    if (ec) refused.push_back(folder + " cannot be searched: " + ec.message());
    if (there == Entry::LINK_TO_NOTHING) refused.push_back(candidate.string() + " is a link to nothing");
    if (there != Entry::FILE) continue;
    ModuleFile file(candidate);
    std::string why;
    void* module = file.load(why);
    if (module == nullptr) {
      refused.push_back(why);
      continue;
    }
    // Its version first: the table of another build must not be touched.
    const auto version_of = reinterpret_cast<const char* (*)()>(shared_library_symbol(module, version_name.c_str()));
    const char* stated = version_of != nullptr ? version_of() : nullptr;
    void* entry_of = shared_library_symbol(module, entry);
    const void* table = nullptr;
    if (stated == nullptr) {
      refused.push_back(candidate.string() + " is of another build (it states no version; this build's is " +
                        std::string(version) + ")");
    } else if (stated != version) {
      refused.push_back(candidate.string() + " is of another build (its version is " + stated +
                        ", this build's is " + std::string(version) + ")");
    } else if (entry_of == nullptr) {
      refused.push_back(candidate.string() + " has no function " + entry);
    } else if (table = ask(entry_of); table == nullptr) {
      refused.push_back(candidate.string() + " gives no table");
    } else {
      found.table = table;
      found.path = candidate.string();
      return found;
    }
    file.close(module);
  }
  if (!refused.empty()) {
    found.failure = joined(refused, "; ");
  } else if (search.folders.empty()) {
    found.failure = file_name + " was looked for nowhere" +
                    (search.left_out.empty() ? ": this system does not tell where the program's libraries are" : "");
  } else {
    // A folder that is not there is named as such: a run path of an install
    // moved elsewhere, or of a folder reached through one that is gone.
    std::vector<std::string> folders;
    for (const std::string& folder : search.folders) {
      std::error_code ec;
      folders.push_back(fs::status(folder, ec).type() == fs::file_type::not_found ? folder + " (not there)" : folder);
    }
    found.failure = file_name + " is in none of " + joined(folders, ", ");
  }
  if (!search.left_out.empty()) found.failure += "; left out as relative: " + joined(search.left_out, ", ");
  return found;
}

}  // namespace detail

void* shared_library_symbol(void* library, const char* name) {
  if (library == nullptr) return nullptr;
#ifdef _WIN32
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

}  // namespace platform
