// What the real-server tests share: the helper scripts, the mail they send
// and the decomposed form in which a peer hands back what it received.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mail/csmtp.h"
#include "temp_dir.h"

// The test account both peers know.
constexpr const char* kPeerUser = "kivuser";
constexpr const char* kPeerPassword = "kiv-Secret-7";

// Path of a helper script beside the tests.
std::string peerScript(const std::string& name);
// Runs a shell command; its exit status (0 = success).
int runCommand(const std::string& command);
// A free TCP port on 127.0.0.1 at this moment.
u16 freeLoopbackPort();
std::string readFileBytes(const std::string& path);

// A mail as a peer received it (see mail_peer.py).
struct ReceivedMail {
  std::string dir;  // where it was decomposed; message.eml holds it as received
  std::string mailFrom;
  std::vector<std::string> rcptTos;
  std::string login;
  std::string mechanism;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string text;
  std::vector<std::pair<std::string, std::string>> attachments;  // file name, bytes
  // Every value of a header field, in order (names compare case-insensitively).
  std::vector<std::string> header(const std::string& name) const;
};
// Reads DIR/meta.json; false when there is none (yet).
bool readReceivedMail(const std::string& dir, ReceivedMail& mail);

// A delivered mail as Python's email package reads it under its strict
// policy, with the defects its strict and default policies find
// (mail_peer.py strict).
struct StrictReading {
  std::vector<std::string> defects;  // of the message, its parts and their fields
  bool ascii = false;                // every byte of the file
  std::map<std::string, int> longestLine;  // per header field (parts' too), folds included
  int longestMailLine = 0;                 // of the whole mail
  bool hasZone = false;
  int utcOffsetSeconds = 0;
  std::vector<std::pair<std::string, std::string>> from, to, cc;  // display name, address
  std::string subject;
  std::string text;  // the text part, decoded
  std::string charset;
  std::vector<std::pair<std::string, std::string>> attachments;  // file name, bytes
};
// False when the script or its answer failed.
bool readStrictly(const std::string& mailFile, StrictReading& reading);

// The mail every delivery test sends: two attachments, four recipients (one
// Bcc), lines that need dot-stuffing. files holds the attachments.
struct StandardMail {
  explicit StandardMail(const TempDir& files);
  void fill(CSmtp& smtp, const std::string& subject) const;
  // Checks headers, text and attachments of a received copy.
  void expectReceived(const ReceivedMail& mail, const std::string& subject) const;
  std::vector<std::string> recipients() const;

  std::string binaryPath, textPath;
  std::string binary, text;
};

// The mails that once went out unreadable or refused: overlong header
// fields, a text that is not 7bit, a text that holds boundary lines, texts
// that look like encoded-words, invalid UTF-8 and line breaks in names,
// long attachment names that are not ASCII. Every peer delivers each of
// them; a reader then finds what was written.
struct HardMail {
  std::string title;
  std::string fromName;
  std::string subject;
  std::vector<std::pair<std::string, std::string>> to;  // display name, address
  std::vector<std::string> body;
  std::vector<std::pair<std::string, std::string>> files;  // file name, bytes
  int boundaryDraw = -1;  // the random bytes of the first boundary drawn, if fixed
  // What a reader finds where it differs from what was given.
  std::vector<std::pair<std::string, std::string>> toRead = {};
  std::vector<std::string> fileNamesRead = {};
  std::string text = {};  // the body lines joined by LF

  // The address only this mail is sent to first.
  const std::string& marker() const { return to.front().second; }
  // Fills the client; the attachments are written under files first.
  void fill(CSmtp& smtp, const TempDir& files) const;
  // Checks a delivered copy as read under the strict policy.
  void expectReadBack(const StrictReading& mail) const;
};
std::vector<HardMail> hardMails();

// Waits, without sleeping, until check() is true or timeoutMs passes, waking
// on every change of the directory dir.
bool waitForDirectory(const std::string& dir, const std::function<bool()>& check, int timeoutMs);

// The aiosmtpd servers of mail_peer.py, with a test authority of their own:
// started by start(), stopped by the destructor. Received mails land in
// their own folders under outDir().
class AiosmtpdSink {
 public:
  ~AiosmtpdSink();
  // False when the peer did not come up.
  bool start();
  // A started sink, or null when it did not come up.
  static AiosmtpdSink* started();
  u16 port(const std::string& server) const { return ports_.at(server); }
  std::string certFile(const std::string& name) const { return dir_.file("certs/" + name); }
  std::string caFile() const { return certFile("ca.crt"); }
  std::string outDir() const { return dir_.file("out"); }
  // The received copy of the mail with this subject.
  bool received(const std::string& subject, ReceivedMail& found) const;
  // The received copy of the mail whose first recipient is rcpt.
  bool receivedFor(const std::string& rcpt, ReceivedMail& found) const;
  int mailsReceived() const;

 private:
  TempDir dir_;
  FILE* peer_ = nullptr;
  int pid_ = 0;
  std::map<std::string, u16> ports_;
};
