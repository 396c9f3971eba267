#include "platform/window_transitions.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace platform {

#if defined(_WIN32)

bool set_window_transitions(std::uintptr_t window, bool on) {
  // dwmapi is looked up at run time: a system without the desktop window
  // manager still runs the program, without the switch.
  using SetAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
  constexpr DWORD TRANSITIONS_FORCEDISABLED = 3;
  static const HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  if (dwm == nullptr || window == 0) return false;
  const auto set = reinterpret_cast<SetAttribute>(GetProcAddress(dwm, "DwmSetWindowAttribute"));
  if (set == nullptr) return false;
  const std::int32_t flag = on ? 0 : 1;
  return SUCCEEDED(set(reinterpret_cast<HWND>(window), TRANSITIONS_FORCEDISABLED, &flag, sizeof(flag)));
}

#else

bool set_window_transitions(std::uintptr_t, bool) { return false; }

#endif

}  // namespace platform
