// Inside the posix layer: how the main loop learns that standard input is left to it.
#pragma once

namespace platform::posix {

// The descriptor the main loop must watch itself because no thread could be started for it, or -1
// when a thread watches standard input (or nobody asked for a watch).
int stdinLeftToMainLoop();

// Runs the readability handler once, from the main loop, after the descriptor polled readable.
void serveStdinFromMainLoop();

}  // namespace platform::posix
