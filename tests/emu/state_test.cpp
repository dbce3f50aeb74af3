// State that lives with the rig across processes.
#include <sys/wait.h>
#include <unistd.h>

#include "emu_fixture.h"

namespace kiv::emu::test {
namespace {

using StateTest = EmuTest;

// Runs f in a child process; true when it exited 0.
template <typename F>
bool inChild(F f) {
  pid_t pid = fork();
  if (pid == 0) _exit(f() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(StateTest, AnotherProcessSeesWhatOneWrote) {
  Emulator& emu = install();
  EXPECT_EQ(emu.nowMs(), 0u);  // this process has read the state once
  std::string rig = dir_.file("rig.json"), state = dir_.file("state.json");
  ASSERT_TRUE(inChild([&] {
    Emulator other(loadRig(rig), state);
    other.advanceMs(1234);
    other.addFault(makeFault("b", FaultKind::Busy));
    return true;
  }));
  EXPECT_EQ(emu.nowMs(), 1234u);
  ASSERT_EQ(emu.faults().size(), 1u);
  EXPECT_EQ(emu.faults()[0].device, "b");

  // A reset by another process restores the rig's initial state here too.
  ASSERT_TRUE(inChild([&] {
    Emulator other(loadRig(rig), state);
    other.reset();
    return true;
  }));
  EXPECT_EQ(emu.nowMs(), 0u);
  EXPECT_TRUE(emu.faults().empty());
}

TEST_F(StateTest, ConcurrentWritersLoseNothing) {
  Emulator& emu = install();
  std::string rig = dir_.file("rig.json"), state = dir_.file("state.json");
  auto writer = [&] {
    Emulator other(loadRig(rig), state);
    for (int i = 0; i < 50; ++i) other.advanceMs(1);
    return true;
  };
  pid_t a = fork();
  if (a == 0) _exit(writer() ? 0 : 1);
  bool mine = writer();
  int status = 0;
  waitpid(a, &status, 0);
  ASSERT_TRUE(mine && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(emu.nowMs(), 100u);
}

TEST_F(StateTest, StateOfAnotherRigOrAGarbledFileIsNotUsed) {
  Emulator& emu = install();
  emu.advanceMs(500);
  std::string rig = kSmallRig;
  rig.replace(rig.find("YOL-1"), 5, "YOL-2");
  install(rig);  // same state file, other rig
  EXPECT_EQ(emu_->nowMs(), 0u);
  dir_.write("state.json", "{ not json");
  EXPECT_EQ(emu_->nowMs(), 0u);
  emu_->advanceMs(3);
  std::string saved;
  std::getline(std::ifstream(dir_.file("state.json")), saved, '\0');
  saved.replace(saved.find("\"faults\": []"), 13, "\"faults\": 5");
  dir_.write("state.json", saved);
  EXPECT_EQ(emu_->nowMs(), 0u);
  emu_->advanceMs(7);
  EXPECT_EQ(emu_->nowMs(), 7u);
}

TEST_F(StateTest, DefaultPlaceFollowsTheEnvironment) {
  setenv("KIV_EMU_STATE", "/somewhere/state.json", 1);
  EXPECT_EQ(StateStore::defaultPath("rigs/demo.json"), "/somewhere/state.json");
  unsetenv("KIV_EMU_STATE");
  std::string a = StateStore::defaultPath(dir_.write("one.json", "{}"));
  std::string b = StateStore::defaultPath(dir_.write("two.json", "{}"));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kiv::emu::test
