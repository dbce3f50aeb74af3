/*
 * Test helpers that drive the mail client against a Python peer and read back what it made of the
 * mail. A sink started by AiosmtpdSink writes one directory per received mail into its output
 * directory, each with a meta.json. readReceivedMail turns that into a ReceivedMail, which
 * received, receivedFor and mailsReceived scan, and waitForDirectory polls the directory until a
 * check passes. readStrictly runs the same script in strict mode on one mail file and loads its
 * JSON report into a StrictReading. StandardMail and hardMails supply fixed mails: their fill
 * methods load a CSmtp, and their expect methods compare the reading with what was given.
 */
#include "peer_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "fixed_random.h"
#include "mail/base64.h"
#include "platform/net.h"

// MAIL_PEER_DIR is a macro fixed at build time, so the scripts are found at the same place
// whatever the working directory.
std::string peerScript(const std::string& name) { return std::string(MAIL_PEER_DIR) + "/" + name; }

// std::system runs the command through the shell; any status that is not a normal exit, a signal
// for instance, comes back as -1, so callers can test for 0 alone.
int runCommand(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The port starts at 0 and is read back after netListenLoopback fills it in; the socket is closed
// at once, so only the number is handed on.
u16 freeLoopbackPort() {
  u16 port = 0;
  auto s = kiv::platform::netListenLoopback(port);
  kiv::platform::netClose(s);
  return port;
}

// Binary mode keeps CR LF and every other byte as stored; a file that cannot be opened gives an
// empty string.
std::string readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Names match without regard to case, and every match is kept in order, so a test can tell a
// missing field from a doubled one.
std::vector<std::string> ReceivedMail::header(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [n, v] : headers)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) values.push_back(v);
  return values;
}

// The result is false only when meta.json cannot be opened; this parse has no error flag, so
// malformed JSON throws instead. Each header is a [name, value] pair, and each attachment's bytes
// are read from the file its path names.
bool readReceivedMail(const std::string& dir, ReceivedMail& mail) {
  std::ifstream in(dir + "/meta.json");
  if (!in) return false;
  auto j = nlohmann::json::parse(in);
  mail.dir = dir;
  // A null or missing value becomes an empty string rather than a type error.
  auto text = [](const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : ""; };
  mail.mailFrom = text(j.value("mail_from", nlohmann::json()));
  mail.rcptTos = j.value("rcpt_tos", std::vector<std::string>{});
  mail.login = text(j.value("login", nlohmann::json()));
  mail.mechanism = text(j.value("mechanism", nlohmann::json()));
  for (const auto& h : j["headers"]) mail.headers.emplace_back(h[0], h[1]);
  mail.text = text(j["text"]);
  for (const auto& a : j["attachments"])
    mail.attachments.emplace_back(a["filename"], readFileBytes(a["path"]));
  return true;
}

// The report lives in a temporary directory that goes when out leaves scope. The result is false
// on a nonzero exit of the script or on a report that does not parse; the parse is asked not to
// throw and marks the result as discarded.
bool readStrictly(const std::string& mailFile, StrictReading& r) {
  TempDir out;
  const std::string report = out.file("report.json");
  if (runCommand("/usr/bin/python3 '" + peerScript("mail_peer.py") + "' strict '" + report + "' '" + mailFile + "'") != 0)
    return false;
  std::ifstream in(report);
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (j.is_discarded()) return false;
  auto text = [](const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : ""; };
  // Each mailbox arrives as a [name, address] pair; a missing field gives an empty list.
  auto mailboxes = [&](const char* field) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& m : j.value(field, nlohmann::json::array())) list.emplace_back(text(m[0]), text(m[1]));
    return list;
  };
  r.defects = j.value("defects", std::vector<std::string>{});
  r.ascii = j.value("ascii", false);
  r.longestLine = j.value("longest_line", std::map<std::string, int>{});
  r.longestMailLine = j.value("longest_mail_line", 0);
  // The zone counts only when utc_offset is a number; the value is read as a double and truncated
  // to whole seconds.
  r.hasZone = j.contains("utc_offset") && j["utc_offset"].is_number();
  if (r.hasZone) r.utcOffsetSeconds = static_cast<int>(j["utc_offset"].get<double>());
  r.from = mailboxes("from");
  r.to = mailboxes("to");
  r.cc = mailboxes("cc");
  r.subject = text(j.value("subject", nlohmann::json()));
  r.text = text(j.value("text", nlohmann::json()));
  r.charset = text(j.value("charset", nlohmann::json()));
  for (const auto& a : j.value("attachments", nlohmann::json::array()))
    r.attachments.emplace_back(text(a["filename"]), decodeBase64(text(a["content"])));
  return true;
}

// The text has 60 CR LF lines, and the binary file's name holds a blank, so both line ends and
// quoting of names are exercised.
StandardMail::StandardMail(const TempDir& files) {
  binary = patternBytes(10000, 7);  // every byte value, CR and LF included
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + " of the log\r\n";
  binaryPath = files.write("page dump.bin", binary);
  textPath = files.write("sim0.log", text);
}

// The envelope takes all four addresses, Bcc included, though no header may show the hidden one.
std::vector<std::string> StandardMail::recipients() const {
  return {"ann@rcpt.test", "bob@rcpt.test", "cy@rcpt.test", "hidden@rcpt.test"};
}

// The body line that starts with a period needs dot-stuffing on the wire, and the line with a bare
// LF tests line-end handling.
void StandardMail::fill(CSmtp& smtp, const std::string& subject) const {
  smtp.SetFromAddress("warden@sender.test");
  smtp.SetFromName("Warden");
  smtp.AddTo("ann@rcpt.test", "Ann");
  smtp.AddTo("bob@rcpt.test");
  smtp.AddCc("cy@rcpt.test");
  smtp.AddBcc("hidden@rcpt.test", "Hidden");
  smtp.SetSubject(subject);
  smtp.SetMailerName("Warden Mailer");
  smtp.AddBodyLine("Status report");
  smtp.AddBodyLine(".a line that starts with a period");
  smtp.AddBodyLine("two\nlines");
  smtp.AttachFile(binaryPath);
  smtp.AttachFile(textPath);
}

void StandardMail::expectReceived(const ReceivedMail& mail, const std::string& subject) const {
  EXPECT_EQ(mail.header("Subject"), std::vector<std::string>{subject});
  EXPECT_EQ(mail.header("From"), std::vector<std::string>{"Warden <warden@sender.test>"});
  EXPECT_EQ(mail.header("To"), std::vector<std::string>{"Ann<ann@rcpt.test>,<bob@rcpt.test>"});
  EXPECT_EQ(mail.header("Cc"), std::vector<std::string>{"<cy@rcpt.test>"});
  EXPECT_EQ(mail.header("X-Mailer"), std::vector<std::string>{"Warden Mailer"});
  EXPECT_TRUE(mail.header("Bcc").empty());
  EXPECT_EQ(mail.header("MIME-Version"), std::vector<std::string>{"1.0"});
  // Line ends as stored: CR LF on the wire, LF in a maildir.
  std::string lines = mail.text;
  // CR is removed so that both stored forms compare against one text.
  std::erase(lines, '\r');
  EXPECT_EQ(lines.rfind("Status report\n.a line that starts with a period\ntwo\nlines", 0), 0u)
      << mail.text;
  ASSERT_EQ(mail.attachments.size(), 2u);
  EXPECT_EQ(mail.attachments[0].first, "page dump.bin");
  EXPECT_TRUE(mail.attachments[0].second == binary) << "binary attachment differs";
  EXPECT_EQ(mail.attachments[1].first, "sim0.log");
  EXPECT_TRUE(mail.attachments[1].second == text) << "text attachment differs";
}

namespace {

// The numbered words are cut to exactly the length asked for, and a final blank becomes 'x'.
// words("Fan", 10) builds "Fan0 Fan1 Fan2", which is cut to "Fan0 Fan1 " and ends as "Fan0 Fan1x".
std::string words(const char* word, std::size_t length) {
  std::string out;
  for (int i = 0; out.size() < length; ++i) out += (i ? " " : "") + std::string(word) + std::to_string(i);
  out.resize(length);
  if (out.back() == ' ') out.back() = 'x';
  return out;
}

// The boundary the client once used for every mail.
constexpr const char* kOldBoundary = "__MESSAGE__ID__54yg6f6h6y456345";

}  // namespace

// Builds five mails, each aimed at one hard case. Every third of the 80 recipients (0, 3, 6 and so
// on) has a name, and the rest are bare addresses.
std::vector<HardMail> hardMails() {
  std::vector<std::pair<std::string, std::string>> many;
  for (int i = 0; i < 80; ++i)
    many.push_back({i % 3 ? "" : "Operator " + std::to_string(i), "long" + std::to_string(i) + "@rcpt.test"});
  const std::string old = kOldBoundary;
  const std::string first = FixedRandom::boundary(0x5A);  // drawn first, so not taken
  std::vector<HardMail> mails = {
      {.title = "a 2,000-character subject and 80 recipients",
       .fromName = "Warden " + std::string(150, 'w'),  // a word no line can hold
       .subject = words("Fan", 2000),
       .to = many,
       .body = {"Status report"},
       .files = {{"sim0.log", "line one\r\nline two\r\n"},
                 {"Prüfbericht über die Lüfter im Gehäuse 3 der Einschübe, Nachtschicht vom Montag.log", "ok"}}},
      {.title = "a text with a bare CR, a NUL and a 2,000-character line",
       .fromName = "Warden",
       .subject = "Raw text",
       .to = {{"Ann", "raw@rcpt.test"}},
       .body = {"x\r.\r", "nul " + std::string(1, '\0') + " here", std::string(2000, 'L'), "end"},
       .files = {{"sim\r\n0.log", "line\r\n"}},
       .fileNamesRead = {"sim0.log"}},
      {.title = "a text that holds boundary lines",
       .fromName = "Warden",
       .subject = "Boundary lines",
       .to = {{"Ann", "boundary@rcpt.test"}},
       .body = {"before", "--" + old, "Content-Type: text/plain", "", "forged", "--" + first,
                "Content-Type: text/plain", "", "forged too", "--" + first + "--", "--" + old + "--", "after"},
       .files = {{"page dump.bin", patternBytes(3000, 9)}},
       .boundaryDraw = 0x5A},
      {.title = "texts that look like encoded-words, and invalid UTF-8",
       .fromName = "=?UTF-8?B?SGFja2Vk?=",
       .subject = "Status =?UTF-8?B?SGFja2Vk?= ok",
       .to = {{"Bad \xC3( name", "lookalike@rcpt.test"}, {"Cut \xE2\x82", "cut@rcpt.test"}},
       .body = {"=?UTF-8?B?SGFja2Vk?="},
       .files = {{"=?UTF-8?B?SGFja2Vk?=.log", "x"}},
       .toRead = {{"Bad \xEF\xBF\xBD( name", "lookalike@rcpt.test"}, {"Cut \xEF\xBF\xBD", "cut@rcpt.test"}}},
      // Log-file names as a user may give them, too long for a line: each
      // goes in pieces of whole characters (up to the 255 bytes a file
      // system allows a name).
      {.title = "attachment names in CJK, emoji and mixed scripts",
       .fromName = "Warden",
       .subject = "Names in pieces",
       .to = {{"Ann", "pieces@rcpt.test"}},
       .body = {"Logs attached"},
       .files = {{"エンクロージャ3のシステムログ_0.log", "line\r\n"},
                 {repeat("筐体の温度記録", 11) + ".log", "temperature\r\n"},
                 {repeat("😀🔥", 31) + ".log", "x"},
                 {repeat("Lüfter 日本語 😀 é ", 8) + ".log", "mixed\r\n"}}},
  };
  // The expected text is the body lines joined with LF. Where a mail gives no toRead or
  // fileNamesRead, they default to the recipients and file names as given.
  for (HardMail& m : mails) {
    for (std::size_t i = 0; i < m.body.size(); ++i) m.text += (i ? "\n" : "") + m.body[i];
    if (m.toRead.empty()) m.toRead = m.to;
    if (m.fileNamesRead.empty())
      for (const auto& [name, bytes] : m.files) m.fileNamesRead.push_back(name);
  }
  return mails;
}

// Each file is written under its own name and attached by the returned path; attaching in list
// order lets expectReadBack pair attachments by index.
void HardMail::fill(CSmtp& smtp, const TempDir& dir) const {
  smtp.SetFromAddress("warden@sender.test");
  smtp.SetFromName(fromName);
  for (const auto& [name, mail] : to) smtp.AddTo(mail.c_str(), name.c_str());
  smtp.SetSubject(subject);
  for (const auto& line : body) smtp.AddBodyLine(line);
  for (const auto& [name, bytes] : files) smtp.AttachFile(dir.write(name, bytes));
}

// The strict reader must find no defects and only ASCII, no line over the 998 characters mail
// allows, and each listed header field within 78.
void HardMail::expectReadBack(const StrictReading& mail) const {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(mail.defects, std::vector<std::string>{});
  EXPECT_TRUE(mail.ascii);
  EXPECT_LE(mail.longestMailLine, 998);
  EXPECT_GT(mail.longestMailLine, 0);
  for (const char* field : {"Date", "To", "Subject", "MIME-Version", "Content-Type", "Content-Disposition"}) {
    ASSERT_TRUE(mail.longestLine.count(field)) << field;
    EXPECT_LE(mail.longestLine.at(field), 78) << field;
  }
  EXPECT_EQ(mail.subject, subject);
  EXPECT_EQ(mail.from, (Pairs{{fromName, "warden@sender.test"}}));
  EXPECT_EQ(mail.to, toRead);
  std::string read = mail.text;
  while (!read.empty() && read.back() == '\n') read.pop_back();  // the line end before the boundary
  EXPECT_TRUE(read == text) << "text read back: " << read;
  ASSERT_EQ(mail.attachments.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(mail.attachments[i].first, fileNamesRead[i]);
    EXPECT_TRUE(mail.attachments[i].second == files[i].second) << fileNamesRead[i];
  }
}

// Calls check until it is true or the time runs out, and returns check's last result. Without
// inotify, or with a timeout of zero, check runs once.
bool waitForDirectory(const std::string& dir, const std::function<bool()>& check, int timeoutMs) {
  int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd >= 0) inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool done;
  while (!(done = check())) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd < 0) break;
    pollfd p{fd, POLLIN, 0};
    // Wakes on a change of the directory; a short cap covers events that
    // came before the watch was in place.
    if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 200))) > 0) {
      char events[4096];
      // The descriptor does not block, so this loop empties the queued events and ends; only the
      // wake matters, not what changed.
      while (read(fd, events, sizeof events) > 0) {
      }
    }
  }
  if (fd >= 0) close(fd);
  return done;
}

// The peer is told to stop by the pid it reported, then pclose closes the pipe and waits for the
// child.
AiosmtpdSink::~AiosmtpdSink() {
  if (pid_ > 0) kill(pid_, SIGTERM);
  if (peer_) pclose(peer_);
}

// Makes the certificates, then starts the sink with exec so that the shell is replaced by the
// Python process. fgets blocks until the peer prints its first line, a JSON object with its pid
// and a map from names to ports. Any step that fails gives false.
bool AiosmtpdSink::start() {
  std::filesystem::create_directories(dir_.file("certs"));
  std::filesystem::create_directories(outDir());
  if (runCommand(peerScript("make_certs.sh") + " " + dir_.file("certs")) != 0) return false;
  std::string cmd = "exec /usr/bin/python3 '" + peerScript("mail_peer.py") + "' sink '" + outDir() + "' '" +
                    dir_.file("certs") + "'";
  peer_ = popen(cmd.c_str(), "r");
  char line[1024] = {};
  if (!peer_ || !std::fgets(line, sizeof line, peer_)) return false;
  auto ready = nlohmann::json::parse(line, nullptr, false);
  if (ready.is_discarded()) return false;
  pid_ = ready["pid"];
  ports_ = ready["ports"].get<std::map<std::string, u16>>();
  return true;
}

// Returns a sink owned by the caller, or null when start failed.
AiosmtpdSink* AiosmtpdSink::started() {
  auto* sink = new AiosmtpdSink();
  if (sink->start()) return sink;
  delete sink;
  return nullptr;
}

// Takes the first directory whose one Subject equals subject; directory order is unspecified, so
// with duplicates any of them may be found. Entries without meta.json are skipped.
bool AiosmtpdSink::received(const std::string& subject, ReceivedMail& found) const {
  for (const auto& entry : std::filesystem::directory_iterator(outDir())) {
    ReceivedMail mail;
    if (readReceivedMail(entry.path().string(), mail) && mail.header("Subject") == std::vector<std::string>{subject}) {
      found = mail;
      return true;
    }
  }
  return false;
}

// Matches on the first envelope recipient only.
bool AiosmtpdSink::receivedFor(const std::string& rcpt, ReceivedMail& found) const {
  for (const auto& entry : std::filesystem::directory_iterator(outDir())) {
    ReceivedMail mail;
    if (readReceivedMail(entry.path().string(), mail) && !mail.rcptTos.empty() && mail.rcptTos[0] == rcpt) {
      found = mail;
      return true;
    }
  }
  return false;
}

int AiosmtpdSink::mailsReceived() const {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(outDir())) ++n;
  return n;
}
