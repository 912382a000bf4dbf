// The sway floor: connect to the socket named by SWAYSOCK and make one IPC round trip
// (GET_VERSION, the smallest reply).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kGetVersion = 7;

bool readAll(int fd, char* to, std::size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, to, size);
    if (n <= 0) return false;
    to += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main() {
  const char* path = std::getenv("SWAYSOCK");
  sockaddr_un address{};
  if (!path || std::strlen(path) >= sizeof address.sun_path) return 1;
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;

  char header[14];
  std::memcpy(header, kMagic, sizeof kMagic);
  std::uint32_t fields[2] = {0, kGetVersion};  // payload length, type; the host's byte order
  std::memcpy(header + sizeof kMagic, fields, sizeof fields);
  if (write(fd, header, sizeof header) != static_cast<ssize_t>(sizeof header)) return 1;
  if (!readAll(fd, header, sizeof header)) return 1;
  std::memcpy(fields, header + sizeof kMagic, sizeof fields);
  if (fields[0] > (1u << 20)) return 1;
  char payload[1 << 12];
  for (std::uint32_t left = fields[0]; left > 0;) {
    std::uint32_t part = left < sizeof payload ? left : sizeof payload;
    if (!readAll(fd, payload, part)) return 1;
    left -= part;
  }
  close(fd);
  return 0;
}
