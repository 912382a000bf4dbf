// The layer table every Linux backend shares, under the names the X11 backend has used.
#pragma once

#include "platform/linux_shared/window_layer.h"

namespace platform::x11 {

using platform::linux_desktop::kWindowTypeCount;
using platform::linux_desktop::LayerTraits;
using platform::linux_desktop::windowLayer;
using platform::linux_desktop::WindowType;

}  // namespace platform::x11
