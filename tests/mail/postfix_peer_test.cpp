// The four AUTH methods against Postfix with Cyrus SASL on 127.0.0.1, over
// plain SMTP, STARTTLS and TLS from the first byte. One Postfix serves every
// test of this program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "error_of.h"
#include "fixed_random.h"
#include "mail/csmtp.h"
#include "peer_support.h"
#include "platform/local_time.h"

namespace {

// Indexes into ports_, one loopback port per listener of the peer, handed to the start command in
// this order; PORT_COUNT only sizes the array, and each test pairs an index with the mechanism it
// names.
enum PostfixPort { PORT_LOGIN, PORT_PLAIN, PORT_CRAM, PORT_DIGEST, PORT_IMPLICIT, PORT_COUNT };

// The static members hold the one Postfix shared by every test in the suite, set up once; files_
// and mail_ are made fresh for each test.
class PostfixPeer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without root, dir_ stays null and started_ false: SetUp then skips every test, and
    // TearDownTestSuite only deletes a null pointer, which does nothing.
    if (geteuid() != 0) return;  // Postfix runs as root only
    // Postfix needs its directories mode 755 down from the root: a fresh
    // directory of its own right under /tmp.
    dir_ = new TempDir("/tmp");
    // Sets the directory to 0755 explicitly, so the path from the root down has the mode the
    // comment above asks for.
    std::filesystem::permissions(dir_->path(), std::filesystem::perms(0755));
    std::filesystem::create_directories(dir_->file("certs"));
    // The certificates must exist before the start command below names their folder.
    ASSERT_EQ(runCommand(peerScript("make_certs.sh") + " " + dir_->file("certs")), 0);
    std::string cmd = peerScript("postfix_peer.sh") + " start " + dir_->file("pf") + " " +
                      dir_->file("certs");
    // Each port is drawn free at this moment and appended in enum order, so ports_[PORT_X] matches
    // its position on the command line.
    for (u16& port : ports_) {
      port = freeLoopbackPort();
      cmd += " " + std::to_string(port);
    }
    // The maildir is made beforehand so that deliveries can be watched.
    for (const char* sub : {"cur", "new", "tmp"})
      std::filesystem::create_directories(dir_->file("pf/mail/inbox/") + sub);
    // A failure here stops the suite before Postfix is started, so started_ stays false.
    ASSERT_EQ(runCommand("chown -R nobody:nogroup " + dir_->file("pf/mail")), 0);
    // started_ is set before the assertion, so TearDownTestSuite stops Postfix only when it came
    // up, and SetUp fails every test when it did not.
    started_ = runCommand(cmd) == 0;
    ASSERT_TRUE(started_) << "postfix did not start";
  }
  // Resetting dir_ and started_ leaves the statics as they were before SetUpTestSuite.
  static void TearDownTestSuite() {
    if (started_) runCommand(peerScript("postfix_peer.sh") + " stop " + dir_->file("pf"));
    delete dir_;
    dir_ = nullptr;
    started_ = false;
  }

  // The root check comes before started_ is read, so a non-root run skips instead of failing.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "Postfix runs as root only";
    ASSERT_TRUE(started_);
    files_ = std::make_unique<TempDir>();
    mail_ = std::make_unique<StandardMail>(*files_);
  }

  // Every client uses the shared test account and trusts the suite's own CA; only the port and the
  // security mode differ between tests.
  std::unique_ptr<CSmtp> client(PostfixPort port, SmtpSecurity security) {
    auto smtp = std::make_unique<CSmtp>();
    smtp->SetServer("127.0.0.1", ports_[port], true);
    smtp->SetSecurity(security);
    smtp->SetLogin(kPeerUser);
    smtp->SetPassword(kPeerPassword);
    smtp->SetCaFile(dir_->file("certs/ca.crt"));
    return smtp;
  }

  // The delivered files that hold this text (one per recipient).
  static std::vector<std::string> deliveredFiles(const std::string& marker) {
    // Only files already in new/ count; a file still in tmp/ is not found yet, and each copy is
    // read whole to look for the marker.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->file("pf/mail/inbox/new")))
      if (readFileBytes(entry.path()).find(marker) != std::string::npos) files.push_back(entry.path().string());
    return files;
  }
  // Waits for `copies` delivered files that hold the marker.
  static std::vector<std::string> awaitDelivery(const std::string& marker, std::size_t copies) {
    std::vector<std::string> files;
    // The check runs again on every change of new/ and keeps its last scan in files, so the caller
    // gets what was found even after the 20-second timeout; more copies than expected also count
    // as not done.
    bool all = waitForDirectory(
        dir_->file("pf/mail/inbox/new"), [&] { return (files = deliveredFiles(marker)).size() == copies; },
        20000);
    // ASSERT cannot be used in a function that returns a value, so this only records the failure
    // and each caller asserts the count itself.
    EXPECT_TRUE(all) << files.size() << " copies delivered";
    return files;
  }
  // A reader under the strict policy finds no defect and a date with its zone.
  static StrictReading readCleanly(const std::string& file) {
    StrictReading reading;
    EXPECT_TRUE(readStrictly(file, reading)) << file;
    // Comparing with an empty vector makes a failure print every defect found.
    EXPECT_EQ(reading.defects, std::vector<std::string>{}) << file;
    EXPECT_TRUE(reading.hasZone) << file;
    return reading;
  }

  // One mail_peer.py run parses all the files; the i-th file is decomposed into the subfolder
  // named i, which is read back into mails[i].
  static std::vector<ReceivedMail> parse(const std::vector<std::string>& files) {
    TempDir parsed;
    std::string cmd = "/usr/bin/python3 " + peerScript("mail_peer.py") + " parse " + parsed.path();
    for (const auto& file : files) cmd += " '" + file + "'";
    EXPECT_EQ(runCommand(cmd), 0);
    std::vector<ReceivedMail> mails(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
      EXPECT_TRUE(readReceivedMail(parsed.file(std::to_string(i)), mails[i])) << files[i];
    return mails;
  }

  // Sends the standard mail and checks the copies Postfix delivered.
  void deliver(PostfixPort port, SmtpSecurity security, const char* mechanism) {
    // The mechanism and the numeric security mode make the subject unique per test, so copies from
    // other tests in the shared inbox never match.
    const std::string subject = std::string("Report with ") + mechanism + " security " +
                                std::to_string(security);
    auto smtp = client(port, security);
    mail_->fill(*smtp, subject);
    ASSERT_EQ(errorOf([&] { smtp->Send(); }), SMTP_OK) << smtp->LastReply();
    // The client is destroyed before the delivery is awaited.
    smtp.reset();

    // The marker is the whole Subject line between LFs, so a subject that only starts the same way
    // does not match; one copy is expected per recipient, the Bcc one included.
    std::vector<std::string> files = awaitDelivery("\nSubject: " + subject + "\n", mail_->recipients().size());
    ASSERT_EQ(files.size(), mail_->recipients().size());
    for (const auto& file : files) readCleanly(file);
    std::vector<ReceivedMail> copies = parse(files);
    std::vector<std::string> recipients;
    for (const auto& mail : copies) {
      mail_->expectReceived(mail, subject);
      EXPECT_EQ(mail.header("Return-Path"), std::vector<std::string>{"<warden@sender.test>"});
      ASSERT_FALSE(mail.header("Delivered-To").empty());
      // Collects the Delivered-To of each copy; after sorting, these are compared with
      // recipients() exactly as it returns them, which shows that each recipient got exactly one
      // copy.
      recipients.push_back(mail.header("Delivered-To")[0]);
      // Postfix notes the login in the trace header of an authenticated
      // submission ("with ESMTPA", "with ESMTPSA" over TLS).
      const std::string received = mail.header("Received").at(0);
      // The plain-SMTP tests expect ESMTPA; the STARTTLS and TLS-from-the-first-byte tests both
      // expect ESMTPSA.
      EXPECT_NE(received.find(security == NO_SECURITY ? "with ESMTPA " : "with ESMTPSA "),
                std::string::npos)
          << received;
    }
    std::sort(recipients.begin(), recipients.end());
    EXPECT_EQ(recipients, mail_->recipients());
  }

  static TempDir* dir_;
  static bool started_;
  static u16 ports_[PORT_COUNT];
  std::unique_ptr<TempDir> files_;
  std::unique_ptr<StandardMail> mail_;
};

TempDir* PostfixPeer::dir_ = nullptr;
bool PostfixPeer::started_ = false;
// All ports stay zero until SetUpTestSuite draws them.
u16 PostfixPeer::ports_[PORT_COUNT] = {};

// The DIGEST-MD5 listener is used both over plain SMTP and over STARTTLS; the implicit-TLS
// listener is tried with CRAM-MD5.
TEST_F(PostfixPeer, LoginOverPlainSmtp) { deliver(PORT_LOGIN, NO_SECURITY, "LOGIN"); }
TEST_F(PostfixPeer, PlainOverStartTls) { deliver(PORT_PLAIN, USE_TLS, "PLAIN"); }
TEST_F(PostfixPeer, CramMd5OverPlainSmtp) { deliver(PORT_CRAM, NO_SECURITY, "CRAM-MD5"); }
TEST_F(PostfixPeer, CramMd5OverImplicitTls) { deliver(PORT_IMPLICIT, USE_SSL, "CRAM-MD5"); }
TEST_F(PostfixPeer, DigestMd5OverPlainSmtp) { deliver(PORT_DIGEST, NO_SECURITY, "DIGEST-MD5"); }
TEST_F(PostfixPeer, DigestMd5OverStartTls) { deliver(PORT_DIGEST, USE_TLS, "DIGEST-MD5"); }

// Names, subject, text and an attachment name that are not ASCII reach a
// reader as they were written, in a mail the strict policy finds sound.
TEST_F(PostfixPeer, TextsThatAreNotAsciiArriveAsSent) {
  const std::string from = "Jörg Müller-Lüdenscheidt";
  const std::string to = "Zoë Ångström, Nachtschicht";
  const std::string cc = "Łukasz Żółkiewski";
  const std::string subject =
      "Störung: Lüfter 3 läuft nicht — Gehäuse überhitzt, bitte sofort prüfen (日本語) 😀";
  const std::string report = files_->write("Prüfbericht.log", "Temperatur 45 °C\r\n");
  auto smtp = client(PORT_PLAIN, USE_TLS);
  smtp->SetFromAddress("warden@sender.test");
  smtp->SetFromName(from);
  smtp->AddTo("zoe@rcpt.test", to.c_str());
  smtp->AddCc("lukasz@rcpt.test", cc.c_str());
  smtp->SetSubject(subject);
  smtp->SetMailerName("Norvik Bay Warden Mailer");
  // This line carries two LFs of its own, and body lines are joined by LF, so the read text below
  // has three LFs in a row after "Köln,".
  smtp->AddBodyLine("Grüße aus Köln,\n\n");
  smtp->AddBodyLine("der Lüfter läuft nicht; Temperatur 45 °C.");
  smtp->AddBodyLine("Norvik Bay Warden");
  smtp->AttachFile(report);
  smtp->AttachFile(mail_->textPath);
  ASSERT_EQ(errorOf([&] { smtp->Send(); }), SMTP_OK) << smtp->LastReply();
  smtp.reset();

  // The offset is taken after the send and compared with the zone written in the Date field.
  kiv::platform::LocalTime now;
  ASSERT_TRUE(kiv::platform::localTimeNow(now));
  // The closing angle bracket keeps the marker from matching a longer address; two copies arrive,
  // one for the To and one for the Cc recipient.
  std::vector<std::string> files = awaitDelivery("zoe@rcpt.test>", 2);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& file : files) {
    StrictReading mail = readCleanly(file);
    // Every byte of the file is ASCII, so the texts that are not ASCII must reach the wire
    // encoded.
    EXPECT_TRUE(mail.ascii) << file;
    EXPECT_EQ(mail.utcOffsetSeconds, now.utcOffsetMinutes * 60);
    for (const char* field : {"Date", "From", "To", "Cc", "Subject"}) {
      ASSERT_TRUE(mail.longestLine.count(field)) << field;
      // 78 is the longest line allowed for each of these fields, folds included.
      EXPECT_LE(mail.longestLine[field], 78) << field;
    }
    using Mailboxes = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(mail.from, (Mailboxes{{from, "warden@sender.test"}}));
    EXPECT_EQ(mail.to, (Mailboxes{{to, "zoe@rcpt.test"}}));
    EXPECT_EQ(mail.cc, (Mailboxes{{cc, "lukasz@rcpt.test"}}));
    EXPECT_EQ(mail.subject, subject);
    EXPECT_EQ(mail.charset, "utf-8");
    EXPECT_EQ(mail.text, "Grüße aus Köln,\n\n\nder Lüfter läuft nicht; Temperatur 45 °C.\nNorvik Bay Warden");
    using Files = std::vector<std::pair<std::string, std::string>>;
    // The standard mail's text attachment arrives under the name sim0.log, with the bytes
    // StandardMail holds.
    EXPECT_EQ(mail.attachments, (Files{{"Prüfbericht.log", "Temperatur 45 °C\r\n"}, {"sim0.log", mail_->text}}));
  }
}

TEST_F(PostfixPeer, HardMailsArriveAsWritten) {
  for (const HardMail& m : hardMails()) {
    SCOPED_TRACE(m.title);
    std::optional<FixedRandom> random;
    // Only a mail that fixes its boundary draw gets a FixedRandom, which lives through this
    // iteration's Send and is gone before the next mail.
    if (m.boundaryDraw >= 0) random.emplace(static_cast<unsigned char>(m.boundaryDraw));
    auto smtp = client(PORT_PLAIN, USE_TLS);
    m.fill(*smtp, *files_);
    const int error = errorOf([&] { smtp->Send(); });
    EXPECT_EQ(error, SMTP_OK) << smtp->LastReply();
    smtp.reset();
    // A refused mail is skipped rather than awaited, so one failure does not cost a 20-second
    // wait.
    if (error != SMTP_OK) continue;
    // The marker is the first To address in angle brackets; one copy is expected per To entry, and
    // only the first copy is read back.
    std::vector<std::string> copies = awaitDelivery("<" + m.marker() + ">", m.to.size());
    ASSERT_EQ(copies.size(), m.to.size());
    StrictReading reading;
    ASSERT_TRUE(readStrictly(copies.front(), reading));
    m.expectReadBack(reading);
  }
}

TEST_F(PostfixPeer, AWrongPasswordFailsTheLastStepOfEveryMethod) {
  struct Case {
    PostfixPort port;
    int error;
  };
  // LOGIN and CRAM-MD5 fail as SMTP_E_AUTH_FAILED, while PLAIN and DIGEST-MD5 report the error of
  // the step they were at; in every case the last reply is a 535.
  const Case cases[] = {{PORT_LOGIN, SMTP_E_AUTH_FAILED},
                        {PORT_PLAIN, SMTP_E_REPLY_AUTH_PLAIN},
                        {PORT_CRAM, SMTP_E_AUTH_FAILED},
                        {PORT_DIGEST, SMTP_E_REPLY_DIGEST}};
  for (const Case& c : cases) {
    auto smtp = client(c.port, NO_SECURITY);
    smtp->SetPassword("not-the-password");
    mail_->fill(*smtp, "never sent");
    EXPECT_EQ(errorOf([&] { smtp->Send(); }), c.error) << c.port;
    // rfind with position 0 returns 0 only when the reply starts with "535".
    EXPECT_EQ(smtp->LastReply().rfind("535", 0), 0u) << smtp->LastReply();
  }
}

}  // namespace
