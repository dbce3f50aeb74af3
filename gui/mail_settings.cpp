/*
 * Loads and saves the mail settings through one table of profile names and field pointers, checks
 * address lists, and sends a test mail with those settings. sendTestMail fills a CSmtp and
 * registers it with a MailCanceller for the length of the send, so another thread can cancel it.
 * Any ECSmtp becomes an "Error: " text, which is also printed.
 */
#include "mail_settings.h"

#include <cstdio>
#include <cstdlib>

namespace kiv::gui {
namespace {

constexpr std::size_t kMaxAddressBytes = 254;

// Pairs a profile value name with the MailSettings field it fills, so load and save walk one list.
struct StringValue {
  const char* name;
  std::string MailSettings::*field;
};
// The profile's string values, in the order they are written.
constexpr StringValue kStringValues[] = {
    {"Username", &MailSettings::username},       {"Password", &MailSettings::password},
    {"Sendername", &MailSettings::senderName},   {"Sendermail", &MailSettings::senderMail},
    {"Recipient", &MailSettings::recipient},     {"Ccrecipient", &MailSettings::ccRecipient},
    {"Mailserver", &MailSettings::mailServer},   {"sPort", &MailSettings::port},
};
constexpr const char* kAuthValue = "Auth";

constexpr const char* kTestSubject = "This is a test email";
constexpr const char* kMailerName = "Norvik Bay Warden Mailer";
constexpr const char* kTestBody[] = {
    "Dear All,\n\n\n",
    "This is a test email which has been sent by Norvik Bay Warden to verify that the email "
    "information entered is correct.You will now receive email notifications from this address if "
    "Norvik Bay Warden encounters any problems.\n\n\n",
    "Norvik Bay Warden",
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && isBlank(text[first])) ++first;
  while (last > first && isBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Every address of the list must be valid; the list may be empty.
std::vector<std::string> checkedAddresses(const std::string& list) {
  std::vector<std::string> addresses = splitAddresses(list);
  for (const std::string& a : addresses)
    if (!validAddress(a)) throw ECSmtp(SMTP_E_BAD_ADDRESS);
  return addresses;
}

}  // namespace

const char* const kClearTextAuthWarning =
    "Warning: the password crosses the network unencrypted (choose USE_TLS or USE_SLS).";

MailSettings loadMailSettings(const platform::Profile& profile) {
  MailSettings settings;
  for (const StringValue& v : kStringValues) settings.*v.field = profile.getString(kMailSection, v.name);
  settings.auth = profile.getInt(kMailSection, kAuthValue);
  return settings;
}

bool saveMailSettings(platform::Profile& profile, const MailSettings& settings) {
  bool ok = true;
  // The write comes before && ok, so a failed value does not skip the later ones; the result is
  // false if any write failed.
  for (const StringValue& v : kStringValues) ok = profile.writeString(kMailSection, v.name, settings.*v.field) && ok;
  return profile.writeInt(kMailSection, kAuthValue, settings.auth) && ok;
}

std::vector<std::string> splitAddresses(const std::string& list) {
  std::vector<std::string> addresses;
  size_t start = 0;
  // The <= lets the piece after the last ';' be read. Empty pieces are dropped, so "a@b; ;c@d;"
  // gives two addresses and "" gives none.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string piece = trimmed(list.substr(start, end - start));
    if (!piece.empty()) addresses.push_back(piece);
    start = end + 1;
  }
  return addresses;
}

bool validAddress(const std::string& address) {
  if (address.empty() || address.size() > kMaxAddressBytes) return false;
  size_t at = address.find('@');
  // The '@' needs text on both sides. The domain after the first '@' may hold no other '@', may
  // not start or end with '.' and may not contain "..", so "x@a..b" fails.
  if (at == std::string::npos || at == 0 || at + 1 == address.size()) return false;
  for (unsigned char c : address)
    if (c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == '"' || c == ',' || c == ';' || c == '(' ||
        c == ')' || c == '\\')
      return false;
  std::string domain = address.substr(at + 1);
  return domain.find('@') == std::string::npos && domain.front() != '.' && domain.back() != '.' &&
         domain.find("..") == std::string::npos;
}

u16 portNumber(const std::string& text) {
  long port = std::strtol(text.c_str(), nullptr, 10);
  // Text that is not a number, zero, or anything above 65535 gives 0: "587" gives 587, and "70000"
  // gives 0.
  return port > 0 && port <= 65535 ? u16(port) : 0;
}

SmtpSecurity securityOf(int auth) {
  // An auth value outside the enum's range falls back to NO_SECURITY.
  return auth >= NO_SECURITY && auth <= DO_NOT_SET ? SmtpSecurity(auth) : NO_SECURITY;
}

// The test mail always logs in; only USE_TLS and USE_SLS encrypt.
bool authenticatesInTheClear(const MailSettings& settings) {
  SmtpSecurity security = securityOf(settings.auth);
  return security != USE_TLS && security != USE_SSL;
}

void fillTestMail(CSmtp& smtp, const MailSettings& s) {
  smtp.SetLogin(s.username);
  smtp.SetPassword(s.password);
  smtp.SetFromName(s.senderName);
  smtp.SetFromAddress(s.senderMail);
  // checkedAddresses throws on the first bad address, so the server and body are never set for
  // that mail.
  for (const std::string& a : checkedAddresses(s.recipient)) smtp.AddTo(a.c_str());
  for (const std::string& a : checkedAddresses(s.ccRecipient)) smtp.AddCc(a.c_str());
  smtp.SetServer(s.mailServer, portNumber(s.port), true);
  smtp.SetSecurity(securityOf(s.auth));
  smtp.SetSubject(kTestSubject);
  smtp.SetPriority(3);
  smtp.SetMailerName(kMailerName);
  for (const char* line : kTestBody) smtp.AddBodyLine(line);
}

MailCanceller::Sending::Sending(MailCanceller& canceller, CSmtp& smtp) : canceller_(canceller), smtp_(smtp) {
  std::lock_guard<std::mutex> lock(canceller_.lock_);
  // Registering under the lock and checking the flag at that point means a cancel that came before
  // the send began still stops it.
  canceller_.sending_ = &smtp_;
  if (canceller_.cancelled_) smtp_.Cancel();
}

MailCanceller::Sending::~Sending() {
  // Destructors are noexcept, so an escaping exception would end the program; the close error is
  // swallowed here.
  try {
    smtp_.CloseSession();
  } catch (const ECSmtp&) {
    // The mail went out; a QUIT the server failed changes nothing.
  }
  std::lock_guard<std::mutex> lock(canceller_.lock_);
  // Cleared under the lock while smtp still exists: smtp is declared before this guard, so it is
  // destroyed after it, and cancel() never reaches a destroyed CSmtp.
  canceller_.sending_ = nullptr;
}

void MailCanceller::cancel() {
  std::lock_guard<std::mutex> lock(lock_);
  // The flag stays set, so every later Sending on this canceller cancels its mail at once.
  cancelled_ = true;
  if (sending_) sending_->Cancel();
}

void printMailError(const ECSmtp& error) {
  std::printf("Error: %s.\n", error.ErrorText().c_str());
  std::fflush(stdout);
}

std::string sendTestMail(const MailSettings& settings, MailCanceller& canceller) {
  try {
    CSmtp smtp;
    fillTestMail(smtp, settings);
    MailCanceller::Sending sending(canceller, smtp);
    smtp.Send();
    // Empty text means the mail was sent; any failure, a bad address included, returns "Error: "
    // followed by the error text.
    return "";
  } catch (const ECSmtp& e) {
    printMailError(e);
    return "Error: " + e.ErrorText();
  }
}

}  // namespace kiv::gui
