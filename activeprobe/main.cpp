// activeprobe: prints the frontmost application's path and whether it shows a window, then exits.
#include "probe_run.h"

int main() { return runProbe(); }
