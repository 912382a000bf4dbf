// Class names and image paths, read into buffers that grow to the system's limits.
#include "window_text.h"

#include <string_view>
#include <vector>

#include "platform/macos/utf16_to_bytes.h"

namespace platform::windows {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The longest class name the system registers is 256 characters.
constexpr int kClassNameLimit = 257;
// Long paths (\\?\ and the long-path setting) run to 32767 characters.
constexpr DWORD kPathLimit = 32768;

std::u16string_view asUnits(const wchar_t* text, std::size_t length) {
  return {reinterpret_cast<const char16_t*>(text), length};
}

}  // namespace

std::u16string classOf(HWND window) {
  wchar_t name[kClassNameLimit];
  int length = GetClassNameW(window, name, kClassNameLimit);
  if (length <= 0) return {};
  return std::u16string(asUnits(name, static_cast<std::size_t>(length)));
}

std::optional<std::string> processImagePath(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return std::nullopt;
  std::optional<std::string> path;
  for (DWORD capacity : {DWORD{MAX_PATH}, kPathLimit}) {
    std::vector<wchar_t> buffer(capacity);
    DWORD length = capacity;
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &length)) {
      path = utf16ToBytes(asUnits(buffer.data(), length));
      break;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
  }
  CloseHandle(process);
  return path;
}

}  // namespace platform::windows
