// The mail client against aiosmtpd servers on 127.0.0.1: plain SMTP,
// STARTTLS and TLS from the first byte with LOGIN and PLAIN, and the server
// certificate checks. One set of servers serves every test of this program.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "error_of.h"
#include "fixed_random.h"
#include "mail/csmtp.h"
#include "peer_support.h"

namespace {

// The servers are started once per program and shared by all tests. Each test gets a fresh
// temporary directory and a standard mail built on it.
class AiosmtpdPeer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    sink_ = AiosmtpdSink::started();
    // When the servers fail to start, sink_ stays null, and the check in SetUp then fails each
    // test instead of letting it dereference null.
    ASSERT_NE(sink_, nullptr) << "aiosmtpd did not start";
  }
  static void TearDownTestSuite() {
    // The fixture owns the sink through this raw pointer and deletes it once, after the last test.
    delete sink_;
    sink_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(sink_, nullptr);
    // files_ must exist before mail_ is built from it. Because files_ is declared first, it is
    // also destroyed after mail_.
    files_ = std::make_unique<TempDir>();
    mail_ = std::make_unique<StandardMail>(*files_);
  }

  // A client for server `name`, trusting the test authority.
  std::unique_ptr<CSmtp> client(const std::string& name, SmtpSecurity security,
                                const std::string& host = "127.0.0.1") {
    auto smtp = std::make_unique<CSmtp>();
    smtp->SetServer(host, sink_->port(name), true);
    smtp->SetSecurity(security);
    smtp->SetLogin(kPeerUser);
    smtp->SetPassword(kPeerPassword);
    // Each client trusts the sink's test authority. The certificate test replaces this afterwards
    // with its own CA file or an empty one.
    smtp->SetCaFile(sink_->caFile());
    return smtp;
  }

  bool received(const std::string& subject, ReceivedMail& found) { return sink_->received(subject, found); }

  // Sends the standard mail and checks everything the server received.
  void deliver(const std::string& name, SmtpSecurity security, const std::string& mechanism,
               const std::string& host = "127.0.0.1") {
    // The sink is shared across tests, so the subject must be unique per delivery to find the
    // right mail. It carries the server and host, for example "Report over starttls via
    // localhost".
    const std::string subject = "Report over " + name + " via " + host;
    auto smtp = client(name, security, host);
    mail_->fill(*smtp, subject);
    ASSERT_EQ(errorOf([&] { smtp->Send(); }), SMTP_OK) << smtp->LastReply();
    smtp.reset();
    ReceivedMail mail;
    ASSERT_TRUE(received(subject, mail));
    EXPECT_EQ(mail.mailFrom, "warden@sender.test");
    EXPECT_EQ(mail.rcptTos, mail_->recipients());
    EXPECT_EQ(mail.login, kPeerUser);
    // The mechanism depends on the server name: "plain_only_plain" leads the client to PLAIN,
    // while "plain" and "starttls" lead it to LOGIN.
    EXPECT_EQ(mail.mechanism, mechanism);
    mail_->expectReceived(mail, subject);
  }

  int mailsReceived() const { return sink_->mailsReceived(); }

  static AiosmtpdSink* sink_;
  std::unique_ptr<TempDir> files_;
  std::unique_ptr<StandardMail> mail_;
};

AiosmtpdSink* AiosmtpdPeer::sink_ = nullptr;

TEST_F(AiosmtpdPeer, PlainSmtpWithLogin) { deliver("plain", NO_SECURITY, "LOGIN"); }

TEST_F(AiosmtpdPeer, PlainSmtpWithPlain) { deliver("plain_only_plain", NO_SECURITY, "PLAIN"); }

TEST_F(AiosmtpdPeer, StartTlsWithLogin) { deliver("starttls", USE_TLS, "LOGIN"); }

TEST_F(AiosmtpdPeer, StartTlsByHostName) { deliver("starttls", USE_TLS, "LOGIN", "localhost"); }

TEST_F(AiosmtpdPeer, ImplicitTlsWithPlain) { deliver("implicit", USE_SSL, "PLAIN"); }

TEST_F(AiosmtpdPeer, ImplicitTlsByHostName) { deliver("implicit", USE_SSL, "PLAIN", "localhost"); }

TEST_F(AiosmtpdPeer, OneObjectSendsTwiceOverFreshSessions) {
  auto smtp = client("implicit", USE_SSL);
  mail_->fill(*smtp, "first of two");
  ASSERT_EQ(errorOf([&] { smtp->Send(); }), SMTP_OK);
  // After CloseSession the second Send has to open a new session. Only the subject changes, and
  // the rest of the filled mail is reused.
  smtp->CloseSession();
  smtp->SetSubject("second of two");
  ASSERT_EQ(errorOf([&] { smtp->Send(); }), SMTP_OK) << smtp->LastReply();
  smtp.reset();
  ReceivedMail first, second;
  EXPECT_TRUE(received("first of two", first));
  EXPECT_TRUE(received("second of two", second));
}

TEST_F(AiosmtpdPeer, AWrongPasswordIsRefused) {
  struct Case {
    const char* server;
    SmtpSecurity security;
    int error;  // the step that failed: the password of LOGIN, or AUTH PLAIN
  };
  const Case cases[] = {{"plain", NO_SECURITY, SMTP_E_AUTH_FAILED},
                        {"implicit", USE_SSL, SMTP_E_REPLY_AUTH_PLAIN}};
  // The sink's count grows across every test in the program, so the test compares against a
  // snapshot rather than zero.
  const int before = mailsReceived();
  for (const Case& c : cases) {
    auto smtp = client(c.server, c.security);
    smtp->SetPassword("not-the-password");
    mail_->fill(*smtp, "never sent");
    EXPECT_EQ(errorOf([&] { smtp->Send(); }), c.error) << c.server;
  }
  EXPECT_EQ(mailsReceived(), before);
}

// A failure inside the data leaves the server nothing to deliver.
TEST_F(AiosmtpdPeer, AMissingAttachmentDeliversNothing) {
  const int before = mailsReceived();
  for (auto [name, security] : {std::pair{"plain", NO_SECURITY}, std::pair{"implicit", USE_SSL}}) {
    auto smtp = client(name, security);
    mail_->fill(*smtp, "cut short");
    // The file is attached after fill, so the failure comes while the message is being sent.
    smtp->AttachFile(files_->file("no such file"));
    EXPECT_EQ(errorOf([&] { smtp->Send(); }), SMTP_E_FILE_NOT_FOUND) << name;
  }
  EXPECT_EQ(mailsReceived(), before);
}

TEST_F(AiosmtpdPeer, HardMailsArriveAsWritten) {
  for (const HardMail& m : hardMails()) {
    SCOPED_TRACE(m.title);
    std::optional<FixedRandom> random;
    // Only mails with a non-negative boundaryDraw run with a FixedRandom. It lives until the end
    // of the loop iteration, which covers the Send.
    if (m.boundaryDraw >= 0) random.emplace(static_cast<unsigned char>(m.boundaryDraw));
    auto smtp = client("plain", NO_SECURITY);
    m.fill(*smtp, *files_);
    const int error = errorOf([&] { smtp->Send(); });
    EXPECT_EQ(error, SMTP_OK) << smtp->LastReply();
    smtp.reset();
    // A failed send has nothing to read back, so the loop moves on to the remaining mails instead
    // of stopping.
    if (error != SMTP_OK) continue;
    ReceivedMail mail;
    // Mail here is looked up by the mail's marker rather than by subject.
    ASSERT_TRUE(sink_->receivedFor(m.marker(), mail));
    StrictReading reading;
    ASSERT_TRUE(readStrictly(mail.dir + "/message.eml", reading));
    m.expectReadBack(reading);
  }
}

// The certificate must be signed by a trusted authority and name the server
// the client asked for, over STARTTLS as over TLS from the first byte.
TEST_F(AiosmtpdPeer, UntrustedOrMisnamedCertificatesAreRefused) {
  struct Case {
    const char* server;
    SmtpSecurity security;
    const char* host;
    const char* caFile;  // under certs/; empty: the system trust store
    int error;
  };
  // The _other servers fail the name check even under the trusted ca.crt. ca2.crt fails trust. An
  // empty file falls back to the system store, which does not hold the test authority. missing.crt
  // fails as an unreadable CA file.
  const Case cases[] = {
      {"starttls_other", USE_TLS, "127.0.0.1", "ca.crt", SMTP_E_CERT_NAME},
      {"implicit_other", USE_SSL, "127.0.0.1", "ca.crt", SMTP_E_CERT_NAME},
      {"implicit_other", USE_SSL, "localhost", "ca.crt", SMTP_E_CERT_NAME},
      {"starttls", USE_TLS, "127.0.0.1", "ca2.crt", SMTP_E_CERT_UNTRUSTED},
      {"implicit", USE_SSL, "localhost", "ca2.crt", SMTP_E_CERT_UNTRUSTED},
      {"starttls", USE_TLS, "localhost", "", SMTP_E_CERT_UNTRUSTED},
      {"implicit", USE_SSL, "127.0.0.1", "", SMTP_E_CERT_UNTRUSTED},
      {"implicit", USE_SSL, "127.0.0.1", "missing.crt", SMTP_E_CA_FILE},
  };
  const int before = mailsReceived();
  for (const Case& c : cases) {
    auto smtp = client(c.server, c.security, c.host);
    // An empty caFile is passed on as an empty path, while any other name is resolved under the
    // sink's certificate directory.
    smtp->SetCaFile(*c.caFile ? sink_->certFile(c.caFile) : "");
    mail_->fill(*smtp, "must not arrive");
    EXPECT_EQ(errorOf([&] { smtp->Send(); }), c.error) << c.server << " " << c.host << " " << c.caFile;
  }
  EXPECT_EQ(mailsReceived(), before);
}

}  // namespace
