// The fuzzing X server: little-endian only, one client at a time, answers built from input.
#include "fake_x_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fuzz {

namespace {

int listenFd = -1;
int stopFd = -1;

// Core requests that have a reply; every other core request has none.
const std::set<std::uint8_t> kCoreWithReply = {3,  14, 15, 16, 17, 20, 21, 23, 26, 31,
                                               38, 39, 40, 43, 44, 47, 48, 49, 50, 52,
                                               73, 83, 84, 85, 86, 87, 91, 92, 97, 98,
                                               99, 101, 103, 106, 108, 110, 115, 116, 117, 119};
constexpr std::uint8_t kGetProperty = 20;
constexpr std::uint8_t kQueryExtension = 98;

// Waits for fd to be readable, or for stop(); false on stop or after a long silence.
bool waitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    int r = poll(fds, 2, 5000);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0 || fds[1].revents) return false;
    return true;
  }
}

bool readExactly(int fd, void* buf, std::size_t n) {
  auto* at = static_cast<std::uint8_t*>(buf);
  while (n > 0) {
    if (!waitReadable(fd)) return false;
    ssize_t got = read(fd, at, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The connection setup: one screen whose root, id range and sizes come from input; the root is
// kept for the replies that name it.
bool answerSetup(int fd, Input& in, std::uint32_t* rootOut) {
  std::uint8_t head[12];
  if (!readExactly(fd, head, sizeof head) || head[0] != 'l') return false;
  std::size_t nameLen = head[6] | head[7] << 8, dataLen = head[8] | head[9] << 8;
  // The authorization is never looked at: it is read and dropped a piece at a time.
  std::size_t authLeft = (nameLen + 3) / 4 * 4 + (dataLen + 3) / 4 * 4;
  while (authLeft > 0) {
    std::uint8_t piece[256];
    std::size_t n = std::min(authLeft, sizeof piece);
    if (!readExactly(fd, piece, n)) return false;
    authLeft -= n;
  }

  if (in.empty() || in.u8() % 16 == 0) return false;  // refused: a hang-up
  std::vector<std::uint8_t> s(8 + 32 + 40, 0);
  s[0] = 1;
  put16(s, 2, 11);
  put16(s, 6, static_cast<std::uint16_t>((s.size() - 8) / 4));
  std::uint32_t base = in.take<std::uint32_t>() & 0x1FE00000;
  static const std::uint32_t kMasks[] = {0x001FFFFF, 0x000FFFFF, 0x003FFFFF, 0x0000FFFF};
  put32(s, 12, base);
  put32(s, 16, kMasks[in.u8() % 4]);
  put16(s, 26, 0xFFFF);  // maximum request length
  s[28] = 1;             // one screen
  s[34] = 8;
  s[35] = 255;
  std::size_t screen = 40;
  std::uint32_t root = in.take<std::uint32_t>();
  *rootOut = root;
  put32(s, screen + 0, root);
  put16(s, screen + 20, 1280);
  put16(s, screen + 22, 1024);
  s[screen + 38] = 24;
  return writeAll(fd, s);
}

// What the client has learnt about extensions: major opcode to name.
using Extensions = std::map<std::uint8_t, std::string>;

constexpr std::uint8_t kGetWindowAttributes = 3;
constexpr std::uint8_t kGetGeometry = 14;
constexpr std::uint8_t kQueryTree = 15;
constexpr std::uint8_t kResQueryClientIds = 4;
constexpr std::uint32_t kLocalClientPid = 2;

// X-Resource client ids, each with a value list as long as it says (unless counts are untrusted).
std::size_t putClientIds(std::vector<std::uint8_t>& r, Input& in) {
  std::uint32_t count = in.u8() % 8;
  put32(r, 8, count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t at = r.size();
    r.resize(at + 12);
    put32(r, at, in.take<std::uint32_t>());                                       // client
    put32(r, at + 4, in.u8() % 4 ? kLocalClientPid : in.take<std::uint32_t>());  // mask
    std::uint32_t values = in.u8() % 4 ? 1 : in.u8() % 3;
    // The length is in bytes.
    put32(r, at + 8, fuzz::untrustedCounts() ? in.take<std::uint32_t>() : values * 4);
    for (std::uint32_t v = 0; v < values; ++v) {
      r.resize(r.size() + 4);
      put32(r, r.size() - 4, in.take<std::uint32_t>());
    }
  }
  return (r.size() - 32) / 4;
}

// A reply for a request, mostly input, shaped as an honest server shapes it so that the fuzzer
// reaches the decoding behind it: counts that match the data, fixed parts of their full size.
std::vector<std::uint8_t> replyFor(const std::vector<std::uint8_t>& request, std::uint16_t sequence,
                                   std::uint32_t root, Extensions& extensions, Input& in) {
  std::uint8_t opcode = request[0];
  std::uint8_t control = in.u8();
  if (control % 8 == 0) {  // an error
    std::vector<std::uint8_t> e(32, 0);
    e[1] = in.u8();
    put16(e, 2, sequence);
    put32(e, 4, in.take<std::uint32_t>());
    e[10] = opcode;
    return e;
  }
  std::vector<std::uint8_t> r(32, 0);
  r[0] = 1;
  r[1] = in.u8();
  put16(r, 2, sequence);
  std::string_view payload = in.bytes(24);
  std::copy(payload.begin(), payload.end(), r.begin() + 8);
  std::size_t freeWords = in.u8() % 64 + (control & 0x80 ? std::size_t{in.u8()} * 4 : 0);
  std::size_t words = fuzz::untrustedCounts() ? freeWords : 0;

  auto ext = extensions.find(opcode);
  if (opcode == kQueryExtension) {
    std::size_t nameLen = request.size() >= 8 ? (request[4] | request[5] << 8) : 0;
    std::string name(request.begin() + 8,
                     request.begin() + 8 + static_cast<std::ptrdiff_t>(std::min(nameLen, request.size() - 8)));
    words = 0;
    r[8] = in.u8() % 4 != 0;                                // present, mostly
    r[9] = static_cast<std::uint8_t>(128 + in.u8() % 128);  // major opcode
    if (r[8]) extensions[r[9]] = name;
  } else if (opcode == kGetProperty) {
    static const std::uint8_t kFormats[] = {32, 8, 16, 0};
    std::uint8_t format = kFormats[(control >> 3) % 4];
    if (fuzz::untrustedCounts() && (control & 0x40)) format = r[1];
    r[1] = format;
    words = format ? freeWords : 0;
    if (control & 0x20) put32(r, 8, get32(request, 12));  // the type asked for
    if (!fuzz::untrustedCounts())
      put32(r, 16, format ? static_cast<std::uint32_t>(words * 4 / (format / 8)) : 0);
  } else if (opcode == kQueryTree) {
    words = freeWords;
    if (!fuzz::untrustedCounts()) put16(r, 16, static_cast<std::uint16_t>(words));
    if (control & 0x20) put32(r, 8, root);  // the same screen
    if (control & 0x40) put32(r, 12, root);  // a top-level window
  } else if (opcode == kGetGeometry) {
    if (control & 0x20) put32(r, 8, root);
  } else if (opcode == kGetWindowAttributes) {
    words = std::max<std::size_t>(words, 3);
  } else if (ext != extensions.end() && ext->second == "X-Resource" &&
             request[1] == kResQueryClientIds) {
    r.resize(32);
    words = putClientIds(r, in);
    put32(r, 4, static_cast<std::uint32_t>(words));
    return r;
  }
  put32(r, 4, static_cast<std::uint32_t>(words));
  std::string_view extra = in.bytes(words * 4);
  r.insert(r.end(), extra.begin(), extra.end());
  r.resize(32 + words * 4, 0);
  return r;
}

// One client, until it leaves or the input ends.
void serveClient(int fd, Input& in) {
  std::uint32_t root = 0;
  if (!answerSetup(fd, in, &root)) return;
  Extensions extensions;
  std::uint16_t sequence = 0;
  for (;;) {
    std::vector<std::uint8_t> request(4);
    if (!readExactly(fd, request.data(), 4)) return;
    std::size_t words = request[2] | request[3] << 8;
    std::size_t headerBytes = 4;
    if (words == 0) {  // BIG-REQUESTS length
      request.resize(8);
      if (!readExactly(fd, request.data() + 4, 4)) return;
      words = get32(request, 4);
      headerBytes = 8;
    }
    if (words * 4 < headerBytes || words > (1u << 20)) return;
    request.resize(words * 4);
    if (request.size() > headerBytes &&
        !readExactly(fd, request.data() + headerBytes, request.size() - headerBytes))
      return;
    ++sequence;
    std::uint8_t opcode = request[0];
    // Every request of the extensions the probe uses has a reply.
    bool hasReply = opcode < 128 ? kCoreWithReply.count(opcode) > 0 : extensions.count(opcode) > 0;
    if (!hasReply) continue;
    if (in.empty()) return;  // out of answers: the server goes away
    if (!writeAll(fd, replyFor(request, sequence, root, extensions, in))) return;
  }
}

}  // namespace

std::string listenForClients() {
  stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  for (int n = 5000 + getpid() % 20000, tries = 0; tries < 100; ++n, ++tries) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    // Abstract: a leading NUL, the rest of the name as libxcb looks for it.
    std::copy(path.begin(), path.end(), addr.sun_path + 1);
    auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd, 8) == 0) {
      listenFd = fd;
      return std::string(":").append(std::to_string(n));
    }
    close(fd);
  }
  return "";
}

void serveUntilStopped(Input& in) {
  std::uint64_t pending;
  while (read(stopFd, &pending, sizeof pending) > 0) {
  }
  for (;;) {
    if (!waitReadable(listenFd)) return;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    serveClient(fd, in);
    close(fd);
  }
}

void stop() {
  std::uint64_t one = 1;
  if (write(stopFd, &one, sizeof one) < 0) return;
}

}  // namespace fuzz
