// The seam: the few desktop operations the two programs ask of the platform, and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "value.h"

namespace platform {

// One running application, as the backend knows it; defined by each backend.
struct RunningApp;
using AppRef = std::shared_ptr<const RunningApp>;

// The frontmost application (the one that receives key events), or null when there is none
// or the desktop cannot be reached.
AppRef frontmostApplication();

// Its process identifier; -1 when unknown.
std::int32_t processIdentifier(const RunningApp& app);

// The file-system path of its bundle (its executable where there are no bundles); absent when
// unknown. The bytes are the system's own and need not be valid UTF-8.
std::optional<std::string> bundlePath(const RunningApp& app);

// Keys of a window description.
extern const char* const kWindowOwnerPid;
extern const char* const kWindowLayer;
extern const char* const kWindowAlpha;
extern const char* const kWindowBounds;
inline constexpr const char* kBoundsWidth = "Width";
inline constexpr const char* kBoundsHeight = "Height";

// The on-screen windows, desktop elements left out, front to back, as a list of descriptions,
// asked for the app frontmostApplication() returned; absent when the query fails. The caller owns
// the result. On macOS the windows of every process. On Linux only that app's windows, the only
// ones the window rule accepts (GNOME's extension tells of no other process), as its query found
// the app; an empty list for an app with no process.
std::optional<Value> copyOnScreenWindowList(const RunningApp& app);

// The mouse buttons down right now, system-wide; bit 0 is the primary button.
std::uint64_t pressedMouseButtons();

// The system drag pasteboard; owned by the backend, never null, valid for the process's life.
struct Pasteboard;
Pasteboard* dragPasteboard();

// Changes whenever the pasteboard is written; only equality of two readings means anything.
std::int64_t changeCount(Pasteboard* board);

// The change count as it stood the moment the press in progress began, where the platform sees
// presses as events ordered with the pasteboard's writes; asked on a press's first tick, right
// after pressedMouseButtons() found the primary button down. Absent where the platform only
// samples the button, or did not see this press begin (it began before the watch did, or the
// press went unseen): the caller then takes changeCount() as read on the last tick that found
// the button up (at start-up when none did), which is right only where the pasteboard is written
// during a press alone. A backend that answers must answer only for a press that began after the
// last reading that found the button up, so no earlier press's count stands for a later one.
std::optional<std::int64_t> changeCountAtPress(Pasteboard* board);

// A repeating timer on the main thread's run loop, first firing one interval from now. The
// backend keeps it; it is never torn down.
struct Timer;
using TimerHandler = void (*)(Timer* timer);
void scheduleRepeatingTimer(double intervalSeconds, TimerHandler handler);

// Standard input, watched off the main thread. The handler runs whenever data or end of file
// can be read, independently of the main run loop.
struct FileHandle;
using ReadabilityHandler = void (*)(FileHandle* handle);
void setStdinReadabilityHandler(ReadabilityHandler handler);

// The bytes readable now: at least one while input is open, none exactly at end of file (a
// broken input counts as ended). Valid until the next call.
std::span<const std::byte> availableData(FileHandle* handle);

// Serves the timer on the calling (main) thread; returns only if nothing is left to serve.
void runMainLoop();

}  // namespace platform
