#include "platform/shared_library.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/process_info.h"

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
#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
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
// The folders the dynamic loader searches for the libraries of the object
// `handle` stands for, in its order; empty where it cannot tell.
std::vector<fs::path> library_folders_of(void* handle) {
  std::vector<fs::path> folders;
  Dl_serinfo size{};
  if (handle == nullptr || dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
  // The loader writes the list and the texts it points at into one block of the
  // size it asked for, aligned for the list.
  auto block = std::make_unique<std::max_align_t[]>(size.dls_size / sizeof(std::max_align_t) + 1);
  auto* info = reinterpret_cast<Dl_serinfo*>(block.get());
  *info = size;
  if (dlinfo(handle, RTLD_DI_SERINFO, info) != 0) return folders;
  for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
  return folders;
}

// A file descriptor closed when it goes.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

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

// Why the file at `path` must not be opened as a library, or empty. An object
// for another machine is named so: the system's loader passes over it as if no
// file were there ("No such file or directory"). A file that says it is an
// object of this machine's word size and byte order but ends before the end of
// its last loadable segment (a half-copied install, a full disk) is cut short:
// the system's loader would map the segments past the file's end, and the first
// touch of them would kill the process. A file of another word size or byte
// order, or no library at all, is left to the system's loader, which refuses it
// in its own words.
std::string refusal_before_opening(const fs::path& path) {
  int error = 0;
  const auto unreadable = [&] { return path.string() + " cannot be read: " + std::system_category().message(error); };
  const std::string cut = path.string() + " is cut short";
  OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat status {};
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0) {
    error = errno;
    return unreadable();
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  unsigned char magic[SELFMAG] = {};
  if (!read_at(file.fd, magic, sizeof magic, 0, error) || std::memcmp(magic, ELFMAG, SELFMAG) != 0) {
    return error != 0 ? unreadable() : "";
  }
  // The machine is at the same place in the headers of both word sizes, in the
  // file's byte order.
  unsigned char start[EI_NIDENT + 4] = {};
  if (!read_at(file.fd, start, sizeof start, 0, error)) return error != 0 ? unreadable() : cut;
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
  if (!read_at(file.fd, &header, sizeof header, 0, error)) return error != 0 ? unreadable() : cut;
  constexpr unsigned char NATIVE_CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  constexpr unsigned char NATIVE_DATA = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  if (header.e_ident[EI_CLASS] != NATIVE_CLASS || header.e_ident[EI_DATA] != NATIVE_DATA ||
      header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == PN_XNUM) {
    return "";
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  const std::uint64_t table_size = segments.size() * sizeof(ElfW(Phdr));
  if (header.e_phoff > size || table_size > size - header.e_phoff) return cut;
  if (!read_at(file.fd, segments.data(), table_size, header.e_phoff, error)) return error != 0 ? unreadable() : cut;
  for (const ElfW(Phdr)& segment : segments) {
    if (segment.p_type == PT_LOAD && (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
      return cut;
    }
  }
  return "";
}
#endif

void close_library(void* library) {
#ifdef _WIN32
  FreeLibrary(static_cast<HMODULE>(library));
#else
  dlclose(library);
#endif
}

// Opens the file at `path`; nullptr and the reason, naming the path, when it cannot.
void* open_module_file(const fs::path& path, std::string& error) {
#ifdef _WIN32
  // Its own libraries are looked for beside it first.
  HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (library == nullptr) error = path.string() + ": error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(library);
#else
  std::string why;
  void* library = open_library(path.string(), why);
  // The loader's words usually start with the path already.
  if (library == nullptr) error = why.starts_with(path.string()) ? why : path.string() + ": " + why;
  return library;
#endif
}

std::string joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : std::string(between)) + part;
  return out;
}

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

ModuleSearch module_search() {
  ModuleSearch search;
  const auto add = [&](const fs::path& folder) {
    if (folder.empty()) return;
    std::vector<std::string>& list = folder.is_absolute() ? search.folders : search.left_out;
    if (std::find(list.begin(), list.end(), folder.string()) == list.end()) list.push_back(folder.string());
  };
  if (const std::optional<fs::path> program = executable_path()) add(program->parent_path());
#if defined(__GLIBC__)
  void* program = dlopen(nullptr, RTLD_NOW);
  for (const fs::path& folder : library_folders_of(program)) add(folder);
  // When this code is in a shared library of its own (a program's plugin that
  // holds the library), that library's folder and the folders searched for its
  // libraries (its run path), whatever path it was opened by (a relative one
  // too: the system keeps its folder as a full path). The program file's own
  // entry has no name.
  Dl_info here{};
  link_map* here_map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&module_search), &here, reinterpret_cast<void**>(&here_map), RTLD_DL_LINKMAP) !=
          0 &&
      here_map != nullptr && here_map->l_name != nullptr && here_map->l_name[0] != '\0') {
    // Opened again by the name it was opened by, which the system matches to it.
    if (void* self = dlopen(here_map->l_name, RTLD_NOW | RTLD_NOLOAD)) {
      char origin[PATH_MAX + 1] = {};
      if (dlinfo(self, RTLD_DI_ORIGIN, origin) == 0) add(fs::path(origin));
      for (const fs::path& folder : library_folders_of(self)) add(folder);
      dlclose(self);
    }
  }
  if (program != nullptr) dlclose(program);
#endif
  return search;
}

Entry entry_at(const fs::path& path, std::error_code& error) {
  const fs::file_status status = fs::status(path, error);
  if (status.type() != fs::file_type::not_found) {
    return !error && fs::is_regular_file(status) ? Entry::FILE : Entry::NONE;
  }
  // Nothing there is no failure (the error is still set for it); a link of that
  // name whose target is not there is.
  const fs::file_status own = fs::symlink_status(path, error);
  if (own.type() == fs::file_type::not_found) error.clear();
  return !error && fs::is_symlink(own) ? Entry::LINK_TO_NOTHING : Entry::NONE;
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
#if defined(__GLIBC__)
    if (std::string why = refusal_before_opening(candidate); !why.empty()) {
      refused.push_back(std::move(why));
      continue;
    }
#endif
    std::string why;
    void* module = open_module_file(candidate, why);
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
    close_library(module);
  }
  if (!refused.empty()) {
    found.failure = joined(refused, "; ");
  } else if (search.folders.empty()) {
    found.failure = file_name + " was looked for nowhere" +
                    (search.left_out.empty() ? ": this system does not tell where the program's libraries are" : "");
  } else {
    found.failure = file_name + " is in none of " + joined(search.folders, ", ");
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
