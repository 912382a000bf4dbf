// sightcheck: prints what activeprobe and grabsentry can see on this desktop and why not, or, with
// install-companion, puts the GNOME Shell extension in place; one line either way, exit 0.
#include <signal.h>

#include <cstdio>
#include <string_view>

#include "commands.h"
#include "status_line.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);  // the line ends in \n alone, as everywhere
#else
  signal(SIGPIPE, SIG_IGN);  // a host that stopped reading ends nothing but the write
#endif
  const std::string_view command = argc > 1 ? argv[1] : "status";
  std::string line;
  if (argc <= 2 && command == "status") {
    line = sightcheck::statusOfThisDesktop();
  } else if (argc <= 2 && command == "install-companion") {
    line = sightcheck::installCompanion();
  } else {
    line = sightcheck::refusalLine("unknown-command",
                                   "usage: sightcheck [status | install-companion]", false);
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return 0;
}
