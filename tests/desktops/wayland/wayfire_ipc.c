/* One request to wayfire's IPC socket (its ipc plugin, at WAYFIRE_SOCKET): a little-endian
 * 32-bit length, then {"method":METHOD,"data":DATA}; prints the reply's JSON on one line. Exits 1
 * with nothing printed when there is no socket or no whole reply within 5 s.
 * Usage: wayfire_ipc METHOD [DATA]   (DATA a JSON object, {} by default) */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

static long long now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

/* Reads exactly n bytes before the deadline. */
static int read_all(int fd, char* buffer, size_t n, long long deadline) {
  while (n > 0) {
    long long left = deadline - now_ms();
    struct pollfd p = {fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, (int)left) <= 0) return 0;
    ssize_t got = read(fd, buffer, n);
    if (got <= 0) return 0;
    buffer += got;
    n -= (size_t)got;
  }
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  const long long deadline = now_ms() + 5000;
  const char* path = getenv("WAYFIRE_SOCKET");
  struct sockaddr_un address = {.sun_family = AF_UNIX};
  if (!path || strlen(path) >= sizeof address.sun_path) return 1;
  strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, (struct sockaddr*)&address, sizeof address) != 0) return 1;

  const char* data = argc == 3 ? argv[2] : "{}";
  size_t size = strlen(argv[1]) + strlen(data) + 32;
  char* message = malloc(size + 4);
  if (!message) return 1;
  int length = snprintf(message + 4, size, "{\"method\":\"%s\",\"data\":%s}", argv[1], data);
  uint32_t n = (uint32_t)length;
  for (int i = 0; i < 4; ++i) message[i] = (char)((n >> (8 * i)) & 0xff);
  if (write(fd, message, (size_t)length + 4) != length + 4) return 1;

  unsigned char header[4];
  if (!read_all(fd, (char*)header, 4, deadline)) return 1;
  uint32_t reply_length = header[0] | header[1] << 8 | header[2] << 16 | (uint32_t)header[3] << 24;
  if (reply_length > (64u << 20)) return 1;
  char* reply = malloc(reply_length + 1);
  if (!reply || !read_all(fd, reply, reply_length, deadline)) return 1;
  reply[reply_length] = '\0';
  puts(reply);
  return 0;
}
