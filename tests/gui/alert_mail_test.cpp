// The alert mail thread at the program's end, against a server that accepts
// the connection and never answers, or whose name is never looked up: the
// mails posted get their grace on the clock given, then the one on its way is
// cancelled and the others dropped, each written to standard output.
#include "gui/alert_mail.h"

#include <gtest/gtest.h>

#include "platform/scripted_backend.h"
#include "silent_mail_server.h"
#include "tests/mail/blocking_lookup.h"

namespace kiv::gui {
namespace {

TEST(AlertMailerTest, FinishGivesTheGraceThenCancelsTheMailOnItsWayAndDropsTheRest) {
  test::SilentMailServer silent;
  platform::FakeClock clock;
  testing::internal::CaptureStdout();
  {
    AlertMailer mailer;
    mailer.post(silent.settings(), {});
    mailer.post(silent.settings(), {});
    EXPECT_TRUE(silent.accepted());
    mailer.finish(clock, 3000);
    EXPECT_EQ(mailer.sent(), 0);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Mail was cancelled.\nError: Mail was cancelled.\n");
  EXPECT_GE(clock.now, 3000u);  // the grace passed on the clock given
  EXPECT_LT(clock.now, 3200u);  // and no more than it
  EXPECT_TRUE(silent.clientHungUp());  // long before the server would give up
}

// A name server that does not answer holds the look-up of the mail server's
// name: the end of the mail thread waits for no look-up.
TEST(AlertMailerTest, FinishWaitsForNoServerNameLookup) {
  BlockingLookup lookup;
  platform::FakeClock clock;
  testing::internal::CaptureStdout();
  {
    AlertMailer mailer;
    mailer.post(test::mailSettingsFor("mail.example.test", 25), {});
    ASSERT_TRUE(lookup.begun());
    mailer.finish(clock, 3000);
    EXPECT_EQ(lookup.returned(), 0);  // finished while the look-up hung
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Mail was cancelled.\n");
  lookup.release();
  EXPECT_EQ(lookup.expired(), 0);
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
