// A mail server on 127.0.0.1 that accepts one connection and never answers,
// and the mail settings that send to it.
#pragma once
#include <chrono>
#include <future>
#include <string>

#include "gui/mail_settings.h"
#include "tests/mail/script_server.h"

namespace kiv::gui::test {

// Complete mail settings (credentials, sender, one recipient) that send to
// `server` at `port`, without TLS.
inline MailSettings mailSettingsFor(const std::string& server, u16 port) {
  MailSettings s;
  s.username = "warden";
  s.password = "secret";
  s.senderMail = "warden@example.test";
  s.recipient = "ops@example.test";
  s.mailServer = server;
  s.port = std::to_string(port);
  s.auth = NO_SECURITY;
  return s;
}

class SilentMailServer {
 public:
  SilentMailServer() : server_({ScriptServer::run([this] { accepted_.set_value(); })}) {}

  // True once a client has connected (a bounded wait).
  bool accepted() { return connected_.wait_for(std::chrono::seconds(20)) == std::future_status::ready; }
  // Waits until the client closed its end or the server gave up (20 s);
  // true when the client did.
  bool clientHungUp() {
    server_.join();
    return server_.clientClosed;
  }
  MailSettings settings() const { return mailSettingsFor("127.0.0.1", server_.port()); }

 private:
  std::promise<void> accepted_;
  std::future<void> connected_ = accepted_.get_future();
  ScriptServer server_;
};

}  // namespace kiv::gui::test
