// The loop of a scripted stand-in for a desktop service on a test bus: the test drives it with one
// command a line on its standard input and reads one reply a line.
#pragma once

#include <dbus/dbus.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace testsupport {

// A private connection to the session bus that leaves the process running when the bus goes;
// null, with the reason on standard error under the stand-in's name, when there is none.
DBusConnection* connectToSessionBus(const char* standIn);

// Prints "ready", then serves the connections' calls and answers each command line with run's
// reply until standard input ends; closes and releases the connections before returning.
void serveCommands(std::initializer_list<DBusConnection*> connections,
                   const std::function<std::string(const std::string&)>& run);

}  // namespace testsupport
