// The TLS layer of the SMTP session (OpenSSL 3). The server's certificate
// chain is verified against the system trust store, or against the CA file
// set with SetCaFile, and must name the server (host name or IP address).
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "csmtp.h"

using namespace kiv::platform;

namespace {

constexpr u32 kHandshakeTimeoutMs = 180 * 1000;

// An EOF without close_notify: the server went away.
bool peerVanished(int sslError) {
  if (sslError == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) return true;
  return sslError == SSL_ERROR_SSL &&
         ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

}  // namespace

void CSmtp::TlsInit() {
  netGuardSigpipe();  // OpenSSL writes to the socket without MSG_NOSIGNAL
  TlsCleanup();       // every session starts from fresh TLS objects
  tlsContext_ = SSL_CTX_new(TLS_client_method());
  if (!tlsContext_) throw ECSmtp(SMTP_E_SSL);
  SSL_CTX_set_verify(tlsContext_, SSL_VERIFY_PEER, nullptr);
  if (!caFile_.empty()) {
    if (SSL_CTX_load_verify_locations(tlsContext_, caFile_.c_str(), nullptr) != 1)
      throw ECSmtp(SMTP_E_CA_FILE);
  } else if (SSL_CTX_set_default_verify_paths(tlsContext_) != 1) {
    throw ECSmtp(SMTP_E_SSL);
  }
}

void CSmtp::TlsHandshake() {
  if (!tlsContext_) throw ECSmtp(SMTP_E_SSL);
  ERR_clear_error();
  tls_ = SSL_new(tlsContext_);
  if (!tls_) throw ECSmtp(SMTP_E_SSL);
  tlsBroken_ = false;
  if (SSL_set_fd(tls_, socket_) != 1) throw ECSmtp(SMTP_E_SSL);
  SSL_set_mode(tls_, SSL_MODE_AUTO_RETRY);

  // The certificate must name the server as the caller gave it.
  bool named = netIsDottedIPv4(server_)
                   ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_), server_.c_str()) == 1
                   : SSL_set_tlsext_host_name(tls_, server_.c_str()) == 1 &&
                         SSL_set1_host(tls_, server_.c_str()) == 1;
  if (!named) throw ECSmtp(SMTP_E_SSL);

  for (;;) {
    ERR_clear_error();
    int rc = SSL_connect(tls_);
    int err = SSL_get_error(tls_, rc);
    if (err == SSL_ERROR_NONE) return;
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      waitSocket(err == SSL_ERROR_WANT_READ, err == SSL_ERROR_WANT_WRITE, kHandshakeTimeoutMs);
      continue;
    }
    tlsBroken_ = true;
    long verify = SSL_get_verify_result(tls_);
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
      throw ECSmtp(SMTP_E_CERT_NAME);
    if (verify != X509_V_OK) throw ECSmtp(SMTP_E_CERT_UNTRUSTED);
    throw ECSmtp(SMTP_E_SSL);
  }
}

void CSmtp::TlsCleanup() {
  if (tls_) {
    if (!tlsBroken_ && !cancelled_) {
      ERR_clear_error();
      SSL_shutdown(tls_);  // close_notify; the server's answer is not awaited
    }
    SSL_free(tls_);
    tls_ = nullptr;
  }
  if (tlsContext_) {
    SSL_CTX_free(tlsContext_);
    tlsContext_ = nullptr;
  }
  tlsBroken_ = false;
  ERR_clear_error();
}

void CSmtp::SendTls(const SmtpCommand& row) {
  std::size_t sent = 0;
  bool wantRead = false;
  while (sent < sendBuf_.size()) {
    waitSocket(wantRead, !wantRead, static_cast<u32>(row.sendTimeout) * 1000u);
    ERR_clear_error();
    int n = SSL_write(tls_, sendBuf_.data() + sent, static_cast<int>(sendBuf_.size() - sent));
    int err = SSL_get_error(tls_, n);
    if (err == SSL_ERROR_NONE) {
      sent += static_cast<std::size_t>(n);
      wantRead = false;
    } else if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      wantRead = err == SSL_ERROR_WANT_READ;
    } else {
      tlsBroken_ = true;
      throw ECSmtp(SMTP_E_SSL);
    }
  }
}

std::string CSmtp::RecvTls(const SmtpCommand& row) {
  char piece[4096];
  bool wantWrite = false;
  for (;;) {
    if (SSL_pending(tls_) == 0)
      waitSocket(!wantWrite, wantWrite, static_cast<u32>(row.recvTimeout) * 1000u);
    ERR_clear_error();
    int n = SSL_read(tls_, piece, sizeof piece);
    int err = SSL_get_error(tls_, n);
    if (err == SSL_ERROR_NONE) return std::string(piece, static_cast<std::size_t>(n));
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
      wantWrite = err == SSL_ERROR_WANT_WRITE;
      continue;
    }
    if (err == SSL_ERROR_ZERO_RETURN) throw ECSmtp(SMTP_E_CLOSED);
    tlsBroken_ = true;
    if (peerVanished(err)) throw ECSmtp(SMTP_E_CLOSED);
    throw ECSmtp(SMTP_E_SSL);
  }
}
