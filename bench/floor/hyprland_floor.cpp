// The Hyprland floor: the probe's two essential requests asked the plainest way, each on its own
// connection as Hyprland serves them: j/activewindow, then j/clients, each read to the close.
// Built again as hyprland_same_questions (HYPRLAND_SAME_QUESTIONS), not a floor: the probe's three
// requests, j/monitors too, and nothing else, to tell Hyprland's share of the probe's time from
// the probe's own (bench/README).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ask(const std::string& path, const char* request) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
  const std::size_t length = std::strlen(request);
  bool ok = write(fd, request, length) == static_cast<ssize_t>(length);
  char buffer[1 << 14];
  ssize_t n = 0;
  while (ok && (n = read(fd, buffer, sizeof buffer)) > 0) {
  }
  close(fd);
  return ok && n == 0;
}

}  // namespace

int main() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* signature = std::getenv("HYPRLAND_INSTANCE_SIGNATURE");
  if (!runtime || !signature) return 1;
  const std::string path = std::string(runtime) + "/hypr/" + signature + "/.socket.sock";
#ifdef HYPRLAND_SAME_QUESTIONS
  return ask(path, "j/activewindow") && ask(path, "j/clients") && ask(path, "j/monitors") ? 0 : 1;
#else
  return ask(path, "j/activewindow") && ask(path, "j/clients") ? 0 : 1;
#endif
}
