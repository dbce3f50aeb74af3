// POSIX implementation of net.h.
#include "net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kiv::platform {
namespace {

// The steady clock only moves forward, so netWait deadlines are not shifted by changes to the wall
// clock.
u64 steadyMs() {
  return static_cast<u64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

// Builds a zeroed IPv4 address in network byte order; false when dotted is not a dotted-quad
// address, for example a host name.
bool toSockaddr(const std::string& dotted, u16 port, sockaddr_in& sa) {
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  return inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) == 1;
}

// Adds O_NONBLOCK to the flags already set; false when either fcntl call fails.
bool setNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace

bool netHostName(std::string& name) {
  char buf[256] = {};
  // The buffer is zeroed and one byte is held back, so the name stays NUL-terminated even if
  // gethostname truncates it without a terminator.
  if (gethostname(buf, sizeof buf - 1) != 0) return false;
  name = buf;
  return true;
}

u16 netServicePort(const char* service) {
  // getservbyname keeps static state; serialise our callers.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const servent* entry = getservbyname(service, nullptr);
  // A null protocol matches any protocol. s_port holds the port in network byte order inside an
  // int, and ntohs turns it into host order.
  return entry ? ntohs(static_cast<u16>(entry->s_port)) : 0;
}

bool netIsDottedIPv4(const std::string& text) {
  in_addr a;
  return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

namespace {

// Only the first address getaddrinfo returns is used; the AF_INET hint makes ai_addr a
// sockaddr_in. dotted is left untouched on failure.
bool systemResolve(const std::string& host, std::string& dotted) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
  char text[INET_ADDRSTRLEN] = {};
  const auto* sa = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
  bool ok = inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(list);
  if (ok) dotted = text;
  return ok;
}

std::mutex g_resolverLock;
NetResolver g_resolver;  // empty: the system's

// A copy is returned under the lock, so the caller runs the resolver without holding it, and a
// later setNetResolver does not change a look-up already under way.
NetResolver installedResolver() {
  std::lock_guard<std::mutex> guard(g_resolverLock);
  return g_resolver ? g_resolver : NetResolver(systemResolve);
}

// Text that is no name to look up: a dotted address, or nothing.
bool needsNoLookup(const std::string& host) { return host.empty() || netIsDottedIPv4(host); }

}  // namespace

NetResolver setNetResolver(NetResolver resolver) {
  std::lock_guard<std::mutex> guard(g_resolverLock);
  // After the swap, the parameter holds the resolver that was installed before, which is returned
  // so a test can restore it.
  std::swap(g_resolver, resolver);
  return resolver;
}

// An empty host fails before any resolver is called.
bool netResolveIPv4(const std::string& host, std::string& dotted) {
  if (host.empty()) return false;
  if (netIsDottedIPv4(host)) {
    dotted = host;
    return true;
  }
  return installedResolver()(host, dotted);
}

// Shared by the NetLookup and each detached look-up thread; every field is read and written under
// lock.
struct NetLookup::State {
  std::mutex lock;
  std::condition_variable changed;
  bool abandoned = false;
  bool done = false;  // the look-up last begun has ended
  bool resolved = false;
  std::string dotted;
};

NetLookup::NetLookup() : state_(std::make_shared<State>()) {}

NetLookup::Result NetLookup::resolveIPv4(const std::string& host, std::string& dotted) {
  // The lock is held from here until the wait below releases it, so a finishing thread cannot
  // publish its result until the waiter is inside the wait.
  std::unique_lock<std::mutex> lock(state_->lock);
  if (state_->abandoned) return Result::Abandoned;
  // Empty and dotted hosts are answered on this thread without starting one.
  if (needsNoLookup(host)) return netResolveIPv4(host, dotted) ? Result::Resolved : Result::Failed;
  // Cleared so that the wait below waits for the thread started now.
  state_->done = false;
  try {
    // The thread owns what it uses: the state, and its own copy of the
    // resolver, so it may outlive this object and the waiter.
    std::thread([state = state_, resolve = installedResolver(), host] {
      std::string found;
      bool ok = false;
      // An exception from the resolver counts as a failed look-up instead of escaping the detached
      // thread.
      try {
        ok = resolve(host, found);
      } catch (...) {
      }
      std::lock_guard<std::mutex> guard(state->lock);
      state->done = true;
      state->resolved = ok;
      state->dotted = std::move(found);
      state->changed.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return Result::Failed;  // no thread to look the name up on
  }
  // The predicate covers spurious wake-ups and a result that came before the wait began; abandon()
  // on another thread wakes it as well.
  state_->changed.wait(lock, [this] { return state_->done || state_->abandoned; });
  // Abandonment is checked first, so a result that arrived at the same time is dropped.
  if (state_->abandoned) return Result::Abandoned;
  if (!state_->resolved) return Result::Failed;
  dotted = state_->dotted;
  return Result::Resolved;
}

// abandoned is never cleared: every later resolveIPv4 on this object returns Abandoned at once.
void NetLookup::abandon() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->abandoned = true;
  state_->changed.notify_all();
}

NetSocket netTcpSocket() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return NET_INVALID_SOCKET;
  if (!setNonBlocking(fd)) {
    close(fd);
    return NET_INVALID_SOCKET;
  }
  return fd;
}

NetConnect netConnect(NetSocket s, const std::string& dotted, u16 port, u32 timeoutMs) {
  NetConnect begun = netConnectBegin(s, dotted, port);
  // Connected, Refused and Failed from the begin step are returned without waiting.
  return begun == NetConnect::Pending ? netConnectFinish(s, timeoutMs) : begun;
}

NetConnect netConnectBegin(NetSocket s, const std::string& dotted, u16 port) {
  sockaddr_in sa;
  if (!toSockaddr(dotted, port, sa)) return NetConnect::Failed;
  if (connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) return NetConnect::Connected;
  if (errno == ECONNREFUSED) return NetConnect::Refused;
  // An interrupted connect goes on in the background, so it is finished by waiting, the same as
  // EINPROGRESS.
  return errno == EINPROGRESS || errno == EINTR ? NetConnect::Pending : NetConnect::Failed;
}

NetConnect netConnectFinish(NetSocket s, u32 timeoutMs) {
  // The socket becomes writable when the connect ends, whether it succeeded or failed.
  switch (netWait(s, false, true, timeoutMs)) {
    case NetWait::Timeout: return NetConnect::Timeout;
    case NetWait::Failed: return NetConnect::Failed;
    case NetWait::Ready: break;
  }
  int err = 0;
  socklen_t len = sizeof err;
  // SO_ERROR gives the outcome of the background connect.
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return NetConnect::Failed;
  if (err == 0) return NetConnect::Connected;
  return err == ECONNREFUSED ? NetConnect::Refused : NetConnect::Failed;
}

NetWait netWait(NetSocket s, bool forRead, bool forWrite, u32 timeoutMs) {
  // The deadline is fixed once, so retries after EINTR use only the time left. Example: 500 ms
  // asked, interrupted at 300 ms, poll again with 200.
  const u64 deadline = steadyMs() + timeoutMs;
  pollfd p{};
  p.fd = s;
  p.events = static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0));
  for (;;) {
    u64 now = steadyMs();
    // Once the deadline has passed, poll runs with 0 and only checks the socket without blocking.
    int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
    int n = poll(&p, 1, left);
    if (n > 0) {
      // Errors and hang-ups count as ready: the following call reports them.
      return (p.revents & POLLNVAL) ? NetWait::Failed : NetWait::Ready;
    }
    if (n == 0) return NetWait::Timeout;
    if (errno != EINTR) return NetWait::Failed;
  }
}

long netSend(NetSocket s, const void* data, std::size_t len, bool& wouldBlock) {
  wouldBlock = false;
  // With MSG_NOSIGNAL, writing to a closed peer gives -1 (EPIPE) instead of raising SIGPIPE.
  ssize_t n = send(s, data, len, MSG_NOSIGNAL);
  if (n >= 0) return static_cast<long>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    wouldBlock = true;
    return 0;
  }
  return -1;
}

long netRecv(NetSocket s, void* data, std::size_t len, bool& wouldBlock) {
  wouldBlock = false;
  ssize_t n = recv(s, data, len, 0);
  if (n >= 0) return static_cast<long>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    wouldBlock = true;
    return 0;
  }
  return -1;
}

void netClose(NetSocket s) {
  // Negative descriptors, NET_INVALID_SOCKET among them, are ignored.
  if (s >= 0) close(s);
}

void netShutdown(NetSocket s) {
  if (s >= 0) shutdown(s, SHUT_RDWR);
}

bool netPeerAddress(NetSocket s, std::string& dotted) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // A peer that is not IPv4 gives false.
  if (getpeername(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET)
    return false;
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text)) return false;
  dotted = text;
  return true;
}

void netGuardSigpipe() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    // Only the default disposition is replaced. A handler already installed (sa_handler or
    // SA_SIGINFO) and an existing SIG_IGN are left alone, and call_once means the check runs once
    // per process.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO)) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

NetSocket netListenLoopback(u16& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return NET_INVALID_SOCKET;
  int on = 1;
  // SO_REUSEADDR lets a fixed port be bound again while an earlier connection on it lingers; its
  // result is not checked.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in sa;
  toSockaddr("127.0.0.1", port, sa);
  socklen_t len = sizeof sa;
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    close(fd);
    return NET_INVALID_SOCKET;
  }
  port = ntohs(sa.sin_port);
  return fd;
}

NetSocket netAccept(NetSocket listener, u32 timeoutMs) {
  if (netWait(listener, true, false, timeoutMs) != NetWait::Ready) return NET_INVALID_SOCKET;
  // The accepted socket gets SOCK_CLOEXEC but not O_NONBLOCK.
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  return fd < 0 ? NET_INVALID_SOCKET : fd;
}

}  // namespace kiv::platform
