// The mail settings of the dialog program (profile section "mail"), the
// recipient lists split at ";", and the test mail sent with them. No window
// is needed here: the mail page of the Options window reads and writes its
// controls, and sends the test mail on a worker through these functions.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "mail/csmtp.h"
#include "profile.h"

namespace kiv::gui {

constexpr const char* kMailSection = "mail";

struct MailSettings {
  std::string username;
  std::string password;
  std::string senderName;
  std::string senderMail;
  std::string recipient;    // To addresses separated by ";"
  std::string ccRecipient;  // Cc addresses separated by ";"
  std::string mailServer;
  std::string port;  // as typed
  int auth = 0;      // SmtpSecurity, -1 when none is chosen
};

MailSettings loadMailSettings(const platform::Profile& profile);
// Writes the nine values in the order Username, Password, Sendername,
// Sendermail, Recipient, Ccrecipient, Mailserver, sPort, Auth.
bool saveMailSettings(platform::Profile& profile, const MailSettings& settings);

// The addresses of a ";"-separated list, each trimmed of blanks; empty
// pieces are skipped.
std::vector<std::string> splitAddresses(const std::string& list);
// local@domain: no blank, control character, angle bracket, quote, comma or
// semicolon; at most 254 bytes.
bool validAddress(const std::string& address);
// The port as atoi reads it; 0 (the default port) when it is no port number.
u16 portNumber(const std::string& text);
// The security the test mail uses: NO_SECURITY when none is chosen.
SmtpSecurity securityOf(int auth);
// True when the login and password would cross the network unencrypted.
bool authenticatesInTheClear(const MailSettings& settings);
extern const char* const kClearTextAuthWarning;

// The mail a thread is sending, for another thread to break off: while a
// Sending lives, cancel() reaches its client.
class MailCanceller {
 public:
  class Sending {
   public:
    // A client of a canceller already cancelled is cancelled at once.
    Sending(MailCanceller& canceller, CSmtp& smtp);
    // Ends the session (QUIT) while a cancel still reaches it.
    ~Sending();
    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;

   private:
    MailCanceller& canceller_;
    CSmtp& smtp_;
  };
  // Cancels the mail being sent now and every later one. Safe on any thread.
  void cancel();

 private:
  std::mutex lock_;
  CSmtp* sending_ = nullptr;
  bool cancelled_ = false;
};

// Writes a mail's failure where the program logs its mail results
// (standard output): "Error: <text>.".
void printMailError(const ECSmtp& error);

// Fills a mail client for the test mail; an invalid address is thrown as
// SMTP_E_BAD_ADDRESS before anything is sent.
void fillTestMail(CSmtp& smtp, const MailSettings& settings);
// Sends the test mail: "" when it was sent, else the text of the error box
// ("Error: ..."). Safe on any thread; the canceller breaks it off.
std::string sendTestMail(const MailSettings& settings, MailCanceller& canceller);

}  // namespace kiv::gui
