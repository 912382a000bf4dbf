// The backend's one state.
#include "state.h"

namespace platform::windows {

State& state() {
  static State s;
  return s;
}

}  // namespace platform::windows
