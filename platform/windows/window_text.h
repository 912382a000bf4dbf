// Text the system gives in UTF-16: window class names and process image paths.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace platform::windows {

// The window's class name; empty for a window gone.
std::u16string classOf(HWND window);

// The full path of the process's executable as UTF-8 (a lone surrogate kept in its three-byte
// form, which no UTF-8 check accepts); absent when the process cannot be opened or asked.
std::optional<std::string> processImagePath(DWORD pid);

}  // namespace platform::windows
