// The standard-input watch: a thread blocked in ReadFile on the standard-input handle, whatever
// it is (a pipe, a console or a file), that runs the handler with what each read brought.
#include <windows.h>

#include <array>
#include <cstdlib>

#include "entry.h"
#include "platform/platform.h"

namespace platform {

struct FileHandle {
  HANDLE handle = nullptr;
  bool console = false;
  std::array<std::byte, 64 * 1024> buffer{};
  DWORD count = 0;
  bool read = false;  // the watch thread read `count` bytes that availableData has not handed out
};

namespace {

// Plain data only: the process may end while the main thread still runs, so nothing here may
// need a destructor.
FileHandle stdinHandle;
ReadabilityHandler stdinHandler = nullptr;
thread_local bool isWatchThread = false;

constexpr std::byte kConsoleEndOfInput{0x1A};  // Ctrl+Z typed at the start of a line

// The bytes one read brought, at least one, or 0 at the end of input. A pipe ends with
// ERROR_BROKEN_PIPE once the host closes its end, a file with a read of nothing, a console with
// Ctrl+Z. A read cancelled by the system (ERROR_OPERATION_ABORTED) is tried again; any other
// error counts as the end: a broken input can never be closed by the host.
DWORD readOnce(FileHandle& input) {
  if (!input.handle || input.handle == INVALID_HANDLE_VALUE) return 0;
  for (;;) {
    DWORD count = 0;
    if (ReadFile(input.handle, input.buffer.data(), static_cast<DWORD>(input.buffer.size()), &count,
                 nullptr)) {
      if (count > 0 && input.console && input.buffer[0] == kConsoleEndOfInput) return 0;
      return count;
    }
    if (GetLastError() != ERROR_OPERATION_ABORTED) return 0;
    Sleep(10);
  }
}

DWORD WINAPI watchStdin(LPVOID /*unused*/) {
  isWatchThread = true;
  for (;;) {
    stdinHandle.count = readOnce(stdinHandle);
    stdinHandle.read = true;
    stdinHandler(&stdinHandle);
  }
}

// The handler ends the process with exit() from the watch thread, wherever the main thread is.
// The C runtime's exit processing takes the stream locks, and the main thread may hold stdout's
// while stuck writing to a host that stopped reading. So an exit begun on the watch thread ends
// the process here, at once. Nothing is lost: each line goes out in one write as it is printed.
void endFromWatchThread() {
  if (isWatchThread) TerminateProcess(GetCurrentProcess(), EXIT_SUCCESS);
}

}  // namespace

void setStdinReadabilityHandler(ReadabilityHandler handler) {
  windows::enterBackend();
  stdinHandler = handler;
  stdinHandle.handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  stdinHandle.console = GetConsoleMode(stdinHandle.handle, &mode) != 0;
  std::atexit(endFromWatchThread);
  HANDLE thread = CreateThread(nullptr, 0, watchStdin, nullptr, 0, nullptr);
  if (thread) {
    CloseHandle(thread);
    return;
  }
  // Without a thread the end of input cannot be seen: the sentry would outlive its host.
  std::exit(EXIT_SUCCESS);
}

std::span<const std::byte> availableData(FileHandle* handle) {
  if (!handle->read) handle->count = readOnce(*handle);
  handle->read = false;
  return {handle->buffer.data(), handle->count};
}

}  // namespace platform
