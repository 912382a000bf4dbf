// Having the kernel fill in heap pages ahead of use, in one call instead of one fault per page.
#pragma once

#include <cstddef>

namespace x11 {

// Makes the next `bytes` of heap the process allocates come from pages already populated. On a
// micro-VM a page fault costs some 12 us, against about 1 us a page populated in one call, so a
// long window list's fresh heap cost more in faults than in everything else. Best effort: where
// the C library or kernel offers no way, nothing happens.
void prefaultHeap(std::size_t bytes);

}  // namespace x11
