// What the Options and firmware windows decide without a window: the mail
// settings in the profile, the recipient lists, ports and security, the
// refresh list, and the SIM a transfer addresses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/fru/fru_types.h"
#include "gui/firmware_target.h"
#include "gui/mail_settings.h"
#include "gui/options_state.h"

namespace kiv::gui {
namespace {

TEST(MailAddresses, SplitAtSemicolonsTrimmedEmptyPiecesSkipped) {
  struct Case {
    const char* text;
    std::vector<std::string> addresses;
  };
  const Case cases[] = {
      {"", {}},
      {";;", {}},
      {"a@x.test;;b@y.test;", {"a@x.test", "b@y.test"}},
      {"a@x.test; b@y.test", {"a@x.test", "b@y.test"}},
      {"  a@x.test\t;\tb@y.test  ", {"a@x.test", "b@y.test"}},
      {" ; ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitAddresses(c.text), c.addresses) << c.text;
}

// Forty addresses of about 40 characters each make a list well over 1000 characters. All 40 must
// come back uncut.
TEST(MailAddresses, LongListsAreNotCut) {
  std::string list;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    expected.push_back("operator" + std::to_string(i) + "@long-domain-name.example.test");
    list += expected.back() + ";";
  }
  ASSERT_GT(list.size(), 1000u);
  EXPECT_EQ(splitAddresses(list), expected);
}

// The length edge: 251 a's plus "@x.t" (255 characters) fails, while 240 plus "@x.t" (244) passes.
// Spaces, CR, angle brackets, a second @, commas, and a domain with a leading, doubled or trailing
// dot are all rejected.
TEST(MailAddresses, Validation) {
  struct Case {
    std::string address;
    bool valid;
  };
  const Case cases[] = {
      {"ops@example.test", true},     {"a.b+c@sub.example.test", true}, {"root@localhost", true},
      {"", false},                    {"no-at-sign", false},            {"@example.test", false},
      {"ops@", false},                {"o ps@example.test", false},     {"ops@exa\rmple.test", false},
      {"<ops@example.test>", false},  {"a@b@c", false},                 {"ops@.example", false},
      {"ops@example..test", false},   {"ops@example.test.", false},     {"a,b@example.test", false},
      {std::string(251, 'a') + "@x.t", false}, {std::string(240, 'a') + "@x.t", true},
  };
  for (const Case& c : cases) EXPECT_EQ(validAddress(c.address), c.valid) << c.address;
}

// portNumber reads leading digits after spaces, so "2525abc" gives 2525 and " 587" gives 587.
// Empty, non-numeric, negative and out-of-range ("70000") text gives 0. securityOf maps 1 to TLS,
// 2 to SSL and 3 to DO_NOT_SET, and -1, 0 and 4 to NO_SECURITY. Only TLS and SSL count as not
// authenticating in the clear.
TEST(MailSettingsTest, PortAndSecurity) {
  const std::pair<const char*, u16> ports[] = {{"25", 25},  {"2525abc", 2525}, {"", 0},
                                               {"x", 0},    {"70000", 0},      {"-5", 0}, {" 587", 587}};
  for (auto [text, port] : ports) EXPECT_EQ(portNumber(text), port) << text;
  const std::pair<int, SmtpSecurity> security[] = {{-1, NO_SECURITY}, {0, NO_SECURITY}, {1, USE_TLS},
                                                   {2, USE_SSL},      {3, DO_NOT_SET},  {4, NO_SECURITY}};
  for (auto [auth, s] : security) EXPECT_EQ(securityOf(auth), s) << auth;
  const std::pair<int, bool> clear[] = {{-1, true}, {0, true}, {1, false}, {2, false}, {3, true}};
  for (auto [auth, inClear] : clear) {
    MailSettings settings;
    settings.auth = auth;
    EXPECT_EQ(authenticatesInTheClear(settings), inClear) << auth;
  }
}

// Every field must survive the save and a read through a second Profile object, even a password
// holding a semicolon and a newline. Auth stays -1, the sender is found under the "mail" section's
// Sendermail key, and the file has mode 0600.
TEST(MailSettingsTest, SavedInTheMailSectionAndReadBack) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-mail-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  std::string path = tmpl + "/.KIV";
  platform::Profile profile(path);
  MailSettings s{"user", "pa;ss\nword", "Warden", "warden@x.test", "a@x.test;b@x.test", "c@x.test",
                 "mail.x.test", "587", -1};
  ASSERT_TRUE(saveMailSettings(profile, s));
  MailSettings back = loadMailSettings(platform::Profile(path));
  EXPECT_EQ(back.username, s.username);
  EXPECT_EQ(back.password, s.password);
  EXPECT_EQ(back.senderName, s.senderName);
  EXPECT_EQ(back.senderMail, s.senderMail);
  EXPECT_EQ(back.recipient, s.recipient);
  EXPECT_EQ(back.ccRecipient, s.ccRecipient);
  EXPECT_EQ(back.mailServer, s.mailServer);
  EXPECT_EQ(back.port, s.port);
  EXPECT_EQ(back.auth, -1);
  EXPECT_EQ(profile.getString("mail", "Sendermail"), "warden@x.test");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove_all(tmpl);
}

// A spaced address in the To list, or an angle-bracketed CC, makes sendTestMail return "Error: "
// followed by the bad-address error text.
TEST(MailSettingsTest, AnInvalidAddressStopsTheMailBeforeAnythingIsSent) {
  MailSettings s{"u", "p", "n", "warden@x.test", "good@x.test; bad address@x.test", "", "127.0.0.1", "1", 0};
  MailCanceller canceller;
  EXPECT_EQ(sendTestMail(s, canceller), "Error: " + ECSmtp(SMTP_E_BAD_ADDRESS).ErrorText());
  s.recipient = "good@x.test";
  s.ccRecipient = "<cc@x.test>";
  EXPECT_EQ(sendTestMail(s, canceller), "Error: " + ECSmtp(SMTP_E_BAD_ADDRESS).ErrorText());
}

TEST(MailSettingsTest, TheTestMailCarriesTheTrimmedRecipients) {
  MailSettings s{"u", "p", "Warden", "warden@x.test", "a@x.test;; b@x.test;", " c@x.test ", "mail.x.test",
                 "2525", 1};
  CSmtp smtp;
  fillTestMail(smtp, s);
  EXPECT_EQ(smtp.GetToCount(), 2u);
  EXPECT_EQ(smtp.GetCcCount(), 1u);
  EXPECT_EQ(smtp.GetSecurity(), USE_TLS);
  EXPECT_EQ(smtp.GetSubject(), "This is a test email");
  EXPECT_EQ(smtp.GetPriority(), 3);
  ASSERT_EQ(smtp.GetBodyLineCount(), 3u);
  EXPECT_EQ(smtp.GetBodyLine(2), "Norvik Bay Warden");
}

// The six entries, 30 to 180 seconds, map both ways. Off-list periods map as traced: 45 and 0 go
// to entry 0, and 600 goes to entry 5.
TEST(RefreshList, EntriesShowThePeriodsTheyApply) {
  EXPECT_EQ(refreshEntryTexts(), (std::vector<std::string>{"30", "60", "90", "120", "150", "180"}));
  for (int entry = 0; entry < kRefreshEntries; ++entry) {
    EXPECT_EQ(std::to_string(refreshPeriodOf(entry)), refreshEntryTexts()[size_t(entry)]);
    EXPECT_EQ(refreshEntryOf(refreshPeriodOf(entry)), entry);
  }
  const std::pair<int, int> periods[] = {{30, 0}, {45, 0}, {180, 5}, {0, 0}, {600, 5}};
  for (auto [period, entry] : periods) EXPECT_EQ(refreshEntryOf(period), entry) << period;
}

// The code built from jbod, index and SIM type decodes to a single SIM. With mask 3 the index is
// kept; mask 1 gives SIM 0 and mask 2 gives SIM 1, whatever the index.
TEST(FirmwareTarget, TheSelectedSimOfEveryJbod) {
  struct Case {
    int jbod, index, mask;
    int sim;
  };
  const Case cases[] = {
      {0, 0, 3, 0}, {0, 1, 3, 1}, {1, 1, 3, 1}, {2, 0, 3, 0}, {3, 1, 3, 1},
      {1, 1, 1, 0},  // the selected SIM is gone: the one left
      {1, 0, 2, 1},
  };
  for (const Case& c : cases) {
    FruSpec t = firmwareTarget(firmwareTargetCode(c.jbod, c.index, FRU_SIM), c.mask);
    EXPECT_EQ(t.jbod, c.jbod);
    EXPECT_EQ(t.type, FRU_SIM);
    EXPECT_EQ(t.first, c.sim) << c.jbod << " " << c.index << " " << c.mask;
    EXPECT_EQ(t.last, c.sim);
  }
}

// A download failure's text carries its code (8); an update failure's text does not.
TEST(FirmwareTarget, FailureTexts) {
  EXPECT_EQ(firmwareFailureText(FirmwareKind::Download, 8), "\nFirmware Download failed!!! 8 \n");
  EXPECT_EQ(firmwareFailureText(FirmwareKind::Update, 9), "\nFirmware Update failed!!!\n");
}

}  // namespace
}  // namespace kiv::gui
