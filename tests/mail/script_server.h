// An SMTP peer in the test process: it accepts one connection on 127.0.0.1
// and plays a script of replies, recording what the client sent.
#pragma once
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

class ScriptServer {
 public:
  struct Step {
    enum Kind { Say, SayBytewise, Hear, HearData, HearAny, Run } kind;
    std::string text;
    std::function<void()> action;  // Run: called when the script gets there
  };
  static Step say(std::string text) { return {Step::Say, std::move(text)}; }
  static Step sayBytewise(std::string text) { return {Step::SayBytewise, std::move(text)}; }
  static Step hear() { return {Step::Hear, {}}; }
  static Step hearData() { return {Step::HearData, {}}; }
  // Waits for any bytes (a TLS hello) and drops them.
  static Step hearAny() { return {Step::HearAny, {}}; }
  static Step run(std::function<void()> action) { return {Step::Run, {}, std::move(action)}; }

  explicit ScriptServer(std::vector<Step> script);
  ~ScriptServer();
  u16 port() const { return port_; }
  // Waits until the script has run and the client closed the connection
  // (or a bounded wait gave up).
  void join();

  std::vector<std::string> lines;  // command lines heard, without CR LF
  std::string data;                // the data heard, up to and with "\r\n.\r\n"
  std::string rest;                // whatever came after the script
  bool clientClosed = false;       // the client closed the connection
  bool scriptDone = false;         // every step ran

 private:
  void run(std::vector<Step> script);
  bool play(const std::vector<Step>& script);
  bool fill();
  bool sendAll(const std::string& text, bool bytewise);

  kiv::platform::NetSocket listener_ = kiv::platform::NET_INVALID_SOCKET;
  kiv::platform::NetSocket conn_ = kiv::platform::NET_INVALID_SOCKET;
  u16 port_ = 0;
  std::string buffer_;
  std::thread thread_;
};
