/*
 * Sets and reads the calling thread's name, with one implementation for Windows and one for
 * pthread systems. Windows needs conversions between UTF-8 and UTF-16; elsewhere the name first
 * passes through system_thread_name, because Linux refuses a longer name outright.
 */
#include "platform/thread_name.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace platform {

std::string system_thread_name(std::string_view name) {
  if (name.size() <= THREAD_NAME_MAX_BYTES) return std::string(name);
  // name[cut] is the first byte left out. With 14 ASCII bytes and then a two-byte character,
  // name[15] is a continuation byte, so the cut moves to 14 and the whole character goes.
  std::size_t cut = THREAD_NAME_MAX_BYTES;
  // Step back over continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return std::string(name.substr(0, cut));
}

#if defined(_WIN32)

void set_current_thread_name(std::string_view name) {
  // Windows keeps long names; only convert to UTF-16.
  const std::string text(name);
  // Asks only for the length, which includes the terminator because the input length is -1.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
  SetThreadDescription(GetCurrentThread(), wide.c_str());
}

std::string current_thread_name() {
  PWSTR wide = nullptr;
  if (FAILED(GetThreadDescription(GetCurrentThread(), &wide)) || wide == nullptr) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // n counts the terminator, which the string holds beyond its size.
  std::string text(n > 0 ? static_cast<std::size_t>(n - 1) : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
  // The system allocated this buffer and leaves freeing it to the caller.
  LocalFree(wide);
  return text;
}

#else

void set_current_thread_name(std::string_view name) {
  const std::string cut = system_thread_name(name);
#if defined(__APPLE__)
  pthread_setname_np(cut.c_str());
#else
  pthread_setname_np(pthread_self(), cut.c_str());
#endif
}

std::string current_thread_name() {
  char buffer[64] = {};
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
  return buffer;
}

#endif

}  // namespace platform
