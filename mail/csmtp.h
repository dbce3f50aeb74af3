// CSmtp: the SMTP client that sends the test and alert mails. One object
// carries one mail: fill in the server, credentials, security, sender,
// recipients, text and attachments, then call Send. Every failure is thrown
// as ECSmtp holding one SmtpError code.
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "kiv_types.h"
#include "net.h"

struct ssl_st;
struct ssl_ctx_st;

enum SmtpSecurity : int {
  NO_SECURITY = 0,  // plain SMTP
  USE_TLS = 1,      // STARTTLS after the first EHLO
  USE_SSL = 2,      // TLS from the first byte
  DO_NOT_SET = 3,   // OpenSession: keep the security stored in the object
};

enum SmtpStep : int {
  STEP_GREETING = 0,
  STEP_EHLO,
  STEP_AUTH_PLAIN,
  STEP_AUTH_LOGIN,
  STEP_AUTH_CRAM_MD5,
  STEP_AUTH_DIGEST_MD5,
  STEP_DIGEST_RESPONSE,
  STEP_LOGIN_USER,
  STEP_LOGIN_PASSWORD,
  STEP_MAIL_FROM,
  STEP_RCPT_TO,
  STEP_DATA,
  STEP_DATA_BLOCK,
  STEP_DATA_END,
  STEP_QUIT,
  STEP_STARTTLS,
  STEP_COUNT
};

enum SmtpError : int {
  SMTP_OK = 0,
  SMTP_E_WINSOCK_INIT = 100,
  SMTP_E_WINSOCK_VERSION = 101,
  SMTP_E_SEND = 102,
  SMTP_E_RECV = 103,
  SMTP_E_CONNECT = 104,
  SMTP_E_RESOLVE = 105,
  SMTP_E_SOCKET = 106,
  SMTP_E_HOSTNAME = 107,
  SMTP_E_IOCTLSOCKET = 108,
  SMTP_E_SELECT = 109,
  SMTP_E_IPV4_ADDRESS = 110,
  SMTP_E_NO_HEADER = 200,
  SMTP_E_NO_SENDER = 201,
  SMTP_E_NO_SUBJECT = 202,
  SMTP_E_NO_RECIPIENTS = 203,
  SMTP_E_NO_LOGIN = 204,
  SMTP_E_NO_PASSWORD = 205,
  SMTP_E_BAD_CREDENTIALS = 206,
  SMTP_E_BAD_DIGEST_CHALLENGE = 207,
  SMTP_E_NO_DIGEST_URI = 208,
  SMTP_E_NO_RECIPIENT_MAIL = 209,
  SMTP_E_REPLY_MAIL_FROM = 300,
  SMTP_E_REPLY_EHLO = 301,
  SMTP_E_REPLY_AUTH_PLAIN = 302,
  SMTP_E_REPLY_AUTH_LOGIN = 303,
  SMTP_E_REPLY_AUTH_CRAM_MD5 = 304,
  SMTP_E_REPLY_AUTH_DIGEST_MD5 = 305,
  SMTP_E_REPLY_DIGEST = 306,
  SMTP_E_REPLY_DATA = 307,
  SMTP_E_REPLY_QUIT = 308,
  SMTP_E_REPLY_RCPT_TO = 309,
  SMTP_E_BODY = 310,
  SMTP_E_CLOSED = 400,
  SMTP_E_NOT_READY = 401,
  SMTP_E_NO_RESPONSE = 402,
  SMTP_E_CONNECT_TIMEOUT = 403,
  SMTP_E_FILE_NOT_FOUND = 404,
  SMTP_E_TOO_BIG = 405,
  SMTP_E_AUTH_FAILED = 406,
  SMTP_E_UNEXPECTED_REPLY = 407,
  SMTP_E_NO_MEMORY = 408,
  SMTP_E_TIME = 409,
  SMTP_E_RECV_BUFFER = 410,
  SMTP_E_SEND_BUFFER = 411,
  SMTP_E_LINE_RANGE = 412,
  SMTP_E_REPLY_STARTTLS = 413,
  SMTP_E_SSL = 414,
  SMTP_E_DATA_BLOCK = 415,
  SMTP_E_NO_STARTTLS = 416,
  SMTP_E_NO_AUTH_METHOD = 417,
  // The server certificate and the bounds on texts.
  SMTP_E_CERT_UNTRUSTED = 418,
  SMTP_E_CERT_NAME = 419,
  SMTP_E_CA_FILE = 420,
  SMTP_E_REPLY_TOO_LONG = 421,
  SMTP_E_HEADER_TOO_LONG = 422,
  SMTP_E_BAD_ADDRESS = 423,
  SMTP_E_ADDRESS_NOT_ASCII = 424,
  SMTP_E_ADDRESS_TOO_LONG = 425,
  SMTP_E_BOUNDARY = 426,
  SMTP_E_CANCELLED = 427,  // Cancel broke the session off
};

// One step of the command table: time-outs in seconds, the reply code that
// must come back and the error thrown when another one does.
struct SmtpCommand {
  s32 step;
  s32 sendTimeout;
  s32 recvTimeout;
  s32 expectedReply;
  s32 error;
};
extern const SmtpCommand g_smtp_commands[STEP_COUNT];

class ECSmtp {
 public:
  explicit ECSmtp(SmtpError code) : code_(code) {}
  SmtpError GetErrorNum() const { return code_; }
  std::string ErrorText() const;

 private:
  SmtpError code_;
};

class CSmtp {
 public:
  struct Recipient {
    std::string name;
    std::string mail;
  };

  // Longest reply and longest message header accepted.
  static constexpr std::size_t kMaxReply = 10239;
  static constexpr std::size_t kMaxHeader = 10239;
  // Attachments may total this many bytes; one more is refused.
  static constexpr u64 kMaxAttachmentBytes = 5120 * 1024 + 1023;
  // Longest mail address (a path of RFC 5321 without its angle brackets).
  static constexpr std::size_t kMaxAddress = 254;

  CSmtp();
  virtual ~CSmtp();
  CSmtp(const CSmtp&) = delete;
  CSmtp& operator=(const CSmtp&) = delete;

  // Connection settings.
  void SetServer(const std::string& host, u16 port = 0, bool authenticate = true);
  void SetLogin(const std::string& login) { login_ = login; }
  void SetPassword(const std::string& password) { password_ = password; }
  void SetSecurity(SmtpSecurity security) { security_ = security; }
  SmtpSecurity GetSecurity() const { return security_; }
  void SetLocalHost(const std::string& name) { localHost_ = name; }
  const std::string& GetLocalHost() const { return localHost_; }
  // PEM file of the authorities that may sign the server's certificate (a
  // private mail server); empty uses the system trust store.
  void SetCaFile(const std::string& path) { caFile_ = path; }
  const std::string& GetCaFile() const { return caFile_; }

  // Message.
  void SetFromAddress(const std::string& mail) { fromMail_ = mail; }
  const std::string& GetFromAddress() const { return fromMail_; }
  void SetFromName(const std::string& name) { fromName_ = name; }
  const std::string& GetFromName() const { return fromName_; }
  void SetSubject(const std::string& subject) { subject_ = subject; }
  const std::string& GetSubject() const { return subject_; }
  void SetMailerName(const std::string& name) { mailer_ = name; }
  const std::string& GetMailerName() const { return mailer_; }
  void SetReplyTo(const std::string& mail) { replyTo_ = mail; }
  const std::string& GetReplyTo() const { return replyTo_; }
  void SetCharset(const std::string& charset) { charset_ = charset; }
  void SetReadReceipt(bool on) { readReceipt_ = on; }
  void SetPriority(int priority) { priority_ = priority; }
  int GetPriority() const { return priority_; }
  void SetHtml(bool html) { html_ = html; }

  void AddTo(const char* mail, const char* name = nullptr);
  void AddCc(const char* mail, const char* name = nullptr);
  void AddBcc(const char* mail, const char* name = nullptr);
  std::size_t GetToCount() const { return to_.size(); }
  std::size_t GetCcCount() const { return cc_.size(); }
  std::size_t GetBccCount() const { return bcc_.size(); }
  void ClearTo() { to_.clear(); }
  void ClearCc() { cc_.clear(); }
  void ClearBcc() { bcc_.clear(); }

  void AddBodyLine(const std::string& text) { body_.push_back(text); }
  const std::string& GetBodyLine(std::size_t i) const;
  void ReplaceBodyLine(std::size_t i, const char* text);
  void DeleteBodyLine(std::size_t i);
  std::size_t GetBodyLineCount() const { return body_.size(); }
  void ClearBody() { body_.clear(); }

  // Send checks every attachment before MAIL FROM: 404 when it is missing,
  // not a regular file or unreadable, 405 when they total over the limit.
  void AttachFile(const std::string& path);
  void ClearAttachments() { attachments_.clear(); }

  // Connects (TCP, greeting, EHLO, STARTTLS or TLS, AUTH); a null login or
  // password keeps the stored one. Every failure closes what was opened and
  // is thrown.
  bool OpenSession(const char* server, u16 port, SmtpSecurity security, bool authenticate,
                   const char* login, const char* password);
  // QUIT when connected, then the connection is closed whatever happens;
  // a failed QUIT is thrown after the socket is closed.
  void CloseSession();
  // Sends the mail, opening the connection first when none is open.
  void Send();
  // Breaks the session off from another thread: the server's name look-up
  // is given up (its late result is dropped) and the socket is shut down, so
  // a look-up, connect, TLS handshake, send or reply wait in progress ends at
  // once, and no connect begins after it. The session then fails with
  // SMTP_E_CANCELLED, without QUIT, and so does every later OpenSession or
  // Send of this object.
  void Cancel();
  bool Cancelled() const { return cancelled_; }

  static const SmtpCommand& LookupCommand(SmtpStep step);
  // True when the reply offers the keyword (as an EHLO line lists it).
  static bool ReplyHasKeyword(const char* reply, const char* keyword);
  // True when text holds a complete reply, whose code is then given back.
  static bool ReplyComplete(const std::string& text, int& code);

  // The last complete reply.
  const std::string& LastReply() const { return recvBuf_; }

 private:
  // Session (csmtp.cpp).
  void command(SmtpStep step);
  void SendPlain(const SmtpCommand& row);
  std::string RecvPlain(const SmtpCommand& row);
  void ReadReply(const SmtpCommand& row);
  void SendEhlo();
  void StartTls();
  void SendQuit();
  void closeConnection();
  void closeAfterFailure() noexcept;
  void checkCancelled() const;
  // Inside a handler: throws the failure being handled again, or the cancel
  // when the session was cancelled.
  [[noreturn]] void rethrowFailure() const;
  // Waits until the socket can be read and/or written: 402 when the time
  // runs out, 427 when the session was cancelled.
  void waitSocket(bool read, bool write, u32 timeoutMs);

  // TLS (smtp_tls.cpp).
  void TlsInit();
  void TlsHandshake();
  void TlsCleanup();
  void SendTls(const SmtpCommand& row);
  std::string RecvTls(const SmtpCommand& row);

  // Authentication (smtp_auth.cpp).
  void Authenticate(const char* login, const char* password);
  void AuthLogin();
  void AuthPlain();
  void AuthCramMd5();
  void AuthDigestMd5();

  // Message (smtp_message.cpp).
  struct TextForm {
    std::string charset;
    const char* transferEncoding;
    bool quotedPrintable;
  };
  TextForm textForm() const;
  void sendTransaction();
  void checkAddresses() const;
  std::string buildHeader() const;
  std::vector<std::string> textBlocks() const;
  std::string chooseBoundary(const std::vector<std::string>& text) const;
  void sendBodyLines(const std::vector<std::string>& text);
  std::vector<u64> checkAttachments() const;
  void sendAttachment(const std::string& path, u64 size);

  std::string localHost_;
  std::string fromMail_;
  std::string fromName_;
  std::string subject_;
  std::string charset_ = "US-ASCII";
  std::string mailer_;
  std::string replyTo_;
  bool readReceipt_ = false;
  std::string login_;
  std::string password_;
  std::string server_;
  u16 port_ = 0;
  bool authenticate_ = true;
  int priority_ = 3;
  std::string sendBuf_;
  std::string recvBuf_;
  kiv::platform::NetSocket socket_ = kiv::platform::NET_INVALID_SOCKET;
  std::mutex socketLock_;  // socket_ between the session's thread and Cancel
  std::atomic<bool> cancelled_{false};
  kiv::platform::NetLookup lookup_;  // the server's name, given up by Cancel
  bool connected_ = false;
  std::vector<Recipient> to_;
  std::vector<Recipient> cc_;
  std::vector<Recipient> bcc_;
  std::vector<std::string> attachments_;
  std::vector<std::string> body_;
  bool html_ = false;
  SmtpSecurity security_ = NO_SECURITY;
  ssl_ctx_st* tlsContext_ = nullptr;
  ssl_st* tls_ = nullptr;
  std::string caFile_;
  bool tlsBroken_ = false;  // a fatal TLS error: no close_notify may follow
  bool inData_ = false;     // between the 354 and the end of data
  std::string boundary_;    // of the mail being sent, drawn for each
};
