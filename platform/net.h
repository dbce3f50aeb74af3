// TCP over POSIX sockets for the mail client: IPv4 name look-up, a
// non-blocking connect bounded in time, readiness waits, and sends that never
// raise SIGPIPE. Sockets are plain descriptors; no OS header leaks out.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "kiv_types.h"

namespace kiv::platform {

using NetSocket = int;
constexpr NetSocket NET_INVALID_SOCKET = -1;

enum class NetWait { Ready, Timeout, Failed };

// The name of this host; false when the OS gives none.
bool netHostName(std::string& name);
// The TCP port of a service name from the services database; 0 when none.
u16 netServicePort(const char* service);
// A dotted IPv4 address is taken as it stands; any other text is looked up
// (IPv4 only). Gives the address in dotted form, or false.
bool netResolveIPv4(const std::string& host, std::string& dotted);
bool netIsDottedIPv4(const std::string& text);

// Looks a host name up and gives its first IPv4 address in dotted form, or
// false. Every name look-up goes through the one installed: the system's
// resolver unless a test installed another (an empty one restores the
// system's). Gives back the one installed before.
using NetResolver = std::function<bool(const std::string& host, std::string& dotted)>;
NetResolver setNetResolver(NetResolver resolver);

// A name look-up that its waiter can give up at once from another thread.
// The system's resolver cannot be interrupted, and a name server that does
// not answer holds it for ten seconds or more, so the look-up runs on a
// thread of its own: abandon() ends a wait in progress and makes every later
// one end before it begins; a result that comes after it is dropped. One
// thread waits at a time.
class NetLookup {
 public:
  enum class Result { Resolved, Failed, Abandoned };
  NetLookup();
  // As netResolveIPv4; a dotted address needs no look-up.
  Result resolveIPv4(const std::string& host, std::string& dotted);
  // Safe on any thread.
  void abandon();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A non-blocking IPv4 TCP socket; NET_INVALID_SOCKET on failure.
NetSocket netTcpSocket();
// Connects a socket from netTcpSocket, waiting at most timeoutMs: begins the
// connect (Pending while it goes on), then waits for a pending one, whose
// result is judged by SO_ERROR once the socket is writable.
enum class NetConnect { Connected, Pending, Refused, Timeout, Failed };
NetConnect netConnect(NetSocket s, const std::string& dotted, u16 port, u32 timeoutMs);
NetConnect netConnectBegin(NetSocket s, const std::string& dotted, u16 port);
NetConnect netConnectFinish(NetSocket s, u32 timeoutMs);
// Waits until the socket is readable and/or writable (or has an error or
// hang-up, which the next read or write reports). Interrupted waits go on
// with the time left.
NetWait netWait(NetSocket s, bool forRead, bool forWrite, u32 timeoutMs);
// One send / one receive; -1 on error, EINTR and EAGAIN give 0 and
// wouldBlock. netRecv gives 0 without wouldBlock when the peer closed.
long netSend(NetSocket s, const void* data, std::size_t len, bool& wouldBlock);
long netRecv(NetSocket s, void* data, std::size_t len, bool& wouldBlock);
void netClose(NetSocket s);
// Shuts both directions of a socket down without closing it, from any
// thread: a wait on it in another thread ends at once, its reads give end of
// stream and its writes fail. The descriptor stays the owner's to close.
void netShutdown(NetSocket s);
// The peer's IPv4 address in dotted form.
bool netPeerAddress(NetSocket s, std::string& dotted);
// Writes done by libraries on our sockets (TLS) may still raise SIGPIPE:
// ignore it process-wide, unless the program installed a handler of its own.
void netGuardSigpipe();

// A listening socket on 127.0.0.1 (port 0 picks a free one, given back in
// port), and accepting one connection (blocking, bounded by timeoutMs). Used
// by in-process test peers.
NetSocket netListenLoopback(u16& port);
NetSocket netAccept(NetSocket listener, u32 timeoutMs);

}  // namespace kiv::platform
