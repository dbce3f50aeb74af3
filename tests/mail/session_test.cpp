// The SMTP session against a scripted peer: replies in pieces, refusals,
// STARTTLS and AUTH choices, and what happens to the connection on failure.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "blocking_lookup.h"
#include "mail/base64.h"
#include "mail/csmtp.h"
#include "error_of.h"
#include "platform/debug_sink.h"
#include "script_server.h"

using S = ScriptServer;
using Script = std::vector<S::Step>;

namespace {

// The session-test peers all greet with this line.
const std::string kGreeting = "220 mail.test ESMTP\r\n";
// This EHLO reply offers neither AUTH nor STARTTLS, so a session over it neither authenticates nor
// starts TLS.
const std::string kEhloPlain = "250-mail.test\r\n250-SIZE 100000\r\n250 HELP\r\n";

// Joins script pieces in the order given.
Script concat(std::initializer_list<Script> parts) {
  Script all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The server's part up to the EHLO reply: greeting, then hearing EHLO, then answering it.
Script opening(const std::string& ehloReply = kEhloPlain) {
  return {S::say(kGreeting), S::hear(), S::say(ehloReply)};
}

// Expects QUIT and answers 221.
Script quit() { return {S::hear(), S::say("221 bye\r\n")}; }

// Opens a session against the peer and returns the error code (0 when the
// session opened); the client is gone before the peer is joined.
int openAgainst(ScriptServer& server, SmtpSecurity security, bool authenticate,
                const char* login = "user", const char* password = "secret") {
  // The client lives in an inner scope so that its destructor runs first; join waits until the
  // client closes the connection, so joining while the client is still alive would wait out the
  // server's 20-second bound.
  int code;
  {
    CSmtp smtp;
    smtp.SetLocalHost("client.test");
    code = errorOf([&] {
      smtp.OpenSession("127.0.0.1", server.port(), security, authenticate, login, password);
    });
  }
  server.join();
  return code;
}

class SmtpSession : public testing::Test {
 protected:
  void SetUp() override {
    // All debug output of the client is collected, so tests can check what was and was not logged;
    // TearDown clears the sink so no later test writes into a destroyed fixture.
    kiv::platform::setDebugSink([this](std::string_view t) { debug_ += t; });
  }
  void TearDown() override { kiv::platform::setDebugSink(nullptr); }
  std::string debug_;
};

TEST_F(SmtpSession, RepliesArrivingInPiecesEndOnlyAtTheirLastLine) {
  // The second reply line contains "250 " after its hyphen, and the pieces arrive byte by byte,
  // yet the reply ends only at the bare "250\r\n" line.
  S server(concat({{S::sayBytewise(kGreeting), S::hear(),
                    S::sayBytewise("250-mail.test\r\n250-250 not the end\r\n"),
                    S::say("250-SIZE 1000\r\n250\r\n")},
                   quit()}));
  EXPECT_EQ(openAgainst(server, NO_SECURITY, true), SMTP_OK);
  EXPECT_TRUE(server.scriptDone);
  EXPECT_TRUE(server.clientClosed);
  EXPECT_EQ(server.lines, (std::vector<std::string>{"EHLO client.test", "QUIT"}));
  // The whole reply went to the debug output, once it was complete.
  EXPECT_NE(debug_.find("250-mail.test\r\n250-250 not the end\r\n250-SIZE 1000\r\n250\r\n"),
            std::string::npos);
}

TEST_F(SmtpSession, AGreetingOtherThan220IsNoResponse) {
  // The script ends after the 554, so anything the client sent afterwards would land in rest.
  S server({S::say("554 go away\r\n")});
  EXPECT_EQ(openAgainst(server, NO_SECURITY, true), SMTP_E_NO_RESPONSE);
  EXPECT_TRUE(server.lines.empty());
  EXPECT_TRUE(server.clientClosed);
  EXPECT_EQ(server.rest, "");  // no QUIT before EHLO succeeded
}

TEST_F(SmtpSession, StartTlsNotOfferedFailsRightAfterTheFirstEhlo) {
  S server(concat({opening(), quit()}));
  // USE_TLS requires STARTTLS; the plain EHLO reply lacks it, so the session fails after the first
  // EHLO and sends QUIT.
  EXPECT_EQ(openAgainst(server, USE_TLS, true), SMTP_E_NO_STARTTLS);
  EXPECT_EQ(server.lines, (std::vector<std::string>{"EHLO client.test", "QUIT"}));
  EXPECT_TRUE(server.clientClosed);
}

TEST_F(SmtpSession, DoNotSetKeepsTheStoredSecurity) {
  S server(concat({opening(), quit()}));
  int code;
  {
    CSmtp smtp;
    smtp.SetSecurity(USE_TLS);
    // With DO_NOT_SET, the stored USE_TLS applies, so this fails exactly as USE_TLS does.
    code = errorOf([&] { smtp.OpenSession("127.0.0.1", server.port(), DO_NOT_SET, false, 0, 0); });
    EXPECT_EQ(smtp.GetSecurity(), USE_TLS);
  }
  server.join();
  EXPECT_EQ(code, SMTP_E_NO_STARTTLS);
}

TEST_F(SmtpSession, ARefusedConnectFails) {
  u16 port = 0;
  // The listener only picks a port and is closed at once, so the connect finds nothing listening.
  auto listener = kiv::platform::netListenLoopback(port);
  kiv::platform::netClose(listener);  // nothing listens there any more
  CSmtp smtp;
  EXPECT_EQ(errorOf([&] { smtp.OpenSession("127.0.0.1", port, NO_SECURITY, false, 0, 0); }),
            SMTP_E_CONNECT);
}

TEST_F(SmtpSession, AnUnknownHostCannotBeResolved) {
  CSmtp smtp;
  EXPECT_EQ(errorOf([&] { smtp.OpenSession("no-such-host.invalid", 25, NO_SECURITY, false, 0, 0); }),
            SMTP_E_RESOLVE);
}

TEST_F(SmtpSession, AnOverlongReplyIsRefused) {
  std::string flood;
  while (flood.size() <= CSmtp::kMaxReply) flood += "250-" + std::string(70, 'x') + "\r\n";
  S server(concat({{S::say(kGreeting), S::hear(), S::say(flood + "250 end\r\n")}, quit()}));
  EXPECT_EQ(openAgainst(server, NO_SECURITY, true), SMTP_E_REPLY_TOO_LONG);
  EXPECT_TRUE(server.clientClosed);
}

TEST_F(SmtpSession, LoginIsPreferredWhateverTheServersOrder) {
  // LOGIN is named last among the offered methods, yet the client chooses it.
  S server(concat({opening("250-mail.test\r\n250-AUTH CRAM-MD5 DIGEST-MD5 PLAIN LOGIN\r\n250 OK\r\n"),
                   {S::hear(), S::say("334 VXNlcm5hbWU6\r\n"), S::hear(),
                    S::say("334 UGFzc3dvcmQ6\r\n"), S::hear(), S::say("235 ok\r\n")},
                   quit()}));
  EXPECT_EQ(openAgainst(server, NO_SECURITY, true, "user", "s3cret-pw"), SMTP_OK);
  // The five lines are EHLO, AUTH LOGIN, the login, the password and QUIT.
  ASSERT_EQ(server.lines.size(), 5u);
  EXPECT_EQ(server.lines[1], "AUTH LOGIN");
  EXPECT_EQ(server.lines[2], encodeBase64("user"));
  EXPECT_EQ(server.lines[3], encodeBase64("s3cret-pw"));
  // The debug output never carries the credentials.
  EXPECT_EQ(debug_.find("s3cret-pw"), std::string::npos);
  EXPECT_EQ(debug_.find(encodeBase64("s3cret-pw")), std::string::npos);
  EXPECT_EQ(debug_.find(encodeBase64("user")), std::string::npos);
  EXPECT_NE(debug_.find("AUTH LOGIN\r\n"), std::string::npos);
}

TEST_F(SmtpSession, PlainSendsTheInitialResponse) {
  S server(concat({opening("250-mail.test\r\n250 AUTH=PLAIN\r\n"),
                   {S::hear(), S::say("235 ok\r\n")}, quit()}));
  EXPECT_EQ(openAgainst(server, NO_SECURITY, true, "user", "pw"), SMTP_OK);
  ASSERT_EQ(server.lines.size(), 3u);
  // The explicit length of 8 keeps the NUL bytes, since building a string from the literal alone
  // would stop at the first NUL.
  EXPECT_EQ(server.lines[1], "AUTH PLAIN " + encodeBase64(std::string("\0user\0pw", 8)));
  EXPECT_EQ(debug_.find(encodeBase64(std::string("\0user\0pw", 8))), std::string::npos);
}

TEST_F(SmtpSession, CramMd5AnswersTheChallenge) {
  // The answer to this fixed challenge is compared byte for byte below, and it must not appear in
  // the debug output.
  S server(concat({opening("250-mail.test\r\n250 AUTH CRAM-MD5\r\n"),
                   {S::hear(),
                    S::say("334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"),
                    S::hear(), S::say("235 ok\r\n")},
                   quit()}));
  EXPECT_EQ(openAgainst(server, NO_SECURITY, true, "tim", "tanstaaftanstaaf"), SMTP_OK);
  ASSERT_EQ(server.lines.size(), 4u);
  EXPECT_EQ(server.lines[1], "AUTH CRAM-MD5");
  EXPECT_EQ(server.lines[2], "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
  EXPECT_EQ(debug_.find(server.lines[2]), std::string::npos);
}

TEST_F(SmtpSession, DigestMd5NamesThePeerAddressAndEndsWithAnEmptyLine) {
  // The challenge carries realm r and nonce n0; the response must repeat both and name the
  // connected address in digest-uri.
  std::string challenge = encodeBase64("realm=\"r\",nonce=\"n0\",qop=\"auth\",charset=utf-8");
  S server(concat({opening("250-mail.test\r\n250 AUTH DIGEST-MD5\r\n"),
                   {S::hear(), S::say("334 " + challenge + "\r\n"), S::hear(),
                    S::say("334 " + encodeBase64("rspauth=x") + "\r\n"), S::hear(),
                    S::say("235 ok\r\n")},
                   quit()}));
  EXPECT_EQ(openAgainst(server, NO_SECURITY, true), SMTP_OK);
  ASSERT_EQ(server.lines.size(), 5u);
  std::string response = decodeBase64(server.lines[2]);
  EXPECT_NE(response.find("digest-uri=\"smtp/127.0.0.1\""), std::string::npos) << response;
  EXPECT_NE(response.find("realm=\"r\",nonce=\"n0\""), std::string::npos) << response;
  // After the server's rspauth challenge, the client answers with an empty line.
  EXPECT_EQ(server.lines[3], "");
  EXPECT_EQ(debug_.find(server.lines[2]), std::string::npos);
}

TEST_F(SmtpSession, NoAuthWhenNotAskedOrNotOffered) {
  const std::string offered = "250-mail.test\r\n250 AUTH LOGIN PLAIN\r\n";
  // One case offers AUTH but does not ask for it; the other asks for it while AUTH is not offered.
  // Neither sends an AUTH command.
  for (auto [ehlo, authenticate] : {std::pair{offered, false}, std::pair{kEhloPlain, true}}) {
    S server(concat({opening(ehlo), quit()}));
    EXPECT_EQ(openAgainst(server, NO_SECURITY, authenticate), SMTP_OK);
    EXPECT_EQ(server.lines, (std::vector<std::string>{"EHLO client.test", "QUIT"}));
  }
}

TEST_F(SmtpSession, AuthFailures) {
  struct Case {
    std::string ehlo;
    Script exchange;
    const char* login;
    const char* password;
    int error;
    bool quit;  // QUIT is sent before the connection closes
  };
  // A 535 after the password gives AUTH_FAILED with QUIT; a 530 right after AUTH LOGIN gives
  // REPLY_AUTH_LOGIN without QUIT; GSSAPI alone, an empty login or an empty password fail before
  // any AUTH command and still send QUIT.
  const Case cases[] = {
      {"250 AUTH LOGIN\r\n", {S::hear(), S::say("334 x\r\n"), S::hear(), S::say("334 y\r\n"),
                              S::hear(), S::say("535 5.7.8 bad\r\n")},
       "user", "wrong", SMTP_E_AUTH_FAILED, true},
      {"250 AUTH LOGIN\r\n", {S::hear(), S::say("530 5.7.0 Must issue a STARTTLS command first\r\n")},
       "user", "pw", SMTP_E_REPLY_AUTH_LOGIN, false},
      {"250 AUTH GSSAPI\r\n", {}, "user", "pw", SMTP_E_NO_AUTH_METHOD, true},
      {"250 AUTH LOGIN\r\n", {}, "", "pw", SMTP_E_NO_LOGIN, true},
      {"250 AUTH LOGIN\r\n", {}, "user", "", SMTP_E_NO_PASSWORD, true},
  };
  for (const Case& c : cases) {
    Script script = concat({opening(c.ehlo), c.exchange});
    // QUIT is added only where it is expected; otherwise a QUIT would land in rest and fail the
    // check below.
    if (c.quit) script = concat({script, quit()});
    S server(script);
    EXPECT_EQ(openAgainst(server, NO_SECURITY, true, c.login, c.password), c.error) << c.error;
    EXPECT_TRUE(server.scriptDone) << c.error;
    EXPECT_TRUE(server.clientClosed) << c.error;
    EXPECT_EQ(server.rest, "") << c.error;  // nothing after the script: no QUIT after 530
  }
}

TEST_F(SmtpSession, AFailedQuitNeitherEscapesTheDestructorNorKeepsTheSocket) {
  // QUIT is answered with 500 and the script then ends.
  S server(concat({opening(), {S::hear(), S::say("500 what\r\n")}}));
  {
    CSmtp smtp;
    ASSERT_TRUE(smtp.OpenSession("127.0.0.1", server.port(), NO_SECURITY, false, 0, 0));
    EXPECT_EQ(errorOf([&] { smtp.CloseSession(); }), SMTP_E_REPLY_QUIT);
    server.join();  // returns only once the client closed the socket
    EXPECT_TRUE(server.clientClosed);
  }
  EXPECT_EQ(server.lines.back(), "QUIT");
}

// A server that falls silent at some point of the session: Cancel from
// another thread ends the wait there at once (the client closes its end long
// before the server would give up), without QUIT, as "Mail was cancelled".
TEST_F(SmtpSession, CancelEndsTheWaitWhereTheServerFellSilent) {
  struct Case {
    const char* where;
    SmtpSecurity security;
    Script upToSilence;
  };
  // The server falls silent at one of four points: before the greeting, after the TLS hello on a
  // TLS-from-the-first-byte connection, after STARTTLS is accepted, or after hearing MAIL FROM.
  const Case cases[] = {
      {"greeting", NO_SECURITY, {}},
      {"TLS handshake from the first byte", USE_SSL, {S::hearAny()}},
      {"TLS handshake after STARTTLS", USE_TLS,
       {S::say(kGreeting), S::hear(), S::say("250-mail.test\r\n250 STARTTLS\r\n"), S::hear(),
        S::say("220 go ahead\r\n"), S::hearAny()}},
      {"reply to MAIL FROM", NO_SECURITY, concat({opening(), {S::hear()}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    std::promise<void> silent;
    // The Run step fulfils the promise once the server reaches the silence point; after that, run
    // only drains, for at most 20 seconds.
    S server(concat({c.upToSilence, {S::run([&] { silent.set_value(); })}}));
    CSmtp smtp;
    smtp.SetLocalHost("client.test");
    smtp.SetServer("127.0.0.1", server.port(), false);
    smtp.SetSecurity(c.security);
    smtp.SetFromAddress("from@example.test");
    smtp.AddTo("to@example.test");
    int code = SMTP_OK;
    std::thread client([&] { code = errorOf([&] { smtp.Send(); }); });
    // Cancel is issued only once the silence point is reached, so it interrupts the wait of that
    // step.
    EXPECT_EQ(silent.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    smtp.Cancel();
    client.join();
    server.join();
    EXPECT_EQ(code, SMTP_E_CANCELLED);
    EXPECT_TRUE(smtp.Cancelled());
    EXPECT_TRUE(server.scriptDone);
    EXPECT_TRUE(server.clientClosed);
    EXPECT_EQ(server.rest.find("QUIT"), std::string::npos);
  }
}

TEST_F(SmtpSession, ACancelledClientConnectsNoMore) {
  u16 port = 0;
  auto listener = kiv::platform::netListenLoopback(port);
  CSmtp smtp;
  smtp.SetServer("127.0.0.1", port, false);
  smtp.SetFromAddress("from@example.test");
  smtp.AddTo("to@example.test");
  // Cancel before Send makes both Send and OpenSession fail without connecting; netAccept with
  // timeout 0 then finds no pending connection.
  smtp.Cancel();
  EXPECT_EQ(errorOf([&] { smtp.Send(); }), SMTP_E_CANCELLED);
  EXPECT_EQ(errorOf([&] { smtp.OpenSession("127.0.0.1", port, NO_SECURITY, false, 0, 0); }), SMTP_E_CANCELLED);
  EXPECT_EQ(kiv::platform::netAccept(listener, 0), kiv::platform::NET_INVALID_SOCKET);  // nobody called
  kiv::platform::netClose(listener);
  EXPECT_EQ(ECSmtp(SMTP_E_CANCELLED).ErrorText(), "Mail was cancelled");
}

// A name server that does not answer holds the server's name look-up: Cancel
// from another thread ends Send at once, while the look-up still hangs, and
// the address it finds later is dropped: no connection is opened.
TEST_F(SmtpSession, CancelEndsTheServerNameLookupAtOnceAndNoConnectionFollows) {
  u16 port = 0;
  auto listener = kiv::platform::netListenLoopback(port);
  BlockingLookup lookup;
  CSmtp smtp;
  smtp.SetServer("mail.example.test", port, false);
  smtp.SetFromAddress("from@example.test");
  smtp.AddTo("to@example.test");
  // Cancel is called only when begun() reports that the look-up has started.
  std::thread canceller([&] {
    if (lookup.begun()) smtp.Cancel();
  });
  EXPECT_EQ(errorOf([&] { smtp.Send(); }), SMTP_E_CANCELLED);
  EXPECT_EQ(lookup.returned(), 0);  // Send ended while the look-up hung
  canceller.join();
  // The hung look-up is released only after Send has returned; the check that follows shows no
  // connection came of it.
  lookup.release();
  EXPECT_EQ(lookup.expired(), 0);
  EXPECT_EQ(kiv::platform::netAccept(listener, 0), kiv::platform::NET_INVALID_SOCKET);  // nobody called
  kiv::platform::netClose(listener);
}

TEST(SmtpKeywords, EhloLinesOfferTheirKeywords) {
  struct Case {
    const char* reply;
    const char* keyword;
    bool offered;
  };
  // A keyword counts only when a space, hyphen or equals sign precedes it and CR LF, a space or an
  // equals sign follows; case does not matter, and a match at the very first character does not
  // count.
  const Case cases[] = {
      {"250-AUTH LOGIN PLAIN\r\n", "AUTH", true},
      {"250-AUTH LOGIN PLAIN\r\n", "LOGIN", true},
      {"250-AUTH LOGIN PLAIN\r\n", "PLAIN", true},
      {"250-AUTH LOGIN PLAIN\r\n", "login", true},
      {"250 AUTH=LOGIN\r\n", "AUTH", true},
      {"250-STARTTLS\r\n", "STARTTLS", true},
      {"250-STARTTLS", "STARTTLS", false},         // nothing after it
      {"250-STARTTLSX\r\n", "STARTTLS", false},
      {"250-XSTARTTLS\r\n", "STARTTLS", false},
      {"250-AUTH CRAM-MD5\r\n", "MD5", true},   // a hyphen counts as a separator
      {"250 HELP\r\n", "AUTH", false},
      {"AUTH ", "AUTH", false},                  // never at the first character
      {"", "AUTH", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CSmtp::ReplyHasKeyword(c.reply, c.keyword), c.offered) << c.reply << " / " << c.keyword;
  // A null reply or a null keyword gives false instead of a match.
  EXPECT_FALSE(CSmtp::ReplyHasKeyword(nullptr, "AUTH"));
  EXPECT_FALSE(CSmtp::ReplyHasKeyword("250 AUTH\r\n", nullptr));
}

TEST(SmtpErrors, TextsAndTable) {
  // Some error ids, and ids out of range such as 999, have no text of their own; SMTP_OK has an
  // empty text.
  EXPECT_EQ(ECSmtp(SMTP_E_SELECT).ErrorText(), "Undefined error id");
  EXPECT_EQ(ECSmtp(SMTP_E_CONNECT_TIMEOUT).ErrorText(), "Undefined error id");
  EXPECT_EQ(ECSmtp(static_cast<SmtpError>(999)).ErrorText(), "Undefined error id");
  EXPECT_EQ(ECSmtp(SMTP_OK).ErrorText(), "");
  EXPECT_EQ(ECSmtp(SMTP_E_NO_RESPONSE).ErrorText(), "Server not responding");
  EXPECT_EQ(ECSmtp(SMTP_E_NO_AUTH_METHOD).ErrorText(), "AUTH LOGIN is not supported by the server");
  // Each table entry records its own step, so a lookup by step index returns the matching entry;
  // DATA_END allows 600 for its reply, and DATA expects 354.
  for (int step = 0; step < STEP_COUNT; ++step)
    EXPECT_EQ(CSmtp::LookupCommand(static_cast<SmtpStep>(step)).step, step);
  EXPECT_EQ(CSmtp::LookupCommand(STEP_DATA_END).recvTimeout, 600);
  EXPECT_EQ(CSmtp::LookupCommand(STEP_DATA).expectedReply, 354);
}

}  // namespace
