/*
 * Runs a scripted SMTP peer for one connection on a background thread. The constructor binds a
 * loopback listener, which picks port_, and starts run; run accepts the connection, plays the
 * steps in order, then drains the socket until the client closes. play reads through fill into
 * buffer_, cutting command lines at CR LF and data at CR LF dot CR LF, and writes through sendAll.
 * The thread writes lines, data, rest, scriptDone and clientClosed; read them after join, which
 * waits for that thread.
 */
#include "script_server.h"

using namespace kiv::platform;

namespace {
// Bounds every wait so that a broken test fails instead of hanging.
constexpr u32 kWaitMs = 20000;
}  // namespace

ScriptServer::ScriptServer(std::vector<Step> script) {
  listener_ = netListenLoopback(port_);
  thread_ = std::thread([this, s = std::move(script)]() mutable { run(std::move(s)); });
}

ScriptServer::~ScriptServer() { join(); }

void ScriptServer::join() {
  if (thread_.joinable()) thread_.join();
  netClose(conn_);
  netClose(listener_);
  conn_ = listener_ = NET_INVALID_SOCKET;
}

bool ScriptServer::fill() {
  // Each wait is bounded by kWaitMs; a timeout returns false but leaves clientClosed unset.
  if (netWait(conn_, true, false, kWaitMs) != NetWait::Ready) return false;
  char piece[8192];
  bool wouldBlock = false;
  long n = netRecv(conn_, piece, sizeof piece, wouldBlock);
  // A read of zero bytes, or an error that is not would-block, means the client closed; a
  // would-block read appends nothing and still returns true.
  if (n <= 0 && !wouldBlock) {
    clientClosed = true;
    return false;
  }
  buffer_.append(piece, static_cast<std::size_t>(n > 0 ? n : 0));
  return true;
}

bool ScriptServer::sendAll(const std::string& text, bool bytewise) {
  // Sending byte by byte makes the client receive a reply in many small pieces.
  std::size_t step = bytewise ? 1 : text.size();
  for (std::size_t at = 0; at < text.size();) {
    bool wouldBlock = false;
    long n = netSend(conn_, text.data() + at, std::min(step, text.size() - at), wouldBlock);
    if (n < 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

void ScriptServer::run(std::vector<Step> script) {
  conn_ = netAccept(listener_, kWaitMs);
  if (conn_ == NET_INVALID_SOCKET) return;
  scriptDone = play(script);
  // Draining until close or timeout puts anything the client sent after the script into rest.
  while (fill()) {
  }
  rest = buffer_;  // after the script, or where it broke off
  // A client still waiting for a reply the script lacks fails at once.
  netClose(conn_);
  conn_ = NET_INVALID_SOCKET;
}

bool ScriptServer::play(const std::vector<Step>& script) {
  for (const Step& step : script) {
    if (step.kind == Step::Run) {
      step.action();
      continue;
    }
    if (step.kind == Step::Say || step.kind == Step::SayBytewise) {
      if (!sendAll(step.text, step.kind == Step::SayBytewise)) return false;
      continue;
    }
    if (step.kind == Step::HearAny) {
      while (buffer_.empty())
        if (!fill()) return false;
      buffer_.clear();
      continue;
    }
    const std::string end = step.kind == Step::Hear ? "\r\n" : "\r\n.\r\n";
    std::size_t at;
    while ((at = buffer_.find(end)) == std::string::npos)
      if (!fill()) return false;
    if (step.kind == Step::Hear) {
      lines.push_back(buffer_.substr(0, at));
    } else {
      data = buffer_.substr(0, at + end.size());
    }
    buffer_.erase(0, at + end.size());
  }
  return true;
}
