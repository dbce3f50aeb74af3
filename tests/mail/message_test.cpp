// What goes out in the mail transaction: envelope, header, text lines and
// attachments, against a scripted peer that keeps the data.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "mail/base64.h"
#include "mail/csmtp.h"
#include "mail/mime_text.h"
#include "platform/local_time.h"
#include "error_of.h"
#include "fixed_random.h"
#include "mime_decode.h"
#include "script_server.h"
#include "temp_dir.h"

using S = ScriptServer;
using Script = std::vector<S::Step>;

namespace {

// A peer that accepts the mail for `recipients` recipients, then QUIT.
Script acceptingMail(std::size_t recipients) {
  // Steps alternate between say and hear: greeting, EHLO reply, MAIL FROM reply, one hear/250 pair
  // per RCPT TO, then DATA, the data, and QUIT. For example, 2 recipients give 5 + 4 + 6 = 15
  // steps.
  Script s = {S::say("220 mail.test\r\n"), S::hear(), S::say("250 mail.test\r\n"), S::hear(),
              S::say("250 ok\r\n")};
  for (std::size_t i = 0; i < recipients; ++i) {
    s.push_back(S::hear());
    s.push_back(S::say("250 ok\r\n"));
  }
  // hearData takes the message up to its end-of-data line, which the client sends only after the
  // 354.
  for (auto step : {S::hear(), S::say("354 go\r\n"), S::hearData(), S::say("250 queued\r\n"),
                    S::hear(), S::say("221 bye\r\n")})
    s.push_back(step);
  return s;
}

// The header of a mail (up to the empty line) and what follows it.
std::pair<std::string, std::string> splitHeader(const std::string& data) {
  // The first empty line ends the header. The header keeps its last CR LF and the rest starts
  // after the blank line, so "A: 1\r\n\r\nbody" gives "A: 1\r\n" and "body". Data without an empty
  // line is all header.
  std::size_t cut = data.find("\r\n\r\n");
  if (cut == std::string::npos) return {data, ""};
  return {data.substr(0, cut + 2), data.substr(cut + 4)};
}

class SmtpMessage : public testing::Test {
 protected:
  // Sends the mail set up in smtp_ and returns the error code; the client
  // is destroyed (QUIT) before the peer is joined.
  int send(S& server) {
    smtp_->SetServer("127.0.0.1", server.port(), false);
    // A failing Send is turned into its code, so the client can still be reset and the peer joined
    // afterwards.
    int code = errorOf([&] { smtp_->Send(); });
    // Joining first would wait on the QUIT that the peer script still expects.
    smtp_.reset();
    server.join();
    return code;
  }
  void basicMail() {
    smtp_->SetFromAddress("kiv@sender.test");
    smtp_->AddTo("ops@rcpt.test");
  }
  // Tests that send more than once give this a new client per case, since send destroys the
  // current one.
  std::unique_ptr<CSmtp> smtp_ = std::make_unique<CSmtp>();
  TempDir dir_;
};

TEST_F(SmtpMessage, EnvelopeAndHeaderOfAPlainMail) {
  smtp_->SetFromAddress("kiv@sender.test");
  smtp_->SetFromName("Warden");
  smtp_->AddTo("a@rcpt.test", "Ann");
  smtp_->AddTo("b@rcpt.test");
  smtp_->AddCc("c@rcpt.test", "Cy");
  smtp_->AddBcc("hidden@rcpt.test", "Hidden");
  smtp_->SetMailerName("Warden Mailer");
  smtp_->SetReplyTo("reply@sender.test");
  smtp_->SetPriority(5);
  smtp_->AddBodyLine("hello");
  // There are four RCPT steps, because the Bcc address is one of the recipients too.
  S server(acceptingMail(4));
  ASSERT_EQ(send(server), SMTP_OK);

  // The Bcc address is named in the envelope only; the header checks below show it is absent
  // there.
  EXPECT_EQ(server.lines,
            (std::vector<std::string>{"EHLO " + CSmtp().GetLocalHost(),
                                      "MAIL FROM:<kiv@sender.test>", "RCPT TO:<a@rcpt.test>",
                                      "RCPT TO:<b@rcpt.test>", "RCPT TO:<c@rcpt.test>",
                                      "RCPT TO:<hidden@rcpt.test>", "DATA", "QUIT"}));
  auto [header, body] = splitHeader(server.data);
  // The Date line depends on the clock, so only its start is checked, and the fields are compared
  // from the second line on.
  EXPECT_EQ(header.rfind("Date: ", 0), 0u);
  std::string fields = header.substr(header.find("\r\n") + 2);
  // Priority 5 shows as "3 (Normal)" here, while 2 and 4 show as High and Low in the next test. An
  // unset subject leaves two spaces after "Subject:".
  EXPECT_EQ(fields,
            "From: Warden <kiv@sender.test>\r\n"
            "X-Mailer: Warden Mailer\r\n"
            "Reply-To: reply@sender.test\r\n"
            "X-Priority: 3 (Normal)\r\n"
            "To: Ann<a@rcpt.test>,<b@rcpt.test>\r\n"
            "Cc: Cy<c@rcpt.test>\r\n"
            "Subject:  \r\n"
            "MIME-Version: 1.0\r\n"
            "Content-type: text/plain; charset=\"US-ASCII\"\r\n"
            "Content-Transfer-Encoding: 7bit\r\n");
  EXPECT_EQ(header.find("Bcc"), std::string::npos);
  EXPECT_EQ(header.find("hidden"), std::string::npos);
  // The one text line is followed by a blank line and then the end-of-data dot.
  EXPECT_EQ(body, "hello\r\n\r\n.\r\n");
}

TEST_F(SmtpMessage, HeaderFieldsByPriorityReceiptAndHtml) {
  struct Case {
    int priority;
    bool receipt;
    bool html;
    std::vector<std::string> present;
  };
  const Case cases[] = {
      {2, false, false, {"X-Priority: 2 (High)\r\n"}},
      {4, true, false,
       {"X-Priority: 4 (Low)\r\n", "Disposition-Notification-To: kiv@sender.test\r\n"}},
      {3, false, true, {"Content-Type: text/html; charset=\"UTF-8\"\r\n"}},
  };
  for (const Case& c : cases) {
    smtp_ = std::make_unique<CSmtp>();
    basicMail();
    smtp_->SetPriority(c.priority);
    smtp_->SetReadReceipt(c.receipt);
    smtp_->SetHtml(c.html);
    smtp_->SetCharset("UTF-8");
    smtp_->SetSubject("Status");
    S server(acceptingMail(1));
    ASSERT_EQ(send(server), SMTP_OK);
    for (const auto& field : c.present)
      EXPECT_NE(server.data.find("\r\n" + field), std::string::npos) << field;
    EXPECT_NE(server.data.find("\r\nSubject: Status\r\n"), std::string::npos);
  }
}

TEST_F(SmtpMessage, TextLinesAreDotStuffedAndGetCrLf) {
  basicMail();
  smtp_->AddBodyLine(".starts with a period");
  smtp_->AddBodyLine("two\nlines");
  smtp_->AddBodyLine("kept\r\n.");
  smtp_->AddBodyLine("");
  S server(acceptingMail(1));
  ASSERT_EQ(send(server), SMTP_OK);
  auto body = splitHeader(server.data).second;
  // Trace of the expected body: the leading dot is doubled; the bare LF becomes CR LF; "kept\r\n."
  // keeps its CR LF and doubles the dot that now starts a line; the empty line gives an empty
  // line; then come the blank line and the end.
  EXPECT_EQ(body, "..starts with a period\r\ntwo\r\nlines\r\nkept\r\n..\r\n\r\n\r\n.\r\n");
}

TEST_F(SmtpMessage, AMailWithoutLinesCarriesOneBlank) {
  basicMail();
  S server(acceptingMail(1));
  ASSERT_EQ(send(server), SMTP_OK);
  // With no text lines, a single space line goes out in their place.
  EXPECT_EQ(splitHeader(server.data).second, " \r\n\r\n.\r\n");
}

TEST_F(SmtpMessage, LineBreaksCannotLeaveTheirHeaderField) {
  basicMail();
  smtp_->SetSubject("Alert\r\n.\r\nRSET");
  smtp_->SetFromName("A\nBcc: x@y");
  S server(acceptingMail(1));
  ASSERT_EQ(send(server), SMTP_OK);
  // CR and LF each become a space, so "\r\n" turns into two spaces, and the dot and RSET stay
  // inside the Subject line.
  EXPECT_NE(server.data.find("\r\nSubject: Alert  .  RSET\r\n"), std::string::npos);
  // The name holds specials: quoted, it stays one name.
  EXPECT_NE(server.data.find("\r\nFrom: \"A Bcc: x@y\" <kiv@sender.test>\r\n"), std::string::npos);
  // The session closed with QUIT, so none of the injected text was taken as a command.
  EXPECT_EQ(server.lines.back(), "QUIT");
}

TEST_F(SmtpMessage, MissingOrUnusableAddressesStopBeforeMailFrom) {
  struct Case {
    const char* from;
    const char* to;
    int error;
  };
  // Each case fails inside the client after EHLO. The peer hears only EHLO and QUIT, so two lines
  // prove that MAIL FROM was never sent.
  const Case cases[] = {
      {"", "ops@rcpt.test", SMTP_E_NO_SENDER},
      {"kiv@sender.test", nullptr, SMTP_E_NO_RECIPIENTS},
      {"kiv@sender.test\r\nRCPT TO:<x@y>", "ops@rcpt.test", SMTP_E_BAD_ADDRESS},
      {"kiv@sender.test", "ops@rcpt.test>\r\nDATA", SMTP_E_BAD_ADDRESS},
  };
  for (const Case& c : cases) {
    smtp_ = std::make_unique<CSmtp>();
    smtp_->SetFromAddress(c.from);
    if (c.to) smtp_->AddTo(c.to);
    S server({S::say("220 x\r\n"), S::hear(), S::say("250 x\r\n"), S::hear(), S::say("221 x\r\n")});
    EXPECT_EQ(send(server), c.error);
    EXPECT_EQ(server.lines.back(), "QUIT") << c.error;
    EXPECT_EQ(server.lines.size(), 2u) << c.error;
  }
  CSmtp smtp;
  // An empty or null recipient is refused at once by AddTo and AddCc, not later by Send.
  EXPECT_EQ(errorOf([&] { smtp.AddTo(""); }), SMTP_E_NO_RECIPIENT_MAIL);
  EXPECT_EQ(errorOf([&] { smtp.AddCc(nullptr); }), SMTP_E_NO_RECIPIENT_MAIL);
}

TEST_F(SmtpMessage, AnOverlongHeaderIsRefusedBeforeMailFrom) {
  smtp_->SetFromAddress("kiv@sender.test");
  for (int i = 0; i < 800; ++i) smtp_->AddTo(("ops" + std::to_string(i) + "@rcpt.test").c_str());
  S server({S::say("220 x\r\n"), S::hear(), S::say("250 x\r\n"), S::hear(), S::say("221 x\r\n")});
  EXPECT_EQ(send(server), SMTP_E_HEADER_TOO_LONG);
  EXPECT_EQ(server.lines.size(), 2u);
  EXPECT_EQ(server.lines.back(), "QUIT");
}

TEST_F(SmtpMessage, RefusalsOfTheServerCarryTheirStep) {
  struct Case {
    Script script;
    int error;
  };
  // The greeting and EHLO reply are shared; each case appends its own steps, then QUIT and 221 are
  // added after them.
  const Script open = {S::say("220 x\r\n"), S::hear(), S::say("250 x\r\n")};
  // Each case refuses at a later step (MAIL FROM, RCPT TO, DATA, then after the data), and the
  // error code names that step.
  const Case cases[] = {
      {{S::hear(), S::say("550 no\r\n")}, SMTP_E_REPLY_MAIL_FROM},
      {{S::hear(), S::say("250 ok\r\n"), S::hear(), S::say("550 unknown\r\n")}, SMTP_E_REPLY_RCPT_TO},
      {{S::hear(), S::say("250 ok\r\n"), S::hear(), S::say("250 ok\r\n"), S::hear(),
        S::say("451 later\r\n")},
       SMTP_E_REPLY_DATA},
      {{S::hear(), S::say("250 ok\r\n"), S::hear(), S::say("250 ok\r\n"), S::hear(),
        S::say("354 go\r\n"), S::hearData(), S::say("552 too much\r\n")},
       SMTP_E_BODY},
  };
  for (const Case& c : cases) {
    smtp_ = std::make_unique<CSmtp>();
    basicMail();
    Script script = open;
    script.insert(script.end(), c.script.begin(), c.script.end());
    script.push_back(S::hear());
    script.push_back(S::say("221 bye\r\n"));
    S server(script);
    EXPECT_EQ(send(server), c.error);
    // scriptDone shows that the client still sent QUIT after the refusal, even once the data
    // itself was refused.
    EXPECT_TRUE(server.scriptDone) << c.error;
    EXPECT_EQ(server.lines.back(), "QUIT") << c.error;
  }
}

// The MIME boundary the header of the data names.
std::string boundaryOf(const std::string& data) {
  const std::string key = "boundary=\"";
  std::size_t at = data.find(key);
  if (at == std::string::npos) return "<none>";
  at += key.size();
  return data.substr(at, data.find('"', at) - at);
}

// The base64 part of the attachment named `name` in the data, or of the
// part whose fields hold `marker`.
std::string attachmentBody(const std::string& data, const std::string& name, std::string marker = "") {
  // The default marker is the whole filename parameter up to its line end, so one name cannot
  // match inside another.
  if (marker.empty()) marker = "filename=\"" + name + "\"\r\n";
  std::size_t at = data.find(marker);
  if (at == std::string::npos) return "<missing>";
  // The part's body starts after its blank line and runs up to the next delimiter, so it keeps the
  // CR LF before "--".
  at = data.find("\r\n\r\n", at) + 4;
  std::size_t end = data.find("--" + boundaryOf(data), at);
  return data.substr(at, end - at);
}

TEST_F(SmtpMessage, AttachmentsAreStreamedAsBase64Parts) {
  basicMail();
  smtp_->AddBodyLine("see attached");
  // 54 bytes encode to exactly 72 base64 characters, one full line, so 162 bytes fill three lines
  // with nothing left over.
  const std::string full = patternBytes(54 * 3, 1);  // a multiple of 54
  const std::string odd = patternBytes(5000, 2);
  smtp_->AttachFile(dir_.write("empty.bin", ""));
  smtp_->AttachFile(dir_.write("full.bin", full));
  smtp_->AttachFile(dir_.write("odd.log", odd));
  S server(acceptingMail(1));
  ASSERT_EQ(send(server), SMTP_OK);

  const std::string b = boundaryOf(server.data);
  auto [header, body] = splitHeader(server.data);
  EXPECT_NE(header.find("\r\nContent-Type: multipart/mixed; boundary=\"" + b + "\"\r\n"),
            std::string::npos);
  EXPECT_EQ(body.rfind("--" + b + "\r\nContent-type: text/plain; charset=US-ASCII\r\n"
                       "Content-Transfer-Encoding: 7bit\r\n\r\nsee attached\r\n", 0), 0u);
  EXPECT_NE(body.find("--" + b + "\r\nContent-Type: application/x-msdownload; name=\"odd.log\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n"
                      "Content-Disposition: attachment; filename=\"odd.log\"\r\n\r\n"),
            std::string::npos);
  // An empty file gives just an empty line before the next delimiter.
  EXPECT_EQ(attachmentBody(server.data, "empty.bin"), "\r\n");
  std::string fullText = attachmentBody(server.data, "full.bin");
  // Three 72-char lines with their CR LF make 3 * 74 = 222 characters, plus 2 for an empty last
  // line, so a file that fills its lines still ends with an empty one.
  EXPECT_EQ(fullText.size(), 3 * 74 + 2u);
  EXPECT_EQ(fullText.substr(fullText.size() - 4), "\r\n\r\n");  // an empty last line
  EXPECT_EQ(decodeBase64(fullText.substr(0, 72)), full.substr(0, 54));

  std::string oddText = attachmentBody(server.data, "odd.log");
  std::string decoded;
  // Each line is decoded on its own. This works because each full 72-character line is a whole
  // number of 4-character groups.
  for (std::size_t at = 0; at < oddText.size();) {
    std::size_t eol = oddText.find("\r\n", at);
    if (eol == std::string::npos) break;
    EXPECT_LE(eol - at, 72u);
    decoded += decodeBase64(oddText.substr(at, eol - at));
    at = eol + 2;
  }
  EXPECT_EQ(decoded, odd);
  // "\r\n--", the boundary, "--\r\n", "\r\n" and ".\r\n" add 13 characters to the boundary length:
  // the closing delimiter, a blank line, and the end of data.
  EXPECT_EQ(body.substr(body.size() - (b.size() + 13)), "\r\n--" + b + "--\r\n\r\n.\r\n");
}

// A name too long for a line goes in numbered pieces, one a line.
TEST_F(SmtpMessage, AttachmentNamesComeFromTheWholePath) {
  basicMail();
  // The 200-character directory makes the path long, but only the last component, 84 characters,
  // appears as the attachment's name.
  std::string deep = dir_.path() + "/" + std::string(200, 'd');
  std::filesystem::create_directories(deep);
  std::string path = deep + "/" + std::string(80, 'n') + ".txt";  // far over 254 characters
  std::ofstream(path) << "x";
  smtp_->AttachFile(path);
  S server(acceptingMail(1));
  ASSERT_EQ(send(server), SMTP_OK);
  const std::string n = std::string(80, 'n');
  // The name goes in numbered continuation pieces. The first piece, marked with the UTF-8 charset
  // and an empty language, holds 57 characters; the second holds the rest.
  EXPECT_NE(server.data.find("Content-Disposition: attachment;\r\n filename*0*=UTF-8''" + n.substr(0, 57) +
                             ";\r\n filename*1*=" + n.substr(57) + ".txt\r\n\r\n"),
            std::string::npos)
      << server.data;
  // There is no plain filename parameter here, so the second piece's name serves as the marker.
  EXPECT_EQ(decodeBase64(attachmentBody(server.data, "", "filename*1*=")), "x");
}

// A peer that sees the session open and close: no transaction was begun.
Script refusedBeforeMailFrom() {
  // After EHLO the peer hears only QUIT; any other command would show up as a third line.
  return {S::say("220 x\r\n"), S::hear(), S::say("250 x\r\n"), S::hear(), S::say("221 x\r\n")};
}

// Every attachment is checked before MAIL FROM; none that cannot be sent
// whole starts a transaction, and none makes Send wait forever.
TEST_F(SmtpMessage, AttachmentsAreCheckedBeforeMailFrom) {
  const std::string fifo = dir_.file("pipe");
  // A FIFO with no writer would block a plain open for reading, so refusing it without waiting is
  // part of the check.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string unreadable = dir_.write("secret.txt", "x");
  // With no permissions left, the open fails for an ordinary user; the case is added only when not
  // running as root.
  std::filesystem::permissions(unreadable, std::filesystem::perms::none);
  struct Case {
    std::string path;
    int error;
  };
  std::vector<Case> cases = {
      {dir_.file("missing.txt"), SMTP_E_FILE_NOT_FOUND},
      {dir_.path(), SMTP_E_FILE_NOT_FOUND},  // a directory
      {"/dev/zero", SMTP_E_FILE_NOT_FOUND},  // endless: not a regular file
      {fifo, SMTP_E_FILE_NOT_FOUND},         // no writer: opening must not wait
      {"/proc/self/mem", SMTP_E_FILE_NOT_FOUND},  // a regular file whose read fails
  };
  // Root reads the file regardless of its permissions, so the case would not fail for root.
  if (::geteuid() != 0) cases.push_back({unreadable, SMTP_E_FILE_NOT_FOUND});
  for (const Case& c : cases) {
    smtp_ = std::make_unique<CSmtp>();
    basicMail();
    // A good attachment first shows that the check covers every attachment, not only the first
    // one.
    smtp_->AttachFile(dir_.write("first.txt", "fine"));
    smtp_->AttachFile(c.path);
    S server(refusedBeforeMailFrom());
    EXPECT_EQ(send(server), c.error) << c.path;
    EXPECT_EQ(server.lines.size(), 2u) << c.path;
    EXPECT_EQ(server.lines.back(), "QUIT") << c.path;
  }
}

// After the 354 nothing but data may go out: a file that cannot be read
// whole while it is sent (here cut short after the check) fails the mail,
// and the connection closes without QUIT and without ending the data.
TEST_F(SmtpMessage, AnAttachmentCutShortWhileSentAbortsTheTransaction) {
  basicMail();
  const std::string path = dir_.write("shrinks.log", patternBytes(5000, 4));
  smtp_->AttachFile(path);
  // The run step shrinks the file after DATA is heard but before 354. The checks before MAIL FROM
  // saw all 5000 bytes; the send then finds only 100.
  S server({S::say("220 x\r\n"), S::hear(), S::say("250 x\r\n"), S::hear(), S::say("250 ok\r\n"),
            S::hear(), S::say("250 ok\r\n"), S::hear(),
            S::run([&] { std::filesystem::resize_file(path, 100); }), S::say("354 go\r\n"),
            S::hearData()});
  EXPECT_EQ(send(server), SMTP_E_FILE_NOT_FOUND);
  EXPECT_TRUE(server.clientClosed);
  // hearData never saw the end of data, so data stays empty and what did arrive is kept in rest.
  EXPECT_EQ(server.data, "");  // the data was never ended
  EXPECT_NE(server.rest.find("filename=\"shrinks.log\""), std::string::npos);
  EXPECT_EQ(server.rest.find("QUIT"), std::string::npos);
  EXPECT_EQ(server.rest.find("\r\n.\r\n"), std::string::npos);
}

TEST_F(SmtpMessage, AttachmentsMayTotalTheLimitButNotOneByteMore) {
  // With 10 the two files total exactly kMaxAttachmentBytes; with 11 the total is one byte over.
  // The order of the two files is swapped between the cases.
  const std::string big = dir_.write("big.bin", patternBytes(CSmtp::kMaxAttachmentBytes - 10, 3));
  for (std::size_t small : {10u, 11u}) {
    smtp_ = std::make_unique<CSmtp>();
    basicMail();
    const std::string smallPath = dir_.write("small.bin", std::string(small, 's'));
    smtp_->AttachFile(small == 10 ? big : smallPath);
    smtp_->AttachFile(small == 10 ? smallPath : big);
    if (small == 10) {
      S server(acceptingMail(1));
      EXPECT_EQ(send(server), SMTP_OK);
      EXPECT_EQ(decodeBase64(attachmentBody(server.data, "small.bin")), std::string(10, 's'));
    } else {
      // One byte over: found before MAIL FROM, so nothing of the mail goes out.
      S server(refusedBeforeMailFrom());
      EXPECT_EQ(send(server), SMTP_E_TOO_BIG);
      EXPECT_EQ(server.lines.size(), 2u);
      EXPECT_EQ(server.lines.back(), "QUIT");
    }
  }
}

TEST(SmtpBodyLines, IndexesOutOfRangeAreRefused) {
  CSmtp smtp;
  smtp.AddBodyLine("a");
  smtp.AddBodyLine("b");
  smtp.ReplaceBodyLine(1, "B");
  smtp.ReplaceBodyLine(0, nullptr);
  EXPECT_EQ(smtp.GetBodyLine(0), "a");
  EXPECT_EQ(smtp.GetBodyLine(1), "B");
  smtp.DeleteBodyLine(0);
  EXPECT_EQ(smtp.GetBodyLineCount(), 1u);
  EXPECT_EQ(errorOf([&] { smtp.GetBodyLine(1); }), SMTP_E_LINE_RANGE);
  EXPECT_EQ(errorOf([&] { smtp.ReplaceBodyLine(1, "x"); }), SMTP_E_LINE_RANGE);
  EXPECT_EQ(errorOf([&] { smtp.DeleteBodyLine(5); }), SMTP_E_LINE_RANGE);
}

}  // namespace

namespace {

// The clock the header's date reads, fixed for one test.
class FixedClock {
 public:
  // The time source is installed for this object's scope and unset in the destructor, so later
  // tests do not read the fixed time.
  explicit FixedClock(kiv::platform::LocalTimeSource source) { kiv::platform::setLocalTimeSource(source); }
  ~FixedClock() { kiv::platform::setLocalTimeSource(nullptr); }
};

bool mondayAtTwoPastFour(kiv::platform::LocalTime& now) {
  // The weekday index 1 prints as Mon, and the offset of 60 minutes prints as +0100.
  now = {2026, 12, 14, 1, 16, 2, 18, 60};
  return true;
}

// The alert mail's form with every header field the client writes.
void fullAsciiMail(CSmtp& smtp) {
  // The text holds a leading dot, '=' and a tab, which 7bit carries as they are apart from the
  // doubled dot.
  smtp.SetFromAddress("kiv@sender.test");
  smtp.SetFromName("Warden Ops");
  smtp.AddTo("a@rcpt.test", "Ann");
  smtp.AddTo("b@rcpt.test");
  smtp.AddCc("c@rcpt.test", "Cy");
  smtp.AddBcc("hidden@rcpt.test", "Hidden");
  smtp.SetMailerName("Norvik Bay Warden Mailer");
  smtp.SetReplyTo("reply@sender.test");
  smtp.SetReadReceipt(true);
  smtp.SetPriority(2);
  smtp.SetSubject("Alert E-Mail");
  smtp.AddBodyLine("Dear All,\n\n\n");
  smtp.AddBodyLine(".a line with = and a tab\there ");
  smtp.AddBodyLine("Norvik Bay Warden");
}

// With both Reply-To and a receipt set, Disposition-Notification-To takes the Reply-To address.
const std::string kAsciiHeader =
    "Date: Mon, 14 Dec 2026 16:02:18 +0100\r\n"
    "From: Warden Ops <kiv@sender.test>\r\n"
    "X-Mailer: Norvik Bay Warden Mailer\r\n"
    "Reply-To: reply@sender.test\r\n"
    "Disposition-Notification-To: reply@sender.test\r\n"
    "X-Priority: 2 (High)\r\n"
    "To: Ann<a@rcpt.test>,<b@rcpt.test>\r\n"
    "Cc: Cy<c@rcpt.test>\r\n"
    "Subject: Alert E-Mail\r\n"
    "MIME-Version: 1.0\r\n";
// "Dear All,\n\n\n" becomes four CR LF pairs, since each LF becomes CR LF and the line gets its
// own line end.
const std::string kAsciiText =
    "Dear All,\r\n\r\n\r\n\r\n"
    "..a line with = and a tab\there \r\n"
    "Norvik Bay Warden\r\n";

// Bytes as the client has always sent them; the date took its RFC 5322
// form and the boundary is drawn for each mail.
TEST_F(SmtpMessage, AnAsciiMailKeepsItsBytesApartFromTheDate) {
  FixedClock clock(mondayAtTwoPastFour);
  const std::string b = FixedRandom::boundary(0xAB);
  struct Case {
    bool attach;
    std::string data;
  };
  const Case cases[] = {
      {false, kAsciiHeader +
                  "Content-type: text/plain; charset=\"US-ASCII\"\r\n"
                  "Content-Transfer-Encoding: 7bit\r\n\r\n" +
                  kAsciiText + "\r\n.\r\n"},
      {true, kAsciiHeader + "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" + b +
                 "\r\n"
                 "Content-type: text/plain; charset=US-ASCII\r\n"
                 "Content-Transfer-Encoding: 7bit\r\n\r\n" +
                 kAsciiText + "--" + b +
                 "\r\n"
                 "Content-Type: application/x-msdownload; name=\"sim0.log\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"sim0.log\"\r\n\r\n"
                 "bGluZSBvbmUNCmxpbmUgdHdvDQo=\r\n--" +
                 b +
                 "\r\n"
                 "Content-Type: application/x-msdownload; name=\"page dump.bin\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n"
                 "Content-Disposition: attachment; filename=\"page dump.bin\"\r\n\r\n"
                 "wlOWbxkazMRTns1cxKVY9PdXu0pJqshpRI+ZsrzeA66sAtuVzmTrnfyYsgRJSt/c3ueMmpYL\r\n"
                 "O1xZrZH+OQzU205YJmNSIX9h+4BsCRwIicV6ar+8b+o+JkGFOVNA32R0oe4vMA==\r\n\r\n--" +
                 b + "--\r\n\r\n.\r\n"},
  };
  for (const Case& c : cases) {
    // A new FixedRandom in each case starts the draws again at 0xAB, so boundary(0xAB) is the one
    // each mail uses.
    FixedRandom random(0xAB);
    smtp_ = std::make_unique<CSmtp>();
    fullAsciiMail(*smtp_);
    if (c.attach) {
      smtp_->AttachFile(dir_.write("sim0.log", "line one\r\nline two\r\n"));
      smtp_->AttachFile(dir_.write("page dump.bin", patternBytes(100, 5)));
    }
    S server(acceptingMail(4));
    ASSERT_EQ(send(server), SMTP_OK);
    // The whole data is compared byte for byte. Inside the multipart form, the text part's charset
    // goes unquoted under "Content-type", while the plain mail quotes it.
    EXPECT_EQ(server.data, c.data) << c.attach;
  }
}

TEST_F(SmtpMessage, TheDateCarriesWeekdayTwoDigitFieldsAndTheZone) {
  {
    // Weekday 0 prints as Sun and -300 minutes as -0500. Single-digit day, hour, minute and second
    // are padded to two digits.
    FixedClock clock([](kiv::platform::LocalTime& now) {
      now = {2027, 1, 3, 0, 7, 5, 9, -300};
      return true;
    });
    basicMail();
    S server(acceptingMail(1));
    ASSERT_EQ(send(server), SMTP_OK);
    EXPECT_EQ(server.data.rfind("Date: Sun, 03 Jan 2027 07:05:09 -0500\r\nFrom: ", 0), 0u) << server.data;
  }
  // Without a clock nothing of the mail goes out.
  FixedClock broken([](kiv::platform::LocalTime&) { return false; });
  smtp_ = std::make_unique<CSmtp>();
  basicMail();
  S server(refusedBeforeMailFrom());
  EXPECT_EQ(send(server), SMTP_E_TIME);
  EXPECT_EQ(server.lines.size(), 2u);
}

// The header value of the first field called `name` (folds kept).
std::string fieldValue(const std::string& header, const std::string& name) {
  // The search needs a CR LF before the name, so the name must start a line, and the first line of
  // the header is never found.
  std::size_t at = header.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "<missing>";
  // This skips the CR LF, the name, the colon and the space to reach the value.
  at += name.size() + 4;
  std::size_t end = at;
  // A CR LF followed by a space is a fold, so the value runs on; it ends at the first CR LF not
  // followed by a space.
  while ((end = header.find("\r\n", end)) != std::string::npos && end + 2 < header.size() &&
         header[end + 2] == ' ')
    end += 2;
  return header.substr(at, end - at);
}

TEST_F(SmtpMessage, TextsThatAreNotAsciiGoInAsciiForms) {
  // The subject is long and not ASCII, so it has to go as encoded words folded into lines of at
  // most 78 characters.
  const std::string subject = "Störung im Gehäuse 3: Lüfter läuft nicht mehr, Temperatur über 45 °C — bitte prüfen";
  const std::string line1 = "Grüße aus Köln,\n\n";
  const std::string line2 = "der Lüfter läuft = nicht; Strom 3 A. " + std::string(80, 'x') + " Ende ";
  for (bool attach : {false, true}) {
    smtp_ = std::make_unique<CSmtp>();
    smtp_->SetFromAddress("kiv@sender.test");
    smtp_->SetFromName("Jörg Müller");
    smtp_->AddTo("a@rcpt.test", "Zoë Ångström");
    // The name holds a comma, so it is quoted, as the decoded To value shows.
    smtp_->AddTo("b@rcpt.test", "Smith, Ann");
    smtp_->AddCc("c@rcpt.test", "Łukasz");
    smtp_->SetMailerName("Wächter");
    smtp_->SetSubject(subject);
    smtp_->AddBodyLine(line1);
    smtp_->AddBodyLine(line2);
    if (attach) smtp_->AttachFile(dir_.write("Prüfbericht.log", "ok\r\n"));
    S server(acceptingMail(3));
    ASSERT_EQ(send(server), SMTP_OK);
    SCOPED_TRACE(server.data);

    EXPECT_TRUE(isAscii(server.data));
    auto [header, body] = splitHeader(server.data);
    for (const std::string& l : crlfLines(header)) EXPECT_LE(l.size(), 78u) << l;
    // decodeWords turns the encoded words back into UTF-8 for comparison.
    EXPECT_EQ(decodeWords(fieldValue(header, "From")).text, "Jörg Müller <kiv@sender.test>");
    EXPECT_EQ(decodeWords(fieldValue(header, "To")).text,
              "Zoë Ångström <a@rcpt.test>,\"Smith, Ann\"<b@rcpt.test>");
    EXPECT_EQ(decodeWords(fieldValue(header, "Cc")).text, "Łukasz <c@rcpt.test>");
    EXPECT_EQ(decodeWords(fieldValue(header, "X-Mailer")).text, "Wächter");
    EXPECT_EQ(decodeWords(fieldValue(header, "Subject")).text, subject);

    std::string text = body;
    if (attach) {
      const std::string part = "Content-type: text/plain; charset=UTF-8\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
      std::size_t at = body.find(part);
      ASSERT_NE(at, std::string::npos);
      text = body.substr(at + part.size(), body.find("--" + boundaryOf(server.data), at) - at - part.size());
      // The non-ASCII file name goes percent-encoded as UTF-8 in both name and filename.
      EXPECT_NE(body.find("name*=UTF-8''Pr%C3%BCfbericht.log\r\n"), std::string::npos);
      EXPECT_NE(body.find("filename*=UTF-8''Pr%C3%BCfbericht.log\r\n"), std::string::npos);
    } else {
      EXPECT_NE(header.find("\r\nContent-type: text/plain; charset=\"UTF-8\"\r\n"
                            "Content-Transfer-Encoding: quoted-printable\r\n"),
                std::string::npos);
      // This drops the five bytes "\r\n.\r\n" that end the data.
      text = body.substr(0, body.size() - 5);  // the end of data
    }
    // Quoted-printable lines hold at most 76 characters.
    for (const std::string& l : crlfLines(text)) EXPECT_LE(l.size(), 76u) << l;
    std::string lf = text;
    // Line ends become LF, to match the LF line ends of the lines added.
    std::erase(lf, '\r');
    // line1 ends in two LF and gets one more as its line end, which makes three.
    EXPECT_EQ(decodeQuotedPrintable(lf), "Grüße aus Köln,\n\n\n" + line2 + "\n");
  }
}

TEST_F(SmtpMessage, ACharsetTheCallerNamedStaysForTextThatIsNotAscii) {
  // A named charset other than US-ASCII labels the text. "us-ascii" in any case, or an empty name,
  // gives way to UTF-8 when the text is not ASCII. The byte 0xE9 goes as =E9 either way.
  const std::pair<const char*, const char*> cases[] = {
      {"ISO-8859-1", "ISO-8859-1"}, {"us-ascii", "UTF-8"}, {"", "UTF-8"}};
  for (auto [named, label] : cases) {
    smtp_ = std::make_unique<CSmtp>();
    basicMail();
    smtp_->SetCharset(named);
    smtp_->AddBodyLine("caf\xE9");
    S server(acceptingMail(1));
    ASSERT_EQ(send(server), SMTP_OK);
    EXPECT_NE(server.data.find(std::string("\r\nContent-type: text/plain; charset=\"") + label +
                               "\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9\r\n"),
              std::string::npos)
        << server.data;
  }
}

}  // namespace

namespace {

// Addresses go out only as they can be read: ASCII (no SMTPUTF8 is
// spoken), without line breaks or brackets, no longer than a path; the
// Reply-To address as much as the others. Nothing of a refused mail is sent.
TEST_F(SmtpMessage, AddressesAreCheckedBeforeMailFromReplyToToo) {
  struct Case {
    std::function<void(CSmtp&)> set;
    int error;
  };
  const std::string at = "@rcpt.test";
  // The cases are: a non-ASCII byte in each kind of address, a line break or angle brackets in
  // Reply-To, and lengths around 254. Since at is 10 characters, 245 + 10 = 255 is refused and 244
  // + 10 = 254 is accepted.
  const Case cases[] = {
      {[](CSmtp& s) { s.SetFromAddress("j\xC3\xB6rg@sender.test"); }, SMTP_E_ADDRESS_NOT_ASCII},
      {[](CSmtp& s) { s.AddTo("zo\xC3\xAB@rcpt.test"); }, SMTP_E_ADDRESS_NOT_ASCII},
      {[](CSmtp& s) { s.AddCc("ops@rcpt.t\xC3\xABst"); }, SMTP_E_ADDRESS_NOT_ASCII},
      {[](CSmtp& s) { s.AddBcc("\xFF@rcpt.test"); }, SMTP_E_ADDRESS_NOT_ASCII},
      {[](CSmtp& s) { s.SetReplyTo("reply@s\xC3\xABnder.test"); }, SMTP_E_ADDRESS_NOT_ASCII},
      {[](CSmtp& s) { s.SetReplyTo("reply@sender.test\r\nBcc: x@y.test"); }, SMTP_E_BAD_ADDRESS},
      {[](CSmtp& s) { s.SetReplyTo("<reply@sender.test>"); }, SMTP_E_BAD_ADDRESS},
      {[&](CSmtp& s) { s.AddCc((std::string(245, 'a') + at).c_str()); }, SMTP_E_ADDRESS_TOO_LONG},
      {[&](CSmtp& s) { s.SetReplyTo(std::string(245, 'r') + at); }, SMTP_E_ADDRESS_TOO_LONG},
      {[&](CSmtp& s) { s.AddCc((std::string(244, 'a') + at).c_str()); }, SMTP_OK},
  };
  for (const Case& c : cases) {
    smtp_ = std::make_unique<CSmtp>();
    basicMail();
    c.set(*smtp_);
    if (c.error == SMTP_OK) {
      S server(acceptingMail(2));
      EXPECT_EQ(send(server), SMTP_OK);
      // The 254-character address goes out whole in Cc.
      EXPECT_NE(server.data.find("\r\nCc: <" + std::string(244, 'a') + at + ">\r\n"), std::string::npos);
      continue;
    }
    S server(refusedBeforeMailFrom());
    EXPECT_EQ(send(server), c.error);
    EXPECT_EQ(server.lines.size(), 2u) << c.error;
    EXPECT_EQ(server.lines.back(), "QUIT") << c.error;
  }
  // The error texts name the cause, and for length the limit of 254.
  EXPECT_NE(ECSmtp(SMTP_E_ADDRESS_NOT_ASCII).ErrorText().find("not ASCII"), std::string::npos);
  EXPECT_NE(ECSmtp(SMTP_E_ADDRESS_TOO_LONG).ErrorText().find("254"), std::string::npos);
}

// Text that 7bit cannot carry (a line over 998 octets, a NUL, a CR that no
// LF follows) goes as quoted-printable under its charset and reads back
// whole; 7bit text keeps its bytes.
TEST_F(SmtpMessage, TextThatIsNot7bitGoesQuotedPrintable) {
  struct Case {
    std::vector<std::string> lines;
    bool quoted;
    std::string text;  // as a reader decodes it, line ends as LF
  };
  const std::string nul = std::string("nul ") + '\0' + " here";
  // Cases: CRs not followed by LF, a trailing bare CR, a NUL, and a 999-character line all force
  // quoted-printable. A line of exactly 998 stays 7bit, and CR LF or LF inside a line split it
  // into lines.
  const Case cases[] = {
      {{"x\r.\r", "y"}, true, "x\r.\r\ny\n"},
      {{"ends with CR\r"}, true, "ends with CR\r\n"},
      {{nul}, true, nul + "\n"},
      {{std::string(999, 'L')}, true, std::string(999, 'L') + "\n"},
      {{std::string(998, 'L'), "kept\r\nas\nlines"}, false, std::string(998, 'L') + "\nkept\nas\nlines\n"},
  };
  for (const Case& c : cases) {
    smtp_ = std::make_unique<CSmtp>();
    basicMail();
    for (const auto& line : c.lines) smtp_->AddBodyLine(line);
    S server(acceptingMail(1));
    ASSERT_EQ(send(server), SMTP_OK);
    auto [header, body] = splitHeader(server.data);
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_NE(header.find(std::string("\r\nContent-type: text/plain; charset=\"US-ASCII\"\r\n"
                                      "Content-Transfer-Encoding: ") +
                          (c.quoted ? "quoted-printable" : "7bit") + "\r\n"),
              std::string::npos);
    body = body.substr(0, body.size() - 5);  // the end of data
    // Neither a NUL nor a CR without its LF may appear anywhere in what was sent.
    for (std::size_t i = 0; i < server.data.size(); ++i) {
      ASSERT_NE(server.data[i], '\0');
      if (server.data[i] == '\r') {
        ASSERT_EQ(server.data[i + 1], '\n') << "a bare CR at " << i;
      }
    }
    for (const std::string& l : crlfLines(body)) EXPECT_LE(l.size(), c.quoted ? 76u : 998u);
    std::erase(body, '\r');  // line ends: the CRs of the text went as =0D
    EXPECT_TRUE((c.quoted ? decodeQuotedPrintable(body) : body) == c.text);
  }
}

TEST_F(SmtpMessage, AttachmentNamesLoseTheirLineBreaks) {
  basicMail();
  // CR and LF are dropped from the name, so "bad\r\nname\r.log" goes as "badname.log".
  smtp_->AttachFile(dir_.write("bad\r\nname\r.log", "a"));
  // The LF is dropped first, then the UTF-8 name is percent-encoded.
  smtp_->AttachFile(dir_.write("Gr\xC3\xBC\n\xC3\x9F" "e.log", "b"));
  S server(acceptingMail(1));
  ASSERT_EQ(send(server), SMTP_OK);
  EXPECT_NE(server.data.find("; name=\"badname.log\"\r\n"), std::string::npos);
  EXPECT_EQ(decodeBase64(attachmentBody(server.data, "badname.log")), "a");
  EXPECT_NE(server.data.find("; name*=UTF-8''Gr%C3%BC%C3%9Fe.log\r\n"), std::string::npos);
  EXPECT_NE(server.data.find("; filename*=UTF-8''Gr%C3%BC%C3%9Fe.log\r\n"), std::string::npos);
}

// The boundary is drawn for each mail and drawn again while the text or an
// attachment's fields hold it; without random bytes no mail goes out.
TEST_F(SmtpMessage, TheBoundaryIsDrawnForEachMailAndHeldByNoPart) {
  {
    // Draw 0x10 is held by a text line and draw 0x11 by the file name, so the third draw, 0x12,
    // becomes the boundary.
    FixedRandom random(0x10);
    basicMail();
    smtp_->AddBodyLine("--" + FixedRandom::boundary(0x10));
    smtp_->AttachFile(dir_.write("x" + FixedRandom::boundary(0x11) + ".log", "x"));
    S server(acceptingMail(1));
    ASSERT_EQ(send(server), SMTP_OK);
    const std::string b = FixedRandom::boundary(0x12);
    EXPECT_EQ(boundaryOf(server.data), b);
    auto lines = crlfLines(server.data);
    // Only the text part and the file part open with "--" plus the boundary; the text line quoting
    // boundary(0x10) differs.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "--" + b), 2);  // the text and the file
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "--" + b + "--"), 1);
  }
  std::string drawn[2];
  // Without FixedRandom the default source fills the boundary: "=_" and 32 uppercase hex digits,
  // different for each mail.
  for (std::string& b : drawn) {
    smtp_ = std::make_unique<CSmtp>();
    basicMail();
    smtp_->AttachFile(dir_.write("a.log", "a"));
    S server(acceptingMail(1));
    ASSERT_EQ(send(server), SMTP_OK);
    b = boundaryOf(server.data);
    EXPECT_TRUE(std::regex_match(b, std::regex("=_[0-9A-F]{32}"))) << b;
  }
  EXPECT_NE(drawn[0], drawn[1]);

  // This source always fails, so Send stops with SMTP_E_BOUNDARY before MAIL FROM; the destructor
  // unsets it for later tests.
  struct NoRandom {
    NoRandom() { setRandomSource([](unsigned char*, std::size_t) { return false; }); }
    ~NoRandom() { setRandomSource(nullptr); }
  } none;
  smtp_ = std::make_unique<CSmtp>();
  basicMail();
  smtp_->AttachFile(dir_.write("a.log", "a"));
  S server(refusedBeforeMailFrom());
  EXPECT_EQ(send(server), SMTP_E_BOUNDARY);
  EXPECT_EQ(server.lines.size(), 2u);
}

}  // namespace
