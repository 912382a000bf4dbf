// One quiet connection, closed at once: the probe's own connect, with its deadline.
#include "display_check.h"

#include "connection.h"

namespace platform::x11 {

bool displayAccepts(std::int64_t deadlineNs) {
  Connection c = connectQuietly(deadlineNs);
  const bool accepted = c.conn != nullptr;
  disconnect(c);
  return accepted;
}

}  // namespace platform::x11
