// The test's side of Hyprland's virtual machine (hyprland_vm): the guest's agent, which runs shell
// scripts as root and answers their output, and QEMU's monitor, whose input-send-event drives the
// virtio tablet as a real pointer.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace hyprlandtest {

struct GuestResult {
  int status = -1;  // -1: no answer in time
  std::string out, err;
};

class GuestAgent {
 public:
  // Connects to the console's socket (host path); true once the guest answers, within timeout.
  bool connect(const std::string& socketPath, std::chrono::seconds timeout);
  GuestResult run(const std::string& script, std::chrono::seconds timeout = std::chrono::seconds(30));
  ~GuestAgent();

 private:
  int fd_ = -1;
  long next_ = 1;
  std::string buffered_;
};

class Monitor {
 public:
  bool connect(const std::string& socketPath);
  // The pointer at (x, y) of a screen of width x height, through the virtio tablet.
  bool moveTo(int x, int y, int width, int height);
  bool button(bool down);
  ~Monitor();

 private:
  bool command(const std::string& json);
  int fd_ = -1;
  std::string buffered_;
};

// The session's environment as Hyprland's clients have it (hyprland_vm's configuration writes it
// once Hyprland is up), waited for in the guest: the keys the tools and the tests' clients need,
// each quoted for sh and followed by a space. Empty when Hyprland is not up within the timeout.
std::string sessionEnvironment(GuestAgent& agent, const std::string& uid,
                               std::chrono::seconds timeout);

std::string base64(const std::string& bytes);
std::optional<std::string> unbase64(const std::string& text);

// text quoted for sh.
std::string shellQuoted(const std::string& text);

}  // namespace hyprlandtest
