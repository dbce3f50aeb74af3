// The per-user profile: values survive a new reader, the file is written
// owner-only whatever mode it had, odd characters survive, and a file that
// is not a profile reads as empty.
#include "profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace kiv::platform {
namespace {

class ProfileTest : public testing::Test {
 protected:
  // Each test gets a fresh temporary folder with the profile path ".KIV" inside it. TearDown
  // removes the whole folder.
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-profile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / ".KIV").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  unsigned mode() const {
    struct stat st {};
    EXPECT_EQ(::stat(path_.c_str(), &st), 0);
    // Only the permission bits are kept. A missing file fails the test through the EXPECT.
    return st.st_mode & 0777;
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(ProfileTest, ValuesSurviveANewReaderAndTheFileIsOwnerOnly) {
  {
    Profile profile(path_);
    ASSERT_TRUE(profile.writeString("mail", "Password", "s3cret"));
    ASSERT_TRUE(profile.writeInt("mail", "Auth", -1));
    // The same key in another section holds its own value.
    ASSERT_TRUE(profile.writeString("other", "Password", "elsewhere"));
  }
  Profile again(path_);
  EXPECT_EQ(again.getString("mail", "Password"), "s3cret");
  EXPECT_EQ(again.getInt("mail", "Auth"), -1);
  EXPECT_EQ(again.getString("other", "Password"), "elsewhere");
  EXPECT_EQ(mode(), 0600u);
  // Nothing but the profile is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(ProfileTest, AFileOfAnotherModeIsRewrittenOwnerOnly) {
  // A file of mode 0644 that already exists is still read. The first write rewrites it as 0600 and
  // keeps the value that was already there.
  std::ofstream(path_) << "[mail]\nUsername=old\n";
  ASSERT_EQ(::chmod(path_.c_str(), 0644), 0);
  Profile profile(path_);
  EXPECT_EQ(profile.getString("mail", "Username"), "old");
  ASSERT_TRUE(profile.writeString("mail", "Password", "p"));
  EXPECT_EQ(mode(), 0600u);
  EXPECT_EQ(profile.getString("mail", "Username"), "old");
}

TEST_F(ProfileTest, MissingValuesReadEmptyAndZero) {
  Profile profile(path_);
  EXPECT_EQ(profile.getString("mail", "Recipient"), "");
  EXPECT_EQ(profile.getInt("mail", "Auth"), 0);
  // The file is written after the Profile is made, and the reads that follow see it. Both a
  // non-number and a number too large for an int read as 0.
  std::ofstream(path_) << "[mail]\nAuth=two\nsPort=99999999999\nnoequals\n=x\n";
  EXPECT_EQ(profile.getInt("mail", "Auth"), 0);
  EXPECT_EQ(profile.getInt("mail", "sPort"), 0);
}

TEST_F(ProfileTest, LineBreaksBackslashesAndSeparatorsSurvive) {
  const std::string values[] = {"a\nb", "c\r\nd", "back\\slash\\n", "x=y;z", "[mail]", " lead and trail ", ""};
  Profile profile(path_);
  for (const std::string& v : values) {
    ASSERT_TRUE(profile.writeString("mail", "Value", v));
    // Every value is checked through a new Profile reading the file back.
    EXPECT_EQ(Profile(path_).getString("mail", "Value"), v);
  }
}

TEST_F(ProfileTest, WhatIsNoProfileReadsAsEmpty) {
  // A folder in the profile's place reads as empty and refuses writes.
  std::filesystem::create_directory(path_);  // a folder in the profile's place
  Profile profile(path_);
  EXPECT_EQ(profile.getString("mail", "Password"), "");
  EXPECT_FALSE(profile.writeString("mail", "Password", "p"));
  std::filesystem::remove(path_);
  // 2 << 20 is 2097152 bytes, and such a file reads as empty.
  std::ofstream(path_) << std::string(2 << 20, 'x');  // far larger than any profile
  EXPECT_EQ(profile.getString("mail", "Password"), "");
}

TEST(ProfilePath, IsTheDotFileInTheHomeFolder) {
  const char* home = std::getenv("HOME");
  // The check runs only when HOME is set and not empty.
  if (home && *home) {
    EXPECT_EQ(Profile::defaultPath(), std::string(home) + "/.KIV");
  }
}

}  // namespace
}  // namespace kiv::platform
