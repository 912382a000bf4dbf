// A local socket served by a process of our own user: how every compositor IPC socket is reached.
#pragma once

#include "platform/posix/deadline.h"

namespace platform::linux_desktop {

// A non-blocking, close-on-exec connection to the stream socket at path, served by a process of
// our own user; -1 when the path is unusable, nobody listens, or the listener is someone else.
// Never waits: a local connect succeeds or is refused at once.
int connectUserSocket(const char* path);

// Waits until fd is ready for events; false once the deadline has passed or poll fails.
bool awaitReady(int fd, short events, posix::Deadline deadline);

}  // namespace platform::linux_desktop
