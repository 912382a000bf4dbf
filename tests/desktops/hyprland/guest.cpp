#include "guest.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace hyprlandtest {

namespace {

using Clock = std::chrono::steady_clock;

int connectUnix(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// The next line (without its end) within the time left; nothing at the deadline or the close.
std::optional<std::string> readLine(int fd, std::string& buffered, Clock::time_point deadline) {
  for (;;) {
    if (auto end = buffered.find('\n'); end != std::string::npos) {
      std::string line = buffered.substr(0, end);
      buffered.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[65536];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffered.append(chunk, static_cast<std::size_t>(n));
  }
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64(const std::string& bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> unbase64(const std::string& text) {
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const char* at = std::strchr(kAlphabet, c);
    if (!at || !c) return std::nullopt;
    v = (v << 6) | static_cast<unsigned>(at - kAlphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((v >> bits) & 0xff));
    }
  }
  return out;
}

std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string sessionEnvironment(GuestAgent& agent, const std::string& uid,
                               std::chrono::seconds timeout) {
  const std::string file = "/run/user/" + uid + "/clients.env";
  const std::string seconds = std::to_string(timeout.count());
  GuestResult r = agent.run("timeout " + seconds + " sh -c 'until [ -s " + file +
                                " ]; do sleep 0.1; done' && cat " + file,
                            timeout + std::chrono::seconds(10));
  std::string quoted;
  std::istringstream lines(r.status == 0 ? r.out : "");
  for (std::string line; std::getline(lines, line);)
    for (const char* key : {"WAYLAND_DISPLAY=", "DISPLAY=", "HYPRLAND_INSTANCE_SIGNATURE=",
                            "XDG_RUNTIME_DIR=", "HOME=", "PATH=", "USER=", "LANG="})
      if (line.rfind(key, 0) == 0) quoted += shellQuoted(line) + " ";
  return quoted;
}

namespace {

struct Answer {
  std::string id;
  GuestResult result;
};

// "ID STATUS BASE64(stdout) BASE64(stderr)"
Answer parseAnswer(const std::string& line) {
  std::string fields[4];
  std::size_t start = 0;
  for (int k = 0; k < 4; ++k) {
    std::size_t space = k < 3 ? line.find(' ', start) : std::string::npos;
    fields[k] = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    start = space == std::string::npos ? line.size() : space + 1;
  }
  Answer a;
  a.id = fields[0];
  a.result.status = std::atoi(fields[1].c_str());
  a.result.out = unbase64(fields[2]).value_or("");
  a.result.err = unbase64(fields[3]).value_or("");
  return a;
}

}  // namespace

bool GuestAgent::connect(const std::string& socketPath, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (fd_ < 0) fd_ = connectUnix(socketPath);
    if (fd_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    // The guest greets as it opens its console ("up" as id 0). A host that connected later asks,
    // again every five seconds: what is sent before the console is open is lost, and asking more
    // often would only queue questions in a slow guest. Only these two answer "up".
    if (!sendAll(fd_, std::to_string(next_++) + " " + base64("echo up") + "\n")) {
      close(fd_);
      fd_ = -1;
      continue;
    }
    const auto until = std::min(deadline, Clock::now() + std::chrono::seconds(5));
    while (std::optional<std::string> line = readLine(fd_, buffered_, until)) {
      const Answer a = parseAnswer(*line);
      if (a.result.status == 0 && a.result.out == "up\n") return true;
    }
  }
  return false;
}

GuestResult GuestAgent::run(const std::string& script, std::chrono::seconds timeout) {
  GuestResult result;
  if (fd_ < 0) return result;
  const std::string id = std::to_string(next_++);
  if (!sendAll(fd_, id + " " + base64(script) + "\n")) return result;
  const auto deadline = Clock::now() + timeout;
  // Answers to earlier scripts that came too late are passed over.
  while (std::optional<std::string> line = readLine(fd_, buffered_, deadline)) {
    Answer a = parseAnswer(*line);
    if (a.id == id) return a.result;
  }
  return result;
}

GuestAgent::~GuestAgent() {
  if (fd_ >= 0) close(fd_);
}

bool Monitor::connect(const std::string& socketPath) {
  fd_ = connectUnix(socketPath);
  if (fd_ < 0) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::optional<std::string> greeting = readLine(fd_, buffered_, deadline);
  return greeting && greeting->find("QMP") != std::string::npos &&
         command("{\"execute\":\"qmp_capabilities\"}");
}

bool Monitor::command(const std::string& json) {
  if (fd_ < 0 || !sendAll(fd_, json + "\n")) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (std::optional<std::string> line = readLine(fd_, buffered_, deadline)) {
    if (line->find("\"return\"") != std::string::npos) return true;
    if (line->find("\"error\"") != std::string::npos) return false;
  }
  return false;
}

bool Monitor::moveTo(int x, int y, int width, int height) {
  // The tablet's axes run from 0 to 32767 across the screen.
  const long ax = static_cast<long>(x) * 32767 / (width - 1);
  const long ay = static_cast<long>(y) * 32767 / (height - 1);
  return command(
      "{\"execute\":\"input-send-event\",\"arguments\":{\"events\":["
      "{\"type\":\"abs\",\"data\":{\"axis\":\"x\",\"value\":" +
      std::to_string(ax) +
      "}},"
      "{\"type\":\"abs\",\"data\":{\"axis\":\"y\",\"value\":" +
      std::to_string(ay) + "}}]}}");
}

bool Monitor::button(bool down) {
  return command(std::string("{\"execute\":\"input-send-event\",\"arguments\":{\"events\":["
                             "{\"type\":\"btn\",\"data\":{\"down\":") +
                 (down ? "true" : "false") + ",\"button\":\"left\"}}]}}");
}

Monitor::~Monitor() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace hyprlandtest
