// The alert mail thread at the program's end, against a server that accepts
// the connection and never answers: the mails posted get their grace on the
// clock given, then the one on its way is cancelled and the others dropped,
// each written to standard output.
#include "gui/alert_mail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/scripted_backend.h"
#include "tests/mail/script_server.h"

namespace kiv::gui {
namespace {

MailSettings mailTo(u16 port) {
  MailSettings s;
  s.username = "warden";
  s.password = "secret";
  s.senderMail = "warden@example.test";
  s.recipient = "ops@example.test";
  s.mailServer = "127.0.0.1";
  s.port = std::to_string(port);
  return s;
}

TEST(AlertMailerTest, FinishGivesTheGraceThenCancelsTheMailOnItsWayAndDropsTheRest) {
  std::promise<void> accepted;
  ScriptServer silent({ScriptServer::run([&] { accepted.set_value(); })});
  platform::FakeClock clock;
  testing::internal::CaptureStdout();
  {
    AlertMailer mailer;
    mailer.post(mailTo(silent.port()), {});
    mailer.post(mailTo(silent.port()), {});
    EXPECT_EQ(accepted.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    mailer.finish(clock, 3000);
    EXPECT_EQ(mailer.sent(), 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Mail was cancelled.\nError: Mail was cancelled.\n");
  EXPECT_GE(clock.now, 3000u);  // the grace passed on the clock given
  EXPECT_LT(clock.now, 3200u);  // and no more than it
  silent.join();
  EXPECT_TRUE(silent.clientClosed);  // the client hung up; the server never gave up
}

TEST(AlertMailerTest, FinishWithNothingPostedWaitsForNothing) {
  platform::FakeClock clock;
  testing::internal::CaptureStdout();
  AlertMailer mailer;
  mailer.finish(clock, 3000);
  EXPECT_EQ(clock.now, 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace kiv::gui
