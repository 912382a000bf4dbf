// One quiet connection, closed at once: the probe's own connect, with its deadline.
#include "display_check.h"

#include "connection.h"

namespace platform::x11 {

bool displayAccepts(platform::posix::Deadline deadline) {
  Connection c = connectQuietly(deadline.atNs);
  const bool accepted = c.conn != nullptr;
  disconnect(c);
  return accepted;
}

}  // namespace platform::x11
