// The Java library on a rig whose state file cannot be used: like every
// program, the process ends with status 20 and a message naming
// KIV_EMU_STATE and the path, never with an exception the guards would turn
// into a neutral result (a change silently lost) or an abort; and the library
// started with standard descriptors closed. Each case runs the native
// methods in a child process forked for it (a death test).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "com_norvik_tarnix3_TarnixNativeApi.h"
#include "core/fru/fru_types.h"
#include "tests/other_user.h"

namespace {

namespace fs = std::filesystem;

#define API(name) Java_com_norvik_tarnix3_TarnixNativeApi_##name

class EmulatorExit : public testing::Test {
 protected:
  void SetUp() override {
    const char* src = std::getenv("KIV_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    // The rig where any user can read it: the other user of
    // StateThatCannotBeWrittenStopsAChange too.
    dir_ = kivtest::reachableTempDir("kiv-jni-exit");
    ASSERT_FALSE(dir_.empty()) << "no directory the other user may reach";
    fs::copy_file(std::string(src) + "/rigs/demo.json", dir_ / "demo.json");
    ::setenv("KIV_RIG", (dir_ / "demo.json").c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "readonly", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  void useState(const fs::path& state) {
    state_ = state.string();
    ::setenv("KIV_EMU_STATE", state_.c_str(), 1);
  }

  fs::path dir_;
  std::string state_;
};

// Starts the library's core and switches a SIM's locator LED on (its first
// button), a change of the emulator's state.
void startAndChange() {
  if (API(initSES)(nullptr, nullptr, 0) != 0) std::_Exit(3);
  if (API(getFruCmdButtonStatus)(nullptr, nullptr, 0, 0, FRU_SIM, 0, 0) < 0) std::_Exit(4);
  API(doButtonCommand)(nullptr, nullptr, 0, 0, FRU_SIM, 0, 0);
  std::_Exit(0);
}

// A rig or state file that is a directory or a FIFO: refused at the start,
// at once (a FIFO is never opened to wait for a writer).
TEST_F(EmulatorExit, RigOrStateThatIsNoRegularFileStopsTheStart) {
  std::string fifo = (dir_ / "a-fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string rig = std::getenv("KIV_RIG");
  struct Case {
    std::string rig, state, message;
  };
  auto refused = [](const std::string& state) {
    return "the state file cannot be used \\(KIV_EMU_STATE=" + state + "\\): " + state + " is not a regular file";
  };
  const Case cases[] = {
      {rig, dir_.string(), refused(dir_.string())},
      {rig, fifo, refused(fifo)},
      {fifo, (dir_ / "emu.state").string(), fifo + ": cannot be read: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ::setenv("KIV_RIG", c.rig.c_str(), 1);
    useState(c.state);
    EXPECT_EXIT(API(initSES)(nullptr, nullptr, 0), testing::ExitedWithCode(20),
                "The enclosure emulator cannot start:\n" + c.message);
  }
}

// A directory the process may not write, the lock open to it: the state is
// read, and the change is refused. Run as nobody when the test runs as root
// (who may write anything), else as the test's user.
TEST_F(EmulatorExit, StateThatCannotBeWrittenStopsAChange) {
  fs::path d = dir_ / "readonly";
  fs::create_directory(d);
  useState(d / "emu.state");
  std::ofstream{state_ + ".lock"};
  ::chmod((state_ + ".lock").c_str(), 0666);
  ::chmod(d.c_str(), 0555);
  auto asAnotherUser = [] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(5);
  };
  EXPECT_EXIT((asAnotherUser(), startAndChange()), testing::ExitedWithCode(20),
              "The enclosure emulator cannot go on:\nthe state file cannot be written \\(KIV_EMU_STATE=" + state_ +
                  "\\): " + d.string() + " is not writable: Permission denied; nothing was changed");
}

// Standard input and output closed when the library starts: the files it
// opens (the state file, its lock) do not take their numbers, which hold the
// null device, and the change reaches the state file alone.
TEST_F(EmulatorExit, ClosedStandardDescriptorsTakeNoFileOfTheLibrary) {
  useState(dir_ / "emu.state");
  auto nullDevice = [](int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
  };
  EXPECT_EXIT(
      {
        ::close(0);
        ::close(1);
        if (API(initSES)(nullptr, nullptr, 0) != 0) std::_Exit(3);
        API(doButtonCommand)(nullptr, nullptr, 0, 0, FRU_SIM, 0, 0);
        std::_Exit(nullDevice(0) && nullDevice(1) ? 0 : 6);
      },
      testing::ExitedWithCode(0), "");
  std::ifstream in(state_);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "{");
}

}  // namespace
