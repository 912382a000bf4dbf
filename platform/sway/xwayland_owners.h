// Owners of the tree's Xwayland views, taken from the X server rather than from the compositor.
#pragma once

#include "platform/x11/server_owners.h"
#include "reply_decoding.h"

namespace platform::sway {

// The tree with each Xwayland view's pid replaced by its owner as the X server names it through
// X-Resource (0, no one's, when it does not say), and the focused process with it: an Xwayland
// view's pid in the tree may come from _NET_WM_PID, which any X client sets. Native views keep
// the compositor's pid, which comes from their connection. When a native view has the focus, only
// the Xwayland views that claim its process are asked after; the others are no one's. The server
// is not asked when no view needs it.
Tree withServerOwners(Tree tree, const x11::OwnerLookup& ownersOf);

}  // namespace platform::sway
