// CoreGraphics: the current session's dictionary exists only inside a window-server session.
#include "window_server_session.h"

#include <CoreGraphics/CoreGraphics.h>

namespace platform::macos {

bool windowServerSessionExists() {
  CFDictionaryRef session = CGSessionCopyCurrentDictionary();
  if (!session) return false;
  CFRelease(session);
  return true;
}

}  // namespace platform::macos
