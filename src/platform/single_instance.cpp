#include "platform/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {
namespace {

std::mutex g_mutex;
std::string g_scope;
int g_fd = -1;
// Takes the show requests of later copies while the claim is held (never destroyed while it
// runs, so that no joinable thread is left to a static destructor).
std::thread* g_listener = nullptr;
std::atomic<bool> g_show_request{false};

constexpr int kNameTaken = -1;
constexpr int kNoSocket = -2;

sockaddr_un Address(const std::string& name, socklen_t* len) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Abstract namespace: the first byte is NUL and the name is not NUL-terminated.
  size_t n = name.size() < sizeof addr.sun_path - 1 ? name.size() : sizeof addr.sun_path - 1;
  std::memcpy(addr.sun_path + 1, name.data(), n);
  *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return addr;
}

// Accepts connections until the socket is shut down; each one is a show request.
void TakeRequests(int fd) {
  for (;;) {
    int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    close(c);
    g_show_request.store(true);
  }
}

// Binds a new socket to the name: its descriptor, kNameTaken when another socket has the name,
// kNoSocket when no socket could be made (then nothing can be told about other copies).
int Bind(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  socklen_t len = 0;
  sockaddr_un addr = Address(name, &len);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    int err = errno;
    close(fd);
    return err == EADDRINUSE ? kNameTaken : kNoSocket;
  }
  return fd;
}

}  // namespace

std::string SingleInstanceName(const std::string& class_name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string name = class_name + "." + std::to_string(static_cast<unsigned long>(getuid()));
  if (!g_scope.empty()) name += "." + g_scope;
  return name;
}

void SetSingleInstanceScope(const std::string& scope) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_scope = scope;
}

bool ClaimSingleInstance(const std::string& class_name) {
  std::string name = SingleInstanceName(class_name);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_fd >= 0) return true;
  int fd = Bind(name);
  if (fd == kNameTaken) return false;
  // Without sockets the copy runs: refusing to start would be worse than two copies.
  g_fd = fd >= 0 ? fd : -1;
  if (g_fd >= 0 && listen(g_fd, 4) == 0) g_listener = new std::thread(TakeRequests, g_fd);
  return true;
}

void ReleaseSingleInstance() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_listener) {
    shutdown(g_fd, SHUT_RDWR);  // ends the listener's accept
    g_listener->join();
    delete g_listener;
    g_listener = nullptr;
  }
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
  g_show_request.store(false);
}

bool AskRunningCopyToShow(const std::string& class_name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t len = 0;
  sockaddr_un addr = Address(SingleInstanceName(class_name), &len);
  bool asked = connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  close(fd);
  return asked;
}

bool TakeShowRequest() {
  return g_show_request.exchange(false);
}

InstanceClaim::InstanceClaim(const std::string& class_name)
    : fd_(Bind(SingleInstanceName(class_name))) {
  if (fd_ < 0) fd_ = -1;
}

InstanceClaim::~InstanceClaim() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace platform
