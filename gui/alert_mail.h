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

#include "device_backend.h"
#include "mail_settings.h"

namespace kiv::gui {

// A mail goes out only with a user name, a password and a server.
bool alertMailComplete(const MailSettings& settings);

// Fills a mail client with the alert mail and its attachments.
void fillAlertMail(CSmtp& smtp, const MailSettings& settings, const std::vector<std::string>& attachments);

// Sends one alert mail; the result goes to standard output only. True when
// sent. The canceller breaks it off.
bool sendAlertMail(const MailSettings& settings, const std::vector<std::string>& attachments,
                   MailCanceller& canceller);

// One mail thread for the program's life: alerts are sent in the order they
// were posted. Going away cancels the mail being sent and drops the rest.
class AlertMailer {
 public:
  AlertMailer();
  ~AlertMailer();
  AlertMailer(const AlertMailer&) = delete;
  AlertMailer& operator=(const AlertMailer&) = delete;

  void post(MailSettings settings, std::vector<std::string> attachments);
  // Waits until every posted mail has been sent or has failed (tests).
  void drain();
  // Ends the mail thread (exit): the mails posted get graceMs of the clock's
  // time to be sent; then the one being sent is cancelled and the others are
  // dropped, each written to standard output as "Error: Mail was cancelled.".
  void finish(platform::Clock& clock, u32 graceMs);
  int sent() const;

 private:
  struct Job {
    MailSettings settings;
    std::vector<std::string> attachments;
  };
  void run();
  bool idle() const { return jobs_.empty() && !busy_; }
  void stop();

  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stop_ = false;
  int sent_ = 0;
  MailCanceller canceller_;
  std::thread thread_;
};

}  // namespace kiv::gui
