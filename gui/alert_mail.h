// The alert mail: when a refresh finds a SIM's log file changed, the log
// files go out by mail with the settings of the profile's "mail" section.
// The mail is sent on a thread of its own, so a slow or absent server never
// holds up the refresh or the window.
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSmtp;

namespace kiv::gui {

// The values of the profile's "mail" section the alert mail uses.
struct AlertMailSettings {
  std::string username;
  std::string password;
  std::string senderName;
  std::string senderMail;
  std::string recipient;    // To addresses separated by ";"
  std::string ccRecipient;  // Cc addresses separated by ";"
  std::string mailServer;
  std::string port;  // as typed; read as atoi reads it
  int auth = 0;      // connection security 0..3; anything else keeps the client's default
};

// A mail goes out only with a user name, a password and a server.
bool alertMailComplete(const AlertMailSettings& settings);

// The pieces of a ";"-separated address list; empty pieces are skipped.
std::vector<std::string> addressList(const std::string& list);

// Fills a mail client with the alert mail and its attachments.
void fillAlertMail(CSmtp& smtp, const AlertMailSettings& settings, const std::vector<std::string>& attachments);

// Sends one alert mail; the result goes to standard output only. True when sent.
bool sendAlertMail(const AlertMailSettings& settings, const std::vector<std::string>& attachments);

// One mail thread for the program's life: alerts are sent in the order they
// were posted. Going away waits for the mail being sent and drops the rest.
class AlertMailer {
 public:
  AlertMailer();
  ~AlertMailer();
  AlertMailer(const AlertMailer&) = delete;
  AlertMailer& operator=(const AlertMailer&) = delete;

  void post(AlertMailSettings settings, std::vector<std::string> attachments);
  // Waits until every posted mail has been sent or has failed (tests, exit).
  void drain();
  int sent() const;

 private:
  struct Job {
    AlertMailSettings settings;
    std::vector<std::string> attachments;
  };
  void run();

  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stop_ = false;
  int sent_ = 0;
  std::thread thread_;
};

}  // namespace kiv::gui
