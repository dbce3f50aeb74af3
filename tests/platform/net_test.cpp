/*
 * Tests the platform network layer on real loopback TCP sockets: connecting, sending and
 * receiving, the peer address, a refused connect, name lookups, waits that survive signals, and
 * SIGPIPE handling. LoopbackPair listens on a port the system picks, connects to it, accepts, and
 * then closes the listener. Each test therefore holds only the two connected ends, which the
 * destructor closes. The last test checks that OutputDebugStringA text reaches a receiver only
 * while one is installed through setDebugSink.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include "platform/debug_sink.h"
#include "platform/net.h"

using namespace kiv::platform;

namespace {

// Does nothing. It exists only so that SIGUSR1 interrupts the waiting thread's poll instead of
// ending the process.
void onSignal(int) {}

// A connected pair on 127.0.0.1.
struct LoopbackPair {
  LoopbackPair() {
    // Port 0 goes in and netListenLoopback fills in the port it bound, which the connect then
    // uses.
    u16 port = 0;
    NetSocket listener = netListenLoopback(port);
    client = netTcpSocket();
    result = netConnect(client, "127.0.0.1", port, 5000);
    // The connect completes against the listener's backlog before accept runs, so one thread can
    // do both.
    server = netAccept(listener, 5000);
    netClose(listener);
  }
  ~LoopbackPair() {
    netClose(client);
    netClose(server);
  }
  NetSocket client = NET_INVALID_SOCKET;
  NetSocket server = NET_INVALID_SOCKET;
  NetConnect result = NetConnect::Failed;
};

TEST(Net, ConnectSendReceiveAndPeer) {
  LoopbackPair pair;
  ASSERT_EQ(pair.result, NetConnect::Connected);
  ASSERT_NE(pair.server, NET_INVALID_SOCKET);
  bool wouldBlock = false;
  EXPECT_EQ(netSend(pair.client, "hello", 5, wouldBlock), 5);
  ASSERT_EQ(netWait(pair.server, true, false, 5000), NetWait::Ready);
  char buf[16];
  EXPECT_EQ(netRecv(pair.server, buf, sizeof buf, wouldBlock), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  std::string peer;
  EXPECT_TRUE(netPeerAddress(pair.client, peer));
  EXPECT_EQ(peer, "127.0.0.1");
  // Nothing more to read: a non-blocking receive says so instead of waiting.
  EXPECT_EQ(netRecv(pair.client, buf, sizeof buf, wouldBlock), 0);
  EXPECT_TRUE(wouldBlock);
  // A zero timeout checks readiness without waiting.
  EXPECT_EQ(netWait(pair.client, true, false, 0), NetWait::Timeout);
}

TEST(Net, APortWithoutListenerRefuses) {
  // Binding and then closing gives a port with no listener, so the connect is refused rather than
  // timing out.
  u16 port = 0;
  netClose(netListenLoopback(port));
  NetSocket s = netTcpSocket();
  EXPECT_EQ(netConnect(s, "127.0.0.1", port, 5000), NetConnect::Refused);
  netClose(s);
}

TEST(Net, NamesAndAddresses) {
  std::string dotted;
  EXPECT_TRUE(netResolveIPv4("127.0.0.1", dotted));
  EXPECT_EQ(dotted, "127.0.0.1");
  EXPECT_TRUE(netResolveIPv4("localhost", dotted));
  EXPECT_EQ(dotted.rfind("127.", 0), 0u);
  EXPECT_FALSE(netResolveIPv4("", dotted));
  // Names under .invalid are reserved never to resolve, so this lookup must fail.
  EXPECT_FALSE(netResolveIPv4("no-such-host.invalid", dotted));
  EXPECT_TRUE(netIsDottedIPv4("10.1.2.3"));
  EXPECT_FALSE(netIsDottedIPv4("10.1.2"));
  EXPECT_FALSE(netIsDottedIPv4("localhost"));
  std::string host;
  EXPECT_TRUE(netHostName(host));
  EXPECT_FALSE(host.empty());
}

// Signals that interrupt a wait do not end it: it goes on with the time left.
TEST(Net, InterruptedWaitsGoOn) {
  struct sigaction action {};
  action.sa_handler = onSignal;  // no SA_RESTART: poll returns EINTR
  struct sigaction previous {};
  sigaction(SIGUSR1, &action, &previous);
  LoopbackPair pair;
  ASSERT_EQ(pair.result, NetConnect::Connected);
  std::atomic<bool> done{false};
  NetWait result = NetWait::Failed;
  // The wait is given 20 s. If an interrupted wait ended early, `done` would stop the signalling
  // and `result` would not be Ready.
  std::thread t([&] {
    result = netWait(pair.server, true, false, 20000);
    done = true;
  });
  pthread_t waiter = t.native_handle();
  // Signals the waiter up to 2000 times, stopping at once if its wait has already returned.
  for (int i = 0; i < 2000 && !done; ++i) pthread_kill(waiter, SIGUSR1);
  bool wouldBlock = false;
  // This byte is what finally makes the server readable.
  netSend(pair.client, "x", 1, wouldBlock);
  t.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(result, NetWait::Ready);
}

TEST(Net, SigpipeIsIgnoredUnlessTheProgramHandlesIt) {
  netGuardSigpipe();
  struct sigaction current {};
  sigaction(SIGPIPE, nullptr, &current);
  EXPECT_NE(current.sa_handler, SIG_DFL);
  // A plain write (as TLS does it) to a closed peer now fails instead of
  // ending the process.
  LoopbackPair pair;
  netClose(pair.server);
  pair.server = NET_INVALID_SOCKET;
  ssize_t n = 0;
  // The first writes may still succeed after the peer closes. EAGAIN counts as 0 so the loop keeps
  // trying, for at most 100 writes, until one fails.
  for (int i = 0; i < 100 && n >= 0; ++i) {
    n = write(pair.client, "data", 4);
    if (n < 0 && errno == EAGAIN) n = 0;
  }
  EXPECT_LT(n, 0);
  EXPECT_EQ(errno, EPIPE);
}

TEST(DebugSink, SilentUntilAReceiverIsInstalled) {
  // Both calls come before any sink is installed and must have no effect, the null one included.
  OutputDebugStringA("nobody hears this");
  OutputDebugStringA(nullptr);
  std::string heard;
  DebugSink previous = setDebugSink([&](std::string_view t) { heard += t; });
  OutputDebugStringA("one ");
  OutputDebugStringA("two");
  // setDebugSink hands back the sink it replaced. Putting the old one back returns the test's own
  // sink, so "after" never reaches `heard`.
  DebugSink mine = setDebugSink(std::move(previous));
  OutputDebugStringA("after");
  EXPECT_EQ(heard, "one two");
  EXPECT_TRUE(static_cast<bool>(mine));
}

}  // namespace
