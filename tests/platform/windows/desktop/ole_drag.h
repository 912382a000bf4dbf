// The smallest OLE drag source and drop target: a drag carries nothing, a drop only counts.
#pragma once

#include <windows.h>

namespace desktop_client {

// A window that starts an OLE drag once the primary button moved past the system's drag
// distance; it holds the press in between, as applications do.
void makeDragSource(HWND window);
// Forwarded from the source window's procedure; true when the message was taken.
bool handleDragSourceMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the window as a drop target accepting any drag.
bool makeDropTarget(HWND window);

// Drops received so far, by any target of the process.
LONG dropCount();

}  // namespace desktop_client
