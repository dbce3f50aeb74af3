// The Options window opened from the main window: the refresh list and
// Apply, the logging switch, the mail settings kept in the owner-only
// profile across windows, the warning for a password sent in the clear, and
// the test mail through real SMTP servers (plain, STARTTLS, TLS).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "dialog_session.h"
#include "gui/options_state.h"
#include "gui/options_window.h"
#include "mail/mime_text.h"
#include "tests/mail/blocking_lookup.h"
#include "tests/mail/mime_decode.h"
#include "tests/mail/peer_support.h"
#include "silent_mail_server.h"

namespace kiv::gui {
namespace {

using test::DialogSession;

class OptionsWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    DialogSession::boxes.clear();
    main().setRefreshPeriod(30);
    g_logging = true;
    g_loggingApplied = true;
  }
  void TearDown() override { closeOptions(); }

  static MainWindow& main() { return DialogSession::mainWindow(); }
  OptionsWindow& open() {
    main().dialog().click(kOptionsButton);
    ui::processPending();
    EXPECT_NE(main().options(), nullptr);
    return *main().options();
  }
  void closeOptions() {
    if (main().options()) main().options()->dialog().click(ui::kIdCancel);
    ui::processPending();
  }
  ui::Dialog& options() { return main().options()->dialog(); }
  std::string profileText() {
    std::ifstream in(DialogSession::profilePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  unsigned profileMode() {
    struct stat st {};
    EXPECT_EQ(::stat(DialogSession::profilePath().c_str(), &st), 0);
    return st.st_mode & 0777;
  }
  // Fills the mail page as a user types it.
  void typeMail(const MailSettings& s) {
    const std::pair<int, const std::string*> edits[] = {
        {kFromEdit, &s.senderMail}, {kToEdit, &s.recipient},    {kCcEdit, &s.ccRecipient},
        {kSenderNameEdit, &s.senderName}, {kServerEdit, &s.mailServer}, {kPortEdit, &s.port},
        {kUserEdit, &s.username},   {kPasswordEdit, &s.password},
    };
    for (auto [id, text] : edits) options().typeText(id, *text);
    options().chooseListItem(kSecurityList, s.auth);
  }
};

TEST_F(OptionsWindowTest, OpensOnceWithThePeriodInForceAndTheLoggingSwitch) {
  OptionsWindow& window = open();
  EXPECT_EQ(options().caption(), "Options");
  main().dialog().click(kOptionsButton);  // no second window
  EXPECT_EQ(main().options(), &window);
  EXPECT_EQ(options().selectedTab(kOptionsTabs), kGeneralPage);
  EXPECT_EQ(options().listItems(kRefreshList), (std::vector<std::string>{"30", "60", "90", "120", "150", "180"}));
  EXPECT_EQ(options().listSelection(kRefreshList), 0);
  EXPECT_EQ(options().text(kRefreshLabel), "Refresh cycle");
  EXPECT_EQ(options().text(kRefreshUnit), "sec/time");
  EXPECT_TRUE(options().checked(kLogOnStartBox));
  EXPECT_FALSE(options().enabled(kStartLogButton));
  EXPECT_FALSE(options().enabled(kStopLogButton));
  EXPECT_FALSE(options().enabled(kApplyButton));
  EXPECT_TRUE(options().timerRunning(kOptionsStateTimer));
  test::screenshot(options(), "options-general");
  closeOptions();

  main().setRefreshPeriod(180);
  open();
  EXPECT_EQ(options().listSelection(kRefreshList), 5);
}

TEST_F(OptionsWindowTest, ThePeriodTakesEffectOnlyThroughApply) {
  open();
  options().chooseListItem(kRefreshList, 3);
  EXPECT_TRUE(g_optionsChanged);
  options().fireTimer(kOptionsStateTimer);
  EXPECT_TRUE(options().enabled(kApplyButton));
  options().chooseListItem(kRefreshList, 0);  // the entry in force again
  EXPECT_FALSE(g_optionsChanged);
  options().fireTimer(kOptionsStateTimer);
  EXPECT_FALSE(options().enabled(kApplyButton));

  options().chooseListItem(kRefreshList, 3);
  closeOptions();  // Cancel applies nothing
  EXPECT_EQ(main().refreshSeconds(), 30);

  open();
  options().chooseListItem(kRefreshList, 3);
  options().click(kApplyButton);
  EXPECT_EQ(main().refreshSeconds(), 120);
  EXPECT_FALSE(g_optionsChanged);
  EXPECT_FALSE(options().enabled(kApplyButton));
  EXPECT_TRUE(main().dialog().timerRunning(kRefreshTimer));
  options().chooseListItem(kRefreshList, 5);
  options().click(ui::kIdOk);  // applies, then closes
  ui::processPending();
  EXPECT_EQ(main().options(), nullptr);
  EXPECT_EQ(main().refreshSeconds(), 180);
}

TEST_F(OptionsWindowTest, TheLoggingSwitchActsAtOnceAndApplyRecordsIt) {
  open();
  options().clickCheckBox(kLogOnStartBox);
  EXPECT_FALSE(g_logging);
  EXPECT_TRUE(g_optionsChanged);
  EXPECT_TRUE(options().enabled(kStartLogButton));
  EXPECT_TRUE(options().enabled(kStopLogButton));
  closeOptions();
  EXPECT_FALSE(g_logging);  // Cancel leaves it stopped
  EXPECT_TRUE(g_loggingApplied);

  open();
  EXPECT_FALSE(options().checked(kLogOnStartBox));
  options().click(kStartLogButton);
  EXPECT_TRUE(g_logging);
  options().click(kStopLogButton);
  EXPECT_FALSE(g_logging);
  options().click(kApplyButton);  // the buttons alone leave Apply off
  EXPECT_TRUE(g_loggingApplied);
  options().chooseListItem(kRefreshList, 1);
  options().click(kApplyButton);
  EXPECT_FALSE(g_loggingApplied);
  options().clickCheckBox(kLogOnStartBox);
  EXPECT_TRUE(g_logging);
  EXPECT_TRUE(g_optionsChanged);
  EXPECT_FALSE(options().enabled(kStartLogButton));
}

TEST_F(OptionsWindowTest, MailSettingsSurviveANewWindowInAnOwnerOnlyFile) {
  open();
  options().clickTab(kOptionsTabs, kMailPage);
  EXPECT_EQ(options().selectedTab(kOptionsTabs), kMailPage);
  const MailSettings typed{"opsuser", "Pa55;word", "Warden Ops", "warden@example.test",
                           "ops@example.test;noc@example.test", "boss@example.test", "smtp.example.test",
                           "587", USE_TLS};
  typeMail(typed);
  EXPECT_TRUE(g_optionsChanged);
  options().fireTimer(kOptionsStateTimer);
  EXPECT_TRUE(options().enabled(kApplyButton));
  test::screenshot(options(), "options-mail");
  options().click(kApplyButton);
  EXPECT_EQ(profileMode(), 0600u);
  EXPECT_NE(profileText().find("Password=Pa55;word\n"), std::string::npos);
  closeOptions();

  // What a new program would read: the file alone.
  MailSettings stored = loadMailSettings(platform::Profile(DialogSession::profilePath()));
  open();
  MailSettings shown = main().options()->shownMailSettings();
  for (const MailSettings* s : {&stored, &shown}) {
    EXPECT_EQ(s->username, typed.username);
    EXPECT_EQ(s->password, typed.password);
    EXPECT_EQ(s->senderName, typed.senderName);
    EXPECT_EQ(s->senderMail, typed.senderMail);
    EXPECT_EQ(s->recipient, typed.recipient);
    EXPECT_EQ(s->ccRecipient, typed.ccRecipient);
    EXPECT_EQ(s->mailServer, typed.mailServer);
    EXPECT_EQ(s->port, typed.port);
    EXPECT_EQ(s->auth, typed.auth);
  }
  EXPECT_FALSE(g_optionsChanged);  // loading is no change

  // No security chosen is stored as -1 and read back as no selection (the
  // list alone is no change: an edit is changed too).
  options().chooseListItem(kSecurityList, -1);
  options().typeText(kPortEdit, "25");
  options().click(kApplyButton);
  closeOptions();
  open();
  EXPECT_EQ(options().listSelection(kSecurityList), -1);
}

TEST_F(OptionsWindowTest, ThePageWarnsWhenThePasswordWouldGoUnencrypted) {
  open();
  options().clickTab(kOptionsTabs, kMailPage);
  const std::pair<int, bool> cases[] = {{NO_SECURITY, true}, {USE_TLS, false}, {USE_SSL, false},
                                        {DO_NOT_SET, true},  {-1, true}};
  for (auto [security, warned] : cases) {
    options().chooseListItem(kSecurityList, security);
    EXPECT_EQ(options().text(kClearTextWarning), warned ? kClearTextAuthWarning : "") << security;
    if (security == NO_SECURITY) {
      // The warning breaks into lines inside the page: within the Mail
      // Server group's right edge, whole within its label, above the test
      // mail button.
      test::screenshot(options(), "options-mail-clear-text-warning");
      ui::PixelBox text = options().textBox(kClearTextWarning);
      ui::PixelBox page = options().parentBox(kClearTextWarning);
      EXPECT_GE(text.left, page.left);
      EXPECT_LE(text.right, options().box(kMailServerGroup).right);
      EXPECT_LE(text.right, page.right);
      EXPECT_LE(text.bottom, options().box(kTestMailButton).top);
      EXPECT_LE(text.bottom, options().box(kClearTextWarning).bottom) << "no line cut off";
    }
  }
  EXPECT_FALSE(g_optionsChanged);  // the security list is no change of its own
}

// The test mail against aiosmtpd servers with a test authority of their own.
class TestMail : public OptionsWindowTest {
 protected:
  static void SetUpTestSuite() {
    sink_ = AiosmtpdSink::started();
    ASSERT_NE(sink_, nullptr) << "aiosmtpd did not start";
    ::setenv("SSL_CERT_FILE", sink_->caFile().c_str(), 1);  // the system's trust, for this session
  }
  static void TearDownTestSuite() {
    ::unsetenv("SSL_CERT_FILE");
    delete sink_;
    sink_ = nullptr;
  }
  MailSettings settingsFor(const std::string& server, int security) {
    return MailSettings{kPeerUser, kPeerPassword, "Warden", "warden@sender.test",
                        "ops@example.test;; noc@example.test;", " boss@example.test ", "127.0.0.1",
                        std::to_string(sink_->port(server)), security};
  }
  // Sends the test mail from the window and waits for its result box.
  void sendFromWindow(const MailSettings& settings) {
    open();
    options().clickTab(kOptionsTabs, kMailPage);
    typeMail(settings);
    DialogSession::boxes.clear();
    options().click(kTestMailButton);
    EXPECT_FALSE(options().enabled(kTestMailButton));  // until the worker is done
    main().options()->finishTestMail();
    EXPECT_TRUE(options().enabled(kTestMailButton));
  }
  static AiosmtpdSink* sink_;
};
AiosmtpdSink* TestMail::sink_ = nullptr;

TEST_F(TestMail, ReachesTheServerPlainStartTlsAndTls) {
  const std::pair<const char*, int> servers[] = {{"plain", NO_SECURITY}, {"starttls", USE_TLS},
                                                 {"implicit", USE_SSL}};
  for (auto [server, security] : servers) {
    SCOPED_TRACE(server);
    const int before = sink_->mailsReceived();
    sendFromWindow(settingsFor(server, security));
    ASSERT_EQ(DialogSession::boxes.size(), 1u);
    EXPECT_EQ(DialogSession::boxes[0].text, "Mail was send successfully.\n");
    ASSERT_EQ(sink_->mailsReceived(), before + 1);
    closeOptions();
  }
  ReceivedMail mail;
  ASSERT_TRUE(sink_->received("This is a test email", mail));
  EXPECT_EQ(mail.mailFrom, "warden@sender.test");
  EXPECT_EQ(mail.rcptTos, (std::vector<std::string>{"ops@example.test", "noc@example.test", "boss@example.test"}));
  EXPECT_EQ(mail.login, kPeerUser);
  EXPECT_NE(mail.text.find("This is a test email which has been sent by Norvik Bay Warden"), std::string::npos);
  // The settings were saved before the mail went out.
  EXPECT_EQ(loadMailSettings(platform::Profile(DialogSession::profilePath())).auth, USE_SSL);
}

// A sender name typed with letters outside ASCII reaches the reader as
// typed: encoded-words in an ASCII header, the date with its zone.
TEST_F(TestMail, ASenderNameOutsideAsciiArrivesAsTyped) {
  MailSettings s = settingsFor("plain", NO_SECURITY);
  s.senderName = "Jörg Müller, Leitstand";
  sendFromWindow(s);
  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].text, "Mail was send successfully.\n");
  std::vector<ReceivedMail> found;
  for (const auto& entry : std::filesystem::directory_iterator(sink_->outDir())) {
    ReceivedMail mail;
    if (readReceivedMail(entry.path().string(), mail) && mail.header("From").size() == 1 &&
        mail.header("From")[0].find("=?UTF-8?") != std::string::npos)
      found.push_back(mail);
  }
  ASSERT_EQ(found.size(), 1u);
  const std::string from = found[0].header("From")[0];
  EXPECT_TRUE(isAscii(from)) << from;
  EXPECT_EQ(decodeWords(from).text, "Jörg Müller, Leitstand <warden@sender.test>");
  ASSERT_EQ(found[0].header("Date").size(), 1u);
  EXPECT_TRUE(std::regex_match(found[0].header("Date")[0],
                               std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d [A-Z][a-z][a-z] \\d{4} "
                                          "\\d\\d:\\d\\d:\\d\\d [+-]\\d{4}")))
      << found[0].header("Date")[0];
}

TEST_F(TestMail, ARefusedLoginShowsTheErrorBoxAndNoPasswordIsPrinted) {
  MailSettings wrong = settingsFor("plain", NO_SECURITY);
  wrong.password = "not-the-Password-42";
  const int before = sink_->mailsReceived();
  testing::internal::CaptureStdout();
  sendFromWindow(wrong);
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(DialogSession::boxes.size(), 1u);
  EXPECT_EQ(DialogSession::boxes[0].text, "Error: " + ECSmtp(SMTP_E_AUTH_FAILED).ErrorText());
  EXPECT_EQ(printed, "Error: " + ECSmtp(SMTP_E_AUTH_FAILED).ErrorText() + ".\n");
  EXPECT_EQ(printed.find(wrong.password), std::string::npos);
  EXPECT_EQ(sink_->mailsReceived(), before);
  EXPECT_EQ(profileMode(), 0600u);
}

// A server that accepts the connection and never answers: closing the
// window while the test mail waits for its greeting cancels the mail, and
// the window goes at once, by any of its ways out, without a box.
TEST_F(TestMail, ClosingTheWindowCancelsATestMailToASilentServer) {
  const std::pair<const char*, std::function<void(ui::Dialog&)>> closings[] = {
      {"Cancel", [](ui::Dialog& d) { d.click(ui::kIdCancel); }},
      {"close box", [](ui::Dialog& d) { d.pressCloseBox(); }},
      {"OK", [](ui::Dialog& d) { d.click(ui::kIdOk); }},
  };
  for (const auto& [way, closeWindow] : closings) {
    SCOPED_TRACE(way);
    test::SilentMailServer silent;
    open();
    options().clickTab(kOptionsTabs, kMailPage);
    typeMail(silent.settings());
    DialogSession::boxes.clear();
    testing::internal::CaptureStdout();
    options().click(kTestMailButton);
    EXPECT_TRUE(silent.accepted());
    EXPECT_FALSE(options().enabled(kTestMailButton));  // the mail is on its way
    if (std::string(way) == "Cancel") test::screenshot(options(), "options-test-mail-to-silent-server");
    closeWindow(options());
    ui::processPending();  // the window is freed here
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(main().options(), nullptr);
    EXPECT_TRUE(silent.clientHungUp());  // long before the server would give up
    EXPECT_EQ(printed, "Error: Mail was cancelled.\n");
    ui::processPending();
    EXPECT_TRUE(DialogSession::boxes.empty());
  }
  bool blank = true;
  test::screenPicture("screen-after-closing-options-during-test-mail", blank);  // the main window alone
}

// A name server that does not answer holds the look-up of the mail server's
// name: Cancel closes the window at once, while the look-up still hangs.
TEST_F(TestMail, ClosingTheWindowDuringTheServerNameLookupWaitsForNoLookup) {
  BlockingLookup lookup;
  open();
  options().clickTab(kOptionsTabs, kMailPage);
  typeMail(test::mailSettingsFor("mail.example.test", 25));
  DialogSession::boxes.clear();
  testing::internal::CaptureStdout();
  options().click(kTestMailButton);
  ASSERT_TRUE(lookup.begun());
  options().click(ui::kIdCancel);
  ui::processPending();
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(main().options(), nullptr);
  EXPECT_EQ(lookup.returned(), 0);  // the window went while the look-up hung
  EXPECT_EQ(printed, "Error: Mail was cancelled.\n");
  EXPECT_TRUE(DialogSession::boxes.empty());
  lookup.release();
  EXPECT_EQ(lookup.expired(), 0);
}

TEST_F(TestMail, NoRecipientOrABadAddressIsRefusedBeforeSending) {
  struct Case {
    const char* to;
    SmtpError error;
  };
  const Case cases[] = {{"", SMTP_E_NO_RECIPIENTS}, {" ; ;", SMTP_E_NO_RECIPIENTS},
                        {"ops@example.test; not an address", SMTP_E_BAD_ADDRESS}};
  const int before = sink_->mailsReceived();
  for (const Case& c : cases) {
    MailSettings s = settingsFor("plain", NO_SECURITY);
    s.recipient = c.to;
    sendFromWindow(s);
    ASSERT_EQ(DialogSession::boxes.size(), 1u) << c.to;
    EXPECT_EQ(DialogSession::boxes[0].text, "Error: " + ECSmtp(c.error).ErrorText()) << c.to;
    EXPECT_EQ(loadMailSettings(platform::Profile(DialogSession::profilePath())).recipient, c.to);
    closeOptions();
  }
  EXPECT_EQ(sink_->mailsReceived(), before);
}

}  // namespace
}  // namespace kiv::gui

namespace kiv::gui {
namespace {

// The program's main window runs its own event loop, not a modal one: a
// window it opens takes real pointer clicks (a modal window's input grab
// would swallow them).
TEST(MainLoop, AWindowOpenedFromTheRunningMainWindowTakesRealClicks) {
  constexpr int kPress = 10, kShownTimer = 1, kGiveUpTimer = 2;
  ui::Dialog mainWindow("main", 120, 60);
  ui::Dialog other("other", 120, 60);
  other.addButton(kPress, "Press", {10, 10, 100, 40});
  bool pressed = false;
  other.onButton(kPress, [&] {
    pressed = true;
    mainWindow.close();
  });
  ui::postToUi([&] {
    other.showModeless();
    other.setTimer(kShownTimer, 200, [&] {  // once it is on the screen
      other.stopTimer(kShownTimer);
      other.pointerClick(kPress);
    });
  });
  mainWindow.setTimer(kGiveUpTimer, 20000, [&] { mainWindow.close(); });
  mainWindow.runUntilClosed();
  EXPECT_TRUE(pressed);
  other.close();
}

}  // namespace
}  // namespace kiv::gui
