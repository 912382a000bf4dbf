// The Wayland seat's drags, on every KWin generation: the seat is found by its Qt class name
// under KWin's Wayland server object and its dragStarted() signal connected by name, so no
// private header of KWin's is needed. An X11 client's XDND drag shows there too on KWin 6.
#pragma once

#include <QMetaObject>
#include <QObject>

namespace desktopprobes {

// The seat among root's descendants whose class is seatClass, or null.
QObject* findSeat(QObject* root, const char* seatClass);

// Connects seat's dragStarted() to receiver's slot (a SLOT() string); the connection to
// disconnect again, invalid when the seat has no such signal.
QMetaObject::Connection connectDragStarted(QObject* seat, QObject* receiver, const char* slot);

}  // namespace desktopprobes
