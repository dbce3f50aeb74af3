// The SMTP session: command table, error texts, connection, command steps,
// replies, EHLO, STARTTLS and QUIT.
#include "csmtp.h"

#include <cctype>
#include <cstring>

#include "debug_sink.h"

using namespace kiv::platform;

// One row per step in enum order; time-outs are seconds. The greeting sends nothing, so its send
// time-out is zero, and the data block row has neither receive time-out nor reply code.
const SmtpCommand g_smtp_commands[STEP_COUNT] = {
    // step                 send  recv  reply  error
    {STEP_GREETING, 0, 300, 220, SMTP_E_NO_RESPONSE},
    {STEP_EHLO, 300, 300, 250, SMTP_E_REPLY_EHLO},
    {STEP_AUTH_PLAIN, 300, 300, 235, SMTP_E_REPLY_AUTH_PLAIN},
    {STEP_AUTH_LOGIN, 300, 300, 334, SMTP_E_REPLY_AUTH_LOGIN},
    {STEP_AUTH_CRAM_MD5, 300, 300, 334, SMTP_E_REPLY_AUTH_CRAM_MD5},
    {STEP_AUTH_DIGEST_MD5, 300, 300, 334, SMTP_E_REPLY_AUTH_DIGEST_MD5},
    {STEP_DIGEST_RESPONSE, 300, 300, 334, SMTP_E_REPLY_DIGEST},
    {STEP_LOGIN_USER, 300, 300, 334, SMTP_E_UNEXPECTED_REPLY},
    {STEP_LOGIN_PASSWORD, 300, 300, 235, SMTP_E_AUTH_FAILED},
    {STEP_MAIL_FROM, 300, 300, 250, SMTP_E_REPLY_MAIL_FROM},
    {STEP_RCPT_TO, 300, 300, 250, SMTP_E_REPLY_RCPT_TO},
    {STEP_DATA, 300, 120, 354, SMTP_E_REPLY_DATA},
    {STEP_DATA_BLOCK, 180, 0, 0, SMTP_E_DATA_BLOCK},
    {STEP_DATA_END, 180, 600, 250, SMTP_E_BODY},
    {STEP_QUIT, 300, 300, 221, SMTP_E_REPLY_QUIT},
    {STEP_STARTTLS, 300, 300, 220, SMTP_E_REPLY_STARTTLS},
};

namespace {

struct ErrorTextRow {
  SmtpError code;
  const char* text;
};

// ErrorText scans this table linearly; a code without a row gets the fallback text.
const ErrorTextRow kErrorTexts[] = {
    {SMTP_OK, ""},
    {SMTP_E_WINSOCK_INIT, "Unable to initialise winsock2"},
    {SMTP_E_WINSOCK_VERSION, "Wrong version of the winsock2"},
    {SMTP_E_SEND, "Function send() failed"},
    {SMTP_E_RECV, "Function recv() failed"},
    {SMTP_E_CONNECT, "Function connect failed"},
    {SMTP_E_RESOLVE, "Unable to determine remote server"},
    {SMTP_E_SOCKET, "Invalid winsock2 socket"},
    {SMTP_E_HOSTNAME, "Function hostname() failed"},
    {SMTP_E_IOCTLSOCKET, "Function ioctlsocket() failed"},
    {SMTP_E_IPV4_ADDRESS, "Improper IPv4 address"},
    {SMTP_E_NO_HEADER, "Undefined message header"},
    {SMTP_E_NO_SENDER, "Undefined mail sender"},
    {SMTP_E_NO_SUBJECT, "Undefined message subject"},
    {SMTP_E_NO_RECIPIENTS, "Undefined at least one reciepent"},
    {SMTP_E_NO_LOGIN, "Undefined user login"},
    {SMTP_E_NO_PASSWORD, "Undefined user password"},
    {SMTP_E_BAD_CREDENTIALS, "Invalid user login or password"},
    {SMTP_E_BAD_DIGEST_CHALLENGE, "Server returned a bad digest MD5 response"},
    {SMTP_E_NO_DIGEST_URI, "Unable to determine server name for digest MD5 response"},
    {SMTP_E_NO_RECIPIENT_MAIL, "Undefined recipent mail"},
    {SMTP_E_REPLY_MAIL_FROM, "Server returned error after sending MAIL FROM"},
    {SMTP_E_REPLY_EHLO, "Server returned error after sending EHLO"},
    {SMTP_E_REPLY_AUTH_PLAIN, "Server returned error after sending AUTH PLAIN"},
    {SMTP_E_REPLY_AUTH_LOGIN, "Server returned error after sending AUTH LOGIN"},
    {SMTP_E_REPLY_AUTH_CRAM_MD5, "Server returned error after sending AUTH CRAM-MD5"},
    {SMTP_E_REPLY_AUTH_DIGEST_MD5, "Server returned error after sending AUTH DIGEST-MD5"},
    {SMTP_E_REPLY_DIGEST, "Server returned error after sending MD5 DIGEST"},
    {SMTP_E_REPLY_DATA, "Server returned error after sending DATA"},
    {SMTP_E_REPLY_QUIT, "Server returned error after sending QUIT"},
    {SMTP_E_REPLY_RCPT_TO, "Server returned error after sending RCPT TO"},
    {SMTP_E_BODY, "Error in message body"},
    {SMTP_E_CLOSED, "Server has closed the connection"},
    {SMTP_E_NOT_READY, "Server is not ready"},
    {SMTP_E_NO_RESPONSE, "Server not responding"},
    {SMTP_E_FILE_NOT_FOUND, "File not exist"},
    {SMTP_E_TOO_BIG, "Message is too big"},
    {SMTP_E_AUTH_FAILED, "Bad login or password"},
    {SMTP_E_UNEXPECTED_REPLY, "Undefined xyz SMTP response"},
    {SMTP_E_NO_MEMORY, "Lack of memory"},
    {SMTP_E_TIME, "time() error"},
    {SMTP_E_RECV_BUFFER, "RecvBuf is empty"},
    {SMTP_E_SEND_BUFFER, "SendBuf is empty"},
    {SMTP_E_LINE_RANGE, "Specified line number is out of message size"},
    {SMTP_E_REPLY_STARTTLS, "Server returned error after sending STARTTLS"},
    {SMTP_E_SSL, "SSL problem"},
    {SMTP_E_DATA_BLOCK, "Failed to send data block"},
    {SMTP_E_NO_STARTTLS, "The STARTTLS command is not supported by the server"},
    {SMTP_E_NO_AUTH_METHOD, "AUTH LOGIN is not supported by the server"},
    {SMTP_E_CERT_UNTRUSTED, "The server certificate is not signed by a trusted authority"},
    {SMTP_E_CERT_NAME, "The server certificate does not match the server name"},
    {SMTP_E_CA_FILE, "Unable to load the CA certificate file"},
    {SMTP_E_REPLY_TOO_LONG, "Server reply is too long"},
    {SMTP_E_HEADER_TOO_LONG, "Message header is too long"},
    {SMTP_E_BAD_ADDRESS, "Mail address holds a line break or an angle bracket"},
    {SMTP_E_ADDRESS_NOT_ASCII, "Mail address is not ASCII; the client sends ASCII addresses only"},
    {SMTP_E_ADDRESS_TOO_LONG, "Mail address is longer than 254 characters"},
    {SMTP_E_BOUNDARY, "Unable to draw a MIME boundary"},
    {SMTP_E_CANCELLED, "Mail was cancelled"},
};

// Steps whose command carries credentials: the debug output gets a stand-in.
bool carriesCredentials(s32 step) {
  return step == STEP_AUTH_PLAIN || step == STEP_LOGIN_USER || step == STEP_LOGIN_PASSWORD ||
         step == STEP_DIGEST_RESPONSE;
}

// Table time-outs are seconds; 300 becomes 300000 ms.
u32 toMs(s32 seconds) { return static_cast<u32>(seconds) * 1000u; }

}  // namespace

std::string ECSmtp::ErrorText() const {
  for (const auto& row : kErrorTexts)
    if (row.code == code_) return row.text;
  return "Undefined error id";
}

CSmtp::CSmtp() {
  // The local name goes into every EHLO; without it the object cannot be built.
  if (!netHostName(localHost_)) throw ECSmtp(SMTP_E_HOSTNAME);
}

CSmtp::~CSmtp() {
  // Ends a session still up, with QUIT when allowed, swallowing any failure since a destructor
  // must not throw.
  closeAfterFailure();
  TlsCleanup();
}

void CSmtp::SetServer(const std::string& host, u16 port, bool authenticate) {
  server_ = host;
  port_ = port;
  authenticate_ = authenticate;
}

const SmtpCommand& CSmtp::LookupCommand(SmtpStep step) {
  for (const auto& row : g_smtp_commands)
    if (row.step == step) return row;
  return g_smtp_commands[STEP_GREETING];  // every step has its row
}

bool CSmtp::OpenSession(const char* server, u16 port, SmtpSecurity security, bool authenticate,
                        const char* login, const char* password) {
  try {
    closeAfterFailure();  // a connection still open is ended, not leaked
    recvBuf_.clear();
    // A null server keeps the one given to SetServer.
    if (server) server_ = server;
    {
      // The socket is made under the lock so Cancel and the assignment of socket_ never overlap; a
      // cancel that came first throws 427 here.
      std::lock_guard<std::mutex> lock(socketLock_);
      checkCancelled();
      socket_ = netTcpSocket();
    }
    if (socket_ == NET_INVALID_SOCKET) throw ECSmtp(SMTP_E_SOCKET);

    u16 target = port;
    // Port 0 asks for the port of the service "mail"; if that also gives 0, 25 is used.
    if (target == 0) target = netServicePort("mail");
    if (target == 0) target = 25;

    std::string address;
    // Failed becomes 105, and Abandoned, a look-up given up by Cancel, becomes 427.
    switch (lookup_.resolveIPv4(server_, address)) {
      case NetLookup::Result::Resolved: break;
      case NetLookup::Result::Failed: throw ECSmtp(SMTP_E_RESOLVE);
      case NetLookup::Result::Abandoned: throw ECSmtp(SMTP_E_CANCELLED);
    }
    NetConnect connect;
    {
      // A cancel from here on finds the connect begun, and its shutdown ends it.
      std::lock_guard<std::mutex> lock(socketLock_);
      checkCancelled();
      connect = netConnectBegin(socket_, address, target);
    }
    // A non-blocking connect still under way gets up to 180 s to finish.
    if (connect == NetConnect::Pending) connect = netConnectFinish(socket_, 180 * 1000);
    switch (connect) {
      case NetConnect::Connected: break;
      case NetConnect::Timeout: throw ECSmtp(SMTP_E_CONNECT_TIMEOUT);
      // Still pending after the wait, refused or failed all count as a connect error.
      case NetConnect::Pending:
      case NetConnect::Refused:
      case NetConnect::Failed: throw ECSmtp(SMTP_E_CONNECT);
    }

    if (security != DO_NOT_SET) security_ = security;
    // USE_SSL handshakes before the greeting is read; USE_TLS handshakes only after STARTTLS.
    if (security_ == USE_TLS || security_ == USE_SSL) TlsInit();
    if (security_ == USE_SSL) TlsHandshake();

    ReadReply(LookupCommand(STEP_GREETING));
    SendEhlo();
    if (security_ == USE_TLS) {
      StartTls();
      // The second EHLO reply replaces the first in recvBuf_, so the AUTH check below reads what
      // the server offers over TLS.
      SendEhlo();
    }
    // The caller's authenticate flag decides, not the stored one, and AUTH runs only when the last
    // EHLO reply lists it.
    if (authenticate && ReplyHasKeyword(recvBuf_.c_str(), "AUTH")) Authenticate(login, password);
    return true;
  } catch (...) {
    // A server that demands authentication takes no QUIT.
    if (recvBuf_.compare(0, 3, "530") == 0) connected_ = false;
    // Closes whatever was opened while keeping the reply that failed, so LastReply shows it.
    closeAfterFailure();
    rethrowFailure();
  }
}

void CSmtp::Cancel() {
  // Under the lock the flag is set, the look-up abandoned and the socket shut down, so the
  // shutdown hits the socket in use and no connect begins afterwards.
  std::lock_guard<std::mutex> lock(socketLock_);
  cancelled_ = true;
  lookup_.abandon();
  netShutdown(socket_);
}

void CSmtp::checkCancelled() const {
  if (cancelled_) throw ECSmtp(SMTP_E_CANCELLED);
}

void CSmtp::rethrowFailure() const {
  checkCancelled();  // whatever broke after a cancel broke because of it
  throw;
}

void CSmtp::waitSocket(bool read, bool write, u32 timeoutMs) {
  // Checked before and after the wait: a shutdown from Cancel wakes the wait, and what it returns
  // must read as a cancel, not a timeout or failure.
  checkCancelled();
  NetWait w = netWait(socket_, read, write, timeoutMs);
  checkCancelled();
  if (w == NetWait::Timeout) throw ECSmtp(SMTP_E_NO_RESPONSE);
  if (w == NetWait::Failed) throw ECSmtp(SMTP_E_SELECT);
}

void CSmtp::CloseSession() {
  // A failed QUIT is remembered, the socket closed, and only then is the error thrown.
  bool quitFailed = false;
  SmtpError quitError = SMTP_OK;
  // A failed TLS layer and a cancelled session carry nothing more.
  if (connected_ && !tlsBroken_ && !cancelled_) {
    try {
      SendQuit();
    } catch (const ECSmtp& e) {
      quitFailed = true;
      quitError = e.GetErrorNum();
      // connected_ is cleared so a later CloseSession does not try QUIT again.
      connected_ = false;
    }
  }
  closeConnection();
  if (quitFailed) throw ECSmtp(quitError);
}

void CSmtp::closeAfterFailure() noexcept {
  // The failure that led here, and its reply, are what the caller sees.
  std::string failedReply = std::move(recvBuf_);
  // CloseSession's QUIT reply would overwrite recvBuf_; every exception is dropped so the
  // destructor and failure paths can call this.
  try {
    CloseSession();
  } catch (...) {
  }
  recvBuf_ = std::move(failedReply);
}

void CSmtp::closeConnection() {
  TlsCleanup();  // close_notify goes out before the socket closes
  // Holds the lock so Cancel never shuts down a socket being closed.
  std::lock_guard<std::mutex> lock(socketLock_);
  if (socket_ != NET_INVALID_SOCKET) netClose(socket_);
  socket_ = NET_INVALID_SOCKET;
  connected_ = false;
  inData_ = false;
}

// sendBuf_ must already hold the command text; the same row supplies both time-outs and the
// expected code.
void CSmtp::command(SmtpStep step) {
  const SmtpCommand& row = LookupCommand(step);
  SendPlain(row);
  ReadReply(row);
}

void CSmtp::SendPlain(const SmtpCommand& row) {
  if (socket_ == NET_INVALID_SOCKET) throw ECSmtp(SMTP_E_SOCKET);
  if (tls_) {
    SendTls(row);
  } else {
    std::size_t sent = 0;
    // netSend may take only part of the buffer; the loop waits for writability before each try and
    // resumes at the offset. A zero count with wouldBlock set is retried.
    while (sent < sendBuf_.size()) {
      waitSocket(false, true, toMs(row.sendTimeout));
      bool wouldBlock = false;
      long n = netSend(socket_, sendBuf_.data() + sent, sendBuf_.size() - sent, wouldBlock);
      if (n < 0 || (n == 0 && !wouldBlock)) throw ECSmtp(SMTP_E_SEND);
      sent += static_cast<std::size_t>(n);
    }
  }
  // Debug output shows commands verbatim except those carrying credentials, which are masked.
  if (!carriesCredentials(row.step)) {
    OutputDebugStringA(sendBuf_.c_str());
  } else if (row.step == STEP_AUTH_PLAIN) {
    OutputDebugStringA("AUTH PLAIN ********\r\n");
  } else {
    OutputDebugStringA("********\r\n");
  }
}

std::string CSmtp::RecvPlain(const SmtpCommand& row) {
  if (socket_ == NET_INVALID_SOCKET) throw ECSmtp(SMTP_E_SOCKET);
  if (tls_) return RecvTls(row);
  // Returns as soon as one chunk of up to 4096 bytes arrives; ReadReply keeps calling until the
  // reply is complete.
  char piece[4096];
  for (;;) {
    waitSocket(true, false, toMs(row.recvTimeout));
    bool wouldBlock = false;
    long n = netRecv(socket_, piece, sizeof piece, wouldBlock);
    if (n < 0) throw ECSmtp(SMTP_E_RECV);
    if (n > 0) return std::string(piece, static_cast<std::size_t>(n));
    // Zero bytes without wouldBlock means the peer closed; with wouldBlock the wait is repeated.
    if (!wouldBlock) throw ECSmtp(SMTP_E_CLOSED);
  }
}

// True when text holds a complete reply, whose code is then given back.
// Lines end with CR LF; the last line is three digits and CR LF, or three
// digits and a blank; three digits and a hyphen continue the reply.
bool CSmtp::ReplyComplete(const std::string& text, int& code) {
  std::size_t start = 0;
  for (;;) {
    // Example: "250-SIZE\r\n250 AUTH\r\n" skips the hyphen line and gives 250 from the second;
    // text ending mid-line returns false so more is read.
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) return false;
    std::size_t len = end - start;  // without CR LF
    const char* line = text.data() + start;
    // Lines that do not start with three digits are skipped, not rejected.
    bool digits = len >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                  std::isdigit(static_cast<unsigned char>(line[1])) &&
                  std::isdigit(static_cast<unsigned char>(line[2]));
    if (digits && (len == 3 || line[3] == ' ')) {
      code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
      return true;
    }
    start = end + 2;
  }
}

void CSmtp::ReadReply(const SmtpCommand& row) {
  std::string reply;
  int code = 0;
  // Cleared first so a failed read leaves no stale reply in LastReply.
  recvBuf_.clear();
  while (!ReplyComplete(reply, code)) {
    reply += RecvPlain(row);
    // The accumulated reply is bounded, so a server that never ends its reply cannot grow it
    // without limit.
    if (reply.size() > kMaxReply) throw ECSmtp(SMTP_E_REPLY_TOO_LONG);
  }
  recvBuf_ = reply;
  OutputDebugStringA(recvBuf_.c_str());
  // Only the single expected code passes; any other, even another success code, throws the row's
  // error with recvBuf_ kept for the caller.
  if (code != row.expectedReply) throw ECSmtp(static_cast<SmtpError>(row.error));
}

void CSmtp::SendEhlo() {
  sendBuf_ = "EHLO " + localHost_ + "\r\n";
  command(STEP_EHLO);
  // connected_ becomes true only after EHLO succeeds, so CloseSession sends QUIT only from that
  // point on.
  connected_ = true;
}

void CSmtp::StartTls() {
  // recvBuf_ still holds the EHLO reply here, which must offer STARTTLS.
  if (!ReplyHasKeyword(recvBuf_.c_str(), "STARTTLS")) throw ECSmtp(SMTP_E_NO_STARTTLS);
  sendBuf_ = "STARTTLS\r\n";
  command(STEP_STARTTLS);
  // After the 220 the handshake runs on the same socket; SendPlain and RecvPlain take the TLS path
  // whenever tls_ is set.
  TlsHandshake();
}

void CSmtp::SendQuit() {
  sendBuf_ = "QUIT\r\n";
  command(STEP_QUIT);
  connected_ = false;
}

bool CSmtp::ReplyHasKeyword(const char* reply, const char* keyword) {
  if (!reply || !keyword) return false;
  const std::size_t replyLen = std::strlen(reply);
  const std::size_t keyLen = std::strlen(keyword);
  if (keyLen == 0 || replyLen < keyLen) return false;
  // Starting at 1 guarantees a preceding character, which must be '-', ' ' or '=' so a keyword
  // inside a longer word is not matched.
  for (std::size_t pos = 1; pos + keyLen < replyLen; ++pos) {
    char before = reply[pos - 1];
    if (before != '-' && before != ' ' && before != '=') continue;
    bool match = true;
    for (std::size_t i = 0; i < keyLen && match; ++i)
      match = std::tolower(static_cast<unsigned char>(reply[pos + i])) ==
              std::tolower(static_cast<unsigned char>(keyword[i]));
    if (!match) continue;
    char after = reply[pos + keyLen];
    // Example: in "250-AUTH LOGIN\r\n" keyword "auth" matches case-insensitively at index 4, after
    // '-' and before ' '; "LOGIN" matches before CR LF.
    if (after == ' ' || after == '=') return true;
    if (after == '\r' && reply[pos + keyLen + 1] == '\n') return true;
  }
  return false;
}
