// NOT the runtime's header: GNUstep includes this name from the libobjc2 runtime, which Debian
// does not ship; these are the two calls its block macros need, for a syntax-only check.
#pragma once

extern "C" {
void* _Block_copy(const void* block);
void _Block_release(const void* block);
}
