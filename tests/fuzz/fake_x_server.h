// An X server for fuzzing: it speaks just enough of the protocol for libxcb to connect, and takes
// every answer (connection setup, replies, errors, hang-ups) from the fuzzer's input.
#pragma once

#include <string>

#include "fuzz_input.h"

namespace fuzz {

// Listens on an abstract socket (no file left behind) for a display of its own; returns its name
// for DISPLAY, or "" when it cannot listen. Once per process.
std::string listenForClients();

// Serves each client that connects, in turn, until stop() is called: accepts, answers the setup
// and each request from input, and hangs up when the input runs out.
void serveUntilStopped(Input& in);
void stop();

}  // namespace fuzz
