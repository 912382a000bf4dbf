// activeprobe: prints the frontmost application's path and whether it shows a window, then exits.
#include "probe_run.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

int main() {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);  // the line ends in \n alone, as everywhere
#endif
  return runProbe();
}
