/*
 * Builds the alert mail and sends each one in turn on a single background thread. post queues a
 * job and wakes run, which sends with the lock released and counts the sends that succeed. drain
 * and finish wait until the queue is empty and no send is running. stop cancels the current send
 * through the shared canceller and reports each queued job as cancelled.
 */
#include "alert_mail.h"

#include <cstdio>

#include "mail/csmtp.h"

namespace kiv::gui {
namespace {

constexpr const char* kSubject = "Alert E-Mail";
constexpr const char* kMailerName = "Norvik Bay Warden Mailer";
constexpr int kPriority = 3;
constexpr const char* kBody[] = {
    "Dear All,\n\n\n",
    "This is an alert email which has been sent by Norvik Bay Warden to notify. Attachment are the "
    "log files.\n\n\n",
    "Norvik Bay Warden",
};

}  // namespace

bool alertMailComplete(const MailSettings& s) {
  return !s.username.empty() && !s.password.empty() && !s.mailServer.empty();
}

void fillAlertMail(CSmtp& smtp, const MailSettings& s, const std::vector<std::string>& attachments) {
  smtp.SetLogin(s.username);
  smtp.SetPassword(s.password);
  smtp.SetFromName(s.senderName);
  smtp.SetFromAddress(s.senderMail);
  // Each address that splitAddresses yields becomes its own To or Cc entry.
  for (const std::string& a : splitAddresses(s.recipient)) smtp.AddTo(a.c_str());
  for (const std::string& a : splitAddresses(s.ccRecipient)) smtp.AddCc(a.c_str());
  smtp.SetServer(s.mailServer, portNumber(s.port), true);
  smtp.SetSecurity(securityOf(s.auth));
  smtp.SetSubject(kSubject);
  smtp.SetPriority(kPriority);
  smtp.SetMailerName(kMailerName);
  for (const char* line : kBody) smtp.AddBodyLine(line);
  for (const std::string& path : attachments) smtp.AttachFile(path);
}

// Each mail gets a fresh client; any ECSmtp thrown while filling or sending is printed and returns
// false.
bool sendAlertMail(const MailSettings& settings, const std::vector<std::string>& attachments,
                   MailCanceller& canceller) {
  try {
    CSmtp smtp;
    fillAlertMail(smtp, settings, attachments);
    // Built only after the client is filled and destroyed when the try block ends, so it covers
    // just the send.
    MailCanceller::Sending sending(canceller, smtp);
    smtp.Send();
  } catch (const ECSmtp& e) {
    printMailError(e);
    return false;
  }
  std::printf("Mail was send successfully.\n");
  std::fflush(stdout);
  return true;
}

// thread_ is the last member, so the queue, flags and canceller already exist when run starts.
AlertMailer::AlertMailer() : thread_([this] { run(); }) {}

AlertMailer::~AlertMailer() { stop(); }

void AlertMailer::finish(platform::Clock& clock, u32 graceMs) {
  constexpr u32 kLookMs = 100;  // how often the grace looks whether the mails are done
  const u64 start = clock.nowMs();
  std::unique_lock<std::mutex> lock(mutex_);
  // The lock is dropped while sleeping so run can finish its job; the last sleep can pass graceMs
  // by about 100 ms.
  while (!idle() && clock.nowMs() - start < graceMs) {
    lock.unlock();
    clock.sleepMs(kLookMs);
    lock.lock();
  }
  lock.unlock();
  stop();
}

void AlertMailer::stop() {
  std::deque<Job> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    // The queue is taken out under the lock and reported only after the join, so no waiting job is
    // sent.
    dropped.swap(jobs_);
  }
  canceller_.cancel();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  for (size_t i = 0; i < dropped.size(); ++i) printMailError(ECSmtp(SMTP_E_CANCELLED));
}

void AlertMailer::post(MailSettings settings, std::vector<std::string> attachments) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({std::move(settings), std::move(attachments)});
  }
  wake_.notify_all();
}

void AlertMailer::drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return idle(); });
}

int AlertMailer::sent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

void AlertMailer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    // Stop wins over queued jobs, which stop has already taken.
    if (stop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    // busy_ keeps idle() false from the pop until the send ends, so drain and finish do not return
    // early.
    busy_ = true;
    lock.unlock();
    bool sent = sendAlertMail(job.settings, job.attachments, canceller_);
    lock.lock();
    busy_ = false;
    if (sent) ++sent_;
    idle_.notify_all();
  }
}

}  // namespace kiv::gui
